/*
 * Tests the settings dialog, the timer-sound chooser and the password change. Each is driven
 * through its widgets, found by object name, over a Session opened in a temporary folder with a
 * FakePlatform. The fixture keeps a raw pointer to that platform after the session takes it over,
 * routes hot-key notices into the FakePrompter so they are counted with other boxes, and records
 * each OnTransparency call. Most tests check whether a control writes to the configuration at once
 * or only when the dialog closes. The password tests add an InterfaceLock and a PasswordChanger
 * over notes locked with a known password.
 */
#include "app/windows/TfrmOption.h"

#include "TestSupport.h"
#include "app/HotKeyTable.h"
#include "app/InterfaceLock.h"
#include "app/PasswordChanger.h"
#include "app/Session.h"
#include "app/windows/TfrmTimerWave.h"
#include "config/Config.h"
#include "crypto/ProtectedFile.h"
#include "notes/Passwords.h"
#include "FakePlatform.h"
#include "store/TDataTable.h"
#include "util/AtomicFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // A missing or unreadable file yields a non-empty marker, so a vanished body never compares
    // equal to an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct OptionFormTest : testing::Test {
    QTemporaryDir dir;
    FakePlatform* fake = nullptr;
    std::unique_ptr<Session> session;
    FakePrompter prompter;
    std::unique_ptr<TfrmOption> form;
    QList<QPair<bool, int>> transparency;

    void SetUp() override {
        Session::Options options = Session::Options::inFolder(dir.path());
        auto platform = std::make_unique<FakePlatform>();
        // Taken before the move; from here on the session owns the platform.
        fake = platform.get();
        options.platform = std::move(platform);
        session = std::make_unique<Session>(std::move(options));
        session->Open();
        // Hot-key notices become prompter boxes, so refusals are counted with the other messages.
        session->hotKeys().OnInformation = [this](const QString& text) {
            prompter.information("hot keys", text);
        };
    }
    void TearDown() override {
        // The dialog refers to the session, so it is destroyed first.
        form.reset();
        session->Close();
    }
    Configuration& config() { return session->config(); }
    TfrmOption& open() {
        form = std::make_unique<TfrmOption>(*session, prompter);
        form->OnTransparency = [this](bool on, int alpha) { transparency.append({on, alpha}); };
        form->show();
        return *form;
    }
    // Records a test failure when no child has that name, and returns null.
    template <class T> T* find(const char* name) {
        T* widget = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void close() { form->close(); }
    QString title() const { return session->applicationTitle(); }
    TCell* configCell(int row, int cell) { return config().Table().Items(row)->Items(cell); }
};

TEST_F(OptionFormTest, OpeningAndClosingUntouchedSavesTheConfiguration) {
    const QString file = session->folders().data + QStringLiteral("Config.db");
    QFile::remove(file);
    // Tabs 2 and 3 stay hidden, and the language box is not shown.
    config().SetValue(cpOptionTab, 3); // a hidden tab: the first one opens instead
    open();
    EXPECT_EQ(find<QTabWidget>("pgOptions")->currentIndex(), 0);
    EXPECT_TRUE(find<QTabWidget>("pgOptions")->isTabVisible(1));
    EXPECT_FALSE(find<QTabWidget>("pgOptions")->isTabVisible(2));
    EXPECT_FALSE(find<QTabWidget>("pgOptions")->isTabVisible(3));
    EXPECT_FALSE(find<QComboBox>("cbLanguage")->isVisible());
    find<QTabWidget>("pgOptions")->setCurrentIndex(1);
    // Closing without other changes still stores the tab in view and writes Config.db. The file
    // was removed above, so finding it proves the write.
    close();
    EXPECT_EQ(config().Value(cpOptionTab), 1);
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(OptionFormTest, CloseButtonEndsTheDialogAndSaves) {
    const QString file = session->folders().data + QStringLiteral("Config.db");
    QFile::remove(file);
    open();
    auto* closeButton = find<QPushButton>("btnOk");
    EXPECT_EQ(closeButton->text(), session->texts().GetLangText(12, 38));
    EXPECT_TRUE(closeButton->isVisible());
    EXPECT_FALSE(closeButton->autoDefault()) << "Enter in a password field must not close the dialog";
    find<QTabWidget>("pgOptions")->setCurrentIndex(1);
    // The close button accepts the dialog and saves in the same way as closing it.
    QTest::mouseClick(closeButton, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(config().Value(cpOptionTab), 1);
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(OptionFormTest, AutostartEntriesByInterfaceLanguage) {
    config().SetLanguage(LangEnglish);
    const QString plain = title();
    const QString english = QStringLiteral("Ostrand ") + title();
    // An entry under the plain title, as another interface writes it; the English interface also
    // counts it as on.
    fake->createAutostart(plain, "/old/jotfolio", {"ss"}); // left from the other interface
    open();
    auto* autoRun = find<QCheckBox>("chkAutoRun");
    auto* minimise = find<QCheckBox>("chkAutoRunMinimize");
    EXPECT_TRUE(autoRun->isChecked()) << "the plain name counts too";
    EXPECT_TRUE(minimise->isEnabled());

    // Unticking removes the entries under both names and disables the minimise box, which is
    // usable only while autostart is on.
    autoRun->click();
    EXPECT_FALSE(fake->autostartExists(plain));
    EXPECT_FALSE(fake->autostartExists(english));
    EXPECT_FALSE(minimise->isEnabled());
    autoRun->click();
    // Ticking writes one entry under the English name, whose arguments after the program are ss.
    // The plain-name entry stays gone.
    EXPECT_TRUE(fake->autostartExists(english));
    EXPECT_EQ(fake->autostartCommand(english).mid(1), QStringList{"ss"});
    EXPECT_FALSE(fake->autostartExists(plain));
    minimise->click();
    EXPECT_FALSE(config().AsBool(cpStartMinimised)) << "taken on close";
    close();
    EXPECT_TRUE(config().AsBool(cpStartMinimised));

    // The Chinese interface uses and looks for the plain name only.
    config().SetLanguage(LangChinese);
    // Under the Chinese interface only the plain name is looked for. The box therefore starts
    // unticked even though an English entry exists, and only the plain entry is written and
    // removed.
    open();
    EXPECT_FALSE(find<QCheckBox>("chkAutoRun")->isChecked());
    find<QCheckBox>("chkAutoRun")->click();
    EXPECT_TRUE(fake->autostartExists(plain));
    find<QCheckBox>("chkAutoRun")->click();
    EXPECT_FALSE(fake->autostartExists(plain));
    EXPECT_TRUE(fake->autostartExists(english)) << "not the Chinese interface's to remove";
}

// The package starts the program for every user under its own file name, whatever
// the title; unticking must switch that off in either interface, and stay off.
struct PackagedAutostartTest : OptionFormTest, testing::WithParamInterface<int> {};

TEST_P(PackagedAutostartTest, UntickingHidesItAndTickingAddsOneEntry) {
    config().SetLanguage(GetParam());
    // The packaged system entry counts as ticked in either interface language.
    const QString packaged = TfrmOption::PackagedAutostartName();
    fake->addSystemAutostart(packaged);
    open();
    EXPECT_TRUE(find<QCheckBox>("chkAutoRun")->isChecked());
    find<QCheckBox>("chkAutoRun")->click();
    // Unticking hides the packaged entry, and it stays hidden when the dialog opens again.
    EXPECT_FALSE(fake->autostartExists(packaged));
    close();

    open();
    EXPECT_FALSE(find<QCheckBox>("chkAutoRun")->isChecked());
    find<QCheckBox>("chkAutoRun")->click();
    // Ticking adds only the entry for the current interface and does not bring the packaged one
    // back.
    EXPECT_TRUE(fake->autostartExists(TfrmOption::AutostartName(title(), GetParam() == LangEnglish)));
    EXPECT_FALSE(fake->autostartExists(packaged)) << "started twice";
}

// Runs the packaged case once for each interface language.
INSTANTIATE_TEST_SUITE_P(Languages, PackagedAutostartTest, testing::Values(LangEnglish, LangChinese));

TEST_F(OptionFormTest, AutostartBoxFallsBackWhenTheChangeFails) {
    fake->addSystemAutostart(TfrmOption::PackagedAutostartName());
    // With autostart entries read-only every change fails, so the box has to show what the
    // platform still holds.
    fake->setAutostartReadOnly(true);
    open();
    auto* autoRun = find<QCheckBox>("chkAutoRun");
    auto* minimise = find<QCheckBox>("chkAutoRunMinimize");
    // Unticking fails, so the box and the minimise box stay on.
    autoRun->click();
    EXPECT_TRUE(autoRun->isChecked()) << "the program still starts";
    EXPECT_TRUE(minimise->isEnabled());

    fake->setAutostartReadOnly(false);
    autoRun->click();
    ASSERT_FALSE(autoRun->isChecked());
    fake->setAutostartReadOnly(true);
    // Ticking fails with nothing written, so the box stays off and minimise stays disabled.
    autoRun->click();
    EXPECT_FALSE(autoRun->isChecked()) << "nothing was written";
    EXPECT_FALSE(minimise->isEnabled());
}

TEST_F(OptionFormTest, GeneralControlsWriteAtOnceOrOnClose) {
    config().SetAsBool(cpTransparency, false);
    config().SetValue(cpAlpha, 200);
    config().SetAsBool(cpRememberWindow, true);
    config().SetAsBool(cpReportHotKeyConflicts, true);
    config().SetText(cpBackupInterval, "12");
    open();
    auto* trans = find<QCheckBox>("chkUseTransForm");
    auto* slider = find<QSlider>("trbTransForm");
    EXPECT_FALSE(slider->isVisible());
    // The transparency box writes at once and shows the slider.
    trans->click();
    EXPECT_TRUE(config().AsBool(cpTransparency));
    EXPECT_TRUE(slider->isVisible());
    slider->setValue(150);
    // Ticking reports the stored alpha, 200, and moving the slider then reports 150.
    EXPECT_EQ((QList<QPair<bool, int>>{{true, 200}, {true, 150}}), transparency);
    trans->click();
    EXPECT_FALSE(config().AsBool(cpTransparency));
    // Unticking reports off with the last alpha. Moving the slider while transparency is off is
    // not reported, but the new value is stored as the alpha on close.
    slider->setValue(180);
    EXPECT_EQ(transparency.size(), 3) << "no alpha while transparency is off";
    EXPECT_EQ(transparency.last(), qMakePair(false, 150));

    // Twelve is not in the list: the box shows its first item, the property stays.
    auto* days = find<QComboBox>("cbInterDays");
    EXPECT_EQ(days->currentText(), "7");
    EXPECT_EQ(config().Text(cpBackupInterval), "12");
    // A new choice writes the interval at once.
    days->setCurrentText("30");
    EXPECT_EQ(config().Text(cpBackupInterval), "30");

    // These two boxes reach the configuration only when the dialog closes.
    find<QCheckBox>("chkSaveLayout")->click();
    find<QCheckBox>("chkPromptHotkeyConflict")->click();
    EXPECT_TRUE(config().AsBool(cpRememberWindow));
    close();
    EXPECT_FALSE(config().AsBool(cpRememberWindow));
    EXPECT_FALSE(config().AsBool(cpReportHotKeyConflicts));
    EXPECT_EQ(config().Value(cpAlpha), 180);
    EXPECT_EQ(config().Language(), LangEnglish) << "the hidden language box keeps the language";
}

TEST_F(OptionFormTest, HotKeyBoxesAndKeys) {
    open();
    find<QTabWidget>("pgOptions")->setCurrentIndex(1);
    // Row 0's enabled box and key box; the key box shows the key cell's value as a character.
    auto* capture = find<QCheckBox>("chkHotKey0");
    auto* captureKey = find<QLineEdit>("editHotKey0");
    HotKeyTable& keys = session->hotKeys();
    const auto cell = [&keys](int row, int c) { return keys.Table()->Items(row)->Items(c)->Text().toInt(); };
    ASSERT_TRUE(capture->isChecked());
    EXPECT_EQ(captureKey->text(), QString(QChar(cell(0, HotKeyTable::KeyCell))));

    // The settings show the row's own modifiers, Ctrl+Alt on a first start.
    EXPECT_EQ(find<QLabel>("lblHotKeyModifiers0")->text(), "Ctrl + Alt +");
    // Ctrl+Alt+Q is the quick note's: refused with a notice, the old key stays.
    QTest::keyClicks(captureKey, "q");
    // Typing q keeps the old key, 1, and one notice is counted.
    EXPECT_EQ(captureKey->text(), "1");
    EXPECT_EQ(prompter.boxes.size(), 1);
    // A free key is shown in upper case and written to the key cell at once.
    QTest::keyClicks(captureKey, "k");
    EXPECT_EQ(captureKey->text(), "K");
    EXPECT_EQ(cell(0, HotKeyTable::KeyCell), 'K');
    QTest::keyClicks(captureKey, "#");
    EXPECT_EQ(captureKey->text(), "K") << "a key that cannot be a hot key is dropped";

    // Unticking clears the enabled cell.
    capture->click();
    EXPECT_FALSE(capture->isChecked());
    EXPECT_EQ(cell(0, HotKeyTable::EnabledCell), 0);
    // Another program holds the key: the box turns off again and says so.
    fake->takeKey(Platform::ModCtrl | Platform::ModAlt, 'K');
    capture->click();
    EXPECT_FALSE(capture->isChecked());
    EXPECT_EQ(prompter.boxes.size(), 2);
    fake->releaseKey(Platform::ModCtrl | Platform::ModAlt, 'K');
    // Once the key is released, ticking succeeds and sets the enabled cell.
    capture->click();
    EXPECT_TRUE(capture->isChecked());
    EXPECT_NE(cell(0, HotKeyTable::EnabledCell), 0);
}

TEST_F(OptionFormTest, PasswordEditsTakeOnlyPasswordCharactersAndLockDelayWritesAtOnce) {
    open();
    auto* edit = find<QLineEdit>("editNewPass");
    // The space, the ! and the _ are dropped, leaving abcd9;[. Backspace then removes the last
    // character.
    QTest::keyClicks(edit, "ab c!d_9;[");
    EXPECT_EQ(edit->text(), "abcd9;[");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "abcd9;");

    auto* delay = find<QComboBox>("cbLockElapseTime");
    // The lock delay starts at 2, and a new choice reaches LockDelay at once.
    EXPECT_EQ(delay->currentText(), "2");
    delay->setCurrentText("20");
    EXPECT_EQ(config().LockDelay(), 20);
}

TEST_F(OptionFormTest, HiddenTabsStoreTheirValues) {
    // Row 8 cell 5 holds the window-position flags, and 2|4 ticks the third button. Row 8 cell 10
    // is the auto-close time, where 0 leaves the box unticked.
    configCell(8, 5)->SetValue(2 | 4);
    configCell(8, 10)->SetValue(0);
    open();
    EXPECT_TRUE(find<QRadioButton>("rgWindowPosition2")->isChecked());
    find<QComboBox>("cbSnapDelayTime")->setCurrentText("6");
    // These hidden-tab boxes write their cells at once: snap delay goes to row 3 cell 8, and
    // message font size to row 8 cell 11.
    EXPECT_EQ(configCell(3, 8)->Text(), "6");
    find<QComboBox>("cbFontSizeMessage")->setCurrentText("12");
    EXPECT_EQ(configCell(8, 11)->Text(), "12");

    struct Position {
        const char* button;
        int value;
    };
    // Each radio button writes its own flag value at once: 1|4, 4 and 2|4.
    for (const Position& p : {Position{"rgWindowPosition0", 1 | 4}, Position{"rgWindowPosition1", 4},
                              Position{"rgWindowPosition2", 2 | 4}}) {
        find<QRadioButton>(p.button)->click();
        EXPECT_EQ(configCell(8, 5)->Text().toInt(), p.value) << p.button;
    }

    auto* autoClose = find<QCheckBox>("chkAutoCloseMessage");
    EXPECT_FALSE(autoClose->isChecked());
    // Ticking auto-close writes 5 and shows it in the after box. A new choice writes at once, and
    // unticking writes 0.
    autoClose->click();
    EXPECT_EQ(configCell(8, 10)->Text(), "5");
    EXPECT_EQ(find<QComboBox>("cbAfter")->currentText(), "5");
    find<QComboBox>("cbAfter")->setCurrentText("30");
    EXPECT_EQ(configCell(8, 10)->Text(), "30");
    autoClose->click();
    EXPECT_EQ(configCell(8, 10)->Text(), "0");

    // The capture hot keys show their rows like the others.
    EXPECT_NE(form->findChild<QCheckBox*>("chkHotKey5"), nullptr);
    EXPECT_NE(form->findChild<QLineEdit*>("editHotKey8"), nullptr);
}

TEST_F(OptionFormTest, SoundChooserStoresOnOkOnly) {
    const QString folder = session->folders().user + "Media/Timer/";
    QDir().mkpath(folder);
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        WriteFileBytes(folder + name, "RIFF");
    // Row 8 cell 0 names the chosen sound and cell 1 holds the cycle count.
    configCell(8, 0)->SetText("b.wav");
    configCell(8, 1)->SetValue(3);
    {
        TfrmTimerWave chooser(*session, prompter);
        chooser.show();
        auto* list = chooser.findChild<QListWidget*>("lstTimerWave");
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->currentItem()->text(), "b.wav");
        // Opening selects the stored file and plays it through the platform.
        EXPECT_EQ(fake->sounds().last(), folder + "b.wav");
        // Deleting the chosen file moves the choice to the item now in its place.
        prompter.answer = true;
        // With a yes answer the file is deleted, and the next file, c.wav, is written to the sound
        // cell at once.
        chooser.deleteFile();
        EXPECT_FALSE(QFileInfo::exists(folder + "b.wav"));
        EXPECT_EQ(configCell(8, 0)->Text(), "c.wav");
        list->setCurrentRow(0);
        chooser.findChild<QSpinBox*>("seCycleCount")->setValue(5);
        // Cancel drops the row and count changes, so the count stays 3.
        chooser.findChild<QPushButton*>("btnCancel")->click();
    }
    EXPECT_EQ(configCell(8, 1)->Text(), "3");
    {
        TfrmTimerWave chooser(*session, prompter);
        chooser.show();
        chooser.findChild<QListWidget*>("lstTimerWave")->setCurrentRow(0);
        chooser.findChild<QSpinBox*>("seCycleCount")->setValue(5);
        // Ok stores both the selected file and the count.
        chooser.findChild<QPushButton*>("btnOk")->click();
    }
    EXPECT_EQ(configCell(8, 0)->Text(), "a.wav");
    EXPECT_EQ(configCell(8, 1)->Text(), "5");
}

TEST_F(OptionFormTest, LanguageChangeAsksToRestart) {
    // Runs once declining and once accepting the restart question.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        config().SetLanguage(LangEnglish);
        prompter.answer = yes;
        prompter.boxes.clear();
        int restarts = 0;
        OpenSettings(
            *session, prompter,
            [](TfrmOption& dialog) {
                dialog.show();
                // Index 0 changes the language away from English. The change is kept, and the
                // restart callback run, only when the question is answered yes.
                dialog.findChild<QComboBox*>("cbLanguage")->setCurrentIndex(0);
                dialog.close();
            },
            [&restarts] { ++restarts; });
        ASSERT_EQ(prompter.boxes.size(), 1);
        EXPECT_TRUE(prompter.boxes[0].question);
        EXPECT_EQ(prompter.boxes[0].text, session->texts().GetLangText(12, 115));
        EXPECT_EQ(restarts, yes ? 1 : 0);
        EXPECT_EQ(config().Language(), yes ? LangChinese : LangEnglish);
    }
    prompter.boxes.clear();
    OpenSettings(
        *session, prompter,
        [](TfrmOption& dialog) {
            dialog.show();
            dialog.close();
        },
        [] {});
    // Closing without a change asks nothing.
    EXPECT_TRUE(prompter.boxes.isEmpty()) << "no question without a change";
}

// The password change through the dialog, over a store with locked notes.
struct PasswordChangeTest : OptionFormTest {
    std::unique_ptr<InterfaceLock> lock;
    std::unique_ptr<PasswordChanger> changer;
    // The unlock key for the password the notes are locked with; the tests read bodies with it.
    QString oldKey = MakeUnlockKey(SecretText(u"970153")).view().toString();
    int closes = 0, saves = 0;

    void SetUp() override {
        OptionFormTest::SetUp();
        lock = std::make_unique<InterfaceLock>(session->unlockKey(), config());
        // Each password prompt answers with the current password and does not cancel.
        lock->Prompt = [](const PasswordRequest&) { return PasswordResult{SecretText(u"970153"), false}; };
        changer = std::make_unique<PasswordChanger>(config(), session->texts(), *lock, session->notes(),
                                                    prompter, title());
        // Counts how often the changer closes the sub forms and how often it saves.
        changer->CloseSubForms = [this] { ++closes; };
        changer->Save = [this] {
            ++saves;
            return session->Save();
        };
        // Locked notes in two categories.
        ASSERT_FALSE(lock->CancelPassword());
        NotesStore& notes = session->notes();
        for (int category : {1, 3}) {
            ASSERT_TRUE(notes.CreateText(QStringLiteral("body %1").arg(category), category));
            ASSERT_EQ(notes.SetNoteLocked(notes.CreateFileDT(category)->Items(0), true), BodyStatus::Ok);
        }
        ASSERT_TRUE(config().Save());
        // The key is forgotten after saving, so each test starts with the interface locked.
        session->unlockKey().Forget();
    }
    void TearDown() override {
        form.reset();
        // Destroyed in reverse order of creation: the dialog uses the changer, and the changer
        // uses the lock.
        changer.reset();
        lock.reset();
        OptionFormTest::TearDown();
    }
    QString bodyPath(int category) {
        return session->notes().BodyPath(session->notes().CreateFileDT(category)->Items(0));
    }
    // Opens the dialog on first use and connects it to the changer, then fills the three fields
    // and presses the change button.
    void enter(const QString& oldPassword, const QString& newPassword, const QString& repeat) {
        if (!form) {
            open();
            form->Passwords = changer.get();
        }
        find<QLineEdit>("editOldPass")->setText(oldPassword);
        find<QLineEdit>("editNewPass")->setText(newPassword);
        find<QLineEdit>("editNewPass2")->setText(repeat);
        find<QPushButton>("btnModifyPass")->click();
    }
};

TEST_F(PasswordChangeTest, RefusedEntries) {
    const QString digest = config().PasswordDigest();
    struct Case {
        const char *oldPassword, *newPassword, *repeat;
        QString message;
        const char* focus;
    };
    const QString fill = session->texts().GetLangText(12, 56);
    // An empty or blank field is named in the message and receives the focus. A five-character
    // password, a mismatched repeat and a wrong current password each get their own message, with
    // no focus check.
    const Case cases[] = {
        {"", "abcdef", "abcdef", fill + " \"Current password\".", "editOldPass"},
        {"970153", " ", "abcdef", fill + " \"New password\".", "editNewPass"},
        {"970153", "abcdef", "", fill + " \"Repeat\".", "editNewPass2"},
        {"970153", "abcde", "abcde", session->texts().GetLangText(1, 71), nullptr},
        {"970153", "abcdef", "abcdeX", session->texts().GetLangText(1, 72), nullptr},
        {"970154", "abcdef", "abcdef", session->texts().GetLangText(1, 73), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        prompter.boxes.clear();
        enter(c.oldPassword, c.newPassword, c.repeat);
        ASSERT_EQ(prompter.boxes.size(), 1);
        EXPECT_EQ(prompter.boxes[0].text, c.message);
        if (c.focus) {
            EXPECT_EQ(form->focusWidget(), find<QLineEdit>(c.focus));
        }
        // A refused entry never changes the stored digest.
        EXPECT_EQ(config().PasswordDigest(), digest);
    }
    EXPECT_EQ(closes, 6) << "the editor closes first every time";
    EXPECT_EQ(saves, 0);
}

TEST_F(PasswordChangeTest, ChangeMovesEveryLockedBodyAndLocks) {
    ASSERT_FALSE(lock->CancelPassword());
    enter("970153", "abcdef", "abcdef");
    ASSERT_EQ(prompter.boxes.size(), 1) << prompter.boxes.last().text.toStdString();
    EXPECT_EQ(prompter.boxes[0].text, session->texts().GetLangText(1, 74));
    // One save. The key is forgotten, the digest is built from the installation key and the new
    // password, and the current-password field is cleared.
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(session->unlockKey().HasKey()) << "locked after a change";
    EXPECT_EQ(config().PasswordDigest(), PasswordDigestOf(config().InstallationKey(), "abcdef"));
    EXPECT_TRUE(find<QLineEdit>("editOldPass")->text().isEmpty());
    const QString newKey = MakeUnlockKey(SecretText(u"abcdef")).view().toString();
    // Both locked bodies now read with the key for the new password.
    EXPECT_EQ(ReadProtectedFile(bodyPath(1), newKey, true), "body 1");
    EXPECT_EQ(ReadProtectedFile(bodyPath(3), newKey, true), "body 3");
    // Saved: a restart asks for the new password.
    ConfigOpenResult reread = OpenConfig(session->folders().data, false, NotesKeyCheck{});
    ASSERT_TRUE(reread.table);
    // The digest read back from disk matches the one in memory.
    EXPECT_EQ(reread.table->Props(cpPasswordDigest)->Text(), config().PasswordDigest());
}

TEST_F(PasswordChangeTest, FailedSwapChangesNothing) {
    const QByteArray one = fileBytes(bodyPath(1)), three = fileBytes(bodyPath(3));
    const QString digest = config().PasswordDigest();
    const BodyRekey::Ops real = BodyRekey::realOps();
    int renames = 0;
    // The second rename fails with a disk-full error. Other renames use the real operations, so
    // the first one goes through and has to be undone.
    changer->Ops.rename = [&](const QString& from, const QString& to, QString* error) {
        if (++renames == 2) {
            *error = "Cannot replace " + to + ": disk full";
            return false;
        }
        return real.rename(from, to, error);
    };
    enter("970153", "abcdef", "abcdef");
    ASSERT_EQ(prompter.boxes.size(), 1);
    // The error reaches the user, and both bodies are byte for byte as before.
    EXPECT_TRUE(prompter.boxes[0].text.contains("disk full"));
    EXPECT_EQ(fileBytes(bodyPath(1)), one);
    EXPECT_EQ(fileBytes(bodyPath(3)), three);
    EXPECT_EQ(config().PasswordDigest(), digest);
    // The digest went to disk before the swap and came back after it failed.
    ConfigOpenResult reread = OpenConfig(session->folders().data, false, NotesKeyCheck{});
    ASSERT_TRUE(reread.table);
    EXPECT_EQ(reread.table->Props(cpPasswordDigest)->Text(), digest);
    // The result label stays hidden and the interface stays locked.
    EXPECT_FALSE(find<QLabel>("lblMsg")->isVisible());
    EXPECT_FALSE(session->unlockKey().HasKey());
}

// A body too short to hold any text never reads; one under another password is not
// reliably told apart, the format having no integrity check.
TEST_F(PasswordChangeTest, ABodyThatCannotBeReadIsLeftAndNamed) {
    const QString stranger = bodyPath(3);
    // Only the first nine bytes are kept, too few to hold any text.
    ASSERT_TRUE(WriteFileAtomic(stranger, fileBytes(stranger).left(9)));
    const QByteArray before = fileBytes(stranger);
    enter("970153", "abcdef", "abcdef");
    // The change still succeeds for the other body, and its message comes first. A second box
    // names the unreadable file by its native path, and that file is left untouched.
    ASSERT_EQ(prompter.boxes.size(), 2);
    EXPECT_EQ(prompter.boxes[0].text, session->texts().GetLangText(1, 74));
    EXPECT_TRUE(prompter.boxes[1].text.contains(QDir::toNativeSeparators(stranger)));
    EXPECT_EQ(fileBytes(stranger), before);
    EXPECT_EQ(ReadProtectedFile(bodyPath(1), MakeUnlockKey(SecretText(u"abcdef")).view().toString(), true), "body 1");
}

} // namespace
