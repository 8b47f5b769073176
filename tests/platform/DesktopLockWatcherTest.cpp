#include "platform/DesktopLockWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// The part of logind the watcher talks to. Lives on a thread of its own, because
// the watcher's calls block the thread they are made from.
class FakeManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    QDBusObjectPath GetSessionByPID(uint pid) {
        Q_UNUSED(pid);
        return QDBusObjectPath(kSessionPath);
    }
};

// A private bus standing in for the system bus, with a fake logind on it.
class FakeLogind : public testing::Test {
protected:
    void SetUp() override {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(3000) || !daemon.waitForReadyRead(3000))
            GTEST_SKIP() << "no dbus-daemon";
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        // Read once by Qt for the whole process: set before the first use.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
        service.start();
        manager.moveToThread(&service);
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "fake-logind"));
        ASSERT_TRUE(bus->isConnected());
        ASSERT_TRUE(
            bus->registerObject("/org/freedesktop/login1", &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus->registerService("org.freedesktop.login1"));
    }
    void TearDown() override {
        if (bus) {
            bus->unregisterObject("/org/freedesktop/login1");
            QDBusConnection::disconnectFromBus("fake-logind");
        }
        service.quit();
        service.wait();
        daemon.kill();
        daemon.waitForFinished();
    }
    void emitSignal(const QString& path, const QString& interface, const QString& name,
                    const QVariantList& args = {}) {
        QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
        message.setArguments(args);
        ASSERT_TRUE(bus->send(message));
    }

    QProcess daemon;
    QString address;
    QThread service;
    FakeManager manager;
    std::unique_ptr<QDBusConnection> bus;
};

TEST_F(FakeLogind, LocksWhenTheSessionLocksOrTheSystemGoesToSleep) {
    DesktopLockWatcher watcher;
    ASSERT_TRUE(watcher.watching());
    QSignalSpy locks(&watcher, &DesktopLockWatcher::lockRequested);

    emitSignal(kSessionPath, "org.freedesktop.login1.Session", "Lock");
    EXPECT_TRUE(locks.wait(3000));
    EXPECT_EQ(locks.count(), 1);

    // Waking up is no reason to lock; going to sleep is.
    emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {false});
    emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {true});
    EXPECT_TRUE(locks.wait(3000));
    EXPECT_EQ(locks.count(), 2);

    // Another session's lock is not ours.
    emitSignal("/org/freedesktop/login1/session/_32", "org.freedesktop.login1.Session", "Lock");
    EXPECT_FALSE(locks.wait(300));
    EXPECT_EQ(locks.count(), 2);
}

} // namespace

#include "DesktopLockWatcherTest.moc"
