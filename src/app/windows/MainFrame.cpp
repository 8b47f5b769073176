/*
 * Builds the main window's skinned frame as child widgets of the window and positions them on each
 * layOut from the rectangles that LayOutMainWindow computes from the window size, docking mode,
 * language and skin metrics. The message line keeps two strings: FMessageText holds the whole text
 * and FMessageShown holds what the label shows. Comparing the label against FMessageShown tells
 * placeMessage when other code has set the label's text. Dragging and corner resizing share FMove,
 * FResizing, Fsx and FMoveStart, and fall back to moving by hand when the window system cannot do
 * it. applyDisplayMode picks the window flags and applyWindowFlags swaps them in while keeping the
 * window's place and visibility.
 */
#include "app/windows/MainFrame.h"

#include "app/MenuRules.h"
#include "app/Session.h"
#include "app/SkinTable.h"
#include "app/WindowRules.h"
#include "app/windows/AppIcon.h"
#include "app/windows/DockingController.h"
#include "config/Config.h"
#include "platform/WindowType.h"

#include <QLabel>
#include <algorithm>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace {

// Creates a label owned by `parent` and sets its object name, so the label can be looked up by
// that name later.
QLabel* label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Unpolishing and then polishing makes the style read the widget's properties again, so a style
// that depends on the changed "skinItem" property takes effect; `update` then repaints the widget.
void repolish(QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

} // namespace

MainFrame::MainFrame(QWidget& window, Session& session, const SkinTable& skins)
    : QObject(&window), FWindow(window), FSession(session), FSkins(skins) {
    FTitleBar = new QWidget(&window);
    FTitleBar->setObjectName(QStringLiteral("pnlTitle"));
    FTitleBar->setAttribute(Qt::WA_StyledBackground);
    FTitleBar->setAttribute(Qt::WA_TransparentForMouseEvents); // drags reach the window
    FCaption = label(&window, "lblTitle");
    FCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    FIcon = label(&window, "Image1");
    FIcon->setPixmap(AppIcon().pixmap(16, 16));

    // The hints are asked for in the undocked, unmaximised state only to get each button's name
    // and its first skin item; layOut ends with updateButtonHints, which sets the real tooltips.
    // The constructor and layOut look buttons up with `operator[]`, so every name they use must be
    // among these hints.
    for (const ButtonHint& hint : TitleButtonHints(false, false, LangLookup())) {
        auto* button = new QToolButton(&window);
        button->setObjectName(hint.name);
        button->setProperty("skinItem", hint.skinItem);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        FButtons.insert(hint.name, button);
    }

    FContainer = new QWidget(&window);
    FContainer->setObjectName(QStringLiteral("pnlContainer"));
    FContainer->setAttribute(Qt::WA_StyledBackground);
    FStateText = label(&window, "lblStateText");
    FStateText2 = label(&window, "lblStateText2");
    FStateImage = label(&window, "lblStateImage");
    FStateImage2 = label(&window, "lblStateImage2");
    FMessage = label(&window, "lblMessage");
    for (QLabel* l : {FStateText, FStateText2, FStateImage, FStateImage2, FMessage})
        l->hide();
    // Every status and message label starts hidden; showFilledLines shows only the ones that have
    // text.
    FButtons[QStringLiteral("sbCloseMessage")]->hide();
    FCorner = label(&window, "lblCorner");
    FCorner->setCursor(Qt::SizeFDiagCursor);
    // This filter's press handler starts the corner resize, through the window system when it can.
    FCorner->installEventFilter(this);
    FDockStrip = new QWidget(&window);
    FDockStrip->setObjectName(QStringLiteral("DockShapeRight"));
    FDockStrip->setAttribute(Qt::WA_StyledBackground);
    FDockStrip->hide();

    // The hidden height is read from the configuration on each call, so a changed setting takes
    // effect without rebuilding the controller.
    FDocking = new DockingController(
        window, *FDockStrip, [this] { return FSession.config().Value(cpDockHiddenHeight, 130); }, &window);
}

// Order matters here. The container is placed first and the callback runs next. The first status
// labels then go to statusLeft, and the second ones follow them. The message goes after that,
// because statusRight reads the status positions, and the button hints come last because docking
// or maximising may have changed.
void MainFrame::layOut(const std::function<void()>& containerPlaced) {
    MainLayoutInput in;
    in.window = FWindow.size();
    in.docking = FSession.config().DockingMode();
    in.statusLineOffset = StatusLineOffset(FSession.config().Language());
    in.messageOffset = FOffsetMessage;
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
    // The callback is optional: an empty std::function is skipped.
    if (containerPlaced)
        containerPlaced();
    for (QLabel* status : {FStateText, FStateImage}) {
        status->adjustSize();
        status->move(l.statusLeft, l.statusTop);
    }
    // Only the top is known here; the x of each second label depends on where its first label
    // ended and is set just below.
    for (QLabel* status : {FStateText2, FStateImage2}) {
        status->adjustSize();
        status->move(status->x(), l.statusTop);
    }
    FStateText2->move(SecondStatusLeft(FStateText->geometry()), l.statusTop);
    FStateImage2->move(SecondStatusLeft(FStateImage->geometry()), l.statusTop);
    placeMessage();
    FCorner->setGeometry(l.corner);
    // Raising keeps the resize corner above its sibling widgets, so the container never covers it.
    FCorner->raise();
    FDockStrip->setGeometry(l.dockStrip);
    updateButtonHints();
}

// The hints depend on the docking mode and the maximised state, so they are refreshed after every
// layout. A hint whose name has no button is skipped.
void MainFrame::updateButtonHints() {
    const InterfaceTexts& texts = FSession.texts();
    const LangLookup text = [&texts](TextId id) { return texts.GetLangText(id); };
    for (const ButtonHint& hint :
         TitleButtonHints(FSession.config().DockingMode(), FWindow.isMaximized(), text)) {
        QToolButton* button = FButtons.value(hint.name);
        if (!button)
            continue;
        button->setToolTip(hint.hint);
        // The widget is repolished only when its skin item really changes; repolishing on every
        // layout would restyle all the buttons each time.
        if (button->property("skinItem").toString() != hint.skinItem) {
            button->setProperty("skinItem", hint.skinItem);
            repolish(button);
        }
    }
}

void MainFrame::setMessageText(const QString& text) {
    FMessageText = text;
    FMessageShown.clear();
    FMessage->setText(text);
    placeMessage();
}

// Returns the right edge of the widest non-empty status text, or 0 when every status text is
// empty. Sizes come from sizeHint, and each second label's left edge is computed from its first
// label. Example: a first label at x 10 with a hint width of 50 gives 60.
int MainFrame::statusRight() const {
    int right = 0;
    for (QLabel* first : {FStateText, FStateImage}) {
        if (!first->text().isEmpty())
            right = std::max(right, first->x() + first->sizeHint().width());
    }
    for (const auto& [first, second] : {std::pair{FStateText, FStateText2}, std::pair{FStateImage, FStateImage2}}) {
        if (!second->text().isEmpty())
            right = std::max(right, SecondStatusLeft(QRect(first->pos(), first->sizeHint())) + second->sizeHint().width());
    }
    return right;
}

void MainFrame::placeMessage() {
    // The message list sets the label's text itself: that is the whole text then.
    if (FMessage->text() != FMessageShown)
        FMessageText = FMessage->text();
    // The label always gets the whole text back before adjustSize, so its size is measured on the
    // full text and not on an earlier cut one.
    FMessage->setText(FMessageText);
    FMessage->adjustSize();
    MainLayoutInput in;
    in.window = FWindow.size();
    in.statusLineOffset = StatusLineOffset(FSession.config().Language());
    in.messageOffset = FOffsetMessage;
    in.message = FMessage->size();
    in.statusRight = statusRight();
    const MessageLinePlace place = PlaceMessageLine(in, FSkins.current().metrics);
    if (place.cut) {
        // The label's own margins stay; the text gets the rest.
        const int margins = FMessage->width() - FMessage->fontMetrics().horizontalAdvance(FMessageText);
        FMessage->setText(FMessage->fontMetrics().elidedText(FMessageText, Qt::ElideRight,
                                                             std::max(0, place.message.width() - margins)));
        FMessage->setToolTip(FMessageText);
        FMessageTip = true;
    } else if (FMessageTip) {
        FMessage->setToolTip(QString());
        FMessageTip = false;
    }
    // What the label now shows is remembered; on the next call a different label text means
    // someone else set it.
    FMessageShown = FMessage->text();
    FMessage->setProperty("fullText", FMessageText);
    FMessage->setGeometry(place.message);
    FButtons[QStringLiteral("sbCloseMessage")]->setGeometry(place.closeMessage);
}

// The second status labels are moved again after the visibility change, because the first labels'
// geometry may have changed since the last layout.
void MainFrame::showFilledLines() {
    const bool message = !FMessage->text().isEmpty();
    FMessage->setVisible(message);
    FButtons[QStringLiteral("sbCloseMessage")]->setVisible(message);
    for (QLabel* status : {FStateText, FStateText2, FStateImage, FStateImage2})
        status->setVisible(!status->text().isEmpty());
    if (FStateText2->isVisible())
        FStateText2->move(SecondStatusLeft(FStateText->geometry()), FStateText2->y());
    if (FStateImage2->isVisible())
        FStateImage2->move(SecondStatusLeft(FStateImage->geometry()), FStateImage2->y());
}

void MainFrame::applyDisplayMode(bool docking, bool alwaysOnTop) {
    // Docking alone forces the window on top. Example: docking false and alwaysOnTop true give
    // Frameless | Window | StaysOnTop.
    const bool top = docking || alwaysOnTop;
    // A tool window has no taskbar button.
    Qt::WindowFlags flags = Qt::FramelessWindowHint | (docking ? Qt::Tool : Qt::Window);
    if (top)
        flags |= Qt::WindowStaysOnTopHint;
    applyWindowFlags(flags);
    if (top && FWindow.isVisible())
        FWindow.raise();
}

void MainFrame::applyWindowFlags(Qt::WindowFlags flags) {
    // Unchanged flags return early, because setting flags recreates the native window even when
    // nothing differs.
    if (FWindow.windowFlags() == flags)
        return;
    // New flags recreate the native window, which hides it.
    const bool visible = FWindow.isVisible();
    const QRect where = FWindow.geometry();
    FWindow.setWindowFlags(flags);
    // Docked, the window slides off the screen edge, which window managers allow
    // docks only; the type must be in place before the window is mapped again.
    SetDockWindowType(FWindow, flags.testFlag(Qt::Tool));
    // The saved geometry is put back after the flags change, so the window keeps its place and
    // size.
    FWindow.setGeometry(where);
    if (visible)
        FWindow.show();
}

// Only the left button is taken. The event counts as handled even when the window system does the
// move, so the window does not process the press itself.
bool MainFrame::mousePressed(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return false;
    // The window system moves the window, so snapping and every window manager work.
    if (!(FWindow.windowHandle() && FWindow.windowHandle()->startSystemMove())) {
        // A manual body drag needs no grab, because the widget that got the press keeps getting
        // the moves until release.
        FMove = true;
        FResizing = false;
        Fsx = event->globalPosition().toPoint();
        FMoveStart = FWindow.geometry();
    }
    return true;
}

bool MainFrame::mouseMoved(QMouseEvent* event) {
    if (!FMove)
        return false;
    // The delta is measured from the press, not from the last move, and is applied to the starting
    // geometry. Example: a start at (100,100) with a move of (30,−10) puts the window at (130,90).
    // Resizing is clamped to the minimum size.
    const QPoint delta = event->globalPosition().toPoint() - Fsx;
    if (FResizing)
        FWindow.resize(qMax(FWindow.minimumWidth(), FMoveStart.width() + delta.x()),
                       qMax(FWindow.minimumHeight(), FMoveStart.height() + delta.y()));
    else
        FWindow.move(FMoveStart.topLeft() + delta);
    return true;
}

void MainFrame::mouseReleased() {
    // Only the manual corner resize grabbed the mouse, so only it releases the grab.
    if (FMove && FResizing)
        FWindow.releaseMouse();
    FMove = false;
}

bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FCorner && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            // On a press on the corner, the window system's resize from the bottom-right edge is
            // tried first.
            if (!(FWindow.windowHandle() &&
                  FWindow.windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge))) {
                FMove = true;
                FResizing = true;
                Fsx = press->globalPosition().toPoint();
                FMoveStart = FWindow.geometry();
                // The press went to the corner label, so the window grabs the mouse; its forwarded
                // moves then reach mouseMoved.
                FWindow.grabMouse();
            }
            // A left press on the corner is consumed; every other event passes on to the base
            // filter.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
