#pragma once

#include <QString>
#include <functional>

// What the companion needs from the outside world; tests replace it.
struct CompanionHooks {
    // Waits until the main program has ended; false when it is still running at the time limit.
    std::function<bool()> waitForProgramEnd;
    std::function<bool()> startProgram;
    std::function<void(const QString& text, bool isError)> showMessage;
    // Bytes free for a folder (-1 unknown); unset asks the file system.
    std::function<qint64(const QString& folder)> freeSpace;
};

// Runs every command of the command table in `userFolder`, in order, and takes
// each out of the table once handled. Restores are all-or-nothing: a refused
// one leaves the data folder untouched and says why. The program is started
// again once at the end when any command asked for it. 0 when everything
// succeeded, 1 otherwise.
int RunCompanionCommands(const QString& userFolder, const CompanionHooks& hooks);

// Waits until no process of this user runs the executable `exePath`.
bool WaitForProcessEnd(const QString& exePath, int timeoutMs);
