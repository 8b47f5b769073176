#include "app/UpdateHandoff.h"

#include "util/FileUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

bool OfferUpdate(const AppFolders& folders, Prompter& prompter, const QString& caption,
                 const QString& question) {
    if (!QFileInfo::exists(folders.user + QStringLiteral("Update/Update.dat")))
        return false;
    if (!prompter.question(caption, question))
        return false;

    const QString source = folders.program + QStringLiteral("Uninst");
    const QString copy = folders.user + QStringLiteral("Uninst");
    if (!CopyFileAtomic(source, copy))
        return false;
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    return QProcess::startDetached(copy, {QStringLiteral("Upgrade"), folders.program}, folders.user);
}
