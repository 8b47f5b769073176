#include "app/MenuRules.h"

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
};
// When a check item is checked.
enum class Check { None, AlwaysOnTop, NormalMode, DockingMode, Skin, WatchClipboard, Unset };

struct ItemRule {
    const char* name; // nullptr: separator
    const char* parent;
    const char16_t* formCaption;
    int group;
    int number;
    Show show;
    int param;
    Check check;
    int tag;
    bool radio;
};

constexpr ItemRule sep{nullptr, nullptr, nullptr, -1, -1, Show::Always, 0, Check::None, 0, false};

// clang-format off
const ItemRule MainMenuRules[] = {
    {"muOperationMode", nullptr, u"操作模式", 0, 123, Show::ModeMenus, 0, Check::None, 0, false},
    {"muNormalMode", "muOperationMode", u"普通模式", 0, 121, Show::Always, 0, Check::NormalMode, 0, true},
    {"muDockingMode", "muOperationMode", u"停靠模式", 0, 122, Show::Always, 0, Check::DockingMode, 1, true},
    {"muAlwaysTop", nullptr, u"总在最前", 0, 15, Show::NormalMode, 0, Check::AlwaysOnTop, 0, false},
    sep,
    {"muOption", nullptr, u"软件设置", 0, 14, Show::Always, 0, Check::None, 0, false},
    {"muData", nullptr, u"数据备份", 0, 16, Show::Always, 0, Check::None, 0, false},
    {"muHelp", nullptr, u"帮助", 0, 17, Show::Always, 0, Check::None, 0, false},
    {"muSkin", nullptr, u"皮肤", 0, 36, Show::Always, 0, Check::None, 0, false},
    {"muSkin0", "muSkin", u"魅力淡蓝", 0, 37, Show::Skin, 0, Check::Skin, 0, true},
    {"muSkin1", "muSkin", u"简明银灰", 0, 38, Show::Skin, 0, Check::Skin, 1, true},
    {"muSkin2", "muSkin", u"曙光银白", 0, 39, Show::Skin, 0, Check::Skin, 2, true},
    {"muSkin3", "muSkin", u"凉爽浅青", 0, 40, Show::Skin, 0, Check::Skin, 3, true},
    sep,
    {"muCheckUpdate", nullptr, u"检查更新", 0, 19, Show::Never, 0, Check::None, 0, false},
    {"muForum", nullptr, u"官方网站", 0, 20, Show::WebSite, 0, Check::None, 0, false},
    {"muDonate", nullptr, u"捐助", 0, 30, Show::WebSite, 0, Check::None, 0, false},
    {"muAbout", nullptr, u"关于", 0, 22, Show::Always, 0, Check::None, 0, false},
    sep,
    {"muClose", nullptr, u"退出", 0, 23, Show::Always, 0, Check::None, 0, false},
};

const ItemRule TrayMenuRules[] = {
    // Caption chosen below: show or hide.
    {"muTrayDisplay", nullptr, u"显示主窗口", 0, 24, Show::Always, 0, Check::None, 0, false},
    sep,
    {"muTrayPixwright", nullptr, u"图片编辑器", 0, 29, Show::Feature, 19, Check::None, 0, false},
    {"muPickColor", nullptr, u"取色器", -1, -1, Show::Shift, 0, Check::None, 0, false},
    sep,
    {"muTrayWatchClipboard", nullptr, u"监视剪贴板", 7, 22, Show::Feature, 1, Check::WatchClipboard, 0, false},
    {"muTrayCreateFromClipboard", nullptr, u"从剪贴板创建", 7, 16, Show::Feature, 2, Check::None, 0, false},
    {"muTrayQuickNotes", nullptr, u"快速记事", 0, 28, Show::Feature, 3, Check::None, 0, false},
    sep,
    {"muSnapCursor1", nullptr, u"包含光标", 3, 6, Show::Feature, 4, Check::Unset, 0, false},
    {"muSnapToEdit1", nullptr, u"截取后立即编辑", 3, 7, Show::Feature, 5, Check::Unset, 0, false},
    {"muSnapRegion1", nullptr, u"截取矩形区域", 3, 9, Show::Feature, 6, Check::None, 6, false},
    {"muSnapActiveWindow1", nullptr, u"截取活动窗口", 3, 10, Show::Feature, 7, Check::None, 7, false},
    {"muSnapFull1", nullptr, u"截取全屏", 3, 2, Show::Feature, 8, Check::None, 8, false},
    {"muSnapWindow1", nullptr, u"截取窗口控件", 3, 17, Show::Feature, 9, Check::None, 9, false},
    {"muSnapScrollWindow1", nullptr, u"截取滚动窗口", 3, 4, Show::Feature, 10, Check::None, 10, false},
    {"muSnapMenu1", nullptr, u"截取菜单", 3, 3, Show::Feature, 11, Check::None, 11, false},
    {"muSnapPolygon1", nullptr, u"截取多边区域", 3, 5, Show::Feature, 12, Check::None, 12, false},
    {"muSnapFixed1", nullptr, u"截取固定区域", 3, 23, Show::Feature, 13, Check::None, 13, false},
    sep,
    {"muTrayStopMusic", nullptr, u"停止播放音乐", 0, 27, Show::Feature, 0, Check::None, 0, false},
    {"muTrayPreviousSong", nullptr, u"上一首", 0, 31, Show::Feature, 20, Check::None, 0, false},
    {"muTrayNextSong", nullptr, u"下一首", 0, 32, Show::Feature, 21, Check::None, 0, false},
    sep,
    {"muTrayNormalMode", nullptr, u"普通模式", 0, 121, Show::ToNormal, 0, Check::None, 0, false},
    {"muTrayDockingMode", nullptr, u"停靠模式", 0, 124, Show::ToDocking, 0, Check::None, 0, false},
    {"muTrayAlwaysTop", nullptr, u"总在最前", 0, 15, Show::Always, 0, Check::AlwaysOnTop, 0, false},
    {"muTrayClose", nullptr, u"退出", 0, 23, Show::Always, 0, Check::None, 0, false},
};
// clang-format on

bool offers(const MenuState& state, int feature) {
    return state.offersFeature ? state.offersFeature(feature) : EditionOffersFeature(feature);
}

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
    }
    return false;
}

MenuItemView view(const ItemRule& rule, const MenuState& state, const LangLookup& text) {
    MenuItemView v;
    v.separator = rule.name == nullptr;
    v.visible = shown(rule, state);
    if (v.separator)
        return v;
    v.name = QLatin1String(rule.name);
    v.parent = rule.parent ? QLatin1String(rule.parent) : QLatin1String();
    v.caption =
        rule.number >= 0 && text ? text(rule.group, rule.number) : QString::fromUtf16(rule.formCaption);
    v.tag = rule.tag;
    v.radio = rule.radio;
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
    items.reserve(qsizetype(N));
    for (const ItemRule& rule : rules)
        items.append(view(rule, state, text));
    collapseSeparators(items, QString());
    return items;
}

} // namespace

bool EditionOffersFeature(int feature) {
    return feature >= 1 && feature <= 3;
}

QList<MenuItemView> MainMenuItems(const MenuState& state, const LangLookup& text) {
    return evaluate(MainMenuRules, state, text);
}

QList<MenuItemView> TrayMenuItems(const MenuState& state, const LangLookup& text) {
    QList<MenuItemView> items = evaluate(TrayMenuRules, state, text);
    for (MenuItemView& item : items) {
        if (item.name == QLatin1String("muTrayDisplay") && state.windowShown && text)
            item.caption = text(0, 25);
        else if (item.name == QLatin1String("muTrayCreateFromClipboard"))
            item.enabled = state.clipboardHasText;
        else if (item.name == QLatin1String("muTrayQuickNotes"))
            item.hotKey = 2;
    }
    return items;
}

QList<ButtonHint> TitleButtonHints(bool docking, bool maximised, const LangLookup& text) {
    const auto t = [&](int group, int number) { return text ? text(group, number) : QString(); };
    return {
        {QStringLiteral("btnClose"), docking ? t(0, 23) : t(0, 8), QStringLiteral("closebutton2")},
        {QStringLiteral("btnMaximize"), maximised ? t(0, 12) : t(0, 9),
         maximised ? QStringLiteral("restorebutton2") : QStringLiteral("maximizebutton2")},
        {QStringLiteral("btnMinimize"), t(0, 10), QStringLiteral("minimizebutton2")},
        {QStringLiteral("btnMenu"), t(0, 11), QStringLiteral("menubutton2")},
        {QStringLiteral("btnDockLeft"), t(0, 13), QStringLiteral("arrowleftbutton")},
        {QStringLiteral("sbCloseMessage"), t(12, 38), QStringLiteral("toolbutton")},
    };
}
