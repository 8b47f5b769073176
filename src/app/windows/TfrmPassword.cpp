/*
 * Builds the password window and runs the prompt loop around it. PasswordPrompt creates a
 * TfrmPassword, sets its caption and mode, and compares the edit's text with the expected digest
 * before each showing, with the wrong-password notice after every failed try. In keystroke mode OK
 * and Cancel are hidden and characters arrive through OnChar. The typed text is returned as a
 * digest unless the request asks for plain text, and the copy and the edit are both overwritten
 * before the window goes away.
 */
#include "app/windows/TfrmPassword.h"

#include "config/InterfaceTexts.h"
#include "config/Texts.h"
#include "notes/Passwords.h"
#include "util/StrUtils.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TfrmPassword::TfrmPassword(const InterfaceTexts& texts, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPassword"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);

    auto* label = new QLabel(texts.GetLangText(Texts::Password, true), this);
    label->setObjectName(QStringLiteral("lblPass"));
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("editPassword"));
    FEdit->setEchoMode(QLineEdit::Password);
    FEdit->setMinimumWidth(200);
    label->setBuddy(FEdit);
    FMsg = new QLabel(texts.GetLangText(Texts::WrongPasswordTryAgain), this);
    FMsg->setObjectName(QStringLiteral("lblMsg"));
    FMsg->hide();
    FHelp = new QLabel(texts.GetLangText(Texts::ProgramRestarting), this);
    FHelp->setObjectName(QStringLiteral("lblHelp"));
    FHelp->hide();
    FOk = new QPushButton(texts.GetLangText(Texts::OK), this);
    FOk->setObjectName(QStringLiteral("btnOk"));
    FOk->setDefault(true);
    FCancel = new QPushButton(texts.GetLangText(Texts::Cancel), this);
    FCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(8);
    grid->addWidget(label, 0, 0);
    grid->addWidget(FEdit, 0, 1);
    grid->addWidget(FOk, 0, 2);
    grid->addWidget(FCancel, 0, 3);
    grid->addWidget(FMsg, 1, 1, 1, 3);
    grid->addWidget(FHelp, 2, 0, 1, 4);
    // The dialog takes the layout's size, so it grows and shrinks as the notice and help rows are
    // shown or hidden.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FEdit, &QLineEdit::returnPressed, this, &QDialog::accept);
    // Any edit hides the wrong-password notice, so it shows only until the next try begins.
    connect(FEdit, &QLineEdit::textChanged, FMsg, &QWidget::hide);
}

TfrmPassword::~TfrmPassword() {
    scrub();
}

void TfrmPassword::SetPasswordMode(int mode) {
    FMode = mode;
    // Mode 0 shows OK and Cancel and hides the restart help; any other mode does the opposite.
    FOk->setVisible(mode == 0);
    FCancel->setVisible(mode == 0);
    FHelp->setVisible(mode != 0);
}

void TfrmPassword::OnChar(int code, bool shiftHeld) {
    // In normal mode the edit takes keys itself, so forwarded codes are dropped.
    if (FMode == 0)
        return;
    if (code == 8 || code == 13) {
        // Replayed as the key itself, so the edit deletes or the window confirms.
        QKeyEvent press(QEvent::KeyPress, code == 8 ? Qt::Key_Backspace : Qt::Key_Return, Qt::NoModifier,
                        code == 8 ? QStringLiteral("\b") : QStringLiteral("\r"));
        QApplication::sendEvent(FEdit, &press);
    } else {
        QChar c;
        switch (code) {
        case 186:
            c = QLatin1Char(';');
            break;
        case 187:
            c = QLatin1Char('=');
            break;
        case 189:
            c = QLatin1Char('-');
            break;
        case 190:
            c = QLatin1Char('.');
            break;
        case 219:
            c = QLatin1Char('[');
            break;
        case 221:
            c = QLatin1Char(']');
            break;
        default:
            // Other codes become their own character, with A..Z lowered unless Shift is held: code
            // 65 without Shift gives 65 + 32 = 97, 'a'.
            c = code >= 65 && code <= 90 && !shiftHeld ? QChar(code + 32) : QChar(code);
        }
        FEdit->setText(FEdit->text() + c);
    }
    FEdit->end(false);
}

void TfrmPassword::showWrongPassword() {
    FMsg->show();
}

void TfrmPassword::scrub() {
    if (!FEdit)
        return;
    QString text = FEdit->text();
    // The random text replaces the password in the edit before the copy taken above is wiped, so
    // neither keeps the typed characters.
    FEdit->setText(RandomText(16));
    WipeString(text);
}

void TfrmPassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on its screen's available area: on a 1920 x 1040 area at the origin, a 400 x 100
    // window goes to (959 - 199, 519 - 49) = (760, 470).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    activateWindow();
    raise();
    FEdit->setFocus();
    FEdit->end(false);
}

PasswordResult PasswordPrompt(const PasswordRequest& request, const QString& installationKey,
                              const InterfaceTexts& texts, QWidget* parent,
                              const std::function<void(TfrmPassword&)>& onCreated) {
    TfrmPassword form(texts, parent);
    form.setWindowTitle(request.caption);
    form.SetPasswordMode(request.mode);
    form.edit()->clear();
    if (onCreated)
        onCreated(form);
    const QString prefix = request.prefix.isEmpty() ? installationKey : request.prefix;

    PasswordResult result;
    result.cancelled = false;
    // Checked before the first showing: an empty password passes without a window.
    while (!PasswordMatches(request.expectedDigest, prefix, form.edit()->text(), request.count)) {
        // Cancel, the close button or Escape end the loop as cancelled; an accepted text that
        // still fails shows the notice and goes round again.
        if (form.exec() != QDialog::Accepted) {
            result.cancelled = true;
            break;
        }
        form.showWrongPassword();
    }
    if (!result.cancelled) {
        // The edit's text is a QString by force: it is taken into the wiped holder at once.
        QString typed = form.edit()->text();
        // Plain requests get the typed text itself; the others get its digest under the same
        // prefix the check used.
        QString answer = request.plain ? typed : PasswordDigestOf(prefix, typed);
        WipeString(typed);
        result.text = SecretText::take(answer);
    }
    // Scrubbed on both outcomes; the destructor scrubs again when the form leaves scope.
    form.scrub();
    return result;
}
