#include "platform/wayland/PortalShortcuts.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QTimer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& shortcut) {
    arg.beginStructure();
    arg << shortcut.id << shortcut.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& shortcut) {
    arg.beginStructure();
    arg >> shortcut.id >> shortcut.properties;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

PortalShortcuts::PortalShortcuts(QObject* parent) : PortalShortcuts(QDBusConnection::sessionBus(), parent) {}

PortalShortcuts::PortalShortcuts(const QDBusConnection& bus, QObject* parent) : QObject(parent), FBus(bus) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

bool PortalShortcuts::available() {
    if (FAvailable)
        return *FAvailable;
    FAvailable = false;
    // Asking the bus first keeps a desktop without portals from starting one on our behalf.
    if (!FBus.isConnected() || !FBus.interface() || !FBus.interface()->isServiceRegistered(kService))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    const QDBusMessage reply = FBus.call(get, QDBus::Block, 2000);
    FAvailable = reply.type() == QDBusMessage::ReplyMessage;
    if (*FAvailable)
        // Any sender: the session handle, which only the portal knows, is the check.
        FBus.connect(QString(), kPath, kInterface, QStringLiteral("Activated"), this,
                     SLOT(shortcutActivated(QDBusMessage)));
    return *FAvailable;
}

// The portal answers on a request object whose path it derives from our bus name
// and a token of ours; listening there before the call misses no answer.
QString PortalShortcuts::requestPath(const QString& token) const {
    QString sender = FBus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return kPath + QStringLiteral("/request/") + sender + u'/' + token;
}

bool PortalShortcuts::bind(const QString& name, const QString& trigger, const QString& description) {
    if (!available())
        return false;
    FShortcuts.insert(name, trigger);
    if (!description.isEmpty())
        FDescriptions.insert(name, description);
    scheduleBind();
    return true;
}

void PortalShortcuts::unbind(const QString& name) {
    FShortcuts.remove(name);
}

void PortalShortcuts::scheduleBind() {
    if (FBindScheduled)
        return;
    FBindScheduled = true;
    // The keys are registered one after another at start; they go to the portal as one set.
    QTimer::singleShot(0, this, [this] {
        FBindScheduled = false;
        bindAll();
    });
}

void PortalShortcuts::bindAll() {
    if (FSession.isEmpty()) {
        if (FSessionRequested)
            return; // the session's answer binds
        FSessionRequested = true;
        const QString token = QStringLiteral("jotfolio%1").arg(++FToken);
        FBus.connect(kService, requestPath(token), kRequest, QStringLiteral("Response"), this,
                     SLOT(sessionResponse(uint, QVariantMap)));
        QDBusMessage create = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CreateSession"));
        create << QVariantMap{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("session_handle_token"), QStringLiteral("jotfolio")}};
        FBus.asyncCall(create);
        return;
    }
    QList<PortalShortcut> shortcuts;
    for (auto it = FShortcuts.constBegin(); it != FShortcuts.constEnd(); ++it)
        shortcuts.append({it.key(), {{QStringLiteral("description"), FDescriptions.value(it.key(), it.key())},
                                     {QStringLiteral("preferred_trigger"), it.value()}}});
    const QString token = QStringLiteral("jotfolio%1").arg(++FToken);
    FBus.connect(kService, requestPath(token), kRequest, QStringLiteral("Response"), this,
                 SLOT(bindResponse(uint, QVariantMap)));
    QDBusMessage bindCall = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("BindShortcuts"));
    bindCall << QVariant::fromValue(QDBusObjectPath(FSession)) << QVariant::fromValue(shortcuts) << QString()
             << QVariantMap{{QStringLiteral("handle_token"), token}};
    FBus.asyncCall(bindCall);
}

void PortalShortcuts::sessionResponse(uint response, const QVariantMap& results) {
    FSessionRequested = false;
    // Older portals hand the session out as a string, newer ones as an object path.
    const QVariant value = results.value(QStringLiteral("session_handle"));
    const QString handle =
        value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>()
            ? value.value<QDBusObjectPath>().path()
            : value.toString();
    if (response != 0 || handle.isEmpty()) {
        emit bound(false);
        return;
    }
    FSession = handle;
    bindAll();
}

void PortalShortcuts::bindResponse(uint response, const QVariantMap& results) {
    QMap<QString, QString> triggers;
    if (response == 0) {
        // a(sa{sv}): each bound shortcut with the keys the desktop gave it.
        const QVariant value = results.value(QStringLiteral("shortcuts"));
        QList<PortalShortcut> list;
        if (value.canConvert<QDBusArgument>())
            list = qdbus_cast<QList<PortalShortcut>>(value.value<QDBusArgument>());
        else
            list = value.value<QList<PortalShortcut>>();
        for (const PortalShortcut& shortcut : std::as_const(list))
            if (FShortcuts.contains(shortcut.id))
                triggers.insert(shortcut.id,
                                shortcut.properties.value(QStringLiteral("trigger_description")).toString());
    }
    emit bound(response == 0);
    emit boundShortcuts(triggers);
}

void PortalShortcuts::shortcutActivated(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() < 2)
        return;
    const QString session = args.at(0).value<QDBusObjectPath>().path();
    const QString id = args.at(1).toString();
    if (!FSession.isEmpty() && session == FSession && FShortcuts.contains(id))
        emit activated(id);
}
