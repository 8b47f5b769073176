#include "platform/wayland/WaylandChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

namespace {

bool waylandPluginInstalled() {
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (const QString& folder : std::as_const(folders))
        if (QFileInfo(folder + QStringLiteral("/platforms/libqwayland-generic.so")).isFile())
            return true;
    return false;
}

} // namespace

QtPlatformInputs QtPlatformInputs::fromEnvironment(const QStringList& arguments) {
    QtPlatformInputs in;
    in.forced = qEnvironmentVariable("JOTFOLIO_PLATFORM").trimmed().toLower();
    in.qtPlatformSet = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    for (const QString& arg : arguments)
        if (arg == QLatin1String("-platform") || arg == QLatin1String("--platform") ||
            arg.startsWith(QLatin1String("-platform=")) || arg.startsWith(QLatin1String("--platform=")))
            in.platformArgument = true;
    in.waylandDisplay = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    in.x11Display = !qEnvironmentVariableIsEmpty("DISPLAY");
    in.waylandPlugin = in.waylandDisplay && waylandPluginInstalled();
    return in;
}

QByteArray ChooseQtPlatform(const QtPlatformInputs& in) {
    if (in.forced == QLatin1String("x11") || in.forced == QLatin1String("xcb"))
        return "xcb";
    if (in.forced == QLatin1String("wayland"))
        return "wayland";
    if (in.platformArgument || in.qtPlatformSet)
        return {};
    if (in.waylandDisplay && in.waylandPlugin)
        return in.x11Display ? "wayland;xcb" : "wayland";
    if (in.x11Display)
        return "xcb";
    return {};
}

WaylandGlobals::DataControl WaylandGlobals::dataControl() const {
    if (extDataControl)
        return DataControl::Ext;
    return wlrDataControlVersion > 0 ? DataControl::Wlr : DataControl::None;
}

bool WaylandGlobals::primarySelection() const {
    return extDataControl || wlrDataControlVersion >= 2;
}

Platform::DesktopGap DecideDesktopGap(const WaylandGlobals& globals, const QString& currentDesktop) {
    if (globals.dataControl() != WaylandGlobals::DataControl::None && globals.seat)
        return Platform::DesktopGap::None;
    // XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME").
    const QStringList names = currentDesktop.split(u':', Qt::SkipEmptyParts);
    for (const QString& name : names)
        if (name.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0 ||
            name.startsWith(QLatin1String("GNOME-"), Qt::CaseInsensitive))
            return Platform::DesktopGap::GnomeWithoutDataControl;
    return Platform::DesktopGap::NoDataControl;
}

QString PortalTrigger(int modifiers, int key) {
    QString name;
    if ((key >= '0' && key <= '9'))
        name = QChar(key);
    else if (key >= 'A' && key <= 'Z')
        name = QChar(key - 'A' + 'a');
    else if (key == '[')
        name = QStringLiteral("bracketleft");
    else if (key == ']')
        name = QStringLiteral("bracketright");
    else if (key == '\\')
        name = QStringLiteral("backslash");
    else
        return {};
    QString trigger;
    if (modifiers & Platform::ModCtrl)
        trigger += QStringLiteral("CTRL+");
    if (modifiers & Platform::ModAlt)
        trigger += QStringLiteral("ALT+");
    if (modifiers & Platform::ModShift)
        trigger += QStringLiteral("SHIFT+");
    return trigger + name;
}

bool IsWaylandConnectionLost(const QString& message) {
    return message.startsWith(QLatin1String("The Wayland connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}
