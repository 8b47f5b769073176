/*
 * A dialog that asks for a password twice. tryAccept checks that both fields are filled and passes
 * them to an Accept callback, which decides and may return a message to show. Field texts move
 * into SecretText holders as they are read, and scrub overwrites the fields with random text and
 * wipes the copies read out, both in takePassword and on destruction. ChooseFirstPassword runs
 * this dialog over FirstPassword::Choose and turns each refusal into a message.
 */
#include "app/windows/TfrmChoosePassword.h"

#include "app/FirstPassword.h"
#include "config/InterfaceTexts.h"
#include "config/Texts.h"
#include "notes/Passwords.h"
#include "util/StrUtils.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <stdexcept>

namespace {

// A lookup that throws gives an empty text instead of an exception escaping into dialog code.
QString text(const InterfaceTexts& texts, TextId id) {
    try {
        return texts.GetLangText(id);
    } catch (const std::exception&) {
        return QString();
    }
}

// Strips one trailing ASCII or full-width colon, so a caption such as "New password:" is quoted as
// "New password".
QString withoutColon(QString caption) {
    if (caption.endsWith(QLatin1Char(':')) || caption.endsWith(QChar(0xFF1A)))
        caption.chop(1);
    return caption;
}

} // namespace

TfrmChoosePassword::TfrmChoosePassword(const InterfaceTexts& texts, Accept accept, QWidget* parent)
    : QDialog(parent), FAccept(std::move(accept)) {
    setObjectName(QStringLiteral("frmChoosePassword"));
    setWindowTitle(text(texts, Texts::ChooseYourPassword));
    // CustomizeWindowHint limits the title bar to the listed hints: a title and a close button,
    // with no minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);

    auto* why = new QLabel(text(texts, Texts::LockedNotesNeedOwnPassword), this);
    why->setObjectName(QStringLiteral("lblWhy"));
    why->setWordWrap(true);
    why->setMinimumWidth(320);
    // What a prompt in keystroke mode can type.
    auto* allowed = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-.;=\\[\\]0-9A-Za-z]*")), this);
    const auto edit = [&](const QString& name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setEchoMode(QLineEdit::Password);
        e->setValidator(allowed);
        return e;
    };
    FNew = edit(QStringLiteral("editNew"));
    FRepeat = edit(QStringLiteral("editRepeat"));
    auto* newLabel = new QLabel(text(texts, Texts::NewPassword), this);
    // The buddy lets a label's mnemonic move focus to its field.
    newLabel->setBuddy(FNew);
    auto* repeatLabel = new QLabel(text(texts, Texts::RepeatPassword), this);
    repeatLabel->setBuddy(FRepeat);
    FMsg = new QLabel(this);
    FMsg->setObjectName(QStringLiteral("lblMsg"));
    FMsg->setWordWrap(true);
    // Hidden until there is a message, and hidden again as soon as either field changes.
    FMsg->hide();

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(text(texts, Texts::OK), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    // As default button, OK receives Return, which leads through accepted to tryAccept.
    ok->setDefault(true);
    buttons->addButton(text(texts, Texts::Cancel), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->addWidget(why, 0, 0, 1, 2);
    grid->addWidget(newLabel, 1, 0);
    grid->addWidget(FNew, 1, 1);
    grid->addWidget(repeatLabel, 2, 0);
    grid->addWidget(FRepeat, 2, 1);
    grid->addWidget(FMsg, 3, 0, 1, 2);
    grid->addWidget(buttons, 4, 0, 1, 2);
    // A fixed size follows the layout, so the dialog grows and shrinks as the message label shows
    // and hides.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // Each blank-field message is the PleaseFillIn text followed by the field's caption in quotes,
    // built once here.
    const auto blank = [&texts](QLabel* label) {
        return text(texts, Texts::PleaseFillIn) + QStringLiteral(" \"") + withoutColon(label->text()) +
               QStringLiteral("\".");
    };
    FBlankNew = blank(newLabel);
    FBlankRepeat = blank(repeatLabel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmChoosePassword::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FNew, &QLineEdit::textChanged, FMsg, &QWidget::hide);
    connect(FRepeat, &QLineEdit::textChanged, FMsg, &QWidget::hide);
}

TfrmChoosePassword::~TfrmChoosePassword() {
    // Scrubbing here covers Cancel and the close button as well, not only an accepted dialog.
    scrub();
}

void TfrmChoosePassword::tryAccept() {
    // The edits' texts are QStrings by force: each goes into the wiped holder at once.
    QString typed = FNew->text();
    const SecretText password = SecretText::take(typed);
    typed = FRepeat->text();
    const SecretText repeat = SecretText::take(typed);
    QString message;
    bool taken = false;
    // The new field is checked first, so with both fields empty the message names the new field.
    if (password.view().trimmed().isEmpty())
        message = FBlankNew;
    else if (repeat.view().trimmed().isEmpty())
        message = FBlankRepeat;
    else
        taken = FAccept && FAccept(password, repeat, &message);
    if (taken) {
        accept();
        return;
    }
    // A refusal with no message leaves the message label as it was.
    if (!message.isEmpty()) {
        FMsg->setText(message);
        FMsg->show();
    }
}

SecretText TfrmChoosePassword::takePassword() {
    QString typed = FNew->text();
    SecretText password = SecretText::take(typed);
    // Scrubbed after reading, so the returned holder is the only place the password stays.
    scrub();
    return password;
}

void TfrmChoosePassword::scrub() {
    for (QLineEdit* edit : {FNew, FRepeat}) {
        QString typed = edit->text();
        // The field is filled with 16 random characters before the copy read out is wiped.
        edit->setText(RandomText(16));
        WipeString(typed);
    }
}

PasswordResult ChooseFirstPassword(FirstPassword& first, const InterfaceTexts& texts, QWidget* parent,
                                   const std::function<void(TfrmChoosePassword&)>& onCreated) {
    const auto accept = [&](const SecretText& password, const SecretText& repeat, QString* message) {
        QString saveError;
        // Ok with a save error is still refused and shows that error, so the user can try again;
        // Ok with no error accepts.
        switch (first.Choose(password, repeat, &saveError)) {
        case PasswordChangeCheck::Ok:
            *message = saveError;
            return saveError.isEmpty();
        case PasswordChangeCheck::TooShort:
            *message = text(texts, Texts::PasswordTooShort);
            return false;
        case PasswordChangeCheck::Mismatch:
            *message = text(texts, Texts::NewPasswordsDiffer);
            return false;
        // Any other result is refused with no message.
        default:
            *message = QString();
            return false;
        }
    };
    TfrmChoosePassword form(texts, accept, parent);
    // Lets the caller adjust the form before it runs.
    if (onCreated)
        onCreated(form);
    PasswordResult result;
    // Any end other than Accepted, such as Cancel, the close button or Escape, counts as cancelled
    // and leaves the text empty.
    result.cancelled = form.exec() != QDialog::Accepted;
    if (!result.cancelled)
        result.text = form.takePassword();
    return result;
}
