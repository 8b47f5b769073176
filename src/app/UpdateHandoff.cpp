/*
 * Hands a waiting downloaded update to the program folder's "Uninst". If the update list exists
 * and the user agrees, "Uninst" is copied into the user folder and started detached there, with
 * "Upgrade" and the program folder as arguments.
 */
#include "app/UpdateHandoff.h"

#include "store/AtomicFile.h"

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
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError || !WriteFileAtomic(copy, bytes))
        return false;
    // Owner read and execute are added to the source's permissions, so the copy can be started.
    QFile::setPermissions(copy, in.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    return QProcess::startDetached(copy, {QStringLiteral("Upgrade"), folders.program}, folders.user);
}
