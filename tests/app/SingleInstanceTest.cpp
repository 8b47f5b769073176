#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SingleInstance, SecondCopyIsRefusedAndActivatesTheFirst) {
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("Jotfolio-test"), dir.path());
    ASSERT_TRUE(first.tryBecomeFirst());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&]() { ++activations; });

    SingleInstance second(QStringLiteral("Jotfolio-test"), dir.path());
    EXPECT_FALSE(second.tryBecomeFirst());
    EXPECT_TRUE(second.activateRunning());
    QDeadlineTimer deadline(3000);
    while (activations == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(activations, 1);

    // Another edition or user is another lock.
    SingleInstance other(QStringLiteral("Jotfolio-someoneelse"), dir.path());
    EXPECT_TRUE(other.tryBecomeFirst());
}

TEST(SingleInstance, LockIsFreedWhenTheFirstCopyEnds) {
    QTemporaryDir dir;
    {
        SingleInstance first(QStringLiteral("Jotfolio-test"), dir.path());
        ASSERT_TRUE(first.tryBecomeFirst());
    }
    SingleInstance again(QStringLiteral("Jotfolio-test"), dir.path());
    EXPECT_TRUE(again.tryBecomeFirst());
    // The new first copy listens on the same socket.
    SingleInstance probe(QStringLiteral("Jotfolio-test"), dir.path());
    EXPECT_TRUE(probe.activateRunning());
}

TEST(SingleInstance, NoRunningCopyToActivate) {
    QTemporaryDir dir;
    SingleInstance lone(QStringLiteral("Jotfolio-test"), dir.path());
    EXPECT_FALSE(lone.activateRunning(300));
    EXPECT_TRUE(
        SingleInstance::defaultName(QStringLiteral("Jotfolio")).startsWith(QStringLiteral("Jotfolio-")));
}
