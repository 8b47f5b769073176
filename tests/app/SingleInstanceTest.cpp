/*
 * Tests single-instance start-up. The first SingleInstance over a name and folder becomes first
 * and answers requests; a later one is refused and can ask it to activate. FirstCopy runs the
 * first instance on a thread of its own, so the second, on the test thread, can block on its
 * answer without blocking the server. It creates and deletes the instance on that thread through
 * blocking queued calls. ActivationHandler counts Activate requests and refuses any other command.
 */
#include "app/SingleInstance.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

class ActivationHandler : public RequestHandler {
public:
    RequestResult handle(const Request& request) override {
        if (request.command != RequestCommand::Activate)
            return RequestResult::failure(RequestError::UnknownCommand, QStringLiteral("only activate"));
        ++activations;
        return RequestResult::success();
    }
    // Atomic because the handler increments it on the first copy's thread while the test thread
    // reads it.
    std::atomic<int> activations = 0;
};

// The first copy on a thread of its own, as another process would be: a later start
// waits for its answer.
class FirstCopy {
public:
    FirstCopy(const QString& name, const QString& folder) {
        // The thread starts and the context object moves onto it, so the queued lambda runs there;
        // the blocking connection makes the constructor wait until the instance exists and its
        // handler is set.
        FThread.start();
        FContext.moveToThread(&FThread);
        QMetaObject::invokeMethod(
            &FContext,
            [&] {
                FInstance = new SingleInstance(name, folder);
                FFirst = FInstance->tryBecomeFirst();
                FInstance->server().setHandler(&handler);
            },
            Qt::BlockingQueuedConnection);
    }
    // Deletes the instance on the thread that made it, then stops that thread.
    ~FirstCopy() {
        QMetaObject::invokeMethod(
            &FContext, [&] { delete FInstance; }, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }
    bool first() const { return FFirst; }

    ActivationHandler handler;

private:
    QThread FThread;
    QObject FContext;
    SingleInstance* FInstance = nullptr;
    bool FFirst = false;
};

TEST(SingleInstance, SecondCopyIsRefusedAndActivatesTheFirst) {
    QTemporaryDir dir;
    {
        FirstCopy first(QStringLiteral("Jotfolio-test"), dir.path());
        ASSERT_TRUE(first.first());

        SingleInstance second(QStringLiteral("Jotfolio-test"), dir.path());
        EXPECT_FALSE(second.tryBecomeFirst());
        EXPECT_TRUE(second.error().isEmpty());
        // The count can be read right after this call, since activation returns only once the
        // first copy has answered.
        EXPECT_TRUE(second.activateRunning());
        EXPECT_EQ(first.handler.activations, 1);

        // Another edition or user is another lock.
        SingleInstance other(QStringLiteral("Jotfolio-someoneelse"), dir.path());
        EXPECT_TRUE(other.tryBecomeFirst());
    }
    // The lock and the socket go with the first copy; the next start is first again.
    SingleInstance again(QStringLiteral("Jotfolio-test"), dir.path());
    // With the first copy gone, nothing answers within the short wait given, and this start can
    // become first.
    EXPECT_FALSE(again.activateRunning(300));
    EXPECT_TRUE(again.tryBecomeFirst());
    EXPECT_TRUE(QFile::exists(again.socketPath()));
}

TEST(SingleInstance, AFolderOthersCanEnterIsNeverUsed) {
    QTemporaryDir dir;
    // Opens the folder to everyone, which must make tryBecomeFirst refuse before creating any lock
    // file.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::WriteOther |
                                                      QFile::ExeOther));
    SingleInstance lone(QStringLiteral("Jotfolio-test"), dir.path());
    EXPECT_FALSE(lone.tryBecomeFirst());
    EXPECT_TRUE(lone.error().contains(QStringLiteral("open to other users"))) << lone.error().toStdString();
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/Jotfolio-test.lock")));
    EXPECT_TRUE(
        SingleInstance::defaultName(QStringLiteral("Jotfolio")).startsWith(QStringLiteral("Jotfolio-")));
}

} // namespace
