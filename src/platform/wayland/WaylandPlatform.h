#pragma once

#include "platform/DesktopPlatform.h"

#include <QHash>
#include <QStringList>
#include <memory>

class PortalShortcuts;
class WaylandDesktop;
class WaylandToplevels;

// The desktop as a native Wayland client. The clipboard and the primary selection
// go through data-control on a connection of our own, paste through a virtual
// keyboard, hot keys through the GlobalShortcuts portal. Where the compositor
// lacks data-control (GNOME) the clipboard falls back to Qt's, which works only
// while our window has the focus; desktopGap() says so.
class WaylandPlatform : public DesktopPlatform {
    Q_OBJECT
public:
    // `desktop` null: a connection to WAYLAND_DISPLAY; `portal` null: the session bus's.
    explicit WaylandPlatform(std::unique_ptr<WaylandDesktop> desktop = nullptr,
                             std::unique_ptr<PortalShortcuts> portal = nullptr);
    ~WaylandPlatform() override;

    quint32 hotKeyId(const QString& name) override;
    bool registerHotKey(quint32 id, int modifiers, int key) override;
    void unregisterHotKey(quint32 id) override;
    void setHotKeyDescription(quint32 id, const QString& text) override;

    QString clipboardText() override;
    bool clipboardHasText() override;
    bool clipboardOwnedByOther() override;
    void setClipboardText(const QString& text) override;
    void clearClipboard() override;
    bool clipboardIsSecret() override;
    bool selectionIsSecret() override;
    QByteArray clipboardOwnerKey() override;

    bool simulateCopy() override;
    bool simulatePaste() override;
    bool sendPaste(PasteKeys keys) override;
    bool canSimulatePaste() override;
    bool hasGlobalHotKeys() override;
    bool readsSelectionDirectly() override;
    QString selectionText() override;
    QString foregroundAppId() override;
    DesktopGap desktopGap() override;

    WaylandDesktop& desktop() { return *FDesktop; }

protected:
    void putSecretText(const QString& text) override;

private:
    bool dataControl() const;
    void writeClipboard(const QString& text, bool secret);

    std::unique_ptr<WaylandDesktop> FDesktop;
    std::unique_ptr<PortalShortcuts> FPortal;
    std::unique_ptr<WaylandToplevels> FToplevels;
    QHash<QString, quint32> FIds;
    QHash<quint32, QString> FDescriptions;
    // Names handed to the portal, in the order registered.
    QStringList FRegistered;
};
