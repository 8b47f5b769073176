#pragma once

#include "util/DataFolderLock.h"

#include <QString>
#include <functional>
#include <memory>

// What the companion needs from the outside world; tests replace it.
struct CompanionHooks {
    // Waits until the program (or jotctl) has let go of the data folder, and holds it
    // until startProgram; false, with who holds it, when it is still held at the time limit.
    std::function<bool(QString* holder)> waitForProgramEnd;
    std::function<bool()> startProgram;
    std::function<void(const QString& text, bool isError)> showMessage;
    // Bytes free for a folder (-1 unknown); unset asks the file system.
    std::function<qint64(const QString& folder)> freeSpace;
};

// Runs every command of the command table in `userFolder`, in order, and takes
// each out of the table once handled. Restores are all-or-nothing: a refused
// one leaves the data folder untouched and says why. The program is started
// again once at the end when any command asked for it, also when the data folder
// stayed in use and nothing was restored. 0 when everything
// succeeded, 1 otherwise.
int RunCompanionCommands(const QString& userFolder, const CompanionHooks& hooks);

// The lock of `dataFolder` once its holder (the program that handed over, a jotctl
// command) has let go of it; only that folder's holder counts, not every copy of the
// program. Null at the time limit, with who still holds it (or why it cannot be
// locked) in `holder`.
std::unique_ptr<DataFolderLock> HoldDataFolder(const QString& dataFolder, int timeoutMs, QString* holder = nullptr);
