/*
 * Builds and dispatches the main window's two menus: the popup behind the menu button and the tray
 * menu. build creates both from a MenuState snapshot through MainMenuItems and routes their
 * triggers, by item object name, to mainItem and trayItem. Each trigger runs on a fresh MainMenus
 * over the same window. build also reports desktop open failures and keeps the tray's quick-note
 * caption current. openHelp and openLink hand a local help page or a web link to the platform.
 */
#include "app/MainMenus.h"

#include "app/AboutBox.h"
#include "app/AppIcon.h"
#include "app/CommonForm.h"
#include "app/DockingController.h"
#include "app/HelpPage.h"
#include "app/HotKeyCaption.h"
#include "app/MainTray.h"
#include "app/MainWindow.h"
#include "app/MenuBinder.h"
#include "app/PageModule.h"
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

void MainMenus::build() {
    TfrmMain& w = W;
    w.FMainMenu = std::make_unique<QMenu>();
    w.FMainMenu->setObjectName(QStringLiteral("pmMenu"));
    // Texts are looked up at call time, so a changed language shows the next time items are
    // applied.
    const LangLookup text = [&w](TextId id) { return w.lang(id); };
    w.FMainItems = new MenuBinder(w.FMainMenu.get(), MainMenuItems(w.menuState(), text), &w);
    QObject::connect(w.FMainItems, &MenuBinder::triggered, &w,
                     [&w](const QString& name) { MainMenus(w).mainItem(name); });
    QObject::connect(w.FMainMenu.get(), &QMenu::aboutToShow, &w, [&w, text] {
        // Items are rebuilt from the current state each time the menu opens, so check marks and
        // enabled states are fresh.
        w.FMainItems->apply(MainMenuItems(w.menuState(), text));
        // The button's tooltip is cleared while the menu is open; aboutToHide restores it through
        // updateButtonHints.
        w.FButtons[QStringLiteral("btnMenu")]->setToolTip(QString());
        // Hiding is turned off while the menu is open and back on when it closes, so the two
        // handlers must stay paired.
        w.FDocking->geometry().setEnableHide(false);
    });
    QObject::connect(w.FMainMenu.get(), &QMenu::aboutToHide, &w, [&w] {
        w.updateButtonHints();
        w.FDocking->geometry().setEnableHide(true);
    });
    // The skin submenu checks the current skin each time it opens.
    if (QMenu* skins = w.FMainMenu->findChild<QMenu*>(QStringLiteral("muSkin")))
        QObject::connect(skins, &QMenu::aboutToShow, &w,
                         [&w, text] { w.FMainItems->apply(MainMenuItems(w.menuState(), text)); });

    // A trayAvailable hook in the options, when set, decides instead of the platform.
    const bool trayAvailable =
        w.FOptions.trayAvailable ? w.FOptions.trayAvailable() : w.FSession.platform().hasSystemTray();
    w.FTray = new MainTray(
        trayAvailable, AppIcon(), [&w] { return w.menuState(); }, text, &w);
    QObject::connect(w.FTray, &MainTray::itemTriggered, &w,
                     [&w](const QString& name) { MainMenus(w).trayItem(name); });
    QObject::connect(w.FTray, &MainTray::clicked, &w, &TfrmMain::onTrayClicked);
    // Without a browser the desktop opens nothing and says nothing: say it here.
    QObject::connect(&w.FSession.platform(), &Platform::openFailed, &w, [&w](const QUrl& url) {
        // A local file is shown as its path, anything else in display form.
        const QString where = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
        w.prompter().information(w.FSession.applicationTitle(),
                                 w.lang(Texts::NothingCanOpen) + QStringLiteral("\n\n") + where);
    });
    QObject::connect(w.FTray, &MainTray::menuRefreshed, &w, [&w] {
        // After each tray refresh the quick-note item is given its caption again together with its
        // hot key.
        if (QAction* quick = w.FTray->items().action(QStringLiteral("muTrayQuickNotes")))
            SetHotKeyMenuCaption(quick, w.lang(Texts::QuickNote), 2, w.FSession.hotKeys().Table(),
                                 w.FSession.texts());
    });
}

void MainMenus::mainItem(const QString& name) {
    Configuration& config = W.FSession.config();
    const MainWindowHooks& hooks = W.FHooks;
    QAction* action = W.FMainItems->action(name);
    if (name == QLatin1String("muAlwaysTop")) {
        // Stores the item's check state, then applies it to the window's flags.
        config.SetAsBool(cpAlwaysOnTop, action->isChecked());
        W.RefreshTopMost();
    } else if (name == QLatin1String("muNormalMode") || name == QLatin1String("muDockingMode")) {
        // An item's data of 1 selects docking; any other value selects normal mode.
        W.switchMode(action->data().toInt() == 1);
    } else if (name == QLatin1String("muOption")) {
        // Whether Shift is held as the item is chosen decides, together with the program folder,
        // between list colours and settings.
        const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
        if (OpensListColours(shift, W.FSession.folders().program)) {
            // A hook, when set, replaces the built-in dialog. That dialog re-skins the window
            // through OnRefreshSkin.
            if (hooks.openListColours) {
                hooks.openListColours();
            } else {
                TfrmCommon dialog(W.FSkins, W.prompter(), W.FSession.applicationTitle(), &W);
                dialog.OnRefreshSkin = [this] { W.RefreshSkin(); };
                dialog.exec();
            }
        } else if (hooks.openSettings) {
            hooks.openSettings();
        }
    } else if (name == QLatin1String("muData")) {
        // The window closes only when the backup hook reports true.
        if (hooks.openBackup && hooks.openBackup())
            W.close();
    } else if (name == QLatin1String("muHelp")) {
        openHelp();
    } else if (name.startsWith(QLatin1String("muSkin")) && name != QLatin1String("muSkin")) {
        W.changeSkin(action->data().toInt());
    } else if (name == QLatin1String("muForum")) {
        openLink(EditionName);
    } else if (name == QLatin1String("muDonate")) {
        openLink(QStringLiteral("donate"));
    } else if (name == QLatin1String("muAbout")) {
        if (hooks.showAbout) {
            hooks.showAbout();
        } else {
            AboutBox::Content content;
            content.title = W.FSession.applicationTitle();
            content.version = ProgramVersion;
            content.serverAddress = config.ServerAddress();
            content.donateLink = config.MakeWebLink(QStringLiteral("donate"));
            content.caption = W.lang(Texts::About);
            content.donateText = W.lang(Texts::Donate);
            content.closeText = W.lang(Texts::Close);
            AboutBox box(content, W.FSession.platform(), &W);
            box.exec();
        }
    } else if (name == QLatin1String("muClose")) {
        // exitProgram may refuse while external editing is under way.
        W.exitProgram();
    }
}

void MainMenus::trayItem(const QString& name) {
    Configuration& config = W.FSession.config();
    QAction* action = W.FTray->items().action(name);
    if (name == QLatin1String("muTrayDisplay")) {
        // Shows the window when it is hidden or minimised, and hides it otherwise.
        if (!W.isVisible() || W.isMinimized())
            W.ShowMainForm();
        else
            W.HideMainForm();
    } else if (name == QLatin1String("muTrayWatchClipboard")) {
        W.FModule->watchClipboard(action->isChecked());
    } else if (name == QLatin1String("muTrayCreateFromClipboard")) {
        W.FModule->createFromClipboard();
    } else if (name == QLatin1String("muTrayQuickNotes")) {
        W.FModule->quickNote();
    } else if (name == QLatin1String("muTrayNormalMode")) {
        // The mode is switched before the window is shown, so it comes back with normal-mode
        // flags.
        W.switchMode(false);
        W.ShowMainForm();
    } else if (name == QLatin1String("muTrayDockingMode")) {
        // The window is shown and restored from maximised before docking is set. Unlike
        // switchMode, this path neither checks the current mode nor turns off always-on-top.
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
    const QString program = W.FSession.folders().program;
    const int language = W.FSession.config().Language();
    const QString page = HelpPageFile(program, language);
    // An empty result means no help page was found; the message then names the expected file.
    if (page.isEmpty()) {
        W.prompter().information(W.FSession.applicationTitle(), W.lang(Texts::HelpPageMissing) +
                                                                    QStringLiteral("\n\n") +
                                                                    HelpPageExpected(program, language));
        return;
    }
    // If the desktop cannot open it, Platform::openFailed fires and the handler connected in build
    // reports it.
    W.FSession.platform().openOnDesktop(QUrl::fromLocalFile(page));
}

void MainMenus::openLink(const QString& page) {
    // Web links only: a hand-edited server address must not start a local program.
    OpenWebLink(W.FSession.platform(), W.FSession.config().MakeWebLink(page));
}
