#pragma once

#include "channel/net/ChannelClient.h"
#include "util/DataFolderLock.h"

#include <QString>
#include <memory>

// How a command reaches a data folder: through the running program that holds the
// folder's lock (found through the folder, whatever this shell's environment), or,
// when none runs, holding the lock itself until the command ends, so that two
// commands take turns. Waits while the lock passes from one command to the next,
// and at most `timeoutMs` for any one holder (a command that does not end, a
// program that does not answer); then it throws, and nothing was changed.
struct DataAccess {
    // Set: the running program, connected.
    std::unique_ptr<ChannelClient> program;
    // Set: no program runs; this command holds the lock.
    std::unique_ptr<DataFolderLock> lock;
};

inline constexpr int kDataLockTimeoutMs = 10000;

// A folder that does not exist gives neither (there is nothing to protect; the
// command says what is missing).
DataAccess ReachDataFolder(const QString& folder, int timeoutMs = kDataLockTimeoutMs);
