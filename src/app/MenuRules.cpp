/*
 * Turns two fixed tables of item rules into lists of item views for the main menu and the tray
 * menu. Each rule is checked against one MenuState: shown() decides visibility, view() fills in
 * the caption, tag and check state, and collapseSeparators() tidies the separators at the top
 * level. MainMenuItems and TrayMenuItems then patch a few items by name, setting enabled state,
 * the tray's show or hide caption, and a hot key. The edition's feature test can be replaced
 * through state.offersFeature.
 */
#include "app/MenuRules.h"

#include "config/Texts.h"

namespace {

// When an item is shown.
enum class Show {
    Always,
    Never,      // items of the larger edition
    ModeMenus,  // the display mode switch, when offered
    ToDocking,  // the tray's switch to docking mode: offered and in normal mode
    ToNormal,   // the tray's way back: offered and in docking mode
    NormalMode, // not in docking mode
    Skin,       // the skin file of row `tag` exists
    Shift,      // Shift held as the menu opens
    Feature,    // the page module offers feature `param`
    WebSite,    // the configured web site is a real one
    UpdateCheck, // an update server is set (not the built-in placeholder)
};
// When a check item is checked.
enum class Check { None, AlwaysOnTop, NormalMode, DockingMode, Skin, WatchClipboard, Unset };

// A negative number marks "no text id"; view() falls back to formCaption whenever text.number is
// below zero.
constexpr TextId kNoText{-1, -1};

// One row per menu item. param is read only for Show::Feature. tag selects the skin row for
// Show::Skin and Check::Skin and is copied into the view for every item.
struct ItemRule {
    const char* name; // nullptr: separator
    const char* parent;
    const char16_t* formCaption;
    TextId text; // kNoText: the form caption in every language
    Show show;
    int param;
    Check check;
    int tag;
    bool radio;
};

// Separators start visible (Show::Always); collapseSeparators alone decides which of them stay.
constexpr ItemRule sep{nullptr, nullptr, nullptr, kNoText, Show::Always, 0, Check::None, 0, false};

// clang-format off
const ItemRule MainMenuRules[] = {
    {"muOperationMode", nullptr, u"操作模式", Texts::WindowMode, Show::ModeMenus, 0, Check::None, 0, false},
    {"muNormalMode", "muOperationMode", u"普通模式", Texts::NormalMode, Show::Always, 0, Check::NormalMode, 0, true},
    {"muDockingMode", "muOperationMode", u"停靠模式", Texts::DockingMode, Show::Always, 0, Check::DockingMode, 1, true},
    {"muAlwaysTop", nullptr, u"总在最前", Texts::AlwaysOnTop, Show::NormalMode, 0, Check::AlwaysOnTop, 0, false},
    sep,
    {"muOption", nullptr, u"软件设置", Texts::SettingsMenu, Show::Always, 0, Check::None, 0, false},
    {"muData", nullptr, u"数据备份", Texts::DataBackup, Show::Always, 0, Check::None, 0, false},
    {"muSyncNow", nullptr, u"立即同步", Texts::SyncNow, Show::Always, 0, Check::None, 0, false},
    {"muHelp", nullptr, u"帮助", Texts::Help, Show::Always, 0, Check::None, 0, false},
    {"muSkin", nullptr, u"皮肤", Texts::Skins, Show::Always, 0, Check::None, 0, false},
    {"muSkin0", "muSkin", u"魅力淡蓝", Texts::SkinCharmingBlue, Show::Skin, 0, Check::Skin, 0, true},
    {"muSkin1", "muSkin", u"简明银灰", Texts::SkinPlainSilver, Show::Skin, 0, Check::Skin, 1, true},
    {"muSkin2", "muSkin", u"曙光银白", Texts::SkinDawnWhite, Show::Skin, 0, Check::Skin, 2, true},
    {"muSkin3", "muSkin", u"凉爽浅青", Texts::SkinCoolCyan, Show::Skin, 0, Check::Skin, 3, true},
    sep,
    {"muCheckUpdate", nullptr, u"检查更新", Texts::CheckForUpdates, Show::UpdateCheck, 0, Check::None, 0, false},
    {"muForum", nullptr, u"官方网站", Texts::HomePage, Show::WebSite, 0, Check::None, 0, false},
    {"muDonate", nullptr, u"捐助", Texts::Donate, Show::WebSite, 0, Check::None, 0, false},
    {"muAbout", nullptr, u"关于", Texts::About, Show::Always, 0, Check::None, 0, false},
    sep,
    {"muClose", nullptr, u"退出", Texts::Exit, Show::Always, 0, Check::None, 0, false},
};

// Feature numbers in param go to offers(). muPickColor has no text id, so it always carries its
// form caption.
const ItemRule TrayMenuRules[] = {
    // Caption chosen below: show or hide.
    {"muTrayDisplay", nullptr, u"显示主窗口", Texts::ShowMainWindow, Show::Always, 0, Check::None, 0, false},
    sep,
    {"muTrayPixwright", nullptr, u"图片编辑器", Texts::PictureEditor, Show::Feature, 19, Check::None, 0, false},
    {"muPickColor", nullptr, u"取色器", kNoText, Show::Shift, 0, Check::None, 0, false},
    sep,
    {"muTrayWatchClipboard", nullptr, u"监视剪贴板", Texts::WatchClipboardMenu, Show::Feature, 1, Check::WatchClipboard, 0, false},
    {"muTrayCreateFromClipboard", nullptr, u"从剪贴板创建", Texts::NewFromClipboard, Show::Feature, 2, Check::None, 0, false},
    {"muTrayQuickNotes", nullptr, u"快速记事", Texts::QuickNote, Show::Feature, 3, Check::None, 0, false},
    sep,
    {"muSnapCursor1", nullptr, u"包含光标", Texts::IncludeCursor, Show::Feature, 4, Check::Unset, 0, false},
    {"muSnapToEdit1", nullptr, u"截取后立即编辑", Texts::EditAfterCapture, Show::Feature, 5, Check::Unset, 0, false},
    {"muSnapRegion1", nullptr, u"截取矩形区域", Texts::CaptureRectangle, Show::Feature, 6, Check::None, 6, false},
    {"muSnapActiveWindow1", nullptr, u"截取活动窗口", Texts::CaptureActiveWindow, Show::Feature, 7, Check::None, 7, false},
    {"muSnapFull1", nullptr, u"截取全屏", Texts::CaptureFullScreen, Show::Feature, 8, Check::None, 8, false},
    {"muSnapWindow1", nullptr, u"截取窗口控件", Texts::CaptureWindowControl, Show::Feature, 9, Check::None, 9, false},
    {"muSnapScrollWindow1", nullptr, u"截取滚动窗口", Texts::CaptureScrollingWindow, Show::Feature, 10, Check::None, 10, false},
    {"muSnapMenu1", nullptr, u"截取菜单", Texts::CaptureMenu, Show::Feature, 11, Check::None, 11, false},
    {"muSnapPolygon1", nullptr, u"截取多边区域", Texts::CapturePolygon, Show::Feature, 12, Check::None, 12, false},
    {"muSnapFixed1", nullptr, u"截取固定区域", Texts::CaptureFixedArea, Show::Feature, 13, Check::None, 13, false},
    sep,
    {"muTrayStopMusic", nullptr, u"停止播放音乐", Texts::StopMusic, Show::Feature, 0, Check::None, 0, false},
    {"muTrayPreviousSong", nullptr, u"上一首", Texts::PreviousSong, Show::Feature, 20, Check::None, 0, false},
    {"muTrayNextSong", nullptr, u"下一首", Texts::NextSong, Show::Feature, 21, Check::None, 0, false},
    sep,
    {"muTraySyncNow", nullptr, u"立即同步", Texts::SyncNow, Show::Always, 0, Check::None, 0, false},
    sep,
    {"muTrayNormalMode", nullptr, u"普通模式", Texts::NormalMode, Show::ToNormal, 0, Check::None, 0, false},
    {"muTrayDockingMode", nullptr, u"停靠模式", Texts::DockingModeAlt, Show::ToDocking, 0, Check::None, 0, false},
    {"muTrayAlwaysTop", nullptr, u"总在最前", Texts::AlwaysOnTop, Show::Always, 0, Check::AlwaysOnTop, 0, false},
    {"muTrayClose", nullptr, u"退出", Texts::Exit, Show::Always, 0, Check::None, 0, false},
};
// clang-format on

// "Sync now", in either menu: greyed until set up and while a round runs.
bool syncOffered(const MenuState& state) {
    return state.syncConfigured && !state.syncRunning;
}

// A caller-supplied predicate wins; otherwise the edition test applies, under which only features
// 1 to 3 pass. For example, the picture editor (feature 19) is then hidden.
bool offers(const MenuState& state, int feature) {
    return state.offersFeature ? state.offersFeature(feature) : EditionOffersFeature(feature);
}

// Maps a rule's Show value to a yes or no for this state. Skin rows are range-checked, so a
// skinAvailable of size 3 hides muSkin3 instead of indexing past the end.
bool shown(const ItemRule& rule, const MenuState& state) {
    switch (rule.show) {
    case Show::Always:
        return true;
    case Show::Never:
        return false;
    case Show::ModeMenus:
        return state.modeMenusOffered;
    case Show::ToDocking:
        return state.modeMenusOffered && !state.docking;
    case Show::ToNormal:
        return state.modeMenusOffered && state.docking;
    case Show::NormalMode:
        return !state.docking;
    case Show::Skin:
        return rule.tag >= 0 && rule.tag < int(state.skinAvailable.size()) && state.skinAvailable[rule.tag];
    case Show::Shift:
        return state.shiftHeld;
    case Show::Feature:
        return offers(state, rule.param);
    case Show::WebSite:
        return state.webSiteKnown;
    case Show::UpdateCheck:
        return state.updateCheckOn;
    }
    // Reached only by a Show value outside the listed cases.
    return false;
}

MenuItemView view(const ItemRule& rule, const MenuState& state, const LangLookup& text) {
    MenuItemView v;
    // Visibility is computed even for separators before the early return, because
    // collapseSeparators starts from it.
    v.separator = rule.name == nullptr;
    v.visible = shown(rule, state);
    if (v.separator)
        return v;
    // Top-level rules have a null parent, which becomes an empty string here. That lets them match
    // the empty parent passed to collapseSeparators.
    v.name = QLatin1String(rule.name);
    v.parent = rule.parent ? QLatin1String(rule.parent) : QLatin1String();
    // Uses the translated text only when the rule has a text id and a lookup was given; otherwise
    // it uses the built-in form caption.
    v.caption = rule.text.number >= 0 && text ? text(rule.text) : QString::fromUtf16(rule.formCaption);
    v.tag = rule.tag;
    v.radio = rule.radio;
    // Check::Unset items are checkable, but this switch leaves their checked flag as MenuItemView
    // sets it.
    v.checkable = rule.check != Check::None;
    switch (rule.check) {
    case Check::None:
    case Check::Unset:
        break;
    case Check::AlwaysOnTop:
        v.checked = state.alwaysOnTop;
        break;
    case Check::NormalMode:
        v.checked = !state.docking;
        break;
    case Check::DockingMode:
        v.checked = state.docking;
        break;
    case Check::Skin:
        // Radio skin items: only the one whose tag equals the current skin row is checked.
        v.checked = rule.tag == state.currentSkinRow;
        break;
    case Check::WatchClipboard:
        v.checked = state.watchClipboard;
        break;
    }
    return v;
}

// Hides separators at either end of a menu level and all but the first of a run.
void collapseSeparators(QList<MenuItemView>& items, const QString& parent) {
    // pending is the first visible separator seen after a visible item. It is shown again only
    // when a later visible item appears. Trace: [sep, A, sep, sep, B, sep] leaves only the
    // separator right after A visible. Items of other parents are skipped, and separators already
    // hidden by shown() are never restored.
    MenuItemView* pending = nullptr;
    bool itemBefore = false;
    for (MenuItemView& item : items) {
        if (item.parent != parent)
            continue;
        if (item.separator) {
            if (item.visible && itemBefore && !pending)
                pending = &item;
            item.visible = false;
        } else if (item.visible) {
            if (pending)
                pending->visible = true;
            pending = nullptr;
            itemBefore = true;
        }
    }
}

template <size_t N>
QList<MenuItemView> evaluate(const ItemRule (&rules)[N], const MenuState& state, const LangLookup& text) {
    QList<MenuItemView> items;
    // One view per rule, so the size is known up front.
    items.reserve(qsizetype(N));
    for (const ItemRule& rule : rules)
        items.append(view(rule, state, text));
    // Only the top level is collapsed; the submenu rows in these tables contain no separators.
    collapseSeparators(items, QString());
    return items;
}

} // namespace

bool EditionOffersFeature(int feature) {
    // Features 1 to 3 are the clipboard watch, create-from-clipboard and quick-notes tray items.
    return feature >= 1 && feature <= 3;
}

// After evaluation, enables "Sync now" only while syncing is configured and no round is running.
QList<MenuItemView> MainMenuItems(const MenuState& state, const LangLookup& text) {
    QList<MenuItemView> items = evaluate(MainMenuRules, state, text);
    // Items are matched by name, so renaming a rule also requires changing the string here.
    for (MenuItemView& item : items) {
        if (item.name == QLatin1String("muSyncNow"))
            item.enabled = syncOffered(state);
    }
    return items;
}

// Same evaluation for the tray, followed by per-item patches that depend on live state.
QList<MenuItemView> TrayMenuItems(const MenuState& state, const LangLookup& text) {
    QList<MenuItemView> items = evaluate(TrayMenuRules, state, text);
    for (MenuItemView& item : items) {
        // The caption switches to "hide" only when the window is shown and a lookup exists;
        // otherwise the "show" caption from view() stays.
        if (item.name == QLatin1String("muTrayDisplay") && state.windowShown && text)
            item.caption = text(Texts::HideMainWindow);
        else if (item.name == QLatin1String("muTrayCreateFromClipboard"))
            item.enabled = state.clipboardHasText;
        else if (item.name == QLatin1String("muTrayQuickNotes"))
            item.hotKey = 2;
        else if (item.name == QLatin1String("muTraySyncNow"))
            item.enabled = syncOffered(state);
    }
    return items;
}

// Builds the title-bar button hints. The close caption depends on docking, and the maximise
// caption and second name depend on maximised.
QList<ButtonHint> TitleButtonHints(bool docking, bool maximised, const LangLookup& text) {
    // Without a lookup, every caption is an empty string instead of a failed call.
    const auto t = [&](TextId id) { return text ? text(id) : QString(); };
    return {
        {QStringLiteral("btnClose"), docking ? t(Texts::Exit) : t(Texts::TitleClose),
         QStringLiteral("closebutton2")},
        {QStringLiteral("btnMaximize"), maximised ? t(Texts::RestoreWindow) : t(Texts::TitleMaximize),
         maximised ? QStringLiteral("restorebutton2") : QStringLiteral("maximizebutton2")},
        {QStringLiteral("btnMinimize"), t(Texts::TitleMinimize), QStringLiteral("minimizebutton2")},
        {QStringLiteral("btnMenu"), t(Texts::MainMenu), QStringLiteral("menubutton2")},
        {QStringLiteral("btnDockLeft"), t(Texts::DockAtLeftEdge), QStringLiteral("arrowleftbutton")},
        {QStringLiteral("sbCloseMessage"), t(Texts::Close), QStringLiteral("toolbutton")},
    };
}
