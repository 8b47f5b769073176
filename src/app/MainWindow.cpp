/*
 * The frameless main window. The constructor builds its controls, skin, placement, notes page and
 * helpers in that order, and every resize lays them out again through LayOutMainWindow. It moves
 * between normal and docked mode by rewriting window flags, and shows or hides itself for the
 * tray, the close button and the menus. It saves on a timer, when the desktop session asks and on
 * close. Status texts and the message line change at once, but which of them are visible is
 * settled in one deferred idle update. finish is the single shutdown path and runs once, from
 * close, quit or destruction; private events reach MainTasks before QWidget.
 */
#include "app/MainWindow.h"

#include "app/AfterStartPrompts.h"
#include "app/AppIcon.h"
#include "app/CompanionHandOff.h"
#include "app/DockingController.h"
#include "app/FileDrop.h"
#include "app/HelpPage.h"
#include "app/KeyHook.h"
#include "app/MainCapture.h"
#include "app/MainMenus.h"
#include "app/MainPageHost.h"
#include "app/MainTasks.h"
#include "app/MainTray.h"
#include "app/MenuBinder.h"
#include "app/PageModule.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "app/WindowLifecycle.h"
#include "app/WindowRules.h"
#include "config/Config.h"
#include "config/Texts.h"
#include "notes/ui/RemindConfirmForm.h"
#include "platform/WindowType.h"
#include "store/DataTable.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

namespace {

// Each label gets an object name because code and the style sheet find controls by that name.
QLabel* label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// A changed dynamic property does not restyle a widget by itself; unpolish and polish make the
// sheet's selectors on skinItem apply again.
void repolish(QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

} // namespace

TfrmMain::TfrmMain(Session& session) : TfrmMain(session, Options()) {}

TfrmMain::TfrmMain(Session& session, Options options, QWidget* parent)
    : QWidget(parent), FSession(session), FOptions(std::move(options)), FSkins(session.folders().program) {
    setObjectName(QStringLiteral("TfrmMain"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowIcon(AppIcon());
    TDataTable& config = FSession.config().Table();

    EnsureInstallationId(config, FOptions.today);
    EnsureServerAddress(config);

    // Controls with cleared status labels; icons.
    buildControls();

    // Skins: the random first one, then the one property 2 names. A missing or damaged
    // skin leaves the built-in look.
    QString error;
    if (!FSkins.load(&error))
        qWarning("jotfolio: %s", qPrintable(error));
    // A drawSkin hook makes the first skin predictable; otherwise it is a random row from 0 to 3.
    FSkins.chooseFirstSkin(config, FOptions.drawSkin ? FOptions.drawSkin()
                                                     : int(QRandomGenerator::global()->bounded(4)));
    // Only a damaged skin is logged; other outcomes pass silently.
    if (FSkins.apply(FSession.config().SkinName(), config, &error) == SkinTable::Applied::Damaged)
        qWarning("jotfolio: %s", qPrintable(error));
    applySkinStyle();

    setWindowOpacity(
        WindowOpacity(FSession.config().AsBool(cpTransparency), FSession.config().Value(cpAlpha, 255)));

    // Position and size.
    QSize screenSize = FOptions.screen;
    // The options' size wins; otherwise the primary screen's is used, and with no screen the size
    // stays empty.
    if (screenSize.isEmpty() && QGuiApplication::primaryScreen())
        screenSize = QGuiApplication::primaryScreen()->geometry().size();
    const WindowPlacement placement = PlaceWindow(config, screenSize);
    move(placement.geometry.topLeft());
    resize(placement.geometry.size());
    FStartMaximised = placement.maximised;
    FDocking->geometry().setRememberedHeight(height());
    FOffsetMessage = 23;
    // Runs before the module exists; LayOut skips the module's resize while it is null.
    LayOut();

    // The text module (language flag, clipboard, drops, editor list), the notes, the
    // hot keys and the search history, then the notes page in the container.
    FModule = std::make_unique<TextModule>(FSession, [this] { return FLoaded; });
    FModule->init();
    FDrops = new FileDropFilter(this);
    FDrops->OnFiles = [this](const QStringList& files) { FModule->droppedFiles(files); };
    FSession.Open();
    FPageHost = std::make_unique<MainPageHost>(*this, FSession, prompter());
    // Called by create just below, which is why the page host must exist first.
    FModule->PageFactory = [this](QWidget* container) {
        return FPageHost->createPage(container, *FModule->editorTable());
    };
    FModule->create(FContainer);
    FModule->setActions(FPageHost.get());
    FCapture = std::make_unique<MainCapture>(FSession, *this, prompter(), *FPageHost);
    // The backup dialog asks this hook too before a restore.
    FHooks.editorWaitingForExternal = [this] { return FPageHost->externalEditing(); };
    FCapture->LeaveSearchMode = [this] {
        if (SearchPanel* search = FPageHost->searchPanel())
            search->LeaveSearchMode();
    };

    // event() checks FTasks for null, so posted tasks are handled only from here on.
    FTasks = std::make_unique<MainTasks>(FSession.platform(), prompter(), FSession.folders().user);
    FTasks->LangText = [this](TextId id) { return lang(id); };
    FTasks->WindowLeft = [this] { return x(); };
    FTasks->SlideToLeftEdge = [this] { FDocking->slideLeft(0); };
    FTasks->ShowUpdateWindow = [this] {
        if (FHooks.showUpdateWindow)
            FHooks.showUpdateWindow();
    };
    // The hook is given the page host as its list; finish detaches it.
    FKeyHook = new NotesKeyHook(this);
    FKeyHook->setList(FPageHost.get());

    // Must come before RefreshInteface, which applies FMainItems and uses FTray.
    MainMenus(*this).build();
    RefreshInteface();
    RefreshSkin();
    // Enabled only once everything it depends on is in place.
    FDocking->geometry().setEnableHide(true);

    // Named and owned like the controls, so that tests find them.
    for (auto [timer, name] : {std::pair{&FTimerSave, "TimerSave"}, std::pair{&FTimerState2, "TimerState2"},
                               std::pair{&FTimerPrompt, "TimerPrompt"}}) {
        // Given a parent and a name so they can be found like the controls.
        timer->setParent(this);
        timer->setObjectName(QLatin1String(name));
    }
    FTimerSave.setInterval(SaveIntervalMs);
    connect(&FTimerSave, &QTimer::timeout, this, &TfrmMain::onTimerSave);
    FTimerSave.start();

    CountStart(config, FSession.config().ProgramFormat(), FOptions.today);

    FTimerState2.setSingleShot(true);
    FTimerState2.setInterval(StateTextMs);
    connect(&FTimerState2, &QTimer::timeout, this, &TfrmMain::onStateTimer);
    FTimerPrompt.setSingleShot(true);
    FTimerPrompt.setInterval(PromptDelayMs);
    // The prompt timer is started from showEvent, not here.
    connect(&FTimerPrompt, &QTimer::timeout, this, &TfrmMain::runStartPrompts);

    // A session that ends without closing the window still saves; a desktop session
    // that is about to end gets everything written first, in case it ends us hard.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TfrmMain::finish);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, [this] { Save(); });
    // Set last: finish, resizeEvent, changeEvent and the save-failure box all check it, so nothing
    // during construction triggers them.
    FLoaded = true;
}

TfrmMain::~TfrmMain() {
    finish();
}

void TfrmMain::buildControls() {
    FTitleBar = new QWidget(this);
    FTitleBar->setObjectName(QStringLiteral("pnlTitle"));
    FTitleBar->setAttribute(Qt::WA_StyledBackground);
    FTitleBar->setAttribute(Qt::WA_TransparentForMouseEvents); // drags reach the window
    FCaption = label(this, "lblTitle");
    FCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    FIcon = label(this, "Image1");
    FIcon->setPixmap(AppIcon().pixmap(16, 16));

    // Buttons are created from the hints for normal, non-maximised mode, which give their names
    // and first skin items; updateButtonHints sets the tooltips later.
    for (const ButtonHint& hint : TitleButtonHints(false, false, LangLookup())) {
        auto* button = new QToolButton(this);
        button->setObjectName(hint.name);
        button->setProperty("skinItem", hint.skinItem);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        FButtons.insert(hint.name, button);
    }
    connect(FButtons[QStringLiteral("btnClose")], &QToolButton::clicked, this, &TfrmMain::onCloseButton);
    connect(FButtons[QStringLiteral("btnMinimize")], &QToolButton::clicked, this, [this] {
        // With no tray and the window already minimised, the click does nothing.
        if (FTray && !FTray->available() && isMinimized())
            return;
        showMinimized();
    });
    connect(FButtons[QStringLiteral("btnMaximize")], &QToolButton::clicked, this, [this] {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    });
    connect(FButtons[QStringLiteral("btnMenu")], &QToolButton::clicked, this, [this] {
        ResetFocus();
        QToolButton* menuButton = FButtons[QStringLiteral("btnMenu")];
        // The menu pops up just below the button.
        FMainMenu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    });
    connect(FButtons[QStringLiteral("btnDockLeft")], &QToolButton::clicked, this, [this] {
        ResetFocus();
        FDocking->slideLeft(100);
    });
    connect(FButtons[QStringLiteral("sbCloseMessage")], &QToolButton::clicked, this, [this] {
        // Gone for good until a new message comes.
        setMessageText(QString());
    });

    FContainer = new QWidget(this);
    FContainer->setObjectName(QStringLiteral("pnlContainer"));
    FContainer->setAttribute(Qt::WA_StyledBackground);
    FStateText = label(this, "lblStateText");
    FStateText2 = label(this, "lblStateText2");
    FStateImage = label(this, "lblStateImage");
    FStateImage2 = label(this, "lblStateImage2");
    FMessage = label(this, "lblMessage");
    // All status labels and the message start hidden; idleUpdate shows the ones that have text.
    for (QLabel* l : {FStateText, FStateText2, FStateImage, FStateImage2, FMessage})
        l->hide();
    FButtons[QStringLiteral("sbCloseMessage")]->hide();
    FCorner = label(this, "lblCorner");
    FCorner->setCursor(Qt::SizeFDiagCursor);
    // Presses on the corner go to eventFilter, which starts a resize.
    FCorner->installEventFilter(this);
    FDockStrip = new QWidget(this);
    FDockStrip->setObjectName(QStringLiteral("DockShapeRight"));
    FDockStrip->setAttribute(Qt::WA_StyledBackground);
    FDockStrip->hide();

    FDocking = new DockingController(
        *this, *FDockStrip, [this] { return FSession.config().Value(cpDockHiddenHeight, 130); }, this);
}

MenuState TfrmMain::menuState() const {
    Configuration& config = FSession.config();
    MenuState state;
    state.docking = config.DockingMode();
    state.alwaysOnTop = config.AlwaysOnTop();
    state.watchClipboard = config.WatchClipboard();
    state.clipboardHasText = FSession.platform().clipboardHasText();
    state.windowShown = isVisible() && !isMinimized();
    // Shift is read when the snapshot is taken, not when an item is chosen.
    state.shiftHeld = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    state.skinAvailable = FSkins.available();
    state.currentSkinRow = FSkins.rowOf(config.SkinName());
    state.webSiteKnown = IsPublicWebAddress(config.ServerAddress());
    if (FModule)
        state.offersFeature = [module = FModule.get()](int feature) { return module->featureTest(feature); };
    return state;
}

QString TfrmMain::lang(TextId id) const {
    return FSession.texts().GetLangText(id);
}

Prompter& TfrmMain::prompter() {
    // The options' prompter wins; otherwise one is created on first use and kept.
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
    MainLayoutInput in;
    in.window = size();
    in.docking = FSession.config().DockingMode();
    in.statusLineOffset = StatusLineOffset(FSession.config().Language());
    in.messageOffset = FOffsetMessage;
    // Resized to its text first, so the layout sees the message's real width.
    FMessage->adjustSize();
    in.message = FMessage->size();
    const MainLayout l = LayOutMainWindow(in, FSkins.current().metrics);
    FTitleBar->setGeometry(l.titleBar);
    FCaption->setGeometry(l.caption);
    FIcon->setGeometry(l.icon);
    const std::pair<const char*, QRect> buttons[] = {
        {"btnClose", l.close}, {"btnMaximize", l.maximize}, {"btnMinimize", l.minimize},
        {"btnMenu", l.menu},   {"btnDockLeft", l.dockLeft}, {"sbCloseMessage", l.closeMessage}};
    for (const auto& [name, rect] : buttons)
        FButtons[QLatin1String(name)]->setGeometry(rect);
    FButtons[QStringLiteral("btnMaximize")]->setVisible(l.maximizeVisible);
    FButtons[QStringLiteral("btnMinimize")]->setVisible(l.minimizeVisible);
    FButtons[QStringLiteral("btnDockLeft")]->setVisible(l.dockLeftVisible);
    FContainer->setGeometry(l.container);
    // The module fits its page to the new container.
    if (FModule)
        FModule->resize();
    for (QLabel* status : {FStateText, FStateImage}) {
        status->adjustSize();
        status->move(l.statusLeft, l.statusTop);
    }
    // The second labels keep their x for now and are then moved 20 pixels past the end of the
    // first ones, so this must follow the first labels' moves.
    for (QLabel* status : {FStateText2, FStateImage2}) {
        status->adjustSize();
        status->move(status->x(), l.statusTop);
    }
    FStateText2->move(SecondStatusLeft(FStateText->geometry()), l.statusTop);
    FStateImage2->move(SecondStatusLeft(FStateImage->geometry()), l.statusTop);
    FMessage->setGeometry(l.message);
    FCorner->setGeometry(l.corner);
    // Raised so the corner stays above the container and receives the presses.
    FCorner->raise();
    FDockStrip->setGeometry(l.dockStrip);
    updateButtonHints();
}

void TfrmMain::updateButtonHints() {
    const LangLookup text = [this](TextId id) { return lang(id); };
    for (const ButtonHint& hint : TitleButtonHints(FSession.config().DockingMode(), isMaximized(), text)) {
        QToolButton* button = FButtons.value(hint.name);
        if (!button)
            continue;
        button->setToolTip(hint.hint);
        if (button->property("skinItem").toString() != hint.skinItem) {
            button->setProperty("skinItem", hint.skinItem);
            repolish(button);
        }
    }
}

void TfrmMain::setMessageText(const QString& text) {
    FMessage->setText(text);
    FMessage->adjustSize();
    // Only the message line is recomputed; PlaceMessageLine does not read docking, so the default
    // is harmless.
    MainLayoutInput in;
    in.window = size();
    in.statusLineOffset = StatusLineOffset(FSession.config().Language());
    in.messageOffset = FOffsetMessage;
    in.message = FMessage->size();
    const MessageLinePlace place = PlaceMessageLine(in, FSkins.current().metrics);
    FMessage->setGeometry(place.message);
    FButtons[QStringLiteral("sbCloseMessage")]->setGeometry(place.closeMessage);
    // Whether the line and its close button show is settled in idleUpdate; an empty text hides
    // both there.
    scheduleIdle();
}

void TfrmMain::RefreshInteface() {
    const QString title = FSession.applicationTitle();
    QGuiApplication::setApplicationDisplayName(title);
    setWindowTitle(title);
    FCaption->setText(title);
    refreshTrayToolTip();
    updateButtonHints();
    // Needs FMainItems, FTray and FModule, so it can run only after build and the module's
    // creation.
    FMainItems->apply(MainMenuItems(menuState(), [this](TextId id) { return lang(id); }));
    FModule->refreshTexts();
}

void TfrmMain::RefreshSkin() {
    // Chinese font families are tried in order at 9 points, set on the whole application.
    if (UsesChineseFont(FSession.config().Language())) {
        // "微软雅黑" where it is installed, else the CJK fonts a Linux desktop has.
        QFont font = QApplication::font();
        font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("微软雅黑"),
                          QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                          QStringLiteral("Droid Sans Fallback")});
        font.setPointSize(9);
        QApplication::setFont(font);
    }
    const QColor foreground = FSkins.color(scForeground);
    // An invalid colour clears the label's sheet, so the message follows the application's sheet.
    FMessage->setStyleSheet(foreground.isValid() ? QStringLiteral("color: %1;").arg(foreground.name())
                                                 : QString());
    if (FModule)
        FModule->refreshSkin();
}

void TfrmMain::changeSkin(int row) {
    // The current row and out-of-range rows are ignored.
    if (row == FSkins.currentRow() || row < 0 || row >= FSkins.table().ItemCount())
        return;
    const QString name = FSkins.table().Items(row)->Items(scName)->Text();
    QString error;
    const bool wasVisible = isVisible();
    // Keeps showEvent from starting the prompt timer when the window is shown again below.
    FSkinChanging = true;
    hide();
    const SkinTable::Applied applied = FSkins.apply(name, FSession.config().Table(), &error);
    // Style, skin and layout are applied only on success; a damaged skin is reported once the
    // window is back.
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
    // An unknown module and line gives no label, and nothing changes.
    QLabel* status = findChild<QLabel*>(StatusLabelName(module, line));
    if (!status)
        return;
    status->setText(text);
    status->adjustSize();
    // A non-empty second line starts the single-shot timer, which later clears it if the text is
    // transient.
    if (line == 2 && !text.isEmpty())
        FTimerState2.start();
    scheduleIdle();
}

void TfrmMain::onStateTimer() {
    FTimerState2.stop();
    // Only transient texts are cleared; any other second-line text stays.
    if (IsTransientStatus(FStateText2->text(), FSession.texts()))
        DisplayStateInfo(mnText, QString(), 2);
}

void TfrmMain::scheduleIdle() {
    // Qt has no idle event: the update runs once after the changes of one turn of the loop.
    if (FIdlePending)
        return;
    // The flag folds every call made in one turn of the loop into a single idleUpdate.
    FIdlePending = true;
    QTimer::singleShot(0, this, &TfrmMain::idleUpdate);
}

void TfrmMain::refreshTrayToolTip() {
    FTray->setToolTip(TrayToolTip(FSession.applicationTitle(), FSession.config().WatchClipboard(),
                                  lang(Texts::WatchingClipboard)));
}

void TfrmMain::idleUpdate() {
    // Cleared first, so a change made during this update schedules another one.
    FIdlePending = false;
    refreshTrayToolTip();
    const bool message = !FMessage->text().isEmpty();
    FMessage->setVisible(message);
    FButtons[QStringLiteral("sbCloseMessage")]->setVisible(message);
    for (QLabel* status : {FStateText, FStateText2, FStateImage, FStateImage2})
        status->setVisible(!status->text().isEmpty());
    // The first labels' widths may have changed with their text, so the second ones are moved
    // after them again.
    if (FStateText2->isVisible())
        FStateText2->move(SecondStatusLeft(FStateText->geometry()), FStateText2->y());
    if (FStateImage2->isVisible())
        FStateImage2->move(SecondStatusLeft(FStateImage->geometry()), FStateImage2->y());
    FModule->idle();
}

void TfrmMain::ResetFocus() {
    if (FModule)
        FModule->focus();
}

// ---- Display modes ----

void TfrmMain::applyWindowFlags(Qt::WindowFlags flags) {
    // The same flags do nothing, which avoids recreating the native window.
    if (windowFlags() == flags)
        return;
    // New flags recreate the native window, which hides it.
    const bool visible = isVisible();
    // Geometry is saved because new flags can lose the window's position.
    const QRect where = geometry();
    setWindowFlags(flags);
    // Docked, the window slides off the screen edge, which window managers allow
    // docks only; the type must be in place before the window is mapped again.
    SetDockWindowType(*this, flags.testFlag(Qt::Tool));
    setGeometry(where);
    if (visible)
        show();
}

void TfrmMain::RefreshDisplayMode() {
    const bool docking = FSession.config().DockingMode();
    if (docking) {
        // Docked: the tray icon is hidden, the current height is remembered and docking starts.
        // Normal: the tray icon shows and docking stops. Both then refresh the flags.
        FTray->setShown(false);
        FDocking->geometry().setRememberedHeight(height());
        FDocking->start();
    } else {
        FTray->setShown(true);
        FDocking->stop();
    }
    RefreshTopMost();
}

void TfrmMain::RefreshTopMost() {
    const bool docking = FSession.config().DockingMode();
    // Docking always keeps the window on top.
    const bool top = docking || FSession.config().AlwaysOnTop();
    // A tool window has no taskbar button.
    Qt::WindowFlags flags = Qt::FramelessWindowHint | (docking ? Qt::Tool : Qt::Window);
    if (top)
        flags |= Qt::WindowStaysOnTopHint;
    applyWindowFlags(flags);
    if (top && isVisible())
        raise();
}

void TfrmMain::switchMode(bool docking) {
    Configuration& config = FSession.config();
    // Asking for the current mode does nothing. Entering docking restores from maximised; leaving
    // it turns always-on-top off.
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
    // Flags are set before the first show. Start maximised only in normal mode.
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
    // The prompt timer starts at most once: not after the prompts ran, not while pending, and not
    // for the show that ends a skin change.
    if (!FSkinChanging && !FPromptsRun && !FTimerPrompt.isActive())
        FTimerPrompt.start();
}

void TfrmMain::ShowMainForm() {
    if (FSession.config().DockingMode()) {
        show();
        return;
    }
    if (!isEnabled() && isVisible())
        return; // a modal dialog is open and in front already
    // Clears only the minimised bit, so a maximised window comes back maximised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // A modal dialog that is open is brought in front of the window.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void TfrmMain::HideMainForm() {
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
    // TrayClickAction picks the action from visibility, minimised state and activation.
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
    // CloseButtonAction picks the action from the mode and whether a tray exists.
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
    // Any external editing, or a refusal by the module, blocks closing, and the user is told why.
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
    // On failure the program stays open and the companion's error is shown.
    if (!FSession.companion().handOff(RestartCommandRow(lang(Texts::ProgramRestarting)), &error)) {
        // Closing now would end the program without the restart that was asked for.
        prompter().information(FSession.applicationTitle(), error);
        return;
    }
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // While the update window is open the user is asked first; a no cancels the close.
    if (FHooks.updateWindowOpen && FHooks.updateWindowOpen() &&
        !prompter().question(lang(Texts::Question), lang(Texts::AskExitDuringDownload))) {
        event->ignore();
        return;
    }
    // The open note is written back before the tables are saved; a note that could
    // not be written keeps the editor, and the program, open.
    if (!FPageHost->closeEditor()) {
        event->ignore();
        return;
    }
    if (!FFinished) {
        // Closing over a failed save would lose what is only in memory: the user decides.
        FClosing = true;
        bool saved = false;
        QString reason;
        try {
            saved = Save();
            reason = FSaveErrorShown;
        } catch (const std::exception& e) {
            reason = QString::fromLocal8Bit(e.what());
        }
        FClosing = false;
        // Answering no keeps the window and the data in memory.
        if (!saved && !prompter().question(FSession.applicationTitle(),
                                           reason + QStringLiteral("\n\nClose anyway? Changes that "
                                                                   "could not be saved are lost."))) {
            event->ignore();
            return;
        }
    }
    // finish then runs the shutdown path, which saves again.
    FModule->close();
    finish();
    event->accept();
    // Dialogs and the tray keep the program alive otherwise (quitOnLastWindowClosed is
    // off so that closing a dialog while the window is in the tray does not end it).
    QCoreApplication::quit();
}

void TfrmMain::finish() {
    // Does nothing before construction finished or after the first run, so the destructor after a
    // close adds nothing.
    if (!FLoaded || FFinished)
        return;
    // Set first, so the Save below opens no failure box.
    FFinished = true;
    FTimerSave.stop();
    FDocking->stop();
    // The key hook is detached from the page host before the editor and module are torn down.
    FKeyHook->setList(nullptr);
    if (!FPageHost->closeEditor())
        qWarning("jotfolio: the note open in the editor could not be written back");
    // A throwing save is logged so the remaining steps still run.
    try {
        Save();
    } catch (const std::exception& e) {
        qWarning("jotfolio: the final save failed: %s", e.what());
    }
    QString error;
    if (!FModule->saveTables(&error))
        qWarning("jotfolio: the editor list could not be saved: %s", qPrintable(error));
    FModule->destroy();
    if (!FSession.Close(&error))
        qWarning("jotfolio: the hot keys could not be saved: %s", qPrintable(error));
}

// ---- Saving ----

bool TfrmMain::Save() {
    // Maximised, normalGeometry is stored so a later restore returns to the normal size.
    const bool maximised = isMaximized();
    StoreWindow(FSession.config().Table(), maximised ? normalGeometry() : QRect(pos(), size()), maximised,
                rememberedHeight(), 0);
    QStringList errors;
    bool ok = FModule->save(&errors);
    // The session save runs even when the module's failed; errors from both are collected.
    ok = FSession.Save(&errors) && ok;
    for (const QString& error : errors)
        qWarning("jotfolio: save failed: %s", qPrintable(error));
    if (ok)
        FSaveErrorShown.clear();
    else if (FLoaded && !FFinished)
        showSaveFailure(errors);
    return ok;
}

void TfrmMain::showSaveFailure(const QStringList& errors) {
    // Every ten minutes the same failure would stack up boxes: each reason is shown once.
    const QString text = errors.join(QLatin1Char('\n'));
    // Stored even while closing, so closeEvent can show the same reason.
    const bool repeated = text == FSaveErrorShown;
    FSaveErrorShown = text;
    if (repeated || FClosing)
        return;
    // The options' prompter, when given, is told synchronously.
    if (FOptions.prompter) {
        FOptions.prompter->information(FSession.applicationTitle(), text);
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Warning, FSession.applicationTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open returns at once, so the timer's slot is not held up; the box deletes itself when
    // closed.
    box->open();
}

void TfrmMain::onTimerSave() {
    try {
        Save();
    } catch (const std::exception& e) {
        // A save that throws would throw every ten minutes; the final save still runs.
        FTimerSave.stop();
        qWarning("jotfolio: the ten-minute save is stopped until the next start: %s", e.what());
    }
}

int TfrmMain::rememberedHeight() const {
    return FDocking->geometry().rememberedHeight();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resizes during construction are ignored.
    if (!FLoaded)
        return;
    LayOut();
    // Maximised sizes are not passed to the docking geometry.
    if (!isMaximized())
        FDocking->geometry().windowResized(QRect(pos(), size()), FSession.config().DockingMode());
    ResetFocus();
}

void TfrmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A state change updates the maximize button's hint; activation puts the focus back in the
    // module.
    if (event->type() == QEvent::WindowStateChange && FLoaded)
        updateButtonHints();
    else if (event->type() == QEvent::ActivationChange && isActiveWindow() && FLoaded)
        ResetFocus();
}

// ---- Menus ----

// ---- After-start prompts ----

void TfrmMain::runStartPrompts() {
    // Stopped in case the method runs before the timer fires.
    FTimerPrompt.stop();
    if (FPromptsRun)
        return;
    FPromptsRun = true;
    AfterStartPrompts(*this).run();
}

// ---- Mouse ----

void TfrmMain::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window system moves the window, so snapping and every window manager work.
    if (!(windowHandle() && windowHandle()->startSystemMove())) {
        // Fallback move: the press point and the window geometry are kept for mouseMoveEvent.
        FMove = true;
        FResizing = false;
        Fsx = event->globalPosition().toPoint();
        FMoveStart = geometry();
    }
    ResetFocus();
    event->accept();
}

void TfrmMain::mouseMoveEvent(QMouseEvent* event) {
    if (!FMove) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - Fsx;
    // Resizing is held at the minimum size; moving follows the pointer's offset from the press.
    if (FResizing)
        resize(qMax(minimumWidth(), FMoveStart.width() + delta.x()),
               qMax(minimumHeight(), FMoveStart.height() + delta.y()));
    else
        move(FMoveStart.topLeft() + delta);
}

void TfrmMain::mouseReleaseEvent(QMouseEvent* event) {
    // The mouse is grabbed only by the corner's fallback resize, so it is released only then.
    if (FMove && FResizing)
        releaseMouse();
    FMove = false;
    QWidget::mouseReleaseEvent(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FCorner && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            // A left press on the corner asks for a system resize from the bottom-right. Failing
            // that, a manual resize grabs the mouse so that moves beyond the small label still
            // reach the window.
            if (!(windowHandle() && windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge))) {
                FMove = true;
                FResizing = true;
                Fsx = press->globalPosition().toPoint();
                FMoveStart = geometry();
                grabMouse();
            }
            // The press is consumed whichever way the resize runs.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmMain::event(QEvent* event) {
    // FTasks is null early in construction, and events then go straight to QWidget.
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
    // One step per 120 units: a delta of 240 gives 2 steps, while deltas under 120 truncate to 0
    // and do not scroll. A positive delta lowers the value and scrolls up.
    const int steps = event->angleDelta().y() / 120;
    bar->setValue(bar->value() - steps * bar->singleStep());
}
