#pragma once

#include <QString>
#include <memory>

class MainTray;
class MenuBinder;
class QMenu;
class TfrmMain;

// What the items of the main menu and of the tray menu do; the window builds
// the menus and hands each triggered item here by name.
class MainMenus {
public:
    explicit MainMenus(TfrmMain& window) : W(window) {}

    // The main menu, its item binder and the tray, connected to the handlers below. The
    // binder and the tray are children of the window.
    struct Parts {
        std::unique_ptr<QMenu> menu;
        MenuBinder* items = nullptr;
        MainTray* tray = nullptr;
    };
    Parts build();
    void mainItem(const QString& name);
    void trayItem(const QString& name);
    // A page of the program's web site.
    void openLink(const QString& page);
    // The help page shipped with the program, in the interface language.
    void openHelp();

private:
    TfrmMain& W;
};
