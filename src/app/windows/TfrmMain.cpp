/*
 * Builds and wires the main window. The constructor creates the frame, loads and applies skins and
 * places the window from the configuration. It then creates the text module, page host, capture,
 * tasks, key hook and menus in that order, because later parts take the earlier ones. Most
 * behaviour is passed to those helpers. The window itself keeps two single-shot timers, one that
 * clears the second status line and one that starts the after-start prompts. It also keeps an idle
 * flag that batches the tray tool tip, status-line and module updates into one deferred call per
 * event-loop turn. Showing, hiding and closing follow the display mode and whether a tray exists,
 * and closing quits the application only once MainLifecycle allows it.
 */
#include "app/windows/TfrmMain.h"
#include "app/windows/SkinColor.h"

#include "app/windows/AfterStartPrompts.h"
#include "app/windows/AppIcon.h"
#include "app/CompanionHandOff.h"
#include "app/windows/DockingController.h"
#include "app/windows/FileDropFilter.h"
#include "app/HelpPage.h"
#include "app/windows/NotesKeyHook.h"
#include "app/windows/MainCapture.h"
#include "app/windows/MainFrame.h"
#include "app/windows/MainLifecycle.h"
#include "app/windows/MainMenus.h"
#include "app/windows/MainPageHost.h"
#include "app/MainTasks.h"
#include "app/windows/MainTray.h"
#include "app/windows/MenuBinder.h"
#include "app/windows/PageModule.h"
#include "app/windows/WidgetPrompter.h"
#include "app/Session.h"
#include "app/WindowLifecycle.h"
#include "app/WindowRules.h"
#include "config/Config.h"
#include "config/Texts.h"
#include "messages/core/UpdateNotice.h"
#include "notes/SearchIndex.h"
#include "notes/ui/TfrmRemindConfirm.h"
#include "store/TDataTable.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

// Delegates with default Options: today's date, the primary screen, real message boxes, a real
// random skin draw and the platform's tray check.
TfrmMain::TfrmMain(Session& session) : TfrmMain(session, Options()) {}

TfrmMain::TfrmMain(Session& session, Options options, QWidget* parent)
    : QWidget(parent), FSession(session), FOptions(std::move(options)), FSkins(session.folders().program) {
    setObjectName(QStringLiteral("TfrmMain"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowIcon(AppIcon());
    TDataTable& config = FSession.config().Table();
    // StopWork halts docking and detaches the key hook from the page host.
    FLifecycle = std::make_unique<MainLifecycle>(*this);
    FLifecycle->StopWork = [this] {
        FFrame->docking().stop();
        FKeyHook->setList(nullptr);
    };

    EnsureInstallationId(config, FOptions.today);
    EnsureServerAddress(config);

    // Controls with cleared status labels; icons.
    FFrame = new MainFrame(*this, FSession, FSkins);
    // The title-bar buttons exist only once MainFrame is built, so their handlers are connected
    // right after it.
    connectButtons();

    // Skins: the random first one, then the one property 2 names. A missing or damaged
    // skin leaves the built-in look.
    QString error;
    if (!FSkins.load(&error))
        qWarning("jotfolio: %s", qPrintable(error));
    // drawSkin, when given, fixes the draw; otherwise bounded(4) yields 0..3.
    FSkins.chooseFirstSkin(config, FOptions.drawSkin ? FOptions.drawSkin()
                                                     : int(QRandomGenerator::global()->bounded(4)));
    if (FSkins.apply(FSession.config().SkinName(), config, &error) == SkinTable::Applied::Damaged)
        qWarning("jotfolio: %s", qPrintable(error));
    applySkinStyle();

    // The transparency flag and the alpha (255 when unset) give the window opacity.
    setWindowOpacity(
        WindowOpacity(FSession.config().AsBool(cpTransparency), FSession.config().Value(cpAlpha, 255)));

    // Position and size.
    QSize screenSize = FOptions.screen;
    // A screen size in the options takes priority. The primary screen's size is used only when
    // none was given and a screen exists; otherwise PlaceWindow gets an empty size.
    if (screenSize.isEmpty() && QGuiApplication::primaryScreen())
        screenSize = QGuiApplication::primaryScreen()->geometry().size();
    const WindowPlacement placement = PlaceWindow(config, screenSize);
    move(placement.geometry.topLeft());
    resize(placement.geometry.size());
    FStartMaximised = placement.maximised;
    // The docking geometry keeps the placed height as the height to remember.
    FFrame->docking().geometry().setRememberedHeight(height());
    LayOut();

    // The text module (language flag, clipboard, drops, editor list), the notes, the
    // hot keys and the search history, then the notes page in the container.
    FModule = std::make_unique<TextModule>(FSession, [this] { return FLoaded; });
    FModule->init();
    FDrops = new FileDropFilter(this);
    FDrops->OnFiles = [this](const QStringList& files) { FModule->droppedFiles(files); };
    FSession.Open();
    // The search index builds in the background; its progress takes the second status line.
    connect(&FSession.searchIndex(), &SearchIndex::progressChanged, this,
            [this, shown = QString()]() mutable {
                const QString text = FSession.searchIndex().StatusText(lang(Texts::SearchIndexing));
                if (text.isEmpty() && FFrame->stateText2()->text() != shown)
                    return; // another message took the line meanwhile
                shown = text;
                DisplayStateInfo(mnText, text, 2);
            });
    FPageHost = std::make_unique<MainPageHost>(*this, FSession, prompter());
    // The host creates pages on demand over the module's editor table, so the host must exist
    // before create() below.
    FModule->PageFactory = [this](QWidget* container) {
        return FPageHost->createPage(container, *FModule->editorTable());
    };
    FModule->create(FFrame->container());
    FModule->setActions(FPageHost.get());
    FCapture = std::make_unique<MainCapture>(FSession, *this, prompter(), *FPageHost);
    // The backup dialog asks this hook too before a restore.
    FHooks.editorWaitingForExternal = [this] { return FPageHost->externalEditing(); };
    FCapture->LeaveSearchMode = [this] {
        if (SearchPanel* search = FPageHost->searchPanel())
            search->LeaveSearchMode();
    };

    FTasks = std::make_unique<MainTasks>(FSession.platform(), prompter(), FSession.folders().user);
    FTasks->LangText = [this](TextId id) { return lang(id); };
    FTasks->WindowLeft = [this] { return x(); };
    FTasks->SlideToLeftEdge = [this] { FFrame->docking().slideLeft(0); };
    FTasks->ShowUpdateWindow = [this] {
        if (FHooks.showUpdateWindow)
            FHooks.showUpdateWindow();
    };
    FKeyHook = new NotesKeyHook(this);
    FKeyHook->setList(FPageHost.get());

    // build() returns the main menu, owned here, the item binder and the tray. The tray pulls its
    // tool tip from trayToolTipText whenever it asks for one.
    MainMenus::Parts menus = MainMenus(*this).build();
    FMainMenu = std::move(menus.menu);
    FMainItems = menus.items;
    FTray = menus.tray;
    connect(FTray, &MainTray::clicked, this, &TfrmMain::onTrayClicked);
    FTray->setToolTipSource([this] { return trayToolTipText(); });
    RefreshInteface();
    RefreshSkin();
    FFrame->docking().geometry().setEnableHide(true);

    // Named and owned like the controls, so that tests find them.
    for (auto [timer, name] : {std::pair{&FTimerState2, "TimerState2"}, std::pair{&FTimerPrompt, "TimerPrompt"}}) {
        timer->setParent(this);
        timer->setObjectName(QLatin1String(name));
    }
    FLifecycle->startSaving();

    CountStart(config, FSession.config().ProgramFormat(), FOptions.today);

    FTimerState2.setSingleShot(true);
    FTimerState2.setInterval(StateTextMs);
    connect(&FTimerState2, &QTimer::timeout, this, &TfrmMain::onStateTimer);
    FTimerPrompt.setSingleShot(true);
    FTimerPrompt.setInterval(PromptDelayMs);
    connect(&FTimerPrompt, &QTimer::timeout, this, &TfrmMain::runStartPrompts);

    FLifecycle->followApplication();
    // Set last, so resizeEvent, changeEvent and the module's loaded test ignore everything that
    // happens while the window is built.
    FLoaded = true;
}

// Runs in the destructor body, before any member is destroyed, so the lifecycle still finds the
// module, page host and frame alive.
TfrmMain::~TfrmMain() {
    FLifecycle->finish();
}

void TfrmMain::connectButtons() {
    connect(titleButton(QStringLiteral("btnClose")), &QToolButton::clicked, this, &TfrmMain::onCloseButton);
    // With no tray and the window already minimised, nothing more is done.
    connect(titleButton(QStringLiteral("btnMinimize")), &QToolButton::clicked, this, [this] {
        if (FTray && !FTray->available() && isMinimized())
            return;
        showMinimized();
    });
    connect(titleButton(QStringLiteral("btnMaximize")), &QToolButton::clicked, this, [this] {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    });
    // Focus returns to the module first; the menu then opens at the button's bottom-left corner.
    connect(titleButton(QStringLiteral("btnMenu")), &QToolButton::clicked, this, [this] {
        ResetFocus();
        QToolButton* menuButton = titleButton(QStringLiteral("btnMenu"));
        FMainMenu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    });
    connect(titleButton(QStringLiteral("btnDockLeft")), &QToolButton::clicked, this, [this] {
        ResetFocus();
        FFrame->docking().slideLeft(100);
    });
    connect(titleButton(QStringLiteral("sbCloseMessage")), &QToolButton::clicked, this, [this] {
        // Gone for good until a new message comes.
        setMessageText(QString());
    });
}

QToolButton* TfrmMain::titleButton(const QString& name) const {
    return FFrame->button(name);
}

QWidget* TfrmMain::pageContainer() const {
    return FFrame->container();
}

DockingController& TfrmMain::docking() const {
    return FFrame->docking();
}

bool TfrmMain::saveTimerActive() const {
    return FLifecycle->saveTimerActive();
}

// A snapshot of what the menu rules read. shiftHeld is taken from the keyboard at call time, and
// offersFeature is set only once the module exists.
MenuState TfrmMain::menuState() const {
    Configuration& config = FSession.config();
    MenuState state;
    state.docking = config.DockingMode();
    state.alwaysOnTop = config.AlwaysOnTop();
    state.watchClipboard = config.WatchClipboard();
    state.clipboardHasText = FSession.platform().clipboardHasText();
    state.windowShown = isVisible() && !isMinimized();
    state.shiftHeld = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    state.skinAvailable = FSkins.available();
    state.currentSkinRow = FSkins.rowOf(config.SkinName());
    state.webSiteKnown = IsPublicWebAddress(config.ServerAddress());
    state.updateCheckOn = UpdateCheckOn(config.Text(cpUpdateServer));
    state.syncConfigured = FSession.sync().configured();
    state.syncRunning = FSession.sync().running();
    if (FModule)
        state.offersFeature = [module = FModule.get()](int feature) { return module->featureTest(feature); };
    return state;
}

QString TfrmMain::lang(TextId id) const {
    return FSession.texts().GetLangText(id);
}

// The window's own prompter is created on first use and kept for the window's life, so every call
// without an options prompter gets the same instance.
Prompter& TfrmMain::prompter() {
    if (FOptions.prompter)
        return *FOptions.prompter;
    if (!FOwnPrompter)
        FOwnPrompter = std::make_unique<WidgetPrompter>();
    return *FOwnPrompter;
}

void TfrmMain::applySkinStyle() {
    // The one sheet on the application also skins every dialog and menu.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(FSkins.current().styleSheet);
}

void TfrmMain::LayOut() {
    FFrame->layOut([this] {
        if (FModule)
            FModule->resize();
    });
}

void TfrmMain::updateButtonHints() {
    FFrame->updateButtonHints();
}

void TfrmMain::setMessageText(const QString& text) {
    FFrame->setMessageText(text);
    scheduleIdle();
}

QString TfrmMain::messageText() const {
    return FFrame->messageText();
}

// Title, tray tool tip, button hints, menu item texts and module texts are all refreshed from the
// current language.
void TfrmMain::RefreshInteface() {
    const QString title = FSession.applicationTitle();
    QGuiApplication::setApplicationDisplayName(title);
    setWindowTitle(title);
    FFrame->caption()->setText(title);
    refreshTrayToolTip();
    updateButtonHints();
    FMainItems->apply(MainMenuItems(menuState(), [this](TextId id) { return lang(id); }));
    FModule->refreshTexts();
}

void TfrmMain::RefreshSkin() {
    // The CJK font list is applied only for languages that UsesChineseFont accepts.
    if (UsesChineseFont(FSession.config().Language())) {
        // "微软雅黑" where it is installed, else the CJK fonts a Linux desktop has.
        QFont font = QApplication::font();
        font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("微软雅黑"),
                          QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                          QStringLiteral("Droid Sans Fallback")});
        font.setPointSize(9);
        QApplication::setFont(font);
    }
    const QColor foreground = SkinColor(FSkins, scForeground);
    // An invalid foreground colour clears the message line's own style, so the application sheet
    // applies to it.
    FFrame->message()->setStyleSheet(foreground.isValid() ? QStringLiteral("color: %1;").arg(foreground.name())
                                                 : QString());
    if (FModule)
        FModule->refreshSkin();
}

// Choosing the current row or an out-of-range row does nothing. The window hides while the skin
// switches, and FSkinChanging stops the showEvent that follows from starting the prompts.
// Restyling and layout run only when the skin applied. A damaged skin is reported only after the
// window is shown again.
void TfrmMain::changeSkin(int row) {
    if (row == FSkins.currentRow() || row < 0 || row >= FSkins.table().ItemCount())
        return;
    const QString name = FSkins.table().Items(row)->Items(scName)->Text();
    QString error;
    const bool wasVisible = isVisible();
    FSkinChanging = true;
    hide();
    const SkinTable::Applied applied = FSkins.apply(name, FSession.config().Table(), &error);
    if (applied == SkinTable::Applied::Yes) {
        applySkinStyle();
        RefreshSkin();
        LayOut();
    }
    if (wasVisible)
        show();
    FSkinChanging = false;
    if (applied == SkinTable::Applied::Damaged)
        prompter().information(FSession.applicationTitle(), error);
}

void TfrmMain::DisplayStateInfo(int module, const QString& text, int line) {
    QLabel* status = findChild<QLabel*>(StatusLabelName(module, line));
    if (!status)
        return;
    status->setText(text);
    status->adjustSize();
    // The message line keeps clear of the status texts.
    FFrame->placeMessage();
    if (line == 2 && !text.isEmpty())
        FTimerState2.start();
    scheduleIdle();
}

void TfrmMain::onStateTimer() {
    FTimerState2.stop();
    if (IsTransientStatus(FFrame->stateText2()->text(), FSession.texts()))
        DisplayStateInfo(mnText, QString(), 2);
}

// Several changes in one event-loop turn cost a single idleUpdate, because the flag stays set
// until the zero-delay timer fires.
void TfrmMain::scheduleIdle() {
    // Qt has no idle event: the update runs once after the changes of one turn of the loop.
    if (FIdlePending)
        return;
    FIdlePending = true;
    QTimer::singleShot(0, this, &TfrmMain::idleUpdate);
}

QString TfrmMain::trayToolTipText() const {
    return TrayToolTip(FSession.applicationTitle(), FSession.config().WatchClipboard(),
                       lang(Texts::WatchingClipboard));
}

void TfrmMain::refreshTrayToolTip() {
    FTray->setToolTip(trayToolTipText());
}

void TfrmMain::idleUpdate() {
    // The flag is cleared first, so changes made during this update schedule a new one.
    FIdlePending = false;
    refreshTrayToolTip();
    FFrame->showFilledLines();
    FModule->idle();
}

void TfrmMain::ResetFocus() {
    if (FModule)
        FModule->focus();
}

// ---- Display modes ----

void TfrmMain::RefreshDisplayMode() {
    // Entering docking stores the current height before starting, and leaving docking only stops
    // it; the top-most state is reapplied in both cases.
    const bool docking = FSession.config().DockingMode();
    // The tray icon stays in docking mode too: a docked window that slid away is
    // hard to find, and the tray menu's "normal mode" is the way back.
    FTray->setShown(true);
    if (docking) {
        FFrame->docking().geometry().setRememberedHeight(height());
        FFrame->docking().start();
    } else {
        FFrame->docking().stop();
    }
    RefreshTopMost();
}

void TfrmMain::RefreshTopMost() {
    FFrame->applyDisplayMode(FSession.config().DockingMode(), FSession.config().AlwaysOnTop());
}

void TfrmMain::switchMode(bool docking) {
    // Entering docking first returns a maximised or minimised window to normal; leaving docking
    // also turns always-on-top off. The flags are written before the display mode and layout are
    // refreshed.
    Configuration& config = FSession.config();
    if (config.DockingMode() == docking)
        return;
    if (docking)
        showNormal();
    else
        config.SetAsBool(cpAlwaysOnTop, false);
    config.SetAsBool(cpDockingMode, docking);
    RefreshDisplayMode();
    LayOut();
}

// ---- Show, hide, close ----

void TfrmMain::showPlaced() {
    // The display mode is set first, so docking starts before the window appears; the placement's
    // maximised state applies only outside docking.
    RefreshDisplayMode();
    if (FStartMaximised && !FSession.config().DockingMode())
        showMaximized();
    else
        show();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FModule->show();
    FPageHost->windowShown();
    // The prompt timer starts only on a show that is not part of a skin change, comes before the
    // prompts ran, and finds the timer idle.
    if (!FSkinChanging && !FPromptsRun && !FTimerPrompt.isActive())
        FTimerPrompt.start();
}

void TfrmMain::ShowMainForm() {
    // In docking mode a plain show is done. Otherwise the window is un-minimised, raised and
    // activated, and any open modal dialog is raised above it.
    if (FSession.config().DockingMode()) {
        show();
        return;
    }
    if (!isEnabled() && isVisible())
        return; // a modal dialog is open and in front already
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void TfrmMain::HideMainForm() {
    // Docking mode always hides. Outside it, the window hides only when a tray exists and
    // minimises otherwise.
    if (FSession.config().DockingMode()) {
        hide();
        return;
    }
    if (!isVisible())
        return;
    if (FTray->available())
        hide();
    else
        showMinimized(); // nowhere to come back from a hidden window
}

void TfrmMain::onTrayClicked() {
    // TrayClickAction chooses show, hide or raise from visibility, the minimised state and whether
    // the window is active.
    switch (TrayClickAction(isVisible(), isMinimized(), isActiveWindow())) {
    case TrayClick::Show:
        ShowMainForm();
        break;
    case TrayClick::Hide:
        HideMainForm();
        break;
    case TrayClick::Raise:
        raise();
        activateWindow();
        break;
    }
}

void TfrmMain::bringToFront() {
    ShowMainForm();
}

void TfrmMain::onCloseButton() {
    // CloseButtonAction maps docking mode and tray availability to hiding, minimising or exiting.
    switch (CloseButtonAction(FSession.config().DockingMode(), FTray->available())) {
    case CloseAction::HideToTray:
        HideMainForm();
        break;
    case CloseAction::Minimise:
        showMinimized();
        break;
    case CloseAction::Exit:
        exitProgram();
        break;
    }
}

bool TfrmMain::canClose() {
    // Refuses while the hook or the page host reports external editing, or while the module
    // refuses; the user is told why.
    if ((FHooks.editorWaitingForExternal && FHooks.editorWaitingForExternal()) ||
        FPageHost->externalEditing() || !FModule->canClose()) {
        prompter().information(FSession.applicationTitle(), lang(Texts::CloseExternalEditorFirst));
        return false;
    }
    return true;
}

void TfrmMain::exitProgram() {
    if (canClose())
        close();
}

void TfrmMain::ReRunSoft() {
    QString error;
    // The restart command row goes to the companion program first; close() follows only when that
    // hand-off succeeded.
    if (!FSession.companion().handOff(RestartCommandRow(lang(Texts::ProgramRestarting)), &error)) {
        // Closing now would end the program without the restart that was asked for.
        prompter().information(FSession.applicationTitle(), error);
        return;
    }
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // MainLifecycle decides whether closing may go ahead; when it refuses, the window stays open.
    if (!FLifecycle->closeRequested()) {
        event->ignore();
        return;
    }
    event->accept();
    // Dialogs and the tray keep the program alive otherwise (quitOnLastWindowClosed is
    // off so that closing a dialog while the window is in the tray does not end it).
    QCoreApplication::quit();
}

// ---- Saving ----

bool TfrmMain::Save() {
    return FLifecycle->save();
}

int TfrmMain::rememberedHeight() const {
    return docking().geometry().rememberedHeight();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Ignored until the constructor finishes. A maximised size is never passed on as the window's
    // geometry.
    if (!FLoaded)
        return;
    LayOut();
    if (!isMaximized())
        docking().geometry().windowResized(QRect(pos(), size()), FSession.config().DockingMode());
    ResetFocus();
}

void TfrmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A window-state change updates the button hints, and becoming active returns focus to the
    // module, both only after loading.
    if (event->type() == QEvent::WindowStateChange && FLoaded)
        updateButtonHints();
    else if (event->type() == QEvent::ActivationChange && isActiveWindow() && FLoaded)
        ResetFocus();
}

// ---- Menus ----

// ---- After-start prompts ----

void TfrmMain::runStartPrompts() {
    // The timer is stopped in case this was called directly; FPromptsRun makes the prompts run at
    // most once per window.
    FTimerPrompt.stop();
    if (FPromptsRun)
        return;
    FPromptsRun = true;
    AfterStartPrompts(*this).run();
}

// ---- Mouse ----

void TfrmMain::mousePressEvent(QMouseEvent* event) {
    // When MainFrame takes the press, focus returns to the module and the event is accepted;
    // otherwise QWidget handles it.
    if (!FFrame->mousePressed(event)) {
        QWidget::mousePressEvent(event);
        return;
    }
    ResetFocus();
    event->accept();
}

void TfrmMain::mouseMoveEvent(QMouseEvent* event) {
    if (!FFrame->mouseMoved(event))
        QWidget::mouseMoveEvent(event);
}

void TfrmMain::mouseReleaseEvent(QMouseEvent* event) {
    FFrame->mouseReleased();
    QWidget::mouseReleaseEvent(event);
}

bool TfrmMain::event(QEvent* event) {
    // MainTasks sees every event first and consumes the ones it handles.
    if (FTasks && FTasks->handle(event))
        return true;
    return QWidget::event(event);
}

void TfrmMain::wheelEvent(QWheelEvent* event) {
    // Over the title bar or the status line the wheel still scrolls the notes: the
    // category tree when the pointer is over it and it can scroll, else the notes list.
    event->accept();
    NotesPage* page = FPageHost->page();
    QScrollBar* bar = page ? page->WheelScrollBar(event->globalPosition().toPoint()) : nullptr;
    if (!bar || !bar->isEnabled())
        return;
    // angleDelta counts 120 per wheel notch, so one notch up (120) gives steps 1 and moves the bar
    // up one singleStep. Deltas under 120, such as small touchpad moves, give 0 and do not scroll.
    const int steps = event->angleDelta().y() / 120;
    bar->setValue(bar->value() - steps * bar->singleStep());
}
