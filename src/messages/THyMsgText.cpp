/*
 * Drives an owner's QLabel as a rotating message line. A QTimer calls ShowNext, which takes one
 * Turn from MessageList::Next and then sets the label's text, blanks it, or puts up a popup in one
 * of MaxPopups reusable THyMsgForm slots. An event filter on the label tracks hover and press.
 * Hover restyles a linked line, and a left press and release inside the label becomes a click,
 * which the list records and which opens the link through OpenUrl. Styling is layered on top of
 * the owner's style sheet, and applyLook keeps both sheets so that it can notice when the owner
 * replaces its own. InitData starts the switching, and Close marks the shown row handled and stops
 * it.
 */
#include "messages/THyMsgText.h"

#include "controls/THyLabel.h"
#include "messages/THyMsgForm.h"
#include "messages/TfrmMsg.h"
#include "messages/core/MsgFormInfo.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

THyMsgText::THyMsgText(QLabel& label, QObject* parent) : QObject(parent), FLabel(label) {
    FTimerSwitch.setObjectName(QStringLiteral("TimerSwitch"));
    // Eight seconds between switches by default; the timer only starts in InitData, so nothing
    // switches before the data is loaded.
    FTimerSwitch.setInterval(8000);
    connect(&FTimerSwitch, &QTimer::timeout, this, &THyMsgText::ShowNext);
    FLabel.setTextFormat(Qt::PlainText); // list texts are never markup
    FLabel.setAttribute(Qt::WA_Hover);
    FLabel.installEventFilter(this);
    // The hooks get working defaults here, and the owner or tests may replace them at any time.
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    ScreenRect = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen the popups are still placed, inside a 1024x768 rectangle at the
        // origin.
        return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    };
}

THyMsgText::~THyMsgText() {
    // The label is only referenced and is not destroyed with this object, so the filter must come
    // off it here.
    FLabel.removeEventFilter(this);
}

int THyMsgText::InitData(const QString& sAppName, const QString& sAppPath, const QString& sSkinName,
                         const QString& sUserPath, QObject* callerHandle) {
    FAppName = sAppName;
    FAppPath = sAppPath;
    FSkinName = sSkinName;
    FCaller = callerHandle;
    // The first pending message is shown at once, so the line is not blank for the first full
    // interval.
    const int pending = FList.Load(sUserPath);
    if (pending > 0)
        ShowNext();
    FTimerSwitch.start();
    return pending;
}

bool THyMsgText::SaveData(QString* error) {
    return FList.Save(error);
}

// Setting the interval of a running QTimer restarts it, so an unchanged value is skipped to keep
// the current wait.
void THyMsgText::SetSwitchInterval(int ms) {
    if (ms != FTimerSwitch.interval())
        FTimerSwitch.setInterval(ms);
}

void THyMsgText::Close() {
    // The list marks the shown row handled first; the label is blanked afterwards.
    FList.Close();
    FTimerSwitch.stop();
    clearLine();
}

void THyMsgText::ShowNext() {
    // While the mouse rests on the line, Next returns Nothing and the shown text stays put.
    const MessageList::Turn turn = FList.Next(FMouseIn);
    switch (turn.type) {
    case MessageList::Turn::Nothing:
    case MessageList::Turn::Silent:
        break;
    case MessageList::Turn::Clear:
        clearLine();
        break;
    case MessageList::Turn::Line:
        showLine(turn);
        break;
    case MessageList::Turn::Popup:
        // Respond mode 0 is the popup form that a click on its link finishes.
        ShowMsgForm(0, turn.title, 0, turn.url, turn.text);
        break;
    case MessageList::Turn::Upgrade: {
        // With no OnMsgUpgrade handler the flag stays false and the offer is dropped, although
        // Next has already marked it handled.
        bool upgrade = false;
        if (OnMsgUpgrade)
            OnMsgUpgrade(this, turn.version, upgrade);
        if (upgrade)
            ShowMsgForm(2, turn.title, 0, turn.url, turn.text);
        break;
    }
    }
}

void THyMsgText::showLine(const MessageList::Turn& turn) {
    FLabel.setText(turn.text);
    FLabel.setToolTip(turn.hint);
    FUrl = turn.url;
    if (!turn.colour.isEmpty())
        FColour = QColor(ColorName(turn.colour.toLongLong()));
    FUnderline = turn.underline;
    // The hand cursor shows only on lines that carry a link.
    FLabel.setCursor(FUrl.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    applyLook();
    if (OnMsgAdjustLocation)
        OnMsgAdjustLocation(this);
}

void THyMsgText::clearLine() {
    // The state is read before clearing, so the owner is told only when a shown line really goes
    // blank.
    const bool had = !FLabel.text().isEmpty();
    FLabel.clear();
    FLabel.setToolTip(QString());
    FUrl.clear();
    FLabel.setCursor(Qt::ArrowCursor);
    // The owner hides an empty line when it places it.
    if (had && OnMsgAdjustLocation)
        OnMsgAdjustLocation(this);
}

// Example: the owner sheet "color: red;" with a green line colour and underline becomes "color:
// red; color: #008000;text-decoration: underline;". A sheet containing "{" uses selectors, so the
// extra goes into its own "* { }" rule.
void THyMsgText::applyLook() {
    // The owner's sheet carries the skin's colour; ours goes on top of it. When the
    // owner has set a new one (a skin change), that one is the base from now on.
    if (FLabel.styleSheet() != FOwnSheet)
        FOwnerSheet = FLabel.styleSheet();
    // The hover look applies only to lines that have a link.
    const bool hover = FMouseIn && !FUrl.isEmpty();
    QString extra;
    const QColor colour = hover && FUseActiveColor ? FActiveColor : FColour;
    if (colour.isValid())
        extra += QStringLiteral("color: %1;").arg(colour.name());
    if (FUnderline || hover)
        extra += QStringLiteral("text-decoration: underline;");
    if (extra.isEmpty())
        FOwnSheet = FOwnerSheet;
    else if (FOwnerSheet.contains(u'{'))
        FOwnSheet = FOwnerSheet + QStringLiteral("\n* { ") + extra + u'}';
    else
        FOwnSheet = FOwnerSheet + u' ' + extra; // the later declaration wins
    // An identical sheet is not set again, which spares the label a restyle on every hover.
    if (FOwnSheet != FLabel.styleSheet())
        FLabel.setStyleSheet(FOwnSheet);
}

void THyMsgText::click() {
    // A blank line ignores clicks, so nothing is counted after Close or Clear.
    if (FLabel.text().isEmpty())
        return;
    FList.Click();
    if (THyLabel::IsOpenableUrl(FUrl) && OpenUrl)
        OpenUrl(QUrl(FUrl.trimmed()));
}

bool THyMsgText::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &FLabel)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        FMouseIn = true;
        if (!FUrl.isEmpty())
            applyLook();
        break;
    case QEvent::Leave:
        FMouseIn = false;
        FPressed = false;
        if (!FUrl.isEmpty())
            applyLook();
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            FPressed = true;
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Like a button, the click needs both the press and the release over the label; leaving it
        // in between drops the press.
        if (mouse->button() == Qt::LeftButton && FPressed &&
            FLabel.rect().contains(mouse->position().toPoint()))
            click();
        FPressed = false;
        break;
    }
    default:
        break;
    }
    // The base result is returned, so the label still handles every event itself.
    return QObject::eventFilter(watched, event);
}

void THyMsgText::ShowMsgForm(int respondMode, const QString& title, int countDown, const QString& url,
                             const QString& content) {
    // Forms are created lazily. The first slot whose form is not active is taken: with slots 0 and
    // 1 active and slot 2 never made, slot 2 is created and used.
    int slot = -1;
    for (int i = 0; i < MaxPopups; ++i) {
        auto& form = FMsgForms[size_t(i)];
        if (!form) {
            // The application's style sheet skins the popup like every other window.
            form = std::make_unique<THyMsgForm>(this);
            form->SetLangId(FLangId);
            // The lambda reads OpenUrl at call time, so replacing the hook later still reaches
            // forms that already exist.
            form->MsgForm().SetUrlOpener([this](const QUrl& u) { return OpenUrl ? OpenUrl(u) : false; });
            form->PostToCaller = [this](QObject* caller, int param) {
                if (PostToCaller)
                    PostToCaller(caller, param);
                else
                    QCoreApplication::postEvent(caller, new HyMsgConfirmEvent(param));
            };
        }
        if (!form->Active()) {
            slot = i;
            break;
        }
    }
    // When all five forms are active, the popup is dropped.
    if (slot < 0)
        return;
    THyMsgForm& form = *FMsgForms[size_t(slot)];
    const tagHyMsgFormInfo info =
        MakeMsgFormInfo(respondMode, title, countDown, url, content, FAppName, FLangId, FCaller.data());
    form.MsgForm().SetInfo(info);
    // The slot index goes to MsgFormPlace, so each popup slot gets its own place on the screen.
    const QRect place = MsgFormPlace(slot, ScreenRect(), QSize(form.FormWidth(), form.FormHeight()));
    form.SetFormPosition(place.x(), place.y(), place.width(), place.height());
    form.SetActive(true);
}
