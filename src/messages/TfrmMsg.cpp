/*
 * A fixed-size, always-on-top notice window with a title, a content area, a countdown label and
 * two buttons. SetInfo fills everything from a clipped copy of the record and takes its layout
 * from LayOutMsgForm. The window ends through finish: from either button, the countdown reaching
 * zero, a close from the window system, or a link click when RespondMode is 0. finish stops the
 * timer, stores the cancelled flag for request records and raises OnTimerEnd.
 */
#include "messages/TfrmMsg.h"

#include "controls/THyLabel.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

TfrmMsg::TfrmMsg(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmMsg"));
    setWindowTitle(QStringLiteral("消息"));
    // Notices must not take the keyboard from what the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The fixed size comes from MsgFormLayout, and SetInfo later moves the content and the
    // buttons.
    setFixedSize(MsgFormLayout::FormWidth, MsgFormLayout::FormHeight);

    FTitle = new THyLabel(this);
    FTitle->setObjectName(QStringLiteral("lblTitle"));
    FTitle->setGeometry(8, 7, 266, 17);
    FTitle->setAlignment(Qt::AlignCenter);
    FContent = new THyLabel(this);
    FContent->setObjectName(QStringLiteral("lblContent"));
    FContent->setGeometry(9, 30, 266, 77);
    FContent->setWordWrap(true);
    for (THyLabel* label : {FTitle, FContent}) {
        label->SetDrawBorder(false);
        label->SetActiveColor(QColor(Qt::blue));
        label->SetActiveStyle(0);
        label->setTextFormat(Qt::PlainText); // list texts are never markup
        // Only the button-less form (RespondMode 0) ends on a link click, and it ends as
        // cancelled, like the Cancel button.
        label->OnClick = [this](THyLabel* sender) {
            if (!sender->Url().isEmpty() && FInfo.RespondMode == 0)
                finish(true);
        };
    }
    FTimelapse = new QLabel(this);
    FTimelapse->setObjectName(QStringLiteral("lblTimelapse"));
    FTimelapse->move(16, 124);
    FConfirm = new QPushButton(QStringLiteral("确 定"), this);
    FConfirm->setObjectName(QStringLiteral("sbConfirm"));
    FConfirm->setGeometry(64, 120, 70, 23);
    FConfirm->hide();
    FCancel = new QPushButton(QStringLiteral("取 消"), this);
    FCancel->setObjectName(QStringLiteral("sbCancel"));
    FCancel->setGeometry(154, 120, 70, 23);
    FCancel->hide();
    // The buttons take no focus, which together with WA_ShowWithoutActivating leaves the keyboard
    // where it was.
    for (QPushButton* b : {FConfirm, FCancel})
        b->setFocusPolicy(Qt::NoFocus);
    // Confirm reports not cancelled, and Cancel reports cancelled.
    connect(FConfirm, &QPushButton::clicked, this, [this] { finish(false); });
    connect(FCancel, &QPushButton::clicked, this, [this] { finish(true); });

    Timer1.setObjectName(QStringLiteral("Timer1"));
    connect(&Timer1, &QTimer::timeout, this, &TfrmMsg::TimerStep);
}

void TfrmMsg::SetLangId(int id) {
    // Only language id 0 changes the form font; any other id leaves the inherited font.
    if (id != 0)
        return;
    QFont f = font();
    // The first installed family in the list is the one used.
    f.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("微软雅黑"),
                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setPointSize(9);
    setFont(f);
}

void TfrmMsg::SetUrlOpener(std::function<bool(const QUrl&)> opener) {
    FTitle->SetUrlOpener(opener);
    FContent->SetUrlOpener(std::move(opener));
}

void TfrmMsg::SetInfo(const tagHyMsgFormInfo& info) {
    // Everything below reads the clipped FInfo rather than the argument.
    FInfo = info.Clipped();
    setWindowTitle(FInfo.sCaption);
    FTitle->setText(FInfo.sTitle);
    FContent->setText(FInfo.sContent);
    FTitle->SetUrl(FInfo.sUrl);
    FContent->SetUrl(FInfo.sUrl);

    QFont contentFont = font();
    // A size of 0 keeps the form's own point size.
    if (FInfo.ContentFontSize != 0)
        contentFont.setPointSize(FInfo.ContentFontSize);
    FContent->setFont(contentFont);
    const QString colour = ColorName(FInfo.ContentFontColor);
    // An empty colour clears the sheet, so a reused form does not keep the previous popup's
    // colour.
    FContent->setStyleSheet(colour.isEmpty() ? QString() : QStringLiteral("color: %1;").arg(colour));

    // The width test uses the form font, not contentFont, and LayOutMsgForm uses its result to
    // choose centred or left-aligned content.
    const bool fits = QFontMetrics(font()).horizontalAdvance(FInfo.sContent) < FContent->width();
    const MsgFormLayout l = LayOutMsgForm(FInfo, fits);
    Qt::Alignment vertical = Qt::AlignVCenter;
    // ContentLayout 0 puts the content at the top, 2 at the bottom, and any other value in the
    // middle.
    if (FInfo.ContentLayout == 0)
        vertical = Qt::AlignTop;
    else if (FInfo.ContentLayout == 2)
        vertical = Qt::AlignBottom;
    FContent->setAlignment((l.contentCentred ? Qt::AlignHCenter : Qt::AlignLeft) | vertical);

    // The timer stops first, so a reused form never keeps ticking an earlier countdown.
    Timer1.stop();
    if (FInfo.CountDown != 0) {
        FCountDown = FInfo.CountDown;
        const QString text = CountDownText(FCountDown);
        if (!text.isEmpty())
            FTimelapse->setText(text);
        // Example: CountDown 5 with TimerInterval 1000 finishes after five ticks, about five
        // seconds.
        Timer1.setInterval(FInfo.TimerInterval);
        Timer1.start();
    } else {
        FCountDown = 0;
        FTimelapse->clear();
    }
    FTimelapse->adjustSize();

    FConfirm->setVisible(l.confirmVisible);
    FCancel->setVisible(l.cancelVisible);
    FConfirm->setText(FInfo.sConfirm);
    FCancel->setText(FInfo.sCancel);
    FConfirm->setGeometry(l.confirm);
    FCancel->setGeometry(l.cancel);
    FTitle->setVisible(l.titleVisible);
    FContent->setGeometry(l.content);
    const Qt::CursorShape cursor = l.handCursor ? Qt::PointingHandCursor : Qt::ArrowCursor;
    FTitle->setCursor(cursor);
    FContent->setCursor(cursor);
}

void TfrmMsg::TimerStep() {
    // Ticks after reaching zero do nothing.
    if (FCountDown <= 0)
        return;
    --FCountDown;
    if (FCountDown == 0) {
        // Running out ends the window as not cancelled, the same as Confirm.
        finish(false);
        return;
    }
    const QString text = CountDownText(FCountDown);
    if (!text.isEmpty()) {
        FTimelapse->setText(text);
        FTimelapse->adjustSize();
    }
}

void TfrmMsg::closeEvent(QCloseEvent* event) {
    // Only the user's close keeps to the rules; the program quitting closes every
    // window and must not be refused.
    if (event->spontaneous() && !MsgFormClosable(FInfo)) {
        event->ignore();
        return;
    }
    event->accept();
    // A window that is already hidden does not raise OnTimerEnd a second time.
    if (isVisible())
        finish(true);
}

void TfrmMsg::finish(bool cancelled) {
    Timer1.stop();
    // Only request records keep the user's answer.
    if (FInfo.Msg == MsgFormRequest)
        FInfo.Canceled = cancelled;
    if (OnTimerEnd)
        OnTimerEnd(this);
}
