/*
 * Builds a modal confirm dialog: a message area sits above a button panel that holds a "do not
 * remind" check box, Cancel and Continue. RemindConfirmGeometryFor turns a layout record into the
 * Continue position, the client height and the message alignment. AdjustLayout applies those
 * values to the widgets and fixes the dialog's size. RemindConfirmDialog creates the form on its
 * first ask, reuses it for later calls, and returns both the button chosen and the check box
 * state.
 */
#include "notes/ui/RemindConfirmForm.h"

#include "config/InterfaceTexts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace {
constexpr int kMessageMargin = 15;
constexpr int kContinueLeftWithCancel = 288;
constexpr int kContinueLeftAlone = 268;

// Code 1 aligns right and 2 centres; any other code, including 0 and negative values, aligns left.
// Every case is vertically centred.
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

RemindConfirmGeometry RemindConfirmGeometryFor(const RemindConfirmLayout& layout) {
    RemindConfirmGeometry geometry;
    // With Cancel hidden, Continue starts at 268 instead of 288. Cancel itself spans 216 to 276.
    geometry.continueLeft = layout.cancelShown ? kContinueLeftWithCancel : kContinueLeftAlone;
    // A negative message height counts as 0, so the dialog is never shorter than the button panel.
    // For example, a height of -5 gives exactly ButtonPanelHeight.
    geometry.clientHeight = std::max(layout.messageHeight, 0) + TfrmRemindConfirm::ButtonPanelHeight;
    geometry.messageAlignment = alignmentOf(layout.alignment);
    return geometry;
}

TfrmRemindConfirm::TfrmRemindConfirm(const InterfaceTexts& texts, bool chinese, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmRemindConfirm"));
    setModal(true);
    setWindowTitle(texts.GetLangText(12, 1));
    if (chinese)
        setFont(QFont(QStringLiteral("微软雅黑"), 9));

    FMessagePanel = new QWidget(this);
    FMessagePanel->setObjectName(QStringLiteral("pnlMsg"));
    FMessage = new QLabel(FMessagePanel);
    FMessage->setObjectName(QStringLiteral("lblMsg"));
    FMessage->setWordWrap(true);
    // Plain text shows the message exactly as given, so markup characters in it are not
    // interpreted.
    FMessage->setTextFormat(Qt::PlainText);
    QPalette palette = FMessage->palette();
    palette.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
    FMessage->setPalette(palette);

    FButtonPanel = new QWidget(this);
    FButtonPanel->setObjectName(QStringLiteral("pnlButton"));
    FNotRemind = new QCheckBox(texts.GetLangText(12, 57), FButtonPanel);
    FNotRemind->setObjectName(QStringLiteral("chkNotRemind"));
    FNotRemind->setGeometry(9, 17, 193, 20);
    FCancel = new QPushButton(texts.GetLangText(12, 7), FButtonPanel);
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    FCancel->setGeometry(216, 15, 60, 24);
    // With auto-default off, Cancel does not take over Enter when it has focus; Enter stays with
    // the default button, Continue.
    FCancel->setAutoDefault(false);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    FContinue = new QPushButton(texts.GetLangText(12, 58), FButtonPanel);
    FContinue->setObjectName(QStringLiteral("btnContinue"));
    FContinue->setDefault(true);
    connect(FContinue, &QPushButton::clicked, this, &QDialog::accept);

    // Laying out with a default-constructed record gives the form a size before any caller adjusts
    // it.
    AdjustLayout(RemindConfirmLayout());
}

void TfrmRemindConfirm::AdjustLayout(int messageHeight, bool checked, bool checkShown, int alignment,
                                     bool cancelShown) {
    AdjustLayout(RemindConfirmLayout{messageHeight, checked, checkShown, alignment, cancelShown});
}

void TfrmRemindConfirm::AdjustLayout(const RemindConfirmLayout& layout) {
    const RemindConfirmGeometry geometry = RemindConfirmGeometryFor(layout);
    FCancel->setVisible(layout.cancelShown);
    FContinue->setGeometry(geometry.continueLeft, 15, 80, 24);
    FMessage->setAlignment(geometry.messageAlignment);
    // The height is taken from the geometry, so it is the clamped value and never negative.
    const int messageHeight = geometry.clientHeight - ButtonPanelHeight;
    FMessagePanel->setGeometry(0, 0, ClientWidth, messageHeight);
    FMessage->setGeometry(kMessageMargin, 0, ClientWidth - 2 * kMessageMargin, messageHeight);
    FButtonPanel->setGeometry(0, messageHeight, ClientWidth, ButtonPanelHeight);
    FNotRemind->setVisible(layout.checkShown);
    FNotRemind->setChecked(layout.checked);
    // The size is fixed on every call, so the dialog follows each new layout and cannot be resized
    // by the user.
    setFixedSize(ClientWidth, geometry.clientHeight);
}

void TfrmRemindConfirm::setMessage(const QString& text) {
    FMessage->setText(text);
}

bool TfrmRemindConfirm::notRemind() const {
    // A hidden check box reads as unticked even when the layout set it checked, so callers need
    // only this result.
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
    // Deleting a null pointer does nothing, so this also holds when ask was never called.
    delete FForm.data();
}

RemindConfirmResult RemindConfirmDialog::ask(const RemindConfirmLayout& layout, const QString& message) {
    // The form is built on the first ask and reused afterwards; each call lays it out again and
    // replaces the message.
    if (!FForm)
        FForm = new TfrmRemindConfirm(FTexts, FChinese, FParent);
    FForm->AdjustLayout(layout);
    FForm->setMessage(message);
    RemindConfirmResult result;
    result.accepted = FForm->exec() == QDialog::Accepted;
    // The check box state is read after exec returns, whether the user accepted or rejected.
    result.notRemind = FForm->notRemind();
    return result;
}
