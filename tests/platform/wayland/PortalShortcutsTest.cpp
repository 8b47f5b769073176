// Hot keys through a GlobalShortcuts portal: a fake one on a private bus.
#include "platform/wayland/PortalShortcuts.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/wayland/WaylandPlatform.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Object path where the fake is registered as a virtual object; Activated signals are sent from it
// and every request path is built under it.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// Session handle that the fake hands back from CreateSession; BindShortcuts is expected to name
// it, and Activated signals that name any other session must be ignored.
const QString kSession = QStringLiteral("/org/freedesktop/portal/desktop/session/1_0/jotfolio");

// One shortcut as the portal's answer carries it: a(sa{sv}).
struct AnsweredShortcut {
    QString id;
    QVariantMap properties;
};

// Marshals one shortcut as a structure of a string and a string-to-variant map, the order that
// a(sa{sv}) requires; operator>> below reads it back in the same order.
QDBusArgument& operator<<(QDBusArgument& arg, const AnsweredShortcut& shortcut) {
    arg.beginStructure();
    arg << shortcut.id << shortcut.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, AnsweredShortcut& shortcut) {
    arg.beginStructure();
    arg >> shortcut.id >> shortcut.properties;
    arg.endStructure();
    return arg;
}

} // namespace

// Lets QVariant hold the struct, so that a QList of it can be put into the results map once SetUp
// has registered both types with D-Bus.
Q_DECLARE_METATYPE(AnsweredShortcut)

namespace {

// Answers as the portal does: a request path at once, the result as a Response
// signal on it. Records every bind, and answers with the shortcuts it bound: all of
// them, or only those of `bindOnly` when set (KDE answered with none).
class FakePortal : public QDBusVirtualObject {
public:
    // Introspection data is empty; handleMessage dispatches on the interface and member alone.
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        // Every Properties.Get is answered with the unsigned 1 wrapped in a variant, whatever
        // property was asked for.
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == "Get") {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (message.interface() != kInterface)
            return false;
        const QVariantList args = message.arguments();
        // The options map is the last argument of both CreateSession and BindShortcuts; its
        // handle_token becomes the last element of the request path.
        const QVariantMap options = qdbus_cast<QVariantMap>(args.last());
        // Request path as the portal builds it: the sender's unique name loses its leading colon
        // and has its dots turned into underscores, so ':1.42' with token 't' gives
        // kPath/request/1_42/t.
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString request =
            kPath + "/request/" + sender + u'/' + options.value("handle_token").toString();
        // The reply carries only the request path and goes out before the Response signal below,
        // so the client learns which path to listen on first.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        if (member == "CreateSession") {
            results.insert("session_handle", QVariant::fromValue(QDBusObjectPath(kSession)));
        } else if (member == "BindShortcuts") {
            QList<QPair<QString, QString>> bound;
            QList<AnsweredShortcut> answered;
            // The shortcut list arrives as a raw QDBusArgument and is walked by hand, one (id,
            // properties) structure at a time.
            const QDBusArgument list = args.value(1).value<QDBusArgument>();
            // The lock covers the recorded state, which the test thread reads through the
            // accessors while this handler runs on the service thread.
            QMutexLocker lock(&FLock);
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                const QString trigger = properties.value("preferred_trigger").toString();
                bound.append({id, trigger});
                FDescriptions.insert(id, properties.value("description").toString());
                // With no bindOnly every shortcut is answered, and bindOnly({}) answers none; the
                // trigger is lower-cased, so 'CTRL+1' comes back as 'ctrl+1'.
                if (!FBindOnly || FBindOnly->contains(id))
                    answered.append({id, {{"trigger_description", trigger.toLower()}}});
            }
            list.endArray();
            // One entry is appended per BindShortcuts call, so binds().size() counts calls; the
            // first test expects both keys in a single call.
            FBinds.append(bound);
            FBoundSession = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
            // Held as QList<AnsweredShortcut> so that it marshals as a(sa{sv}), using the
            // registration done in SetUp.
            results.insert("shortcuts", QVariant::fromValue(answered));
        } else {
            return false;
        }
        QDBusMessage response =
            QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        // Response code 0 reports success, followed by the results map.
        response << uint(0) << results;
        connection.send(response);
        return true;
    }

    // The accessors return copies taken under the lock, so a test polling them never sees a list
    // in the middle of an append.
    QList<QList<QPair<QString, QString>>> binds() {
        QMutexLocker lock(&FLock);
        return FBinds;
    }
    QString boundSession() {
        QMutexLocker lock(&FLock);
        return FBoundSession;
    }
    QMap<QString, QString> descriptions() {
        QMutexLocker lock(&FLock);
        return FDescriptions;
    }
    // Is read when BindShortcuts arrives, so it must be set before the keys are registered.
    void bindOnly(const QStringList& ids) {
        QMutexLocker lock(&FLock);
        FBindOnly = ids;
    }

private:
    // An empty optional answers every bound shortcut; an empty list answers none.
    std::optional<QStringList> FBindOnly;
    QMap<QString, QString> FDescriptions;
    QMutex FLock;
    QList<QList<QPair<QString, QString>>> FBinds;
    QString FBoundSession;
};

class PortalShortcutsTest : public ::testing::Test {
protected:
    // Starts a private session bus whose address is the first line dbus-daemon prints, so only the
    // fake can answer; without dbus-daemon the test is skipped.
    void SetUp() override {
        qDBusRegisterMetaType<AnsweredShortcut>();
        qDBusRegisterMetaType<QList<AnsweredShortcut>>();
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(3000) || !daemon.waitForReadyRead(3000))
            GTEST_SKIP() << "no dbus-daemon";
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        // The fake answers on a thread of its own: the client's first question blocks.
        service.start();
        portal.moveToThread(&service);
        // There are two named connections to the same daemon: one serves the fake, and the other
        // is given to PortalShortcuts, so each call crosses the bus between them.
        portalBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "fake-portal"));
        ASSERT_TRUE(portalBus->isConnected());
        ASSERT_TRUE(portalBus->registerVirtualObject(kPath, &portal));
        clientBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "portal-client"));
        ASSERT_TRUE(clientBus->isConnected());
    }

    // Both named connections are dropped before the fake's thread is stopped, and the daemon is
    // killed last.
    void TearDown() override {
        if (portalBus) {
            portalBus->unregisterObject(kPath);
            QDBusConnection::disconnectFromBus("fake-portal");
        }
        if (clientBus)
            QDBusConnection::disconnectFromBus("portal-client");
        service.quit();
        service.wait();
        daemon.kill();
        daemon.waitForFinished();
    }

    std::unique_ptr<WaylandPlatform> platformOnPortal() {
        // No compositor is needed for the keys.
        return std::make_unique<WaylandPlatform>(std::make_unique<WaylandDesktop>("/nonexistent/wayland-0"),
                                                 std::make_unique<PortalShortcuts>(*clientBus));
    }

    // Sends Activated(session, shortcut id, timestamp, options) from the fake's connection, as the
    // portal does when a key is pressed.
    void activate(const QString& session, const QString& id) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "Activated");
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap();
        ASSERT_TRUE(portalBus->send(signal));
    }

    QProcess daemon;
    QString address;
    QThread service;
    FakePortal portal;
    std::unique_ptr<QDBusConnection> portalBus, clientBus;
};

TEST_F(PortalShortcutsTest, TheKeysAreBoundAsOneSetAndTheirActivationsArrive) {
    // Claiming the portal's well-known name makes it reachable; WithoutThePortalNoKeyIsClaimed
    // leaves the name unclaimed.
    ASSERT_TRUE(portalBus->registerService("org.freedesktop.portal.Desktop"));
    auto platform = platformOnPortal();
    const quint32 capture = platform->hotKeyId("Jot_HK_0"), append = platform->hotKeyId("Jot_HK_1");
    EXPECT_NE(capture, append);
    EXPECT_EQ(platform->hotKeyId("Jot_HK_0"), capture);
    EXPECT_TRUE(platform->registerHotKey(capture, Platform::ModCtrl, '1'));
    EXPECT_TRUE(platform->registerHotKey(append, Platform::ModCtrl, '2'));
    EXPECT_FALSE(platform->registerHotKey(append + 100, Platform::ModCtrl, '3')) << "an id never handed out";

    // Binding happens after CreateSession's Response arrives, so it is polled; a count of 1 shows
    // that both keys went in one call, with their preferred triggers.
    QTRY_COMPARE_WITH_TIMEOUT(portal.binds().size(), 1, 5000);
    const QList<QPair<QString, QString>> expected{{"Jot_HK_0", "CTRL+1"}, {"Jot_HK_1", "CTRL+2"}};
    EXPECT_EQ(portal.binds().first(), expected);
    EXPECT_EQ(portal.boundSession(), kSession);

    QSignalSpy pressed(platform.get(), &Platform::hotKeyPressed);
    activate(kSession, "Jot_HK_1");
    ASSERT_TRUE(pressed.wait(3000));
    EXPECT_EQ(pressed.takeFirst().value(0).toUInt(), append);

    // Another session's keys and keys given back are not ours.
    activate("/org/freedesktop/portal/desktop/session/1_0/other", "Jot_HK_0");
    platform->unregisterHotKey(append);
    activate(kSession, "Jot_HK_1");
    activate(kSession, "Jot_HK_0");
    // The wait returns on the last activation, and a size of 1 shows that neither the other
    // session's key nor the returned key fired.
    ASSERT_TRUE(pressed.wait(3000));
    EXPECT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed.takeFirst().value(0).toUInt(), capture);
}

// No one owns the portal name, so registering fails at once; the short wait gives any stray
// BindShortcuts time to reach the fake.
TEST_F(PortalShortcutsTest, WithoutThePortalNoKeyIsClaimed) {
    auto platform = platformOnPortal();
    EXPECT_FALSE(platform->registerHotKey(platform->hotKeyId("Jot_HK_0"), Platform::ModCtrl, '1'));
    QTest::qWait(100);
    EXPECT_TRUE(portal.binds().isEmpty());
}

// KDE answered BindShortcuts with an empty list and was shown "..._HK_0" as the
// description: the answer is read, and the desktop is given readable descriptions.
TEST_F(PortalShortcutsTest, TheAnswerSaysWhichKeysTheDesktopBoundAndTheDescriptionsAreReadable) {
    ASSERT_TRUE(portalBus->registerService("org.freedesktop.portal.Desktop"));
    auto platform = platformOnPortal();
    const quint32 capture = platform->hotKeyId("Jot_HK_0"), append = platform->hotKeyId("Jot_HK_1");
    platform->setHotKeyDescription(capture, "Jotfolio: save the selected text as a new note");
    platform->setHotKeyDescription(append, "Jotfolio: add the selected text");
    // hotKeysBound carries a map of each confirmed id to its trigger, and then the list of ids the
    // desktop left unbound.
    QSignalSpy answered(platform.get(), &Platform::hotKeysBound);
    // Only Jot_HK_0 will be answered, so append has to show up as missing.
    portal.bindOnly({"Jot_HK_0"});
    ASSERT_TRUE(platform->registerHotKey(capture, Platform::ModCtrl, '1'));
    ASSERT_TRUE(platform->registerHotKey(append, Platform::ModCtrl, '2'));
    ASSERT_TRUE(answered.wait(5000));
    using BoundKeys = QMap<quint32, QString>;
    const auto bound = answered.first().value(0).value<BoundKeys>();
    const auto missing = answered.first().value(1).value<QList<quint32>>();
    // 'ctrl+1' and not 'CTRL+1': the trigger is taken from the fake's lower-cased answer, not from
    // what was sent.
    EXPECT_EQ(bound, (BoundKeys{{capture, "ctrl+1"}}));
    EXPECT_EQ(missing, QList<quint32>{append});
    EXPECT_EQ(portal.descriptions().value("Jot_HK_0"), "Jotfolio: save the selected text as a new note");
    EXPECT_EQ(portal.descriptions().value("Jot_HK_1"), "Jotfolio: add the selected text");

    // Nothing bound at all: every key is missing.
    platform.reset();
    auto second = platformOnPortal();
    QSignalSpy none(second.get(), &Platform::hotKeysBound);
    portal.bindOnly({});
    ASSERT_TRUE(second->registerHotKey(second->hotKeyId("Jot_HK_2"), Platform::ModCtrl, '3'));
    ASSERT_TRUE(none.wait(5000));
    using BoundKeys = QMap<quint32, QString>;
    EXPECT_TRUE(none.first().value(0).value<BoundKeys>().isEmpty());
    EXPECT_EQ(none.first().value(1).value<QList<quint32>>().size(), 1);
}

} // namespace
