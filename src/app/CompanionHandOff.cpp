/*
 * Builds the ten-cell command rows for a restart or a restore and hands one to the companion. The
 * hand-off loads the command table, appends the row with separators made harmless, saves the table
 * and starts the companion with four arguments. If the start fails, it removes the row and saves
 * again. CompanionLink stores the folders and the callbacks, and reads the skin name and title
 * anew at each launch.
 */
#include "app/CompanionHandOff.h"

#include "archive/CompanionCommand.h"
#include "util/FileUtils.h"
#include "util/UserFolders.h"

#include <QDir>

namespace {

QString inFolder(const QString& folder, const QString& name) {
    // cleanPath merges a doubled slash, so "/opt/app/" and "x" give "/opt/app/x".
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// Always returns false, so callers can return its result directly.
bool setError(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

} // namespace

QStringList RestartCommandRow(const QString& message) {
    return {QString::number(ccRestart),
            message,
            QString(),
            QStringLiteral("-1"),
            QStringLiteral("1"),
            QString(),
            QString(),
            QString(),
            QString(),
            QStringLiteral("0")};
}

QStringList RestoreCommandRow(const QString& message, const QString& message2, const QString& archive,
                              const QString& dataFolder, const QString& digest) {
    return {QString::number(ccRestore),
            message,
            message2,
            QStringLiteral("-1"),
            QStringLiteral("6"),
            archive,
            dataFolder,
            digest,
            QString(),
            QStringLiteral("0")};
}

bool CompanionHandOff(const CompanionLaunch& launch, const QStringList& row, QString* error) {
    const QString tableFile = inFolder(launch.userFolder, kCompanionTableName);
    // Opened with the companion's convert set, so the escaped columns are the ones the saved table
    // escapes.
    TDataTable table(QString(), CompanionConvertSet());
    LoadCompanionTable(table, tableFile);

    // Cells are written after the row joined the table, so that the escaped
    // columns keep a "," or "|" of a path. The other columns are not escaped:
    // a separator there would split the row, so it becomes its full-width twin.
    table.AddEmptyItem(1);
    TRow* added = table.Items(table.ItemCount() - 1);
    // Emptied so that the AddItem calls fill the row from cell 0 onwards, matching the positions
    // in `row`.
    added->Clear();
    for (int i = 0; i < row.size(); ++i) {
        QString text = row.at(i);
        if (!table.ConvertSet().contains(i))
            text.replace(QLatin1Char(','), QChar(0xFF0C)).replace(QLatin1Char('|'), QChar(0xFF5C));
        added->AddItem(text);
    }
    if (!table.SaveAs(tableFile))
        return setError(error, QStringLiteral("Cannot write %1").arg(tableFile));

    const QString companion = inFolder(launch.programFolder, kCompanionProgram);
    // A nonzero result counts as started, and the row stays for the companion to run.
    if (StartProcess(companion, {launch.userFolder, launch.edition, launch.skinName, launch.appTitle}) != 0)
        return true;
    table.RemoveItemByIndex(table.ItemCount() - 1);
    // The result of this second save is not checked; the error reports the failed start.
    table.SaveAs(tableFile);
    return setError(error, QStringLiteral("Cannot start %1").arg(companion));
}

CompanionLink::CompanionLink(QString programFolder, QString userFolder, std::function<QString()> skinName,
                             std::function<QString()> appTitle)
    : FProgramFolder(std::move(programFolder)), FUserFolder(std::move(userFolder)),
      FSkinName(std::move(skinName)), FAppTitle(std::move(appTitle)) {}

CompanionLaunch CompanionLink::launch() const {
    // Empty callbacks give empty strings. Set ones are called at each launch(), so current values
    // are used.
    return {FProgramFolder, FUserFolder, EditionName, FSkinName ? FSkinName() : QString(),
            FAppTitle ? FAppTitle() : QString()};
}

bool CompanionLink::handOff(const QStringList& row, QString* error) const {
    return CompanionHandOff(launch(), row, error);
}
