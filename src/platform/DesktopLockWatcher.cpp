/*
 * Turns logind's Lock signal for this session, and the start of a system sleep, into one
 * lockRequested signal. The constructor does all the setup and can block on the bus; both slots
 * only re-emit, so a listener cannot tell a lock from a sleep.
 */
#include "platform/DesktopLockWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
// Start-up must not hang on a stuck bus.
constexpr int kCallTimeoutMs = 2000;

// Makes a blocking call to a Manager lookup method. An error, or no answer within the timeout,
// leaves the reply invalid, so the constructor waits at most two lookups of 2000 ms each.
QDBusReply<QDBusObjectPath> findSession(QDBusConnection& bus, const QString& method,
                                        const QVariant& argument) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, method);
    call << argument;
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}
} // namespace

DesktopLockWatcher::DesktopLockWatcher(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    if (!bus.interface() || !bus.interface()->isServiceRegistered(kService))
        return;
    // Our own session: the one this process belongs to, else the caller's "auto" one.
    QDBusReply<QDBusObjectPath> session =
        findSession(bus, QStringLiteral("GetSessionByPID"), quint32(QCoreApplication::applicationPid()));
    if (!session.isValid())
        session = findSession(bus, QStringLiteral("GetSession"), QStringLiteral("auto"));
    bool connected = bus.connect(kService, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                                 SLOT(prepareForSleep(bool)));
    // Without a session only the sleep signal is followed, and FWatching is still true when that
    // one connected.
    if (session.isValid())
        connected |= bus.connect(kService, session.value().path(), kSession, QStringLiteral("Lock"), this,
                                 SLOT(sessionLock()));
    FWatching = connected;
}

DesktopLockWatcher::~DesktopLockWatcher() = default;

// logind sends PrepareForSleep(true) before sleeping and false after waking; only the first asks
// for a lock.
void DesktopLockWatcher::prepareForSleep(bool start) {
    if (start)
        emit lockRequested();
}

void DesktopLockWatcher::sessionLock() {
    emit lockRequested();
}
