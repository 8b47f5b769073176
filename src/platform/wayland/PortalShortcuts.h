#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// The three hot keys through the desktop's GlobalShortcuts portal (KDE Plasma,
// recent GNOME): one session, and one request to bind the whole set once the
// program has registered its keys; the portal lets the user confirm or change the
// keys. Shortcuts are named; activated() names the one the user pressed.
class PortalShortcuts : public QObject {
    Q_OBJECT
public:
    // Talks to the session bus's portal.
    explicit PortalShortcuts(QObject* parent = nullptr);
    explicit PortalShortcuts(const QDBusConnection& bus, QObject* parent = nullptr);

    // Whether the portal runs and offers global shortcuts; asked once.
    bool available();
    // Adds (or changes) a shortcut; the set is bound from the event loop. False
    // when there is no portal.
    bool bind(const QString& name, const QString& trigger, const QString& description = QString());
    // The portal cannot take one shortcut back; it is no longer answered.
    void unbind(const QString& name);

    // The session handle once the portal made one; empty before.
    QString session() const { return FSession; }

signals:
    void activated(const QString& name);
    // The portal answered a bind: `accepted` false when the user or the portal refused.
    void bound(bool accepted);
    // The same with what was bound: name -> the keys as the portal words them. A
    // portal that binds nothing answers with an empty map.
    void boundShortcuts(const QMap<QString, QString>& triggers);

private slots:
    void sessionResponse(uint response, const QVariantMap& results);
    void bindResponse(uint response, const QVariantMap& results);
    void shortcutActivated(const QDBusMessage& message);

private:
    QString requestPath(const QString& token) const;
    void scheduleBind();
    void bindAll();

    QDBusConnection FBus;
    std::optional<bool> FAvailable;
    QMap<QString, QString> FShortcuts; // name -> trigger
    QMap<QString, QString> FDescriptions; // name -> what the desktop shows
    QString FSession;
    bool FSessionRequested = false;
    bool FBindScheduled = false;
    int FToken = 0;
};
