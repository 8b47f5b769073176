/*
 * Builds and runs the settings dialog: four tabs plus a sync page, where most controls write their
 * value into the session's configuration, hot-key table or autostart entries as soon as they
 * change. fill() loads every control from those stores with FPending set, so the change handlers
 * skip their writes while the dialog fills itself; handlers that correct their own control raise
 * FPending around that step too. Settings with no immediate writer are written in saveOnClose,
 * which done() runs once before the dialog closes, followed by saving the configuration.
 * OpenSettings runs one dialog and, when the interface language changed, asks whether to restart,
 * restoring the old language if the answer is no.
 */
#include "app/windows/TfrmOption.h"

#include "app/windows/HotKeyCaption.h"
#include "app/windows/SyncPage.h"
#include "app/HotKeyTable.h"
#include "app/PasswordChanger.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "app/windows/TfrmTimerWave.h"
#include "config/Config.h"
#include "config/Texts.h"
#include "notes/Passwords.h"
#include "store/TDataTable.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// Rows of the configuration table the hidden tabs keep their values in.
constexpr int kCaptureRow = 3;
// Cells within those rows: the capture row holds the snapshot delay, the reminder row holds the
// sound, position bits, auto-close seconds and font size.
constexpr int kSnapDelayCell = 8;
constexpr int kRemindRow = 8;
constexpr int kSoundCell = 0;
constexpr int kPositionCell = 5;
constexpr int kAutoCloseCell = 10;
constexpr int kFontSizeCell = 11;

// Item texts for each integer from `from` to `to` inclusive, e.g. numbers(3, 9) gives "3" through
// "9", seven items; from > to gives an empty list.
QStringList numbers(int from, int to) {
    QStringList items;
    for (int i = from; i <= to; ++i)
        items.append(QString::number(i));
    return items;
}

// Selects the item showing `text`; none keeps the first (the form's own text).
void selectText(QComboBox* box, const QString& text) {
    // findText matches exactly and case-sensitively by default, so a stored "05" does not select
    // "5" and falls back to index 0.
    const int index = box->findText(text);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

// Row and cell must exist in the configuration table; the constants above are used as they stand.
TCell* configCell(Session& session, int row, int cell) {
    return session.config().Table().Items(row)->Items(cell);
}

// Text that does not parse as an int (empty, letters, "3.5") gives the fallback, so an empty cell
// reads as 0.
int cellValue(TCell* cell, int fallback = 0) {
    bool ok = false;
    const int value = cell->Text().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

// In English the entry name gets a fixed prefix before the title, otherwise it is the bare title;
// autostartOn and chkAutoRunClick check or remove both forms so an entry made under either
// language is still found.
QString TfrmOption::AutostartName(const QString& applicationTitle, bool english) {
    return english ? QStringLiteral("Ostrand ") + applicationTitle : applicationTitle;
}

TfrmOption::TfrmOption(Session& session, Prompter& prompter, QWidget* parent)
    : QDialog(parent), FSession(session), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(lang(Texts::Settings));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("pgOptions"));
    // Tabs are added in this order so widget(0) to widget(3) match the four build calls below.
    const char* names[] = {"tabGeneral", "tabText", "tabCapture", "tabTimers"};
    const TextId captions[] = {Texts::GeneralTab, Texts::NotesTab, Texts::CaptureTab, Texts::RemindersTab};
    for (int i = 0; i < 4; ++i) {
        auto* tab = new QWidget(FPages);
        tab->setObjectName(QLatin1String(names[i]));
        FPages->addTab(tab, lang(captions[i]).trimmed());
    }
    buildGeneral(FPages->widget(0));
    buildText(FPages->widget(1));
    buildCapture(FPages->widget(2));
    buildTimers(FPages->widget(3));
    // The capture and reminder tabs are hidden but still built and filled; they keep indices 2 and
    // 3, so the sync page becomes index 4.
    FPages->setTabVisible(2, false);
    FPages->setTabVisible(3, false);
    FSyncPage = new SyncPage(FSession, FPrompter, FPages);
    FPages->addTab(FSyncPage, lang(Texts::SyncTab));

    // Everything is taken as it changes; Close only ends the dialog (done() saves).
    auto* close = new QPushButton(lang(Texts::Close), this);
    close->setObjectName(QStringLiteral("btnOk")); // "btnClose" is the title bar's button in the skins
    close->setAutoDefault(false); // Enter in a password field must not close the dialog
    // accept() goes through done(), which saves what has no immediate writer.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(FPages);
    layout->addLayout(buttons);
    // SetFixedSize makes the dialog take its layout's size hint, so it cannot be resized and grows
    // or shrinks as rows are shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The stored tab may be out of range or point at a hidden tab; either case falls back to the
    // first tab.
    int tab = FSession.config().Value(cpOptionTab, 0);
    if (tab < 0 || tab >= FPages->count() || !FPages->isTabVisible(tab))
        tab = 0;
    FPages->setCurrentIndex(tab);
    // fill runs last, after every connection exists, because its setChecked and setCurrentIndex
    // calls emit signals that the handlers must see with FPending set.
    fill();
}

TfrmOption::~TfrmOption() = default;

// Any std::exception from the text lookup gives an empty caption, so a failed lookup never stops
// the dialog from being built.
QString TfrmOption::lang(TextId id, bool addColon) const {
    try {
        return FSession.texts().GetLangText(id, addColon);
    } catch (const std::exception&) {
        return QString();
    }
}

QLabel* TfrmOption::label(QWidget* parent, const char* name, const QString& text) {
    auto* result = new QLabel(text, parent);
    result->setObjectName(QLatin1String(name));
    return result;
}

QComboBox* TfrmOption::combo(QWidget* parent, const char* name, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    return box;
}

void TfrmOption::buildGeneral(QWidget* tab) {
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    FAutoRun = new QCheckBox(lang(Texts::StartWithSystem), tab);
    FAutoRun->setObjectName(QStringLiteral("chkAutoRun"));
    FAutoRunMinimize = new QCheckBox(lang(Texts::StartMinimised), tab);
    FAutoRunMinimize->setObjectName(QStringLiteral("chkAutoRunMinimize"));
    auto* autoRunRow = new QHBoxLayout;
    autoRunRow->addWidget(FAutoRun);
    autoRunRow->addWidget(FAutoRunMinimize);
    autoRunRow->addStretch();
    column->addLayout(autoRunRow);

    FSaveLayout = new QCheckBox(lang(Texts::RememberWindowPlace), tab);
    FSaveLayout->setObjectName(QStringLiteral("chkSaveLayout"));
    column->addWidget(FSaveLayout);

    FUseTrans = new QCheckBox(lang(Texts::TransparentMainWindow), tab);
    FUseTrans->setObjectName(QStringLiteral("chkUseTransForm"));
    column->addWidget(FUseTrans);
    FTrans = new QSlider(Qt::Horizontal, tab);
    FTrans->setObjectName(QStringLiteral("trbTransForm"));
    // The value goes to OnTransparency live and into cpAlpha on close; the floor of 101 means
    // lower values can never be chosen here.
    FTrans->setRange(101, 255);
    column->addWidget(FTrans);

    FPromptConflict = new QCheckBox(lang(Texts::ReportHotKeyConflicts), tab);
    FPromptConflict->setObjectName(QStringLiteral("chkPromptHotkeyConflict"));
    column->addWidget(FPromptConflict);

    auto* backupRow = new QHBoxLayout;
    backupRow->addWidget(label(tab, "lblEvery", lang(Texts::RemindBackupEvery)));
    FInterDays =
        combo(tab, "cbInterDays",
              {QStringLiteral("7"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20"),
               QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("60"), QStringLiteral("90")});
    backupRow->addWidget(FInterDays);
    backupRow->addWidget(label(tab, "lblRemindBackup", lang(Texts::Days)));
    backupRow->addStretch();
    column->addLayout(backupRow);

    auto* languageRow = new QHBoxLayout;
    QLabel* languageLabel = label(tab, "lblIntefaceLang", lang(Texts::InterfaceLanguage, true));
    FLanguage = combo(tab, "cbLanguage", {QStringLiteral("中文简体"), QStringLiteral("English")});
    languageRow->addWidget(languageLabel);
    languageRow->addWidget(FLanguage);
    languageRow->addStretch();
    column->addLayout(languageRow);
    // The language row stays hidden, yet fill still sets it and saveOnClose still writes it back,
    // so an unchanged index keeps the stored language.
    FLanguageControls = {languageLabel, FLanguage};
    languageLabel->hide();
    FLanguage->hide();
    column->addStretch();

    connect(FAutoRun, &QCheckBox::toggled, this, &TfrmOption::chkAutoRunClick);
    connect(FUseTrans, &QCheckBox::toggled, this, &TfrmOption::chkUseTransFormClick);
    connect(FTrans, &QSlider::valueChanged, this, &TfrmOption::trbTransFormChange);
    // The interval is stored as the item's text, the same form fill reads back through selectText.
    connect(FInterDays, &QComboBox::currentIndexChanged, this, [this] {
        if (!FPending)
            FSession.config().SetText(cpBackupInterval, FInterDays->currentText());
    });
}

// Each hot key gets a check box and a one-character edit that both carry the hot-key table row as
// "hotKeyRow"; FHotKeyBoxes and FHotKeyEdits grow together so index i names the same row in both,
// which fill relies on.
QCheckBox* TfrmOption::addHotKey(QWidget* tab, QGridLayout* grid, int gridRow, int hotKeyRow,
                                 const QString& caption, const QString& modifiers, const QString& editText) {
    auto* box = new QCheckBox(caption, tab);
    box->setObjectName(QStringLiteral("chkHotKey%1").arg(hotKeyRow));
    box->setProperty("hotKeyRow", hotKeyRow);
    auto* edit = new QLineEdit(editText, tab);
    edit->setObjectName(QStringLiteral("editHotKey%1").arg(hotKeyRow));
    edit->setProperty("hotKeyRow", hotKeyRow);
    // Typed characters never reach the edit directly: eventFilter takes each press and hotKeyPress
    // sets the text.
    edit->setMaxLength(1);
    edit->setFixedWidth(32);
    edit->setAlignment(Qt::AlignCenter);
    edit->installEventFilter(this);
    grid->addWidget(box, gridRow, 0);
    auto* modifierLabel = new QLabel(modifiers, tab);
    modifierLabel->setObjectName(QStringLiteral("lblHotKeyModifiers%1").arg(hotKeyRow));
    grid->addWidget(modifierLabel, gridRow, 1, Qt::AlignRight);
    grid->addWidget(edit, gridRow, 2);
    FHotKeyBoxes.append(box);
    FHotKeyEdits.append(edit);
    // toggled also fires for fill's setChecked; chkHotKeyClick ignores it while FPending is set.
    connect(box, &QCheckBox::toggled, this, [this, box] { chkHotKeyClick(box); });
    return box;
}

void TfrmOption::buildText(QWidget* tab) {
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    auto* keys = new QGridLayout;
    keys->setColumnStretch(3, 1);
    // The modifiers come from the rows (fill).
    addHotKey(tab, keys, 0, 0, lang(Texts::EnableCaptureHotKey), QString(), QString());
    addHotKey(tab, keys, 1, 1, lang(Texts::EnableAppendHotKey), QString(), QString());
    // This one is spelt "Hotkey" in the form; edits are found by name without regard to case.
    addHotKey(tab, keys, 2, 2, lang(Texts::EnableQuickNoteHotKey), QString(), QString());
    FHotKeyBoxes.last()->setObjectName(QStringLiteral("chkHotkey2"));
    FHotKeyEdits.last()->setObjectName(QStringLiteral("editHotkey2"));
    column->addLayout(keys);

    auto* group = new QGroupBox(lang(Texts::PasswordTab), tab);
    group->setObjectName(QStringLiteral("gbPassword"));
    auto* grid = new QGridLayout(group);
    const char* labelNames[] = {"lblOldPass", "lblNewPass", "lblNewPass2"};
    const char* editNames[] = {"editOldPass", "editNewPass", "editNewPass2"};
    // Pointers to the members let the loop create each edit and store it in the matching field.
    QLineEdit** edits[] = {&FOldPass, &FNewPass, &FNewPass2};
    const TextId captions[] = {Texts::CurrentPassword, Texts::NewPassword, Texts::RepeatPassword};
    // FPassLabels ends up in the same order as the three edits; btnModifyPassClick passes the
    // captions in that order and indexes the edits by the returned field.
    for (int i = 0; i < 3; ++i) {
        QLabel* caption = label(group, labelNames[i], lang(captions[i], true));
        auto* edit = new QLineEdit(group);
        edit->setObjectName(QLatin1String(editNames[i]));
        edit->setEchoMode(QLineEdit::Password);
        edit->installEventFilter(this);
        caption->setBuddy(edit);
        grid->addWidget(caption, i, 0);
        grid->addWidget(edit, i, 1);
        FPassLabels.append(caption);
        *edits[i] = edit;
    }
    auto* modify = new QPushButton(lang(Texts::ChangePassword), group);
    modify->setObjectName(QStringLiteral("btnModifyPass"));
    modify->setAutoDefault(false);
    // The change button sits in column 2 beside the repeat field.
    grid->addWidget(modify, 2, 2);
    // Shown only while the Busy hook set in btnModifyPassClick reports work in progress.
    FMsg = label(group, "lblMsg", lang(Texts::PasswordWorking));
    FMsg->hide();
    grid->addWidget(FMsg, 3, 0, 1, 3);

    auto* durationRow = new QHBoxLayout;
    durationRow->addWidget(label(group, "lblDuration", lang(Texts::PasswordValidFor, true)));
    FLockElapse =
        combo(group, "cbLockElapseTime", numbers(1, 10) << QStringLiteral("20") << QStringLiteral("30"));
    durationRow->addWidget(FLockElapse);
    durationRow->addWidget(label(group, "lblMinute", lang(Texts::Minutes)));
    durationRow->addStretch();
    grid->addLayout(durationRow, 4, 0, 1, 3);
    QLabel* note = label(group, "lblNote", lang(Texts::TimeExtendedWhileEditing));
    note->setWordWrap(true);
    grid->addWidget(note, 5, 0, 1, 3);
    column->addWidget(group);
    column->addStretch();

    connect(modify, &QPushButton::clicked, this, &TfrmOption::btnModifyPassClick);
    connect(FLockElapse, &QComboBox::currentIndexChanged, this, [this] {
        if (!FPending)
            FSession.config().SetText(cpLockDelay, FLockElapse->currentText());
    });
}

void TfrmOption::buildCapture(QWidget* tab) {
    auto* column = new QVBoxLayout(tab);
    auto* keys = new QGridLayout;
    const QString modifiers = QStringLiteral("Ctrl + Shift +");
    // Table rows 5, 7, 8 and 6 go to grid rows 0 to 3 with fixed modifier text and initial
    // letters; fill replaces a letter only when the table holds a key above 0, and the modifier
    // text only when its modifier value is above 0.
    const int rows[] = {5, 7, 8, 6};
    const char* letters[] = {"J", "A", "F", "M"};
    const TextId captions[] = {Texts::EnableCaptureRectangleHotKey, Texts::EnableCaptureActiveWindowHotKey,
                               Texts::EnableCaptureFullScreenHotKey, Texts::EnableCaptureMenuHotKey};
    for (int i = 0; i < 4; ++i)
        addHotKey(tab, keys, i, rows[i], lang(captions[i]), modifiers, QLatin1String(letters[i]));
    column->addLayout(keys);
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(label(tab, "lblDelayTime", lang(Texts::CaptureDelay, true)));
    FSnapDelay = combo(tab, "cbSnapDelayTime", numbers(3, 9));
    delayRow->addWidget(FSnapDelay);
    delayRow->addWidget(label(tab, "lblSecond", lang(Texts::CaptureDelaySeconds)));
    delayRow->addStretch();
    column->addLayout(delayRow);
    column->addWidget(label(tab, "lblDesc1", lang(Texts::CaptureDelayApplies)));
    column->addStretch();
    connect(FSnapDelay, &QComboBox::currentIndexChanged, this, [this] {
        if (!FPending)
            configCell(FSession, kCaptureRow, kSnapDelayCell)->SetText(FSnapDelay->currentText());
    });
}

void TfrmOption::buildTimers(QWidget* tab) {
    auto* column = new QVBoxLayout(tab);
    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(label(tab, "lblTimerSound", lang(Texts::ReminderSound, true)));
    FRemindVoice = new QLineEdit(tab);
    FRemindVoice->setObjectName(QStringLiteral("editRemindVoice"));
    FRemindVoice->setReadOnly(true);
    soundRow->addWidget(FRemindVoice);
    auto* chooser = new QPushButton(QStringLiteral("..."), tab);
    chooser->setObjectName(QStringLiteral("btnRemindVoice"));
    chooser->setAutoDefault(false);
    soundRow->addWidget(chooser);
    column->addLayout(soundRow);

    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(label(tab, "lblFontSizeMessage", lang(Texts::MessageFontSize, true)));
    FFontSizeMessage = combo(tab, "cbFontSizeMessage", numbers(8, 15));
    fontRow->addWidget(FFontSizeMessage);
    fontRow->addStretch();
    column->addLayout(fontRow);

    auto* positions = new QGroupBox(lang(Texts::MessagePosition), tab);
    positions->setObjectName(QStringLiteral("rgWindowPosition"));
    auto* positionRow = new QHBoxLayout(positions);
    auto* buttons = new QButtonGroup(positions);
    const TextId places[] = {Texts::LowerLeft, Texts::Centre, Texts::LowerRight};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(lang(places[i]), positions);
        button->setObjectName(QStringLiteral("rgWindowPosition%1").arg(i));
        buttons->addButton(button, i);
        positionRow->addWidget(button);
        FPositions.append(button);
    }
    column->addWidget(positions);

    auto* closeRow = new QHBoxLayout;
    FAutoCloseMessage = new QCheckBox(lang(Texts::CloseRemindersByThemselves), tab);
    FAutoCloseMessage->setObjectName(QStringLiteral("chkAutoCloseMessage"));
    closeRow->addWidget(FAutoCloseMessage);
    QLabel* after = label(tab, "lblAfter", lang(Texts::CloseAfter));
    FAfter = combo(tab, "cbAfter",
                   {QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("8"),
                    QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("60")});
    QLabel* seconds = label(tab, "lblSecond2", lang(Texts::CloseAfterSeconds));
    closeRow->addWidget(after);
    closeRow->addWidget(FAfter);
    closeRow->addWidget(seconds);
    closeRow->addStretch();
    FAfterControls = {after, FAfter, seconds};
    column->addLayout(closeRow);
    column->addStretch();

    // The ChooseSound hook is used when set, otherwise a modal TfrmTimerWave; after either returns
    // the read-only field is reread from the sound cell.
    connect(chooser, &QPushButton::clicked, this, [this] {
        if (ChooseSound) {
            ChooseSound();
        } else {
            TfrmTimerWave chooserForm(FSession, FPrompter, this);
            chooserForm.exec();
        }
        refreshRemindVoice();
    });
    connect(FFontSizeMessage, &QComboBox::currentIndexChanged, this, [this] {
        if (!FPending)
            configCell(FSession, kRemindRow, kFontSizeCell)->SetText(FFontSizeMessage->currentText());
    });
    // idClicked fires only on clicks, never on fill's setChecked, so rgWindowPositionClick needs
    // no FPending check.
    connect(buttons, &QButtonGroup::idClicked, this, &TfrmOption::rgWindowPositionClick);
    connect(FAutoCloseMessage, &QCheckBox::toggled, this, &TfrmOption::chkAutoCloseMessageClick);
    connect(FAfter, &QComboBox::currentIndexChanged, this, [this] {
        if (!FPending)
            configCell(FSession, kRemindRow, kAutoCloseCell)->SetText(FAfter->currentText());
    });
}

// Loads every control from the stores; FPending stays set throughout so no handler writes back
// values that were just read.
void TfrmOption::fill() {
    FPending = true;
    Configuration& config = FSession.config();
    FAutoRun->setChecked(autostartOn());
    // Enabled state follows the autostart box here because setChecked emits no toggled when the
    // state does not change.
    FAutoRunMinimize->setEnabled(FAutoRun->isChecked());
    FAutoRunMinimize->setChecked(config.AsBool(cpStartMinimised));
    FSaveLayout->setChecked(config.AsBool(cpRememberWindow, true));
    FUseTrans->setChecked(config.AsBool(cpTransparency));
    FTrans->setValue(config.Value(cpAlpha, 255));
    // Called directly to set the slider's visibility; with FPending set it returns before writing
    // anything.
    chkUseTransFormClick();
    FPromptConflict->setChecked(config.AsBool(cpReportHotKeyConflicts, true));
    selectText(FInterDays, config.Text(cpBackupInterval));
    const int language = config.Language();
    // LangEnglish maps to index 1 and any other value is clamped into 0..1, e.g. 0 gives 0 and 5
    // gives 1; saveOnClose maps index 1 back to LangEnglish.
    FLanguage->setCurrentIndex(language == LangEnglish ? 1 : qBound(0, language, 1));

    TDataTable* hotKeys = FSession.hotKeys().Table();
    for (int i = 0; i < FHotKeyBoxes.size(); ++i) {
        const int row = FHotKeyBoxes.at(i)->property("hotKeyRow").toInt();
        // A row beyond the table leaves that box and edit as built.
        if (row >= hotKeys->ItemCount())
            continue;
        FHotKeyBoxes.at(i)->setChecked(cellValue(hotKeys->Items(row)->Items(HotKeyTable::EnabledCell)) != 0);
        const int key = cellValue(hotKeys->Items(row)->Items(HotKeyTable::KeyCell));
        // The key cell holds a character code; 0 or unparsable text leaves the edit's current
        // letter.
        if (key > 0)
            FHotKeyEdits.at(i)->setText(QString(QChar(key)));
        const int modifiers = cellValue(hotKeys->Items(row)->Items(HotKeyTable::ModifiersCell));
        // The modifier label is found by object name built from the table row, not from the loop
        // index.
        if (auto* shown = findChild<QLabel*>(QStringLiteral("lblHotKeyModifiers%1").arg(row)); shown && modifiers > 0)
            shown->setText(HotKeyModifierText(modifiers));
    }

    selectText(FLockElapse, config.Text(cpLockDelay));
    selectText(FSnapDelay, configCell(FSession, kCaptureRow, kSnapDelayCell)->Text());
    refreshRemindVoice();
    selectText(FFontSizeMessage, configCell(FSession, kRemindRow, kFontSizeCell)->Text());
    const int position = cellValue(configCell(FSession, kRemindRow, kPositionCell));
    // Bit 1 selects lower left (button 0), otherwise bit 2 selects lower right (button 2),
    // otherwise centre; e.g. 3 gives left, 2 gives right, 0 gives centre.
    FPositions.at((position & 1) ? 0 : (position & 2) ? 2 : 1)->setChecked(true);
    const int autoClose = cellValue(configCell(FSession, kRemindRow, kAutoCloseCell));
    FAutoCloseMessage->setChecked(autoClose > 0);
    // The seconds row is shown only when auto-close holds a positive value.
    for (QWidget* widget : std::as_const(FAfterControls))
        widget->setVisible(autoClose > 0);
    // For 0 there is no "0" item, so the first item "3" is shown; FPending keeps that from being
    // written.
    selectText(FAfter, QString::number(autoClose));
    FPending = false;
}

void TfrmOption::refreshRemindVoice() {
    FRemindVoice->setText(configCell(FSession, kRemindRow, kSoundCell)->Text());
}

// Centres on the available area of the dialog's current screen each time it is shown, after the
// base handler has run.
void TfrmOption::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// The minimise box follows the autostart box even during fill; the platform calls below run only
// on a user change.
void TfrmOption::chkAutoRunClick() {
    FAutoRunMinimize->setEnabled(FAutoRun->isChecked());
    if (FPending)
        return;
    Platform& platform = FSession.platform();
    const QString title = FSession.applicationTitle();
    const bool english = FSession.config().Language() == LangEnglish;
    if (FAutoRun->isChecked()) {
        // The entry is created under the name for the current language only.
        platform.createAutostart(AutostartName(title, english), QCoreApplication::applicationFilePath(),
                                 {QStringLiteral("ss")});
    } else {
        // Removal clears every name form autostartOn counts: the plain title, the prefixed title
        // in English, and the packaged name.
        platform.removeAutostart(AutostartName(title, false));
        if (english)
            platform.removeAutostart(AutostartName(title, true));
        platform.removeAutostart(PackagedAutostartName());
    }
    // The box shows what the desktop will do, not what was asked for.
    const bool on = autostartOn();
    if (on != FAutoRun->isChecked()) {
        // FPending keeps this setChecked from re-entering and creating or removing entries again.
        FPending = true;
        FAutoRun->setChecked(on);
        FAutoRunMinimize->setEnabled(on);
        FPending = false;
    }
}

bool TfrmOption::autostartOn() {
    Platform& platform = FSession.platform();
    const QString title = FSession.applicationTitle();
    // An entry left under the plain name still counts in the English interface.
    const bool english = FSession.config().Language() == LangEnglish;
    // The prefixed name counts only in English; the plain and packaged names count in either
    // language.
    return (english && platform.autostartExists(AutostartName(title, true))) ||
           platform.autostartExists(AutostartName(title, false)) ||
           platform.autostartExists(PackagedAutostartName());
}

void TfrmOption::chkUseTransFormClick() {
    // Visibility follows the box during fill too; the stored flag and the callback change only on
    // a user change.
    FTrans->setVisible(FUseTrans->isChecked());
    if (FPending)
        return;
    FSession.config().SetAsBool(cpTransparency, FUseTrans->isChecked());
    if (OnTransparency)
        OnTransparency(FUseTrans->isChecked(), FTrans->value());
}

void TfrmOption::trbTransFormChange() {
    // A live preview only while transparency is on; the slider value itself is stored only in
    // saveOnClose.
    if (!FPending && FUseTrans->isChecked() && OnTransparency)
        OnTransparency(true, FTrans->value());
}

// Enabling goes through the hot-key table, and the box is set to the state it returns; e.g. if
// setEnabled returns false for a request to enable, the box is unchecked again, with FPending
// stopping that from looping.
void TfrmOption::chkHotKeyClick(QCheckBox* box) {
    if (FPending)
        return;
    FPending = true;
    const int row = box->property("hotKeyRow").toInt();
    box->setChecked(FSession.hotKeys().setEnabled(row, box->isChecked()));
    FPending = false;
}

// The text is never empty here because eventFilter passes only presses with text; a result of 0
// leaves the edit showing its previous letter.
void TfrmOption::hotKeyPress(QLineEdit* edit, const QString& text) {
    const int row = edit->property("hotKeyRow").toInt();
    const int accepted = FSession.hotKeys().setKey(row, text.at(0).unicode());
    if (accepted != 0)
        edit->setText(QString(QChar(accepted)));
}

void TfrmOption::rgWindowPositionClick(int item) {
    TCell* cell = configCell(FSession, kRemindRow, kPositionCell);
    // Only the low two bits change and higher bits are kept; e.g. 5 with a right click gives 4 | 2
    // = 6, and a centre click gives 4.
    int value = cellValue(cell) & ~3;
    if (item == 0)
        value |= 1;
    else if (item == 2)
        value |= 2;
    cell->SetValue(value);
}

// The seconds row's visibility follows the box even during fill.
void TfrmOption::chkAutoCloseMessageClick() {
    const bool on = FAutoCloseMessage->isChecked();
    for (QWidget* widget : std::as_const(FAfterControls))
        widget->setVisible(on);
    if (FPending)
        return;
    TCell* cell = configCell(FSession, kRemindRow, kAutoCloseCell);
    // Off stores 0; on with a stored 0 stores a default of 5 and shows it, while an existing
    // nonzero value is kept.
    if (!on) {
        cell->SetValue(0);
    } else if (cellValue(cell) == 0) {
        cell->SetValue(5);
        // FPending stops FAfter's handler from writing the same value again.
        FPending = true;
        selectText(FAfter, QStringLiteral("5"));
        FPending = false;
    }
}

// Installed only on the hot-key and password edits, so `watched` is one of them for key presses.
bool TfrmOption::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Keys without a character (arrows, Tab, Delete) work as usual.
    if (text.isEmpty())
        return false;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // Every key press with text on a hot-key edit is consumed, so the edit changes only through
    // hotKeyPress.
    if (edit && FHotKeyEdits.contains(edit)) {
        hotKeyPress(edit, text);
        return true;
    }
    // A press carrying any character that fails IsAllowedPasswordKey is dropped whole.
    if (edit == FOldPass || edit == FNewPass || edit == FNewPass2) {
        for (const QChar c : text) {
            if (!IsAllowedPasswordKey(c))
                return true;
        }
    }
    return false;
}

void TfrmOption::btnModifyPassClick() {
    // Without a Passwords object the button does nothing.
    if (!Passwords)
        return;
    // While busy, the message and wait cursor are shown and non-input events are processed so they
    // paint during the change; the hook is cleared again right after Change returns.
    Passwords->Busy = [this](bool busy) {
        FMsg->setVisible(busy);
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    QStringList labels;
    for (const QLabel* caption : std::as_const(FPassLabels))
        labels.append(caption->text());
    // The edits' texts are QStrings by force: each goes into the wiped holder at once.
    const auto take = [](QLineEdit* edit) {
        QString typed = edit->text();
        return SecretText::take(typed);
    };
    const SecretText oldPassword = take(FOldPass);
    const SecretText newPassword = take(FNewPass);
    const SecretText repeat = take(FNewPass2);
    PasswordChanger::Field focus = PasswordChanger::NoField;
    // On failure Change reports the field to focus; the typed texts are then left in place for
    // correction.
    const bool changed = Passwords->Change(oldPassword, newPassword, repeat, labels, &focus);
    Passwords->Busy = nullptr;
    if (focus != PasswordChanger::NoField) {
        // The field value indexes this array, in the same order as FPassLabels.
        QLineEdit* edits[] = {FOldPass, FNewPass, FNewPass2};
        edits[focus]->setFocus();
        return;
    }
    // Fields are cleared only after a successful change.
    if (changed) {
        FOldPass->clear();
        FNewPass->clear();
        FNewPass2->clear();
    }
}

// The Close button, the title bar button and Escape all end in done(), so saving here covers every
// way the dialog closes.
void TfrmOption::done(int result) {
    saveOnClose();
    QDialog::done(result);
}

void TfrmOption::saveOnClose() {
    // FClosed makes the save run only once even if done() is called again.
    if (FClosed)
        return;
    FClosed = true;
    FSyncPage->saveOnClose();
    Configuration& config = FSession.config();
    // These settings have no immediate writer, so this is the only place they reach the
    // configuration.
    config.SetValue(cpOptionTab, FPages->currentIndex());
    config.SetValue(cpAlpha, FTrans->value());
    config.SetAsBool(cpRememberWindow, FSaveLayout->isChecked());
    config.SetAsBool(cpStartMinimised, FAutoRunMinimize->isChecked());
    config.SetAsBool(cpReportHotKeyConflicts, FPromptConflict->isChecked());
    config.SetLanguage(FLanguage->currentIndex() == 1 ? LangEnglish : FLanguage->currentIndex());
    QString error;
    // A failed save is reported with the error text and the dialog still closes.
    if (!config.Save(&error))
        FPrompter.information(FSession.applicationTitle(), error);
}

// runDialog decides how the dialog is shown; the language is compared before and after it to
// decide on a restart.
void OpenSettings(Session& session, Prompter& prompter, const std::function<void(TfrmOption&)>& runDialog,
                  const std::function<void()>& restart) {
    Configuration& config = session.config();
    const int language = config.Language();
    {
        // The inner scope destroys the dialog before the language check and any restart.
        TfrmOption dialog(session, prompter);
        runDialog(dialog);
    }
    if (config.Language() == language)
        return;
    QString question;
    try {
        // A failed lookup leaves the question empty but still asks it.
        question = session.texts().GetLangText(Texts::AskRestartForLanguage);
    } catch (const std::exception&) {
    }
    if (prompter.question(session.applicationTitle(), question)) {
        if (restart)
            restart();
    } else {
        // Declining restores the previous language and saves it at once, since the dialog already
        // saved the new one.
        config.SetLanguage(language);
        config.Save();
    }
}
