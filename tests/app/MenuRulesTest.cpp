/*
 * Checks the menu and title-button builders against a MenuState: MainMenuItems and TrayMenuItems
 * return a flat list of MenuItemView, and each item names its submenu through parent. Every call
 * builds a fresh list, so tests change one state field at a time and call again to see that
 * field's effect. The text callback turns each TextId into "group/number", so each expected
 * caption names the text it was looked up by. shown() and the parameterised TrayRules cases
 * flatten a list into strings, so a whole menu can be compared in one expectation.
 */
#include "app/MenuRules.h"

#include <gtest/gtest.h>

namespace {

// Looked-up captions read as "group/number"; for example TextId{0, 15} gives "0/15", the caption
// expected for muAlwaysTop.
QString text(TextId id) {
    return QStringLiteral("%1/%2").arg(id.group).arg(id.number);
}

// Visible items of one menu level as "name" (separators "-"), with "*" when checked.
QStringList shown(const QList<MenuItemView>& items, const QString& parent = QString()) {
    // An empty parent selects the top level, and a submenu name selects that submenu's items.
    // Hidden items are dropped, so the list is what a user would see, in menu order.
    QStringList out;
    for (const MenuItemView& item : items)
        if (item.parent == parent && item.visible)
            out << (item.separator ? QStringLiteral("-") : item.name + (item.checked ? "*" : ""));
    return out;
}

// Returns the first item with that name. A missing name throws instead of returning a reference to
// nothing, so the test fails and names the item.
const MenuItemView& item(const QList<MenuItemView>& items, const QString& name) {
    for (const MenuItemView& i : items)
        if (i.name == name)
            return i;
    throw std::runtime_error("no item " + name.toStdString());
}

TEST(MainMenu, ThisEditionsItemsInNormalAndDockingMode) {
    // With defaults, the mode switch is shown and the forum and donate items are not, so this
    // state differs from the defaults only in alwaysOnTop.
    MenuState state;
    state.alwaysOnTop = true;
    // The mode switch is offered; the placeholder web site is not.
    EXPECT_EQ(shown(MainMenuItems(state, text)),
              QStringList({"muOperationMode", "muAlwaysTop*", "-", "muOption", "muData", "muSyncNow", "muHelp", "muSkin", "-",
                           "muAbout", "-", "muClose"}));
    // Docking: no always-on-top item.
    state.docking = true;
    // Only muAlwaysTop drops out; the order of every other item stays the same.
    EXPECT_EQ(shown(MainMenuItems(state, text)),
              QStringList({"muOperationMode", "-", "muOption", "muData", "muSyncNow", "muHelp", "muSkin", "-", "muAbout", "-",
                           "muClose"}));
    // Without the mode switch, no separator is left dangling at the top.
    state.modeMenusOffered = false;
    // webSiteKnown adds muForum and muDonate between the skin group's separator and muAbout.
    state.webSiteKnown = true;
    EXPECT_EQ(shown(MainMenuItems(state, text)),
              QStringList({"muOption", "muData", "muSyncNow", "muHelp", "muSkin", "-", "muForum", "muDonate", "muAbout", "-",
                           "muClose"}));
    // "Check for updates" once an update server is set.
    state.updateCheckOn = true;
    // muCheckUpdate takes the first place in that group, ahead of muForum.
    EXPECT_EQ(shown(MainMenuItems(state, text)),
              QStringList({"muOption", "muData", "muSyncNow", "muHelp", "muSkin", "-", "muCheckUpdate", "muForum",
                           "muDonate", "muAbout", "-", "muClose"}));
}

TEST(MainMenu, ModeSubmenuWhenOfferedChecksTheCurrentMode) {
    MenuState state;
    state.modeMenusOffered = true;
    // One state object serves both rounds, so only docking changes between them.
    for (bool docking : {false, true}) {
        state.docking = docking;
        const auto items = MainMenuItems(state, text);
        EXPECT_TRUE(item(items, "muOperationMode").visible);
        EXPECT_EQ(shown(items, "muOperationMode"), docking ? QStringList({"muNormalMode", "muDockingMode*"})
                                                           : QStringList({"muNormalMode*", "muDockingMode"}));
        // The tag stays 1 whichever mode is checked, so it identifies the docking item rather than
        // the current mode.
        EXPECT_EQ(item(items, "muDockingMode").tag, 1);
    }
}

TEST(MainMenu, SkinItemsShowOnlyWithTheirFileAndCheckTheCurrentRow) {
    MenuState state;
    // Index i of skinAvailable controls muSkin<i>, so the false at index 1 hides muSkin1, and row
    // 3 is the one checked.
    state.skinAvailable = {true, false, true, true};
    state.currentSkinRow = 3;
    const auto items = MainMenuItems(state, text);
    EXPECT_EQ(shown(items, "muSkin"), QStringList({"muSkin0", "muSkin2", "muSkin3*"}));
    // Skin captions count up from text 37 by row: row 0 gives "0/37", row 2 gives "0/39" and row 3
    // gives "0/40".
    EXPECT_EQ(item(items, "muSkin2").caption, "0/39");
    EXPECT_EQ(item(items, "muSkin2").tag, 2);
    EXPECT_TRUE(item(items, "muSkin2").radio);

    // No row matches -1, so no skin is checked, but every available skin is still listed.
    state.currentSkinRow = -1;
    EXPECT_EQ(shown(MainMenuItems(state, text), "muSkin"), QStringList({"muSkin0", "muSkin2", "muSkin3"}));
}

TEST(MainMenu, CaptionsAreLanguageTextsAndFormCaptionsWithoutATable) {
    const auto items = MainMenuItems(MenuState(), text);
    const QList<std::pair<const char*, const char*>> expected = {
        {"muOperationMode", "0/123"}, {"muNormalMode", "0/121"}, {"muDockingMode", "0/122"},
        {"muAlwaysTop", "0/15"},      {"muOption", "0/14"},      {"muData", "0/16"},
        {"muHelp", "0/17"},           {"muSkin", "0/36"},        {"muSkin0", "0/37"},
        {"muSkin3", "0/40"},          {"muCheckUpdate", "0/19"}, {"muForum", "0/20"},
        {"muDonate", "0/30"},         {"muAbout", "0/22"},       {"muClose", "0/23"},
    };
    for (const auto& [name, caption] : expected)
        EXPECT_EQ(item(items, name).caption, caption) << name;
    // With no text function, captions come from text built into the item table; muSkin3 gets its
    // fixed string.
    EXPECT_EQ(item(MainMenuItems(MenuState(), nullptr), "muSkin3").caption, QStringLiteral("凉爽浅青"));
}

TEST(MainMenu, SyncNowIsOfferedOnceSetUpAndNotWhileARoundRuns) {
    struct Case {
        bool configured, running, enabled;
    } cases[] = {{false, false, false}, {false, true, false}, {true, false, true}, {true, true, false}};
    for (const Case& c : cases) {
        MenuState state;
        state.syncConfigured = c.configured;
        state.syncRunning = c.running;
        // The tray's item follows the same rule as the main menu's.
        for (const MenuItemView& sync :
             {item(MainMenuItems(state, text), "muSyncNow"), item(TrayMenuItems(state, text), "muTraySyncNow")}) {
            EXPECT_TRUE(sync.visible) << sync.name.toStdString();
            EXPECT_EQ(sync.enabled, c.enabled) << sync.name.toStdString() << c.configured << c.running;
            EXPECT_EQ(sync.caption, "0/170");
        }
    }
}

TEST(TrayMenu, ThisEditionShowsDisplayClipboardQuickNoteAlwaysOnTopAndExit) {
    MenuState state;
    state.watchClipboard = true;
    // watchClipboard shows only as the check mark on muTrayWatchClipboard.
    const auto items = TrayMenuItems(state, text);
    EXPECT_EQ(shown(items),
              QStringList({"muTrayDisplay", "-", "muTrayWatchClipboard*", "muTrayCreateFromClipboard",
                           "muTrayQuickNotes", "-", "muTraySyncNow", "-", "muTrayDockingMode", "muTrayAlwaysTop",
                           "muTrayClose"}));
    EXPECT_EQ(item(items, "muTrayDockingMode").caption, "0/124");
    // The quick-notes item carries hot key 2.
    EXPECT_EQ(item(items, "muTrayQuickNotes").hotKey, 2);
    EXPECT_EQ(item(items, "muTrayAlwaysTop").caption, "0/15");
    EXPECT_EQ(item(items, "muTrayClose").caption, "0/23");
    // This caption comes from text group 7, while the other tray captions checked here come from
    // group 0.
    EXPECT_EQ(item(items, "muTrayWatchClipboard").caption, "7/22");
}

// name is used both as the case label and, through the lambda at the end of the instantiation, as
// the test name suffix.
struct TrayCase {
    const char* name;
    MenuState state;
    QStringList expected;
};

class TrayRules : public testing::TestWithParam<TrayCase> {};

TEST_P(TrayRules, FollowTheState) {
    const auto items = TrayMenuItems(GetParam().state, text);
    QStringList got;
    // Separators are skipped here, so separator placement is left to
    // SeparatorsCollapseAsQMenuShowsThem. A trailing "*" marks a checked item and "~" a disabled
    // one.
    for (const MenuItemView& i : items)
        if (!i.separator && i.visible)
            got << QStringLiteral("%1:%2%3%4")
                       .arg(i.name, i.caption, i.checked ? "*" : "", i.enabled ? "" : "~");
    EXPECT_EQ(got, GetParam().expected);
}

// Starts from a default MenuState and applies one lambda, so each case spells out only its
// departures from the defaults.
MenuState with(auto&& change) {
    MenuState s;
    change(s);
    return s;
}

// Hidden moves muTrayDisplay from "0/25" to "0/24". muTrayCreateFromClipboard gets "~" in every
// case except the one with clipboardHasText. Holding Shift adds muPickColor with a fixed caption,
// and docking swaps the mode item for muTrayNormalMode. When offersFeature returns true for every
// feature, the snap items (group 3) and the music items are added between quick notes and sync.
INSTANTIATE_TEST_SUITE_P(
    States, TrayRules,
    testing::Values(
        TrayCase{"Hidden",
                 with([](MenuState& s) { s.windowShown = false; }),
                 {"muTrayDisplay:0/24", "muTrayWatchClipboard:7/22", "muTrayCreateFromClipboard:7/16~",
                  "muTrayQuickNotes:0/28", "muTraySyncNow:0/170~", "muTrayDockingMode:0/124", "muTrayAlwaysTop:0/15",
                  "muTrayClose:0/23"}},
        TrayCase{"ShownWithClipboardTextOnTopShift",
                 with([](MenuState& s) {
                     s.clipboardHasText = true;
                     s.alwaysOnTop = true;
                     s.shiftHeld = true;
                 }),
                 {"muTrayDisplay:0/25", "muPickColor:取色器", "muTrayWatchClipboard:7/22",
                  "muTrayCreateFromClipboard:7/16", "muTrayQuickNotes:0/28", "muTraySyncNow:0/170~", "muTrayDockingMode:0/124",
                  "muTrayAlwaysTop:0/15*", "muTrayClose:0/23"}},
        // Docked, the mode item leads back to normal mode.
        TrayCase{"Docking",
                 with([](MenuState& s) { s.docking = true; }),
                 {"muTrayDisplay:0/25", "muTrayWatchClipboard:7/22", "muTrayCreateFromClipboard:7/16~",
                  "muTrayQuickNotes:0/28", "muTraySyncNow:0/170~", "muTrayNormalMode:0/121", "muTrayAlwaysTop:0/15",
                  "muTrayClose:0/23"}},
        TrayCase{"ModeSwitchNotOffered",
                 with([](MenuState& s) { s.modeMenusOffered = false; }),
                 {"muTrayDisplay:0/25", "muTrayWatchClipboard:7/22", "muTrayCreateFromClipboard:7/16~",
                  "muTrayQuickNotes:0/28", "muTraySyncNow:0/170~", "muTrayAlwaysTop:0/15", "muTrayClose:0/23"}},
        // A module offering every feature brings back the larger edition's items.
        TrayCase{"EveryFeature",
                 with([](MenuState& s) { s.offersFeature = [](int) { return true; }; }),
                 {"muTrayDisplay:0/25",        "muTrayPixwright:0/29",
                  "muTrayWatchClipboard:7/22", "muTrayCreateFromClipboard:7/16~",
                  "muTrayQuickNotes:0/28",     "muSnapCursor1:3/6",
                  "muSnapToEdit1:3/7",         "muSnapRegion1:3/9",
                  "muSnapActiveWindow1:3/10",  "muSnapFull1:3/2",
                  "muSnapWindow1:3/17",        "muSnapScrollWindow1:3/4",
                  "muSnapMenu1:3/3",           "muSnapPolygon1:3/5",
                  "muSnapFixed1:3/23",         "muTrayStopMusic:0/27",
                  "muTrayPreviousSong:0/31",   "muTrayNextSong:0/32",
                  "muTraySyncNow:0/170~",      "muTrayDockingMode:0/124",   "muTrayAlwaysTop:0/15",
                  "muTrayClose:0/23"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrayMenu, SeparatorsCollapseAsQMenuShowsThem) {
    MenuState state;
    // Holding Shift adds muPickColor with a separator on each side. shown() does no collapsing of
    // its own, so only the visible flags keep the default list down to a single separator after
    // muTrayDisplay.
    state.shiftHeld = true;
    EXPECT_EQ(shown(TrayMenuItems(state, text)),
              QStringList({"muTrayDisplay", "-", "muPickColor", "-", "muTrayWatchClipboard",
                           "muTrayCreateFromClipboard", "muTrayQuickNotes", "-", "muTraySyncNow", "-",
                           "muTrayDockingMode", "muTrayAlwaysTop", "muTrayClose"}));
}

TEST(EditionFeatures, OnlyTheThreeClipboardFeatures) {
    // Every feature number from 0 to 21 is checked, and only 1 to 3 may be offered.
    for (int f = 0; f <= 21; ++f)
        EXPECT_EQ(EditionOffersFeature(f), f >= 1 && f <= 3) << f;
}

TEST(TitleButtons, HintsAndSkinItemsFollowModeAndWindowState) {
    // A missing name yields a default ButtonHint, so the comparison fails instead of the lookup
    // throwing.
    const auto hint = [](const QList<ButtonHint>& hints, const QString& name) {
        for (const ButtonHint& h : hints)
            if (h.name == name)
                return h;
        return ButtonHint{};
    };
    const auto normal = TitleButtonHints(false, false, text);
    EXPECT_EQ(hint(normal, "btnClose").hint, "0/8");
    EXPECT_EQ(hint(normal, "btnMaximize").hint, "0/9");
    EXPECT_EQ(hint(normal, "btnMaximize").skinItem, "maximizebutton2");
    EXPECT_EQ(hint(normal, "btnMinimize").hint, "0/10");
    EXPECT_EQ(hint(normal, "btnMenu").hint, "0/11");
    EXPECT_EQ(hint(normal, "btnDockLeft").hint, "0/13");
    // The message close button takes its hint from text group 12, unlike the title buttons.
    EXPECT_EQ(hint(normal, "sbCloseMessage").hint, "12/38");

    // With both flags set, btnClose and btnMaximize get new hints, and btnMaximize changes skin
    // item from maximizebutton2 to restorebutton2.
    const auto dockedMax = TitleButtonHints(true, true, text);
    EXPECT_EQ(hint(dockedMax, "btnClose").hint, "0/23");
    EXPECT_EQ(hint(dockedMax, "btnMaximize").hint, "0/12");
    EXPECT_EQ(hint(dockedMax, "btnMaximize").skinItem, "restorebutton2");
}

} // namespace
