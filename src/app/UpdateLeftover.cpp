#include "app/UpdateLeftover.h"

#include "config/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A link is removed, never what it points to (removeRecursively does not follow links).
bool removeFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(folder);
    return QDir(folder).removeRecursively();
}

} // namespace

QString RetireDownloadedUpdate(const QString& userFolder, const UpdateNoticeInput& install,
                               const UpdateTexts& text) {
    const QString folder = userFolder + QStringLiteral("Update");
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return {};
    const QString list = folder + QStringLiteral("/Update.dat");
    const bool waiting = QFileInfo::exists(list);
    const bool removed = removeFolder(folder);
    if (!waiting)
        return {};
    const QString where = QDir::toNativeSeparators(folder);
    const QString howTo = UpdateHowTo(install.kind, install.title, install.programFolder, text);
    if (removed || !QFileInfo::exists(list))
        return text(Texts::UpdateLeftoverRemoved).arg(install.title, where) + u' ' + howTo;
    // The list stays, and so does this message at each start: it names what to delete.
    return text(Texts::UpdateLeftoverNotRemoved).arg(install.title, where, QDir::toNativeSeparators(list)) + u' ' +
           howTo;
}
