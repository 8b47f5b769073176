/*
 * Checks the lock on a data folder: one holder at a time, even within one process, plus a record
 * of the holder's program, pid and socket that readHolder reads. tryTake answers at once, while
 * take waits up to a timeout and passes each holder it sees to a callback that may end the wait. A
 * release removes the record, a killed holder frees the lock at once, and a link in place of the
 * lock file or a missing folder gives Failed.
 */
#include "util/DataFolderLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Holder = DataFolderLock::Holder;
using State = DataFolderLock::State;

struct DataFolderLockTest : testing::Test {
    QTemporaryDir dir;
    // The trailing slash lets DataFolderLock::FileName be appended directly to form the lock
    // file's path.
    QString data() const { return dir.path() + QStringLiteral("/Data/"); }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(data())); }
};

} // namespace

TEST_F(DataFolderLockTest, OneHolderAtATimeAndTheRecordSaysWho) {
    DataFolderLock program(data());
    ASSERT_EQ(program.tryTake(Holder::self(DataFolderLock::Program, QStringLiteral("/run/x/Jotfolio-u.sock"))),
              State::Taken);
    Holder found;
    ASSERT_TRUE(DataFolderLock::readHolder(data(), &found));
    EXPECT_EQ(found.program, DataFolderLock::Program);
    EXPECT_EQ(found.pid, qint64(::getpid()));
    EXPECT_EQ(found.socket, QStringLiteral("/run/x/Jotfolio-u.sock"));
    EXPECT_TRUE(found.isRunningProgram());
    EXPECT_TRUE(found.onThisHost());

    // A second holder in the same process is a second open file: it is locked out too.
    DataFolderLock jotctl(data());
    EXPECT_EQ(jotctl.tryTake(Holder::self(QStringLiteral("jotctl"))), State::Held);
    QElapsedTimer waited;
    waited.start();
    int seen = 0;
    // With a callback that returns true, take keeps waiting for the full 200 ms; seen counts the
    // holders reported as the running program.
    EXPECT_EQ(jotctl.take(Holder::self(QStringLiteral("jotctl")), 200,
                          [&](const Holder& h) {
                              seen += h.isRunningProgram() ? 1 : 0;
                              return true;
                          }),
              State::Held);
    EXPECT_GE(waited.elapsed(), 200);
    EXPECT_GT(seen, 0);
    // The wait ends as soon as the caller has what it needs from the holder.
    EXPECT_EQ(jotctl.take(Holder::self(QStringLiteral("jotctl")), 60000, [](const Holder&) { return false; }),
              State::Held);

    program.release();
    EXPECT_FALSE(DataFolderLock::readHolder(data(), &found)) << "no stale socket after a clean end";
    // Once released the lock is free, so take returns Taken and the record now names jotctl.
    EXPECT_EQ(jotctl.take(Holder::self(QStringLiteral("jotctl")), 1000), State::Taken);
    ASSERT_TRUE(DataFolderLock::readHolder(data(), &found));
    EXPECT_EQ(found.program, QStringLiteral("jotctl"));
    EXPECT_FALSE(found.isRunningProgram());
}

TEST_F(DataFolderLockTest, AKilledHolderLetsGoAtOnce) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, _exit skips the exit handlers and destructors inherited from the parent; pause
    // keeps the lock held until the parent kills it.
    if (child == 0) {
        DataFolderLock lock(data());
        if (lock.tryTake(Holder::self(DataFolderLock::Program, QStringLiteral("/nowhere.sock"))) != State::Taken)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    DataFolderLock mine(data());
    Holder found;
    // Until the child has it.
    for (int i = 0; i < 500 && !(DataFolderLock::readHolder(data(), &found) && found.pid == child); ++i)
        ::usleep(10000);
    // The polling loop above allows up to 500 × 10 ms for the child's record to appear before this
    // check.
    EXPECT_EQ(found.pid, qint64(child));
    EXPECT_EQ(mine.tryTake(Holder::self(QStringLiteral("jotctl"))), State::Held);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // After SIGKILL and waitpid the lock is taken without any wait, and the new record holds this
    // process's pid and no socket.
    EXPECT_EQ(mine.tryTake(Holder::self(QStringLiteral("jotctl"))), State::Taken);
    ASSERT_TRUE(DataFolderLock::readHolder(data(), &found));
    EXPECT_EQ(found.pid, qint64(::getpid())) << "the stale record is overwritten";
    EXPECT_TRUE(found.socket.isEmpty());
}

// The lock file's path is a symbolic link to a path that does not exist; the lock refuses it
// instead of following it, so "elsewhere" is never created.
TEST_F(DataFolderLockTest, ALinkOrAMissingFolderIsNoLock) {
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/elsewhere"), data() + DataFolderLock::FileName));
    DataFolderLock linked(data());
    EXPECT_EQ(linked.tryTake(Holder::self(QStringLiteral("jotctl"))), State::Failed);
    EXPECT_TRUE(linked.error().contains(DataFolderLock::FileName)) << qPrintable(linked.error());
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/elsewhere")));

    DataFolderLock missing(dir.path() + QStringLiteral("/none/"));
    EXPECT_EQ(missing.take(Holder::self(QStringLiteral("jotctl")), 100), State::Failed);
    EXPECT_FALSE(missing.isTaken());
}
