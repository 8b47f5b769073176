#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Work that must wait until the program has ended (a restart, a restore) is
// handed to the companion program: a command row is appended to its command
// table in the user folder and the companion is started; the caller then
// closes the main window normally.

// The ten cells of a restart command.
QStringList RestartCommandRow(const QString& message);
// The ten cells of a restore command; `digest` is empty for an archive without password.
QStringList RestoreCommandRow(const QString& message, const QString& message2, const QString& archive,
                              const QString& dataFolder, const QString& digest);

struct CompanionLaunch {
    QString programFolder; // where the companion lies
    QString userFolder;    // where its command table lies
    QString edition;
    QString skinName;
    QString appTitle;
};

// Appends `row` to the command table (keeping the rows already there), saves it
// and starts the companion with the user folder, edition, skin name and title
// as its arguments. When the companion cannot be started the row is taken out
// again, so that it does not run unexpectedly on some later hand-off.
bool CompanionHandOff(const CompanionLaunch& launch, const QStringList& row, QString* error = nullptr);

// The running program's side of the hand-off: where the companion lies and what it is
// told (skin name and title are read when a hand-off is made, so changes count).
class CompanionLink {
public:
    CompanionLink(QString programFolder, QString userFolder, std::function<QString()> skinName,
                  std::function<QString()> appTitle);

    CompanionLaunch launch() const;
    bool handOff(const QStringList& row, QString* error = nullptr) const;

private:
    QString FProgramFolder;
    QString FUserFolder;
    std::function<QString()> FSkinName;
    std::function<QString()> FAppTitle;
};
