#include "platform/Platform.h"
#include "platform/wayland/PortalShortcuts.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/wayland/WaylandPlatform.h"
#include "platform/x11/X11Platform.h"

#include <QGuiApplication>

// Follows the platform plugin Qt runs on, which ChooseQtPlatform picked at start.
std::unique_ptr<Platform> CreatePlatform() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return std::make_unique<WaylandPlatform>();
    return std::make_unique<X11Platform>();
}
