// The decisions of a Wayland run, without a compositor.
#include "platform/wayland/WaylandChoice.h"

#include <gtest/gtest.h>

namespace {

// Each case fixes the six inputs and the string expected from ChooseQtPlatform; an empty string
// means that no platform is chosen.
TEST(WaylandChoiceTest, QtPlatformFollowsTheSessionUnlessTold) {
    struct Case {
        const char* name;
        QtPlatformInputs in;
        QByteArray expected;
    };
    // Argument order: forced value, QT_QPA_PLATFORM already set, a platform argument given,
    // Wayland display, X11 display, Wayland plugin installed.
    auto in = [](QString forced, bool qtSet, bool argument, bool wayland, bool x11, bool plugin) {
        QtPlatformInputs i;
        i.forced = forced;
        i.qtPlatformSet = qtSet;
        i.platformArgument = argument;
        i.waylandDisplay = wayland;
        i.x11Display = x11;
        i.waylandPlugin = plugin;
        return i;
    };
    // For example, a Wayland session with XWayland gives the list 'wayland;xcb', and without the
    // plugin only 'xcb'; 'x11' is spelled 'xcb'; 'auto' counts as no force; the user's own setting
    // or argument gives '' unless a forced value is given, which then wins even over --platform.
    const Case cases[] = {
        {"wayland session with XWayland", in("", false, false, true, true, true), "wayland;xcb"},
        {"wayland only", in("", false, false, true, false, true), "wayland"},
        {"no qt6-wayland", in("", false, false, true, true, false), "xcb"},
        {"x11 session", in("", false, false, false, true, true), "xcb"},
        {"no display at all", in("", false, false, false, false, false), ""},
        {"forced x11", in("x11", false, false, true, true, true), "xcb"},
        {"forced xcb", in("xcb", true, false, true, true, true), "xcb"},
        {"forced wayland", in("wayland", false, false, false, true, true), "wayland"},
        {"auto is no force", in("auto", false, false, true, true, true), "wayland;xcb"},
        {"user's QT_QPA_PLATFORM", in("", true, false, true, true, true), ""},
        {"user's --platform", in("", false, true, true, true, true), ""},
        {"our variable beats --platform", in("x11", false, true, true, true, true), "xcb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseQtPlatform(c.in), c.expected) << c.name;
}

// The one-dash and two-dash spellings and the '=' form all set platformArgument wherever they
// appear in the list; an unrelated option does not.
TEST(WaylandChoiceTest, PlatformArgumentsAreRecognisedInEitherSpelling) {
    for (const QStringList& args : {QStringList{"-platform", "xcb"}, QStringList{"--platform", "xcb"},
                                    QStringList{"--capture", "--platform=wayland"}})
        EXPECT_TRUE(QtPlatformInputs::fromEnvironment(args).platformArgument) << args.join(' ').toStdString();
    EXPECT_FALSE(QtPlatformInputs::fromEnvironment({"--capture"}).platformArgument);
}

// Ext wins over Wlr whenever both are offered; the primary selection comes with Ext, or with Wlr
// from version 2, and stays with Ext even when Wlr is gone.
TEST(WaylandChoiceTest, TheStandardDataControlIsPreferredAndBringsThePrimarySelection) {
    WaylandGlobals g;
    EXPECT_EQ(g.dataControl(), WaylandGlobals::DataControl::None);
    g.wlrDataControlVersion = 1;
    EXPECT_EQ(g.dataControl(), WaylandGlobals::DataControl::Wlr);
    EXPECT_FALSE(g.primarySelection()) << "the first wlroots version has no primary selection";
    g.wlrDataControlVersion = 2;
    EXPECT_TRUE(g.primarySelection());
    g.extDataControl = true;
    EXPECT_EQ(g.dataControl(), WaylandGlobals::DataControl::Ext);
    g.wlrDataControlVersion = 0;
    EXPECT_TRUE(g.primarySelection());
}

// Without data control, a desktop list with a GNOME entry, colon-separated or not, is reported by
// name and any other desktop as NoDataControl; a missing seat counts as no data control even when
// wlr version 2 is offered.
TEST(WaylandChoiceTest, GnomeWithoutDataControlIsReportedByName) {
    WaylandGlobals none;
    none.seat = true;
    WaylandGlobals wlr = none;
    wlr.wlrDataControlVersion = 2;
    WaylandGlobals noSeat = wlr;
    noSeat.seat = false;
    using G = Platform::DesktopGap;
    const struct {
        WaylandGlobals globals;
        const char* desktop;
        G expected;
    } cases[] = {
        {none, "GNOME", G::GnomeWithoutDataControl},
        {none, "ubuntu:GNOME", G::GnomeWithoutDataControl},
        {none, "GNOME-Classic:GNOME", G::GnomeWithoutDataControl},
        {none, "sway", G::NoDataControl},
        {none, "", G::NoDataControl},
        {wlr, "GNOME", G::None}, // a GNOME that offers it one day
        {wlr, "KDE", G::None},
        {wlr, "sway", G::None},
        {noSeat, "sway", G::NoDataControl},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideDesktopGap(c.globals, QString::fromLatin1(c.desktop)), c.expected) << c.desktop;
}

// CTRL comes first, letters are lower-cased, and brackets and backslash are given keysym names; a
// key with no name, such as '%', or a key of 0 gives an empty trigger.
TEST(WaylandChoiceTest, PortalTriggersNameTheKeysAsXkbDoes) {
    const struct {
        int modifiers;
        int key;
        const char* expected;
    } cases[] = {
        {Platform::ModCtrl, '1', "CTRL+1"},
        {Platform::ModCtrl, 'K', "CTRL+k"},
        {Platform::ModCtrl | Platform::ModShift, 'A', "CTRL+SHIFT+a"},
        {Platform::ModCtrl | Platform::ModAlt, '[', "CTRL+ALT+bracketleft"},
        {Platform::ModCtrl, '\\', "CTRL+backslash"},
        {Platform::ModCtrl, ']', "CTRL+bracketright"},
        {Platform::ModCtrl, '%', ""},
        {Platform::ModCtrl, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortalTrigger(c.modifiers, c.key), QString::fromLatin1(c.expected)) << c.key;
}

} // namespace
