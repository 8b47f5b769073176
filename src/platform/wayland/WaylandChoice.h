#pragma once

#include "platform/Platform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The decisions of a Wayland run, kept apart from the connection so that tests
// can drive them without a compositor.

// What decides the Qt platform plugin, read before the application object exists.
struct QtPlatformInputs {
    QString forced;                // JOTFOLIO_PLATFORM: "x11", "wayland", or empty / "auto"
    bool qtPlatformSet = false;    // QT_QPA_PLATFORM set by the user
    bool platformArgument = false; // -platform or --platform on the command line
    bool waylandDisplay = false;   // WAYLAND_DISPLAY set
    bool x11Display = false;       // DISPLAY set
    bool waylandPlugin = false;    // Qt's wayland platform plugin is installed

    static QtPlatformInputs fromEnvironment(const QStringList& arguments);
};

// The value for QT_QPA_PLATFORM; empty leaves Qt's own choice (or the user's) alone.
// Our own variable wins over everything, then what the user told Qt; a Wayland session
// with the plugin runs natively and keeps X11 as Qt's fallback.
QByteArray ChooseQtPlatform(const QtPlatformInputs& in);

// The globals the compositor offers that matter to us.
struct WaylandGlobals {
    bool extDataControl = false;
    int wlrDataControlVersion = 0; // 0: not offered
    bool virtualKeyboard = false;
    bool seat = false;

    enum class DataControl { None, Ext, Wlr };
    // The standard protocol where both are offered.
    DataControl dataControl() const;
    // The primary selection came to the wlroots protocol in its second version.
    bool primarySelection() const;
};

// What to tell the user once about a desktop we cannot fully work with. GNOME is
// named because it is the common case and its remedy differs (desktop shortcuts
// and an XWayland run).
Platform::DesktopGap DecideDesktopGap(const WaylandGlobals& globals, const QString& currentDesktop);

// The trigger a GlobalShortcuts portal is asked for ("CTRL+1", "CTRL+SHIFT+a");
// empty for a key it cannot name.
QString PortalTrigger(int modifiers, int key);

// Whether a message Qt logs says that its Wayland connection is gone (the compositor
// ended): Qt ends the process right after it, without running our destructors.
bool IsWaylandConnectionLost(const QString& message);
