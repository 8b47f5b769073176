#pragma once

#include "config/TextId.h"

#include <QList>
#include <QString>
#include <array>
#include <functional>

// The items of the main menu (pmMenu) and the tray menu (pmTray): captions, when each
// is shown, checked and enabled. The window builds one QAction per item, named after
// it, and sets them from MainMenuItems/TrayMenuItems each time a menu opens.

// An interface text.
using LangLookup = std::function<QString(TextId id)>;

struct MenuState {
    bool docking = false;                // property 41
    bool alwaysOnTop = false;            // property 40
    bool watchClipboard = false;         // row 7 cell 2
    bool clipboardHasText = false;       // as the menu opens
    bool windowShown = true;             // false while hidden to the tray or minimised
    bool shiftHeld = false;              // a Shift key held as the menu opens
    bool modeMenusOffered = true;        // the normal/docking mode switch is offered
    bool webSiteKnown = false;           // the server address is a real web site (home page, donate)
    bool updateCheckOn = false;          // an update server is set ("Check for updates")
    bool syncConfigured = false;         // "Sync now" is offered once sync is set up
    bool syncRunning = false;            // and not while a round runs
    std::array<bool, 4> skinAvailable{}; // the skin file of each row of "Skins.db" exists
    int currentSkinRow = -1;             // row of property 2 in "Skins.db", -1 none
    // The page module's feature test for the tray items; empty: this edition's.
    std::function<bool(int feature)> offersFeature;
};

// Features the notes page offers in this edition: watch the clipboard (1), new note
// from the clipboard (2) and quick note (3).
bool EditionOffersFeature(int feature);

struct MenuItemView {
    QString name;   // object name; empty for a separator
    QString parent; // object name of the submenu's item, empty at the top level
    QString caption;
    int tag = 0;
    bool separator = false;
    bool visible = true;
    bool enabled = true;
    bool checkable = false;
    bool radio = false; // one of a group of the same parent
    bool checked = false;
    int hotKey = -1; // the caption is set again with this global hot key's shortcut
};

// Separators follow QMenu's rule for collapsible separators: none at either end and
// never two in a row, counting only visible items.
QList<MenuItemView> MainMenuItems(const MenuState& state, const LangLookup& text);
QList<MenuItemView> TrayMenuItems(const MenuState& state, const LangLookup& text);

// Hints of the title-bar buttons and the message line's close button, and the skin
// item of each button (a dynamic property "skinItem" the skins select on).
struct ButtonHint {
    QString name;
    QString hint;
    QString skinItem;
};
QList<ButtonHint> TitleButtonHints(bool docking, bool maximised, const LangLookup& text);
