/*
 * Computes where the reminder dialog's message, buttons and do-not-remind box go, builds that
 * dialog, and wraps it for repeated modal asks. RemindConfirmGeometryFor is pure arithmetic over a
 * caller's layout and measured text widths. AdjustLayout measures the widgets, runs that
 * arithmetic, and applies the result. RemindConfirmDialog creates the form on the first ask and
 * then, on every ask, lays it out, sets the message, runs it modally and reads both the answer and
 * the box.
 */
#include "notes/ui/TfrmRemindConfirm.h"

#include "config/InterfaceTexts.h"
#include "config/Texts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace {
constexpr int kMessageMargin = 15;
// Continue's right edge is fixed at one of these two lefts plus kContinueWidth, so a wider
// Continue grows leftwards.
constexpr int kContinueLeftWithCancel = 288;
constexpr int kContinueLeftAlone = 268;
constexpr int kContinueWidth = 80;
constexpr int kCancelWidth = 60;
constexpr int kButtonGap = 12; // between Cancel (216 + 60) and Continue (288)
constexpr int kCheckLeft = 9;
constexpr int kCheckWidth = 193;

// Codes other than 1 and 2 fall back to left alignment.
Qt::Alignment alignmentOf(int code) {
    switch (code) {
    case 1:
        return Qt::AlignRight | Qt::AlignVCenter;
    case 2:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}
} // namespace

RemindConfirmGeometry RemindConfirmGeometryFor(const RemindConfirmLayout& layout,
                                               const RemindConfirmSizes& sizes) {
    RemindConfirmGeometry g;
    // A negative message height counts as 0, so the dialog is never shorter than the button panel.
    g.clientHeight = std::max(layout.messageHeight, 0) + TfrmRemindConfirm::ButtonPanelHeight;
    g.messageAlignment = alignmentOf(layout.alignment);
    g.continueWidth = std::max(sizes.continueWidth, kContinueWidth);
    g.cancelWidth = std::max(sizes.cancelWidth, kCancelWidth);
    const int continueRight =
        (layout.cancelShown ? kContinueLeftWithCancel : kContinueLeftAlone) + kContinueWidth;
    // Worked default: 288 + 80 = 368 for the right edge, so Continue sits at 288 and Cancel at 288
    // − 12 − 60 = 216.
    g.continueLeft = continueRight - g.continueWidth;
    g.cancelLeft = g.continueLeft - kButtonGap - g.cancelWidth;
    // The box ends where the first shown button begins.
    const int buttonsLeft = layout.cancelShown ? g.cancelLeft : g.continueLeft;
    g.checkWidth = std::max(sizes.checkWidth, kCheckWidth);
    // With a Continue 100 wide, Cancel's left is 196, so the shift is 9 + 193 + 12 − 196 = 18. The
    // dialog becomes 411 wide and both buttons move 18 to the right. At design widths the sum is
    // −2, which clamps to 0.
    const int shift =
        layout.checkShown ? std::max(0, kCheckLeft + g.checkWidth + kButtonGap - buttonsLeft) : 0;
    g.clientWidth = TfrmRemindConfirm::ClientWidth + shift;
    g.continueLeft += shift;
    g.cancelLeft += shift;
    return g;
}

TfrmRemindConfirm::TfrmRemindConfirm(const InterfaceTexts& texts, bool chinese, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmRemindConfirm"));
    setModal(true);
    setWindowTitle(texts.GetLangText(Texts::Prompt));
    if (chinese)
        setFont(QFont(QStringLiteral("微软雅黑"), 9));

    FMessagePanel = new QWidget(this);
    FMessagePanel->setObjectName(QStringLiteral("pnlMsg"));
    FMessage = new QLabel(FMessagePanel);
    FMessage->setObjectName(QStringLiteral("lblMsg"));
    FMessage->setWordWrap(true);
    FMessage->setTextFormat(Qt::PlainText);
    QPalette palette = FMessage->palette();
    palette.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
    FMessage->setPalette(palette);

    FButtonPanel = new QWidget(this);
    FButtonPanel->setObjectName(QStringLiteral("pnlButton"));
    FNotRemind = new QCheckBox(texts.GetLangText(Texts::DoNotRemindAgain), FButtonPanel);
    FNotRemind->setObjectName(QStringLiteral("chkNotRemind"));
    FCancel = new QPushButton(texts.GetLangText(Texts::Cancel), FButtonPanel);
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    FCancel->setAutoDefault(false);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    FContinue = new QPushButton(texts.GetLangText(Texts::ContinueButton), FButtonPanel);
    FContinue->setObjectName(QStringLiteral("btnContinue"));
    FContinue->setDefault(true);
    connect(FContinue, &QPushButton::clicked, this, &QDialog::accept);

    // Gives the new form the default layout's geometry before any caller lays it out.
    AdjustLayout(RemindConfirmLayout());
}

void TfrmRemindConfirm::AdjustLayout(int messageHeight, bool checked, bool checkShown, int alignment,
                                     bool cancelShown) {
    AdjustLayout(RemindConfirmLayout{messageHeight, checked, checkShown, alignment, cancelShown});
}

void TfrmRemindConfirm::AdjustLayout(const RemindConfirmLayout& layout) {
    // Polishing first lets the size hints reflect the style and font actually applied.
    ensurePolished();
    RemindConfirmSizes sizes;
    sizes.continueWidth = FContinue->sizeHint().width();
    sizes.cancelWidth = FCancel->sizeHint().width();
    sizes.checkWidth = FNotRemind->sizeHint().width();
    const RemindConfirmGeometry g = RemindConfirmGeometryFor(layout, sizes);
    FCancel->setVisible(layout.cancelShown);
    FCancel->setGeometry(g.cancelLeft, 15, g.cancelWidth, 24);
    FContinue->setGeometry(g.continueLeft, 15, g.continueWidth, 24);
    FMessage->setAlignment(g.messageAlignment);
    // This is taken from the computed height rather than the layout, so that a negative height has
    // already been clamped to 0.
    const int messageHeight = g.clientHeight - ButtonPanelHeight;
    FMessagePanel->setGeometry(0, 0, g.clientWidth, messageHeight);
    FMessage->setGeometry(kMessageMargin, 0, g.clientWidth - 2 * kMessageMargin, messageHeight);
    FButtonPanel->setGeometry(0, messageHeight, g.clientWidth, ButtonPanelHeight);
    FNotRemind->setGeometry(kCheckLeft, 17, g.checkWidth, 20);
    FNotRemind->setVisible(layout.checkShown);
    // Set on every layout, so a tick from an earlier ask does not carry over.
    FNotRemind->setChecked(layout.checked);
    setFixedSize(g.clientWidth, g.clientHeight);
}

void TfrmRemindConfirm::setMessage(const QString& text) {
    FMessage->setText(text);
}

bool TfrmRemindConfirm::notRemind() const {
    // isHidden is used rather than isVisible so that the answer still holds after exec has closed
    // the dialog.
    return !FNotRemind->isHidden() && FNotRemind->isChecked();
}

void TfrmRemindConfirm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Enter continues.
    FContinue->setFocus();
}

RemindConfirmDialog::RemindConfirmDialog(const InterfaceTexts& texts, bool chinese, QWidget* parent)
    : FTexts(texts), FChinese(chinese), FParent(parent) {}

RemindConfirmDialog::~RemindConfirmDialog() {
    // If a parent already destroyed the form, the QPointer is null and nothing is deleted.
    delete FForm.data();
}

RemindConfirmResult RemindConfirmDialog::ask(const RemindConfirmLayout& layout, const QString& message) {
    // The form is created again if it has never existed or if its parent has destroyed it.
    if (!FForm)
        FForm = new TfrmRemindConfirm(FTexts, FChinese, FParent);
    FForm->AdjustLayout(layout);
    FForm->setMessage(message);
    RemindConfirmResult result;
    result.accepted = FForm->exec() == QDialog::Accepted;
    // The box is read even when the user cancels, so callers get both values either way.
    result.notRemind = FForm->notRemind();
    return result;
}
