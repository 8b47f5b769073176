/*
 * Carries out the companion's command table once the program has let go of the data folder.
 * HoldDataFolder waits for the folder's lock and reports who still holds it. RunCompanionCommands
 * reaches the outside only through CompanionHooks: it waits via waitForProgramEnd, works through
 * the rows front to back and saves the shrinking table after each one. It then starts the program
 * at most once, and only after that deletes the folders that restores replaced.
 */
#include "companion/Companion.h"

#include "archive/CompanionCommand.h"
#include "archive/RestoreStaging.h"

#include <QDir>
#include <QFileInfo>

namespace {

QStringList cellTexts(TRow* row) {
    QStringList cells;
    for (int i = 0; i < row->ItemCount(); ++i)
        cells.append(row->Items(i)->Text());
    return cells;
}

} // namespace

std::unique_ptr<DataFolderLock> HoldDataFolder(const QString& dataFolder, int timeoutMs, QString* holder) {
    auto lock = std::make_unique<DataFolderLock>(dataFolder);
    DataFolderLock::Holder found;
    const DataFolderLock::State state =
        lock->take(DataFolderLock::Holder::self(QStringLiteral("Tendrel")), timeoutMs,
                   [&found](const DataFolderLock::Holder& h) {
                       // Remembers the last holder reported while waiting, so a timeout can name
                       // it.
                       found = h;
                       return true;
                   });
    if (state == DataFolderLock::State::Taken)
        return lock;
    // Failed means the lock itself could not be worked, so its own error is reported instead of a
    // holder.
    if (holder)
        *holder = state == DataFolderLock::State::Failed ? lock->error() : found.describe();
    return nullptr;
}

int RunCompanionCommands(const QString& userFolder, const CompanionHooks& hooks) {
    const QString tableFile = QDir::cleanPath(userFolder + QLatin1Char('/') + kCompanionTableName);
    TDataTable table(QString(), CompanionConvertSet());
    LoadCompanionTable(table, tableFile);
    // A table with no rows returns 0 at once, without waiting for the program or starting it.
    if (table.ItemCount() == 0)
        return 0;

    QString holder;
    if (!hooks.waitForProgramEnd(&holder)) {
        // Restoring under a running program would be overwritten by its next save;
        // the commands are dropped so that they cannot run unexpectedly later.
        bool start = false;
        for (int i = 0; i < table.ItemCount(); ++i) {
            const QStringList cells = cellTexts(table.Items(i));
            // A row with the wrong number of cells reads as command 0, which is neither restart
            // nor restore.
            const int command = cells.size() == ccCellCount ? cells.at(ccCommand).toInt() : 0;
            start = start || command == ccRestart || command == ccRestore;
        }
        table.Clear();
        table.SaveAs(tableFile);
        hooks.showMessage(
            QStringLiteral("The notes are still in use by %1, so nothing was restored.")
                .arg(holder.isEmpty() ? QStringLiteral("Jotfolio") : holder),
            true);
        // The user asked for Jotfolio back: a copy that still runs comes to the front,
        // one that was stuck says why it cannot start.
        if (start && !hooks.startProgram())
            hooks.showMessage(QStringLiteral("Jotfolio could not be started again."), true);
        return 1;
    }

    bool ok = true;
    bool start = false;
    QStringList replacedFolders;
    // Always row 0: each pass removes the row it handled, so a table of 3 rows takes three passes.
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
            // Any error text, whether from the path check or from RestoreArchive, marks the run
            // failed and is shown after the row's own message; a successful restore only records
            // the folder it replaced.
            if (!error.isEmpty()) {
                ok = false;
                hooks.showMessage(cells.at(ccMessage) + QStringLiteral("\n\n") + error +
                                      QStringLiteral("\n\nThe data folder was left as it was."),
                                  true);
            }
        } else {
            // Unknown commands, malformed rows included, are shown with their cells and fail the
            // run, but the later rows still run.
            ok = false;
            hooks.showMessage(
                QStringLiteral("An unknown command was skipped: %1").arg(cells.join(QLatin1Char(','))), true);
        }
        // Taken out at once: a crash must not run a command twice.
        table.RemoveItemByIndex(0);
        table.SaveAs(tableFile);
    }
    // Started once, after every row is handled, however many rows asked for it; a failed start
    // also makes the result 1.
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
