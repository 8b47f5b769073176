/*
 * Builds the Sync tab of the settings and hands its input to SyncSettingsForm, which holds the
 * account logic and describes what to show as a View. Buttons and the interval field call the
 * form; the form's changed signal and the scheduler's runningChanged and finished signals all lead
 * to refresh, which copies the View into the widgets. While the form is working, refresh holds the
 * scheduler and shows a busy cursor; the destructor undoes both. Passwords leave their fields as
 * they are handed over, so the fields do not keep them.
 */
#include "app/windows/SyncPage.h"

#include "app/Prompter.h"
#include "app/Session.h"
#include "app/SyncSettingsForm.h"
#include "config/Texts.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Labels carry object names so skins can style them by name; all four field captions share
// "lblSyncField".
QLabel* namedLabel(QWidget* parent, const char* name, const QString& text = QString()) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Fields get object names for the same reason; only secret fields are masked and kept from input
// methods.
QLineEdit* namedEdit(QWidget* parent, const char* name, bool secret = false) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (secret) {
        edit->setEchoMode(QLineEdit::Password);
        // Never offered to the desktop's input helpers or the clipboard.
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    return edit;
}

// The text of a secret field, moved out; the field is emptied.
SecretText takeSecret(QLineEdit* edit) {
    // The text is copied out before the field is cleared, so SecretText::take receives the only
    // copy left in this code.
    QString text = edit->text();
    edit->clear();
    return SecretText::take(text);
}

} // namespace

SyncPage::SyncPage(Session& session, Prompter& prompter, QWidget* parent)
    : QWidget(parent), FSession(session), FPrompter(prompter) {
    setObjectName(QStringLiteral("tabSync"));
    const LangLookup text = [&session](TextId id) { return session.texts().GetLangText(id); };
    SyncScheduler& sync = session.sync();
    // The form is a child of this page, yet the destructor deletes it explicitly so that the hold
    // can be released after it is gone.
    FForm = new SyncSettingsForm(SyncSettingsForm::Account::of(session.syncAccount()), text,
                                 session.syncLoadError(), [&sync] { return sync.running(); }, this);
    // Lets the form stop a running round through the sync engine.
    FForm->setStopRound([&session] { session.syncEngine().Stop(); });
    auto withColon = [&session](TextId id) { return session.texts().GetLangText(id, true); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    FStatus = namedLabel(this, "lblSyncStatus");
    FStatus->setWordWrap(true);
    column->addWidget(FStatus);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    FUrl = namedEdit(this, "edtSyncUrl");
    FUrl->setPlaceholderText(QStringLiteral("https://cloud.example.org/remote.php/dav/files/me/Jotfolio/"));
    FUrl->setMinimumWidth(340);
    FUser = namedEdit(this, "edtSyncUser");
    FPassword = namedEdit(this, "edtSyncPassword", true);
    FPassphrase = namedEdit(this, "edtSyncPassphrase", true);
    // Caption and field pairs; the loop puts captions in column 0 and fields in column 1, on rows
    // 0 to 3.
    const std::pair<TextId, QLineEdit*> rows[] = {{Texts::SyncServerAddress, FUrl},
                                                  {Texts::SyncUser, FUser},
                                                  {Texts::SyncServerPassword, FPassword},
                                                  {Texts::SyncPassphrase, FPassphrase}};
    int row = 0;
    for (const auto& [id, edit] : rows) {
        grid->addWidget(namedLabel(this, "lblSyncField", withColon(id)), row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    QLabel* hint = namedLabel(this, "lblSyncPassphraseHint", text(Texts::SyncPassphraseHint));
    hint->setWordWrap(true);
    // The hint takes row 4 in the field column, so it lines up under the passphrase field.
    grid->addWidget(hint, row++, 1);
    column->addLayout(grid);

    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(namedLabel(this, "lblSyncEvery", withColon(Texts::SyncEvery)));
    FInterval = namedEdit(this, "edtSyncInterval");
    // Typing is limited to whole numbers from 0 to MaxIntervalMinutes; Return raises
    // editingFinished only for input the validator accepts.
    FInterval->setValidator(new QIntValidator(0, SyncSettingsForm::MaxIntervalMinutes, FInterval));
    FInterval->setMaximumWidth(60);
    intervalRow->addWidget(FInterval);
    intervalRow->addWidget(namedLabel(this, "lblSyncMinutes", text(Texts::SyncMinutesOff)));
    intervalRow->addStretch();
    column->addLayout(intervalRow);

    auto* buttons = new QHBoxLayout;
    FSetUp = new QPushButton(text(Texts::SyncSetUp), this);
    FSetUp->setObjectName(QStringLiteral("btnSyncSetUp"));
    // Buttons in a dialog are auto-default, so Return in a field would press one; all three
    // buttons opt out.
    FSetUp->setAutoDefault(false);
    FForget = new QPushButton(text(Texts::SyncForget), this);
    FForget->setObjectName(QStringLiteral("btnSyncForget"));
    FForget->setAutoDefault(false);
    FTurnOn = new QPushButton(text(Texts::SyncTurnOn), this);
    FTurnOn->setObjectName(QStringLiteral("btnSyncTurnOn"));
    FTurnOn->setAutoDefault(false);
    buttons->addWidget(FSetUp);
    buttons->addWidget(FForget);
    buttons->addWidget(FTurnOn);
    buttons->addStretch();
    column->addLayout(buttons);
    FError = namedLabel(this, "lblSyncError");
    FError->setWordWrap(true);
    // The skins colour labels by object name; an error is marked for them.
    FError->setProperty("error", true);
    column->addWidget(FError);

    auto* lastRow = new QHBoxLayout;
    lastRow->addWidget(namedLabel(this, "lblSyncLastCaption", withColon(Texts::SyncLastResult)));
    FLast = namedLabel(this, "lblSyncLast");
    FLast->setWordWrap(true);
    lastRow->addWidget(FLast, 1);
    column->addLayout(lastRow);
    column->addStretch();

    connect(FSetUp, &QPushButton::clicked, this, &SyncPage::setUpClick);
    connect(FForget, &QPushButton::clicked, this, &SyncPage::forgetClick);
    connect(FTurnOn, &QPushButton::clicked, this, [this] { FForm->turnOn(); });
    // The interval is saved each time editing ends; saveOnClose covers a dialog closed while the
    // field is still being edited.
    connect(FInterval, &QLineEdit::editingFinished, this, [this] { FForm->saveInterval(FInterval->text()); });
    connect(FForm, &SyncSettingsForm::changed, this, &SyncPage::refresh);
    // Account changes made through the form go on to the scheduler.
    connect(FForm, &SyncSettingsForm::accountChanged, &sync, &SyncScheduler::settingsChanged);
    connect(&sync, &SyncScheduler::runningChanged, this, &SyncPage::refresh);
    connect(&sync, &SyncScheduler::finished, this, &SyncPage::refresh);

    // Only the address, user and interval are filled; the two secret fields always start empty.
    const SyncSettingsForm::View view = FForm->view();
    FUrl->setText(view.url);
    FUser->setText(view.user);
    FInterval->setText(view.interval);
    // Sets the status, the buttons and the hold for the form's state at construction.
    refresh();
}

SyncPage::~SyncPage() {
    // Override cursors stack, so a busy cursor still set by refresh must be restored exactly once
    // here.
    if (FBusyCursor)
        QApplication::restoreOverrideCursor();
    // The form waits for its worker as it goes; the account is free again after that.
    delete FForm;
    // The hold is released only after the form and its worker are gone.
    FSession.sync().hold(false);
}

void SyncPage::refresh() {
    const SyncSettingsForm::View view = FForm->view();
    FStatus->setText(view.status);
    FLast->setText(view.lastResult);
    FError->setText(view.error);
    // An empty error hides its label, so it takes no room in the layout.
    FError->setVisible(!view.error.isEmpty());
    for (QLineEdit* edit : {FUrl, FUser, FPassword, FPassphrase, FInterval})
        edit->setEnabled(view.editable);
    FSetUp->setEnabled(view.canSetUp);
    FForget->setEnabled(view.canForget);
    FTurnOn->setVisible(view.canTurnOn);
    // The scheduler is held for as long as the form reports work in progress, rechecked on every
    // refresh.
    FSession.sync().hold(FForm->working());
    // Compared with the last state so the cursor is set once when work starts and restored once
    // when it ends; two refreshes in a row while working set it only once.
    if (FForm->working() != FBusyCursor) {
        FBusyCursor = FForm->working();
        if (FBusyCursor)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
    }
}

void SyncPage::setUpClick() {
    // Both secret fields are emptied whatever the outcome, so a failed setup needs the passwords
    // typed again.
    FForm->setUp(FUrl->text(), FUser->text(), FInterval->text(), takeSecret(FPassword), takeSecret(FPassphrase));
}

void SyncPage::forgetClick() {
    // Declining the question changes nothing.
    if (!FPrompter.question(FSession.applicationTitle(), FSession.texts().GetLangText(Texts::SyncAskForget)))
        return;
    // The visible address and user are cleared only when forgetting succeeded.
    if (FForm->forget()) {
        FUrl->clear();
        FUser->clear();
    }
}

void SyncPage::saveOnClose() {
    // isModified is true only once the user has typed in the field since it was filled.
    if (FInterval->isModified())
        FForm->saveInterval(FInterval->text());
}
