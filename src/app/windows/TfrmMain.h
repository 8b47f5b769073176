#pragma once

#include "app/Global.h"
#include "app/MainLayout.h"
#include "app/windows/MainWindowHooks.h"
#include "app/MenuRules.h"
#include "app/SkinTable.h"

#include <QDate>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class DockingController;
class FileDropFilter;
class MainCapture;
class MainFrame;
class MainLifecycle;
class MainPageHost;
class MainTasks;
class NotesKeyHook;
class PageModule;
class RemindConfirmDialog;
class TextModule;
class MainTray;
class MenuBinder;
class Prompter;
class QMenu;
class QToolButton;
class Session;

// The main window: a frameless, skinned window with its own title bar, the page
// container, the status line, the tray icon and the two menus. Built in the order the
// program's start needs (see the constructor); saves all user state every ten minutes
// and when it closes. The frame (MainFrame) and the saving and closing (MainLifecycle)
// are classes of their own; decisions live in MainLayout, MenuRules, DockingGeometry,
// StartPrompts and WindowRules; this class wires.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int SaveIntervalMs = 600000;
    static constexpr int PromptDelayMs = 600;
    static constexpr int StateTextMs = 6000;

    struct Options {
        QDate today = QDate::currentDate();
        QSize screen;                 // empty: the primary screen
        QStringList arguments;        // command line without the program name ("ss" from autostart)
        Prompter* prompter = nullptr; // null: real message boxes
        // The random 0..3 for the first skin; empty: a real random number.
        std::function<int()> drawSkin;
        // Whether the desktop has a tray; empty: the platform says.
        std::function<bool()> trayAvailable;
    };

    // Opens the session (notes, clipboard, hot keys, search history) in the order of
    // the construction; the session must outlive the window. Throws when the data
    // cannot be opened at all (the caller's crash path); nothing is saved then.
    explicit TfrmMain(Session& session);
    TfrmMain(Session& session, Options options, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Hooks into the parts built around the window; set them before showing it.
    MainWindowHooks& hooks() { return FHooks; }
    const Options& options() const { return FOptions; }
    Session& session() const { return FSession; }
    // Interface text `number` of `group` in the current language.
    QString lang(TextId id) const;
    // The options' prompter, else real message boxes.
    Prompter& prompter();

    // Shows the window where the configuration placed it, in its display mode; starts
    // the after-start prompts.
    void showPlaced();
    // Writes every changed table. False when a table could not be written; each
    // failure is logged with its reason.
    virtual bool Save();

    void ShowMainForm();
    void HideMainForm();
    void RefreshDisplayMode();
    void RefreshTopMost();
    void RefreshInteface();
    void RefreshSkin();
    void DisplayStateInfo(int module, const QString& text, int line);
    void ResetFocus();
    // Title-bar layout, container and status line from the size, mode and skin.
    void LayOut();
    // Title-bar button tool tips and looks for the current mode and state.
    void updateButtonHints();
    // A title-bar button by object name ("btnMenu"...); null when there is none.
    QToolButton* titleButton(const QString& name) const;
    // The message line's text (it shows only with text); moves it and its close button.
    void setMessageText(const QString& text);
    // The message line's whole text (the line may show it cut).
    QString messageText() const;

    // The exit items and the docking close button ask this before closing.
    bool canClose();
    // Exit: the can-close check, then close the window (which saves).
    void exitProgram();
    // Restart through the companion program, then close normally.
    void ReRunSoft();
    // Switches to docking mode (true) or normal mode; the radio items' handler.
    void switchMode(bool docking);
    // Applies the skin of a row of "Skins.db" as the skin submenu does.
    void changeSkin(int row);
    // The after-start prompts (TimerPrompt's handler).
    void runStartPrompts();

    QWidget* pageContainer() const;
    QMenu* mainMenu() const { return FMainMenu.get(); }
    MenuBinder& mainMenuItems() const { return *FMainItems; }
    MainTray& tray() const { return *FTray; }
    DockingController& docking() const;
    SkinTable& skins() { return FSkins; }
    // The notes module: its page sits in the container.
    TextModule& textModule() const { return *FModule; }
    // The notes page and the note editor as the window holds them.
    MainPageHost& pageHost() const { return *FPageHost; }
    MainCapture& capture() const { return *FCapture; }
    MenuState menuState() const;
    bool isLoaded() const { return FLoaded; }
    int rememberedHeight() const;
    bool saveTimerActive() const;
    bool stateTimerActive() const { return FTimerState2.isActive(); }
    bool promptTimerActive() const { return FTimerPrompt.isActive(); }

public slots:
    // A second start asked to see this copy.
    void bringToFront();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void connectButtons();
    void applySkinStyle();
    void scheduleIdle();
    void idleUpdate();
    void onStateTimer();
    void onTrayClicked();
    QString trayToolTipText() const;
    void refreshTrayToolTip();
    void onCloseButton();

    Session& FSession;
    Options FOptions;
    MainWindowHooks FHooks;
    std::unique_ptr<Prompter> FOwnPrompter;
    SkinTable FSkins;
    std::unique_ptr<MainLifecycle> FLifecycle;
    MainFrame* FFrame = nullptr;
    // Before the module: the page the module deletes refers to the host.
    std::unique_ptr<MainPageHost> FPageHost;
    std::unique_ptr<TextModule> FModule;
    std::unique_ptr<MainCapture> FCapture; // goes before the module it works on
    std::unique_ptr<MainTasks> FTasks;
    std::unique_ptr<RemindConfirmDialog> FRemindConfirm;
    NotesKeyHook* FKeyHook = nullptr;
    FileDropFilter* FDrops = nullptr;

    std::unique_ptr<QMenu> FMainMenu;
    MenuBinder* FMainItems = nullptr;
    MainTray* FTray = nullptr;

    QTimer FTimerState2;
    QTimer FTimerPrompt;

    bool FLoaded = false;
    bool FStartMaximised = false;
    bool FSkinChanging = false;
    bool FPromptsRun = false;
    bool FIdlePending = false;
};
