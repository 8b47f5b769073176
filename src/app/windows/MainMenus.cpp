/*
 * Builds the main popup menu, its item binder and the tray, and gives each triggered item to
 * mainItem or trayItem by its object name. A MainMenus holds only a reference to the window, so
 * each trigger builds a temporary MainMenus to handle it. While the main menu is open, its item
 * states are applied again, the menu button's tooltip is cleared and the docked window's auto-hide
 * is switched off. Closing the menu restores the tooltip and the auto-hide. Item handlers mostly
 * call into the window, its session and its hooks.
 */
#include "app/windows/MainMenus.h"

#include "app/windows/AboutBox.h"
#include "app/windows/AppIcon.h"
#include "app/windows/TfrmCommon.h"
#include "app/windows/DockingController.h"
#include "app/HelpPage.h"
#include "app/windows/HotKeyCaption.h"
#include "app/windows/MainTray.h"
#include "app/windows/TfrmMain.h"
#include "app/windows/MenuBinder.h"
#include "app/windows/PageModule.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "app/WindowRules.h"
#include "config/Config.h"
#include "config/Texts.h"
#include "platform/Platform.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QToolButton>

// Every connection uses the window as its context object, so each connection ends when the window
// is destroyed. The menu itself has no parent and is owned by the returned unique_ptr.
MainMenus::Parts MainMenus::build() {
    TfrmMain& w = W;
    Parts parts;
    parts.menu = std::make_unique<QMenu>();
    QMenu* menu = parts.menu.get();
    menu->setObjectName(QStringLiteral("pmMenu"));
    const LangLookup text = [&w](TextId id) { return w.lang(id); };
    MenuBinder* items = new MenuBinder(menu, MainMenuItems(w.menuState(), text), &w);
    parts.items = items;
    // A fresh MainMenus per trigger works because the object carries no state besides the window
    // reference.
    QObject::connect(items, &MenuBinder::triggered, &w, [&w](const QString& name) { MainMenus(w).mainItem(name); });
    // Before the menu shows, the item states are rebuilt from the current menu state. Auto-hide is
    // switched off so a docked window does not slide away while its menu is open.
    QObject::connect(menu, &QMenu::aboutToShow, &w, [&w, items, text] {
        items->apply(MainMenuItems(w.menuState(), text));
        w.titleButton(QStringLiteral("btnMenu"))->setToolTip(QString());
        w.docking().geometry().setEnableHide(false);
    });
    // Closing the menu gives the menu button its tooltip back through updateButtonHints and lets
    // the docked window hide again.
    QObject::connect(menu, &QMenu::aboutToHide, &w, [&w] {
        w.updateButtonHints();
        w.docking().geometry().setEnableHide(true);
    });
    // The skin submenu checks the current skin each time it opens.
    if (QMenu* skins = menu->findChild<QMenu*>(QStringLiteral("muSkin")))
        QObject::connect(skins, &QMenu::aboutToShow, &w,
                         [&w, items, text] { items->apply(MainMenuItems(w.menuState(), text)); });

    // The trayAvailable option, when it is set, takes precedence over what the platform reports.
    const bool trayAvailable =
        w.options().trayAvailable ? w.options().trayAvailable() : w.session().platform().hasSystemTray();
    MainTray* tray = new MainTray(
        trayAvailable, AppIcon(), [&w] { return w.menuState(); }, text, &w);
    parts.tray = tray;
    QObject::connect(tray, &MainTray::itemTriggered, &w, [&w](const QString& name) { MainMenus(w).trayItem(name); });
    // Without a browser the desktop opens nothing and says nothing: say it here.
    QObject::connect(&w.session().platform(), &Platform::openFailed, &w, [&w](const QUrl& url) {
        const QString where = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
        w.prompter().information(w.session().applicationTitle(), w.lang(Texts::NothingCanOpen) + QStringLiteral("\n\n") + where);
    });
    // After each tray refresh, the quick-note item's caption is rebuilt so it shows its hot key
    // from the session's hot-key table.
    QObject::connect(tray, &MainTray::menuRefreshed, &w, [&w, tray] {
        if (QAction* quick = tray->items().action(QStringLiteral("muTrayQuickNotes")))
            SetHotKeyMenuCaption(quick, w.lang(Texts::QuickNote), 2, w.session().hotKeys().Table(), w.session().texts());
    });
    return parts;
}

void MainMenus::mainItem(const QString& name) {
    Configuration& config = W.session().config();
    const MainWindowHooks& hooks = W.hooks();
    // The action is looked up by name and is used only by the branches that read its check state
    // or its data.
    QAction* action = W.mainMenuItems().action(name);
    if (name == QLatin1String("muAlwaysTop")) {
        config.SetAsBool(cpAlwaysOnTop, action->isChecked());
        W.RefreshTopMost();
    } else if (name == QLatin1String("muNormalMode") || name == QLatin1String("muDockingMode")) {
        // Both mode items come here; switchMode gets true only when the item's data is 1.
        W.switchMode(action->data().toInt() == 1);
    } else if (name == QLatin1String("muOption")) {
        // The Shift state is queried when the item is triggered; together with the program folder
        // it decides between the list-colour dialog and the settings.
        const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
        if (OpensListColours(shift, W.session().folders().program)) {
            if (hooks.openListColours) {
                hooks.openListColours();
            } else {
                TfrmCommon dialog(W.skins(), W.prompter(), W.session().applicationTitle(), &W);
                dialog.OnRefreshSkin = [this] { W.RefreshSkin(); };
                dialog.exec();
            }
        } else if (hooks.openSettings) {
            hooks.openSettings();
        }
    } else if (name == QLatin1String("muData")) {
        // The window closes only when the backup hook exists and returns true.
        if (hooks.openBackup && hooks.openBackup())
            W.close();
    } else if (name == QLatin1String("muSyncNow")) {
        // Progress and the result go to the message line (SyncStatusLine).
        W.session().sync().syncNow();
    } else if (name == QLatin1String("muHelp")) {
        openHelp();
    } else if (name.startsWith(QLatin1String("muSkin")) && name != QLatin1String("muSkin")) {
        W.changeSkin(action->data().toInt());
    } else if (name == QLatin1String("muCheckUpdate")) {
        if (hooks.showUpdateWindow)
            hooks.showUpdateWindow();
    } else if (name == QLatin1String("muForum")) {
        openLink(EditionName);
    } else if (name == QLatin1String("muDonate")) {
        openLink(QStringLiteral("donate"));
    } else if (name == QLatin1String("muAbout")) {
        if (hooks.showAbout) {
            hooks.showAbout();
        } else {
            AboutBox::Content content;
            content.title = W.session().applicationTitle();
            content.version = ProgramVersion;
            content.serverAddress = config.ServerAddress();
            content.donateLink = config.MakeWebLink(QStringLiteral("donate"));
            content.caption = W.lang(Texts::About);
            content.donateText = W.lang(Texts::Donate);
            content.closeText = W.lang(Texts::Close);
            content.dataFolder = W.session().folders().data;
            content.dataFolderText = W.lang(Texts::AboutDataFolder);
            content.helpText = W.lang(Texts::AboutLocalHelp);
            content.openHelp = [this] { openHelp(); };
            // Shown modally with exec; `openHelp` in the content lets the box open the local help
            // page.
            AboutBox box(content, W.session().platform(), &W);
            box.exec();
        }
    } else if (name == QLatin1String("muClose")) {
        W.exitProgram();
    }
}

void MainMenus::trayItem(const QString& name) {
    Configuration& config = W.session().config();
    QAction* action = W.tray().items().action(name);
    // The display item shows a hidden or minimised window and hides a window that is visible and
    // not minimised.
    if (name == QLatin1String("muTrayDisplay")) {
        if (!W.isVisible() || W.isMinimized())
            W.ShowMainForm();
        else
            W.HideMainForm();
    } else if (name == QLatin1String("muTrayWatchClipboard")) {
        W.textModule().watchClipboard(action->isChecked());
    } else if (name == QLatin1String("muTrayCreateFromClipboard")) {
        W.textModule().createFromClipboard();
    } else if (name == QLatin1String("muTrayQuickNotes")) {
        W.textModule().quickNote();
    } else if (name == QLatin1String("muTraySyncNow")) {
        // As the main menu's: the message line tells how it went.
        W.session().sync().syncNow();
    } else if (name == QLatin1String("muTrayNormalMode")) {
        W.switchMode(false);
        W.ShowMainForm();
    } else if (name == QLatin1String("muTrayDockingMode")) {
        // The window is shown and un-maximised first. The docking setting is stored before
        // RefreshDisplayMode and LayOut run, because both read it from the configuration.
        W.ShowMainForm();
        W.showNormal();
        config.SetAsBool(cpDockingMode, true);
        W.RefreshDisplayMode();
        W.LayOut();
    } else if (name == QLatin1String("muTrayAlwaysTop")) {
        config.SetAsBool(cpAlwaysOnTop, action->isChecked());
        W.RefreshTopMost();
    } else if (name == QLatin1String("muTrayClose")) {
        W.exitProgram();
    }
}

void MainMenus::openHelp() {
    const QString program = W.session().folders().program;
    const int language = W.session().config().Language();
    const QString page = HelpPageFile(program, language);
    // An empty path means no help page was found; the user is told the path where it was expected,
    // and nothing is opened.
    if (page.isEmpty()) {
        W.prompter().information(W.session().applicationTitle(),
                                 W.lang(Texts::HelpPageMissing) + QStringLiteral("\n\n") + HelpPageExpected(program, language));
        return;
    }
    W.session().platform().openOnDesktop(QUrl::fromLocalFile(page));
}

void MainMenus::openLink(const QString& page) {
    // Web links only: a hand-edited server address must not start a local program.
    OpenWebLink(W.session().platform(), W.session().config().MakeWebLink(page));
}
