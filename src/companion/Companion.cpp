#include "companion/Companion.h"

#include "archive/CompanionCommand.h"
#include "archive/RestoreStaging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

QStringList cellTexts(TRow* row) {
    QStringList cells;
    for (int i = 0; i < row->ItemCount(); ++i)
        cells.append(row->Items(i)->Text());
    return cells;
}

// The executables of this user's processes; other users' links cannot be read.
QStringList runningExecutables() {
    QStringList exes;
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        if (pid.toLongLong(&isPid) == self || !isPid)
            continue;
        QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        if (!exe.isEmpty())
            exes.append(exe);
    }
    return exes;
}

} // namespace

bool WaitForProcessEnd(const QString& exePath, int timeoutMs) {
    const QString wanted = QFileInfo(exePath).absoluteFilePath();
    const QString canonical = QFileInfo(exePath).canonicalFilePath();
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QStringList exes = runningExecutables();
        if (!exes.contains(wanted) && (canonical.isEmpty() || !exes.contains(canonical)))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

int RunCompanionCommands(const QString& userFolder, const CompanionHooks& hooks) {
    const QString tableFile = QDir::cleanPath(userFolder + QLatin1Char('/') + kCompanionTableName);
    TDataTable table(QString(), CompanionConvertSet());
    LoadCompanionTable(table, tableFile);
    if (table.ItemCount() == 0)
        return 0;

    if (!hooks.waitForProgramEnd()) {
        // Restoring under a running program would be overwritten by its next save;
        // the commands are dropped so that they cannot run unexpectedly later.
        table.Clear();
        table.SaveAs(tableFile);
        hooks.showMessage(QStringLiteral("Jotfolio is still running, so nothing was restored or restarted."),
                          true);
        return 1;
    }

    bool ok = true;
    bool start = false;
    QStringList replacedFolders;
    while (table.ItemCount() > 0) {
        const QStringList cells = cellTexts(table.Items(0));
        const int command = cells.size() == ccCellCount ? cells.at(ccCommand).toInt() : 0;
        if (command == ccRestart) {
            start = true;
        } else if (command == ccRestore) {
            start = true;
            const QString archive = cells.at(ccArchive);
            const QString data = cells.at(ccDataFolder);
            QString error, replaced;
            if (!QDir::isAbsolutePath(archive) || !QDir::isAbsolutePath(data))
                error = QStringLiteral("The archive or the data folder is not given as a full path.");
            else if (RestoreArchive(archive, data, cells.at(ccDigest), &error, &replaced, hooks.freeSpace))
                replacedFolders.append(replaced);
            if (!error.isEmpty()) {
                ok = false;
                hooks.showMessage(cells.at(ccMessage) + QStringLiteral("\n\n") + error +
                                      QStringLiteral("\n\nThe data folder was left as it was."),
                                  true);
            }
        } else {
            ok = false;
            hooks.showMessage(
                QStringLiteral("An unknown command was skipped: %1").arg(cells.join(QLatin1Char(','))), true);
        }
        // Taken out at once: a crash must not run a command twice.
        table.RemoveItemByIndex(0);
        table.SaveAs(tableFile);
    }
    if (start && !hooks.startProgram()) {
        ok = false;
        hooks.showMessage(QStringLiteral("Jotfolio could not be started again."), true);
    }
    // Removing replaced files can take long: the user does not wait for it.
    for (const QString& folder : replacedFolders)
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    return ok ? 0 : 1;
}
