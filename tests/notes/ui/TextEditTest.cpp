/*
 * Tests the note text editor window (TfrmTextEdit) and the TextEditLauncher that owns it. The
 * fixture opens a store, fills the program list with defaults and gives the editor a private temp
 * folder and a short poll interval. It also replaces the info, yes/no and save-name prompts with
 * recorders, so no dialog blocks and every message can be checked. The tests open notes through
 * the editor or the launcher, change text, captions or options through named child widgets, and
 * then check what Save, EditFinished, OpenNote or close wrote back to the store's rows and body
 * files. Further tests run the external-program cycle through its temp file and run find and
 * replace over a line that the view displays in pieces.
 */
#include "notes/ui/TfrmTextEdit.h"

#include "NotesFixture.h"
#include "StoreTestHelpers.h"
#include "config/Config.h"
#include "config/Configuration.h"
#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "crypto/CrypUtils.h"
#include "notes/ExternalEditors.h"
#include "notes/NoteEditorRules.h"
#include "notes/ui/EditorHost.h"
#include "notes/ui/NoteTextView.h"
#include "notes/ui/TextEditLauncher.h"
#include "util/AtomicFile.h"
#include "util/FileUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>

namespace {

// The host records each call the editor makes and answers with the flags the test sets. OpenUrl
// reports success without opening anything.
class FakeHost : public EditorHost {
public:
    bool IsTopMost() const override { return topMost; }
    bool IsDocking() const override { return docking; }
    void SlideLeft(int pauseMs) override { slides << pauseMs; }
    void ShowOverlay(bool on) override { overlay << on; }
    void PrepareOwnCopy() override { ++ownCopies; }
    bool IsProgramRunning(const QString& path) const override { return running.contains(path); }
    bool OpenUrl(const QUrl& url) override {
        urls << url;
        return true;
    }

    bool topMost = false;
    bool docking = false;
    QList<int> slides;
    QList<bool> overlay;
    int ownCopies = 0;
    QStringList running;
    QList<QUrl> urls;
};

class TextEditTest : public NotesFixture {
protected:
    // The temp folder is made owner-only (0700) because the editor refuses to write its file into
    // a folder that others can enter.
    void SetUp() override {
        NotesFixture::SetUp();
        store = open();
        ASSERT_TRUE(texts.Load(LangEnglish));
        ExternalEditors(editors).FillDefaults(QStringLiteral("<other>"), QStringLiteral("Stand-in"),
                                              QStringLiteral(JOT_STANDIN_EDITOR));
        temp = dir.path() + QStringLiteral("/tmp/");
        QDir().mkpath(temp);
        QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        launcher = std::make_unique<TextEditLauncher>(*store, env, config, texts, editors, host);
        editor = &launcher->EnsureEditor();
        editor->SetTempFolder(temp);
        // A 20 ms poll lets the tests notice that an external program has ended without waiting
        // long.
        editor->ExternalRun().SetPollInterval(20);
        editor->ShowInfo = [this](const QString& text) { infos << text; };
        // Every question is recorded, and the answer is whatever the test last set, which is no by
        // default.
        editor->AskYesNo = [this](const QString& text) {
            questions << text;
            return answer;
        };
        editor->AskSaveFileName = [this](const QString& suggested, const QString&) {
            suggestedNames << suggested;
            return saveName;
        };
    }
    // The file environment is restored after each test because some tests install a failing one
    // and the environment outlives the test.
    void TearDown() override { env.fileEnv = &FileEnv::Default(); }

    // A note in the current category; its row there.
    int addNote(const QString& text, const QString& caption) {
        // The note is appended to the current category, so its row is the table's last.
        EXPECT_TRUE(store->CreateText(text, store->TypeIndex(), QString(), -1, QString(), caption));
        return notes().ItemCount() - 1;
    }
    TDataTable& notes() { return *store->CreateFileDT(store->TypeIndex()); }
    TRow* row(int index) { return notes().Items(index); }
    QString bodyOf(int index) { return store->ReadTextBody(row(index)).text; }

    template <typename T> T* child(const char* name) {
        T* widget = editor->findChild<T*>(QLatin1String(name));
        // A control that is not found fails the test with its name instead of crashing on a null
        // pointer later.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QPlainTextEdit* text() { return child<QPlainTextEdit>("txtEditor"); }
    QString selected() { return text()->textCursor().selectedText(); }
    void click(const char* name) { QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton); }

    std::unique_ptr<NotesStore> store;
    InterfaceTexts texts;
    Configuration config;
    TDataTable editors;
    FakeHost host;
    QString temp;
    std::unique_ptr<TextEditLauncher> launcher;
    TfrmTextEdit* editor = nullptr;
    QStringList infos;
    QStringList questions;
    QStringList suggestedNames;
    bool answer = false;
    QString saveName;
};

// In "cat Cat concat cat" the case-insensitive matches start at 0, 4, 11 and 15, which gives four
// in all.
TEST_F(TextEditTest, FindGoesRoundAndCountsAndReplaceSelectsTheNextMatch) {
    const int r = addNote(QStringLiteral("cat Cat concat cat"), QStringLiteral("Pets"));
    ASSERT_TRUE(editor->OpenNote(notes(), r));
    child<QToolButton>("sbFind")->setChecked(true);
    EXPECT_TRUE(child<QWidget>("pnlFind")->isVisible());
    editor->RefreshIdle();
    // With an empty search field, Replace All stays disabled.
    EXPECT_FALSE(child<QPushButton>("btnReplaceAll")->isEnabled()) << "nothing to search for";
    child<QLineEdit>("editSearch")->setText(QStringLiteral("cat"));
    child<QLineEdit>("editReplace")->setText(QStringLiteral("cats"));
    QLabel* count = child<QLabel>("lblFindCount");

    editor->RefreshIdle();
    EXPECT_TRUE(child<QPushButton>("btnReplace")->isEnabled()) << "Replace finds first";
    EXPECT_TRUE(child<QPushButton>("btnReplaceAll")->isEnabled()) << "no Find needed";
    click("btnSearch");
    EXPECT_EQ(text()->textCursor().selectionStart(), 0);
    // The first Find selects the match at 0 and the counter shows its place among the four.
    EXPECT_EQ(count->text(), QStringLiteral("1 of 4"));
    click("btnSearch");
    EXPECT_EQ(selected(), QStringLiteral("Cat"));
    click("btnReplace");
    // Replacing "Cat" with "cats" shifts the later matches one to the right, to 12 and 16. "cats"
    // still contains "cat", so there are still four matches, and the one at 12 is the third.
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("cat cats concat cat"));
    // The next match is selected and the buttons stay usable.
    EXPECT_EQ(text()->textCursor().selectionStart(), 12);
    EXPECT_EQ(selected(), QStringLiteral("cat"));
    editor->RefreshIdle();
    EXPECT_TRUE(child<QPushButton>("btnReplace")->isEnabled());
    EXPECT_EQ(count->text(), QStringLiteral("3 of 4"));

    // Whole words skip "concat"; past the last match the search goes round; F3 and Shift+F3 step.
    child<QCheckBox>("chkWholeWords")->setChecked(true);
    click("btnSearch");
    // With whole words on, "cats" and "concat" no longer count. From 12 the next match is at 16,
    // and from there the search goes round to 0, one of two.
    EXPECT_EQ(text()->textCursor().selectionStart(), 16);
    click("btnSearch");
    EXPECT_EQ(text()->textCursor().selectionStart(), 0);
    EXPECT_EQ(count->text(), QStringLiteral("1 of 2"));
    // Stepping back from the first match goes round to the last one, at 16.
    editor->FindPrevious();
    EXPECT_EQ(text()->textCursor().selectionStart(), 16);

    // Match case finds nothing for "CAT", and says so.
    child<QCheckBox>("chkCaseSensitive")->setChecked(true);
    child<QLineEdit>("editSearch")->setText(QStringLiteral("CAT"));
    click("btnSearch");
    EXPECT_FALSE(text()->textCursor().hasSelection());
    // A failed search leaves nothing selected and shows the text from group 7, entry 84 in place
    // of a count.
    EXPECT_EQ(count->text(), texts.GetLangText(7, 84));
    // Replacing counts as a change to the text, so the text flag stays set after the failed
    // search.
    EXPECT_TRUE(editor->EditMode() & TfrmTextEdit::emText);
}

TEST_F(TextEditTest, ReplaceAllEndsCountsAndAnEmptySearchAsks) {
    const int r = addNote(QStringLiteral("a-a-a"), QStringLiteral("Letters"));
    ASSERT_TRUE(editor->OpenNote(notes(), r));
    editor->ReplaceAll();
    // Replace All with nothing to search for only shows a message.
    EXPECT_EQ(infos, QStringList{texts.GetLangText(7, 71)});

    child<QLineEdit>("editSearch")->setText(QStringLiteral("a"));
    child<QLineEdit>("editReplace")->setText(QStringLiteral("aa"));
    editor->ReplaceAll();
    // Every original "a" is replaced once. The "a" inside each inserted "aa" is not searched
    // again.
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("aa-aa-aa"));
    EXPECT_EQ(child<QLabel>("lblFindCount")->text(), QStringLiteral("3 replaced"));
    // One step to undo.
    text()->undo();
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("a-a-a"));
}

// Ctrl+S is tried from three places: the text, the search field and the replace field. Before each
// field's turn a "b" is inserted, so there is always a change to write.
TEST_F(TextEditTest, CtrlSSavesFromTheTextAndFromTheFindAndReplaceFields) {
    const int r = addNote(QStringLiteral("some text"), QStringLiteral("Keys"));
    ASSERT_TRUE(editor->OpenNote(notes(), r));
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    QTest::keyClick(text(), Qt::Key_A);
    QTest::keyClick(text(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(bodyOf(r), QStringLiteral("asome text"));
    QTest::keyClick(text(), Qt::Key_F, Qt::ControlModifier);
    for (const char* field : {"editSearch", "editReplace"}) {
        text()->insertPlainText(QStringLiteral("b"));
        child<QLineEdit>(field)->setFocus();
        QTest::keyClick(child<QLineEdit>(field), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(bodyOf(r), text()->toPlainText()) << field;
        // The shortcut is consumed, so no "s" reaches the field.
        EXPECT_EQ(child<QLineEdit>(field)->text(), QString()) << "the key typed nothing";
    }
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(TextEditTest, TheProgramChoiceShowsWholeNames) {
    const int r = addNote(QStringLiteral("x"), QStringLiteral("A"));
    ASSERT_TRUE(editor->OpenNote(notes(), r));
    auto* programs = child<QComboBox>("cbEditor");
    // The longest program name is added and chosen, and then the window is widened so the box has
    // room to grow.
    const QString longest = QStringLiteral("Visual editor (in a terminal)");
    programs->addItem(longest);
    programs->setCurrentIndex(programs->count() - 1);
    editor->resize(700, editor->height());
    QApplication::processEvents();
    EXPECT_GE(programs->width(), programs->fontMetrics().horizontalAdvance(longest)) << "not cut";
}

TEST_F(TextEditTest, EscapeClosesTheFindPanelThenTheEditor) {
    const int r = addNote(QStringLiteral("some text"), QStringLiteral("Keys"));
    ASSERT_TRUE(editor->OpenNote(notes(), r));
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    // Ctrl+F opens the find panel and puts the focus in the search field.
    QTest::keyClick(text(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(child<QWidget>("pnlFind")->isVisible());
    EXPECT_TRUE(child<QLineEdit>("editSearch")->hasFocus());
    // The first Escape closes only the find panel and leaves the editor open.
    QTest::keyClick(child<QLineEdit>("editSearch"), Qt::Key_Escape);
    EXPECT_FALSE(child<QWidget>("pnlFind")->isVisible());
    EXPECT_TRUE(editor->isVisible());
    text()->setFocus();
    QTest::keyClick(text(), Qt::Key_X);
    // The second Escape, from the text, closes the window. The typed "x" is written back on the
    // way out.
    QTest::keyClick(text(), Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(editor->NoteOpen());
    EXPECT_EQ(bodyOf(r), QStringLiteral("xsome text")) << "closing writes the note back";
}

// A note keeps the line ends it was stored with; the size the editor shows is the one
// the list shows.
TEST_F(TextEditTest, NotesKeepTheirLineEndsAndTheSizeAgreesWithTheList) {
    // Text appended with "\n" is saved with the line end the stored note already used. A note with
    // no line end at all gets "\n".
    const struct {
        const char* stored;
        const char* typed; // appended at the end
        const char* saved;
    } cases[] = {
        {"one\r\ntwo", "\nthree", "one\r\ntwo\r\nthree"},
        {"one\ntwo", "\nthree", "one\ntwo\nthree"},
        {"one", "\ntwo", "one\ntwo"},
    };
    for (const auto& c : cases) {
        const int a = addNote(QString::fromLatin1(c.stored), QStringLiteral("A"));
        ASSERT_TRUE(editor->OpenNote(notes(), a));
        // The size label must read the same as the list's size cell before saving and again after,
        // whatever line ends the note uses.
        EXPECT_EQ(child<QLabel>("spSize")->text(),
                  texts.GetLangText(7, 70) + QStringLiteral(": ") + cell(row(a), NotesStore::ncSize))
            << c.stored;
        QTextCursor cursor = text()->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString::fromLatin1(c.typed));
        ASSERT_TRUE(editor->Save());
        EXPECT_EQ(bodyOf(a), QString::fromLatin1(c.saved)) << c.stored;
        EXPECT_EQ(child<QLabel>("spSize")->text(),
                  texts.GetLangText(7, 70) + QStringLiteral(": ") + cell(row(a), NotesStore::ncSize))
            << c.stored;
        // Finishing each case closes the note so that the next case opens a fresh one.
        ASSERT_TRUE(editor->EditFinished());
    }
}

// A new or quick note closed without any text leaves no empty "Untitled" note behind.
TEST_F(TextEditTest, ANewNoteClosedWithoutTextLeavesNothing) {
    // These two texts are the caption and the body that a new note starts with.
    const QString untitled = env.langText(6);
    const QString placeholder = env.langText(4);
    auto numbers = [&] {
        QList<int> out;
        for (int i = 0; i < notes().ItemCount(); ++i)
            out << NotesStore::NoteNumber(row(i));
        return out;
    };
    const int kept = addNote(QStringLiteral("kept"), QStringLiteral("Kept"));
    const int keptNumber = NotesStore::NoteNumber(row(kept));

    // Closed as it came, or with blanks typed: gone, with its body file.
    for (const QString& typed : {QString(), QStringLiteral("  \n ")}) {
        const int fresh = addNote(placeholder, untitled);
        const QString body = store->BodyPath(row(fresh));
        ASSERT_TRUE(editor->OpenNote(notes(), fresh));
        text()->setPlainText(typed);
        ASSERT_TRUE(editor->EditFinished());
        EXPECT_EQ(numbers(), QList<int>{keptNumber}) << typed.toStdString();
        EXPECT_FALSE(QFileInfo::exists(body));
    }

    // Opening another note lets the empty one go and opens the right one.
    const int fresh = addNote(placeholder, untitled);
    ASSERT_TRUE(editor->OpenNote(notes(), fresh));
    // Opening the same empty note again keeps it, because only opening a different note lets it
    // go.
    ASSERT_TRUE(editor->OpenNote(notes(), fresh)) << "opened again it stays";
    // Switching to another note drops the empty one and then opens the note asked for, even though
    // its row index moved.
    ASSERT_TRUE(editor->OpenNote(notes(), kept));
    EXPECT_EQ(numbers(), QList<int>{keptNumber});
    EXPECT_EQ(editor->EditItemId(), keptNumber);
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("kept"));
    ASSERT_TRUE(editor->EditFinished());

    // A typed caption, or text another writer appended meanwhile, keeps the note.
    const int named = addNote(placeholder, untitled);
    ASSERT_TRUE(editor->OpenNote(notes(), named));
    child<QLineEdit>("editCaption")->setText(QStringLiteral("Later"));
    ASSERT_TRUE(editor->EditFinished());
    const int appended = addNote(placeholder, untitled);
    ASSERT_TRUE(editor->OpenNote(notes(), appended));
    // The body is rewritten in the store while the editor still holds the placeholder. Finishing
    // must keep that body and not write the empty text over it.
    ASSERT_EQ(store->WriteTextBody(row(appended), QStringLiteral("from jotctl")), BodyStatus::Ok);
    ASSERT_TRUE(editor->EditFinished());
    // Only the three notes with content remain: the kept one, the renamed one and the one with
    // appended text.
    EXPECT_EQ(notes().ItemCount(), 3);
    EXPECT_EQ(bodyOf(appended), QStringLiteral("from jotctl"));
}

// A new note takes its first line as caption when written, unless a caption was typed.
TEST_F(TextEditTest, AnUntitledNewNoteIsNamedByItsFirstLine) {
    const QString untitled = env.langText(6);
    const QString placeholder = env.langText(4);
    const int quick = addNote(placeholder, untitled);
    ASSERT_TRUE(editor->OpenNote(notes(), quick));
    // The placeholder text counts as empty, so the size label shows 0.
    EXPECT_EQ(child<QLabel>("spSize")->text(), texts.GetLangText(7, 70) + QStringLiteral(": 0"));
    text()->setPlainText(QStringLiteral("Shopping list\nmilk\neggs"));
    // "Shopping list\nmilk\neggs" is 13 + 1 + 4 + 1 + 4 = 23 characters.
    EXPECT_EQ(child<QLabel>("spSize")->text(), texts.GetLangText(7, 70) + QStringLiteral(": 23"));
    // Saving an untitled note takes the first line as its caption, both in the caption field and
    // in the row.
    ASSERT_TRUE(editor->Save());
    EXPECT_EQ(child<QLineEdit>("editCaption")->text(), QStringLiteral("Shopping list"));
    EXPECT_EQ(cell(row(quick), NotesStore::ncCaption), QStringLiteral("Shopping list"));
    EXPECT_EQ(cell(row(quick), NotesStore::ncSize), QStringLiteral("23"));
    // Later edits leave the caption it got.
    text()->setPlainText(QStringLiteral("Other first line"));
    // The caption was set once. Changing the first line later does not rename the note.
    ASSERT_TRUE(editor->EditFinished());
    EXPECT_EQ(cell(row(quick), NotesStore::ncCaption), QStringLiteral("Shopping list"));

    const int typed = addNote(placeholder, untitled);
    ASSERT_TRUE(editor->OpenNote(notes(), typed));
    // A typed caption takes precedence over the first line.
    child<QLineEdit>("editCaption")->setText(QStringLiteral("My own"));
    text()->setPlainText(QStringLiteral("body first line"));
    ASSERT_TRUE(editor->EditFinished());
    EXPECT_EQ(cell(row(typed), NotesStore::ncCaption), QStringLiteral("My own"));

    // A note that had text keeps the default caption a user left it with.
    const int kept = addNote(QStringLiteral("old text"), untitled);
    ASSERT_TRUE(editor->OpenNote(notes(), kept));
    text()->setPlainText(QStringLiteral("new text"));
    ASSERT_TRUE(editor->EditFinished());
    EXPECT_EQ(cell(row(kept), NotesStore::ncCaption), untitled);
}

// An imported note holds its file's older time; the editor shows it changed when it came in.
TEST_F(TextEditTest, ModifiedIsNeverShownBeforeCreated) {
    const QString file = dir.path() + QStringLiteral("/old.txt");
    writeBytes(file, "from a file");
    QFile touched(file);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // The file is given an old modification time. The note takes it as its modified date while its
    // creation time is now.
    ASSERT_TRUE(
        touched.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
    touched.close();
    ASSERT_TRUE(store->CreateText(QStringLiteral("from a file"), store->TypeIndex(), file, -1));
    const int r = notes().ItemCount() - 1;
    ASSERT_TRUE(editor->OpenNote(notes(), r));
    // The second space-separated field of each label is compared, which skips the label text in
    // front.
    const QString created = child<QLabel>("spCreateTime")->text().section(u' ', 1);
    const QString modified = child<QLabel>("spModifyTime")->text().section(u' ', 1);
    EXPECT_EQ(created, modified);
    // The editor shows the modified time no earlier than the created one, so the old file date
    // does not appear.
    EXPECT_FALSE(modified.contains(QStringLiteral("2001")));
}

TEST_F(TextEditTest, OpeningAnotherNoteWritesTheOpenOneBack) {
    const int a = addNote(QStringLiteral("first"), QStringLiteral("A"));
    const int b = addNote(QStringLiteral("second"), QStringLiteral("B"));
    ASSERT_TRUE(editor->OpenNote(notes(), a));
    // Loading a note sets no edit flags.
    EXPECT_EQ(editor->EditMode(), 0) << "loading marks nothing";
    child<QLineEdit>("editCaption")->setText(QStringLiteral("A renamed"));
    text()->setPlainText(QStringLiteral("first, longer"));
    // A fixed clock lets the expected modified date be written out in full.
    env.clock = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9));

    // Opening b first writes a back: body, caption, size 13 for "first, longer", and the clock's
    // time as modified.
    ASSERT_TRUE(editor->OpenNote(notes(), b));
    EXPECT_EQ(bodyOf(a), QStringLiteral("first, longer"));
    EXPECT_EQ(cell(row(a), NotesStore::ncCaption), QStringLiteral("A renamed"));
    EXPECT_EQ(cell(row(a), NotesStore::ncSize), QStringLiteral("13"));
    EXPECT_EQ(cell(row(a), NotesStore::ncModified), QStringLiteral("2026-05-06 07:08:09"));
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("second"));
    EXPECT_EQ(child<QLineEdit>("editCaption")->text(), QStringLiteral("B"));

    // An unchanged note is not touched.
    const QString modified = cell(row(b), NotesStore::ncModified);
    // Finishing b, which was never changed, leaves its modified date as it was.
    ASSERT_TRUE(editor->EditFinished());
    EXPECT_EQ(cell(row(b), NotesStore::ncModified), modified);
    EXPECT_FALSE(editor->NoteOpen());
}

TEST_F(TextEditTest, TheLauncherKeepsOneWindowAndClosingWritesBack) {
    const int a = addNote(QStringLiteral("one"), QStringLiteral("A"));
    // A second launcher starts without a window. Closing when there is nothing to close counts as
    // success.
    TextEditLauncher fresh(*store, env, config, texts, editors, host);
    EXPECT_EQ(fresh.Editor(), nullptr);
    EXPECT_TRUE(fresh.CloseEditor());
    ASSERT_TRUE(fresh.OpenNote(store->TypeIndex(), a, QRect()));
    TfrmTextEdit* window = fresh.Editor();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(fresh.EditTypeIndex(), store->TypeIndex());
    EXPECT_EQ(fresh.EditNumber(), NotesStore::NoteNumber(row(a)));
    // Row 99 does not exist, so the open fails and the open note stays as it was.
    EXPECT_FALSE(fresh.OpenNote(store->TypeIndex(), 99, QRect()));
    window->findChild<QPlainTextEdit*>(QStringLiteral("txtEditor"))->setPlainText(QStringLiteral("two"));

    // Closing writes the new text back and resets the edit number to -1.
    ASSERT_TRUE(fresh.CloseEditor());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(fresh.EditNumber(), -1);
    EXPECT_EQ(bodyOf(a), QStringLiteral("two"));
    ASSERT_TRUE(fresh.OpenNote(store->TypeIndex(), a, QRect()));
    // Opening again reuses the same window.
    EXPECT_EQ(fresh.Editor(), window);
}

TEST_F(TextEditTest, InSearchModeTheResultAndItsCategoryRowAreBothUpdated) {
    addNote(QStringLiteral("other"), QStringLiteral("Other"));
    const int a = addNote(QStringLiteral("found text"), QStringLiteral("Found"));
    // The result table holds one copy of the note's row and the category it came from. The
    // launcher reads that category to find the note's own table.
    TDataTable results;
    results.AddItem(row(a), true);
    results.Items(0)->Items(NotesStore::ncCategory)->SetValue(store->TypeIndex());
    launcher->SetShownTable([&results] { return &results; });

    // Index 0 is a row of the result table, not of the category.
    ASSERT_TRUE(launcher->OpenNote(store->TypeIndex(), 0, QRect()));
    EXPECT_EQ(launcher->EditTypeIndex(), store->TypeIndex());
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("found text"));
    child<QLineEdit>("editCaption")->setText(QStringLiteral("Renamed"));
    text()->setPlainText(QStringLiteral("changed"));
    ASSERT_TRUE(launcher->CloseEditor());

    EXPECT_EQ(bodyOf(a), QStringLiteral("changed"));
    // After closing, both the category's row and the result copy show the new caption and the size
    // 7 of "changed".
    for (TRow* copy : {row(a), results.Items(0)}) {
        EXPECT_EQ(cell(copy, NotesStore::ncCaption), QStringLiteral("Renamed"));
        EXPECT_EQ(cell(copy, NotesStore::ncSize), QStringLiteral("7"));
    }
}

TEST_F(TextEditTest, ANoteWhoseBodyCannotBeReadIsNotOpened) {
    const int a = addNote(QStringLiteral("kept"), QStringLiteral("A"));
    const int b = addNote(QStringLiteral("lost?"), QStringLiteral("B"));
    ASSERT_TRUE(editor->OpenNote(notes(), a));
    text()->setPlainText(QStringLiteral("kept and changed"));
    const QString bPath = store->BodyPath(row(b));
    // Two leading control bytes make the body unreadable to the store.
    writeBytes(bPath, QByteArray("\x01\x02garbage"));

    // The failed open shows the message from group 7, entry 41 and does not touch the note that is
    // already open.
    EXPECT_FALSE(editor->OpenNote(notes(), b));
    EXPECT_EQ(infos, QStringList{texts.GetLangText(7, 41)});
    // The open note stays open and changed; the damaged body stays as it was.
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("kept and changed"));
    EXPECT_TRUE(editor->EditMode() & TfrmTextEdit::emText);
    EXPECT_EQ(readBytes(bPath), QByteArray("\x01\x02garbage"));
    ASSERT_TRUE(editor->EditFinished());
    EXPECT_EQ(bodyOf(a), QStringLiteral("kept and changed"));
}

// The rename always fails with ENOSPC, which makes every atomic write of a body fail.
int failingRename(const char*, const char*) {
    errno = ENOSPC;
    return -1;
}

TEST_F(TextEditTest, AFailedWriteKeepsTheEditorOpenWithTheText) {
    const int a = addNote(QStringLiteral("old"), QStringLiteral("A"));
    ASSERT_TRUE(editor->OpenNote(notes(), a));
    text()->setPlainText(QStringLiteral("new words"));
    // Only the rename is replaced. The two null slots leave the other file operations to the
    // environment.
    const StubFileEnv failing(nullptr, nullptr, &failingRename);
    env.fileEnv = &failing;

    // The failed save and the refused close each show a message, so there are two. Both keep the
    // window and its text.
    EXPECT_FALSE(editor->Save());
    EXPECT_FALSE(editor->close());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("new words"));
    EXPECT_EQ(infos.size(), 2);
    EXPECT_TRUE(infos.value(0).startsWith(texts.GetLangText(7, 44)));

    // Once the default environment is back, closing succeeds and writes the kept text.
    env.fileEnv = &FileEnv::Default();
    EXPECT_TRUE(editor->close());
    EXPECT_EQ(bodyOf(a), QStringLiteral("new words"));
}

TEST_F(TextEditTest, SaveWritesTheBodyAndSaveAsWritesAUtf8File) {
    const int a = addNote(QStringLiteral("draft"), QStringLiteral("What: a/b?"));
    ASSERT_TRUE(editor->OpenNote(notes(), a));
    text()->setPlainText(QStringLiteral("final text"));
    editor->RefreshIdle();
    ASSERT_TRUE(child<QToolButton>("sbSave")->isEnabled());
    click("sbSave");
    EXPECT_EQ(bodyOf(a), QStringLiteral("final text"));
    // "final text" is 10 characters. A successful save clears the text flag.
    EXPECT_EQ(cell(row(a), NotesStore::ncSize), QStringLiteral("10"));
    EXPECT_EQ(editor->EditMode() & TfrmTextEdit::emText, 0);

    saveName = dir.path() + QStringLiteral("/out");
    ASSERT_TRUE(editor->SaveAs());
    // The suggested file name comes from the caption, with ':', '/' and '?' each replaced by '_'.
    EXPECT_EQ(suggestedNames, QStringList{QStringLiteral("What_ a_b_")});
    // The chosen name has no extension, so ".txt" is added.
    EXPECT_EQ(readBytes(saveName + QStringLiteral(".txt")), QByteArray("final text"));

    // An existing file is overwritten only when the user says yes.
    text()->setPlainText(QStringLiteral("again"));
    answer = false;
    EXPECT_FALSE(editor->SaveAs());
    // An existing file leads to the question from group 12, entry 53. Answering no leaves the file
    // as it was.
    EXPECT_EQ(questions, QStringList{texts.GetLangText(12, 53)});
    EXPECT_EQ(readBytes(saveName + QStringLiteral(".txt")), QByteArray("final text"));
    answer = true;
    EXPECT_TRUE(editor->SaveAs());
    EXPECT_EQ(readBytes(saveName + QStringLiteral(".txt")), QByteArray("again"));
    // An empty name, as from a cancelled file dialog, saves nothing.
    saveName.clear();
    EXPECT_FALSE(editor->SaveAs());
}

TEST_F(TextEditTest, ExternalEditorCycleReadsTheFileBack) {
    const int a = addNote(QStringLiteral("inside"), QStringLiteral("A"));
    ASSERT_TRUE(editor->OpenNote(notes(), a));
    // With both host flags set, starting the program slides the window once with a 300 ms pause
    // and shows the overlay.
    host.topMost = true;
    host.docking = true;
    env.clock = QDateTime(QDate(2026, 7, 8), QTime(9, 10, 11));

    click("btnEdit");
    ASSERT_TRUE(editor->ExternalEditing());
    EXPECT_TRUE(launcher->EditorBusy());
    const QString tempName = editor->ExternalRun().TempFile();
    // The temp file's name begins with the prefix derived from the note's category and number, so
    // each note's file is distinct.
    EXPECT_TRUE(tempName.startsWith(temp + ExternalTempFilePrefix(store->TypeIndex(),
                                                                   NotesStore::NoteNumber(row(a)))))
        << tempName.toStdString();
    EXPECT_EQ(host.overlay, QList<bool>{true});
    EXPECT_EQ(host.slides, QList<int>{300});
    editor->RefreshIdle();
    // While the program runs, the Edit button is disabled and the message panel is shown.
    EXPECT_FALSE(child<QPushButton>("btnEdit")->isEnabled());
    EXPECT_TRUE(child<QWidget>("pnlMsg")->isVisible());

    // The program ends on its own. The file it leaves holds the old text plus "\nedited outside",
    // and that text is read back into the editor.
    QTRY_VERIFY_WITH_TIMEOUT(!editor->ExternalRun().Running(), 5000);
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("inside\nedited outside"));
    EXPECT_FALSE(QFile::exists(tempName));
    EXPECT_EQ(host.overlay, (QList<bool>{true, false}));
    // Reading the file back counts as an edit: the modified date comes from the clock and the text
    // flag is set.
    EXPECT_EQ(cell(row(a), NotesStore::ncModified), QStringLiteral("2026-07-08 09:10:11"));
    EXPECT_TRUE(editor->EditMode() & TfrmTextEdit::emText);
    ASSERT_TRUE(editor->EditFinished());
    EXPECT_EQ(bodyOf(a), QStringLiteral("inside\nedited outside"));
    // No message was shown at any point in the cycle.
    EXPECT_TRUE(infos.isEmpty()) << infos.join(u'|').toStdString();
}

TEST_F(TextEditTest, ExternalTextNeverLandsInAnotherNote) {
    const int a = addNote(QStringLiteral("first"), QStringLiteral("A"));
    const int b = addNote(QStringLiteral("second"), QStringLiteral("B"));
    ASSERT_TRUE(editor->OpenNote(notes(), a));
    click("btnEdit");
    ASSERT_TRUE(editor->ExternalEditing());
    const QString tempName = editor->ExternalRun().TempFile();
    // Opening another note while the program still runs switches the editor to b.
    ASSERT_TRUE(editor->OpenNote(notes(), b));
    QTRY_VERIFY_WITH_TIMEOUT(!editor->ExternalRun().Running(), 5000);

    EXPECT_EQ(text()->toPlainText(), QStringLiteral("second"));
    // The returned text is not put into b. The temp file is kept and its path is shown with the
    // message from group 7, entry 46, so the text is not lost.
    EXPECT_EQ(ReadTextFile(tempName, CodePage::Western), QStringLiteral("first\nedited outside"));
    EXPECT_EQ(infos, QStringList{texts.GetLangText(7, 46) + tempName});
    EXPECT_EQ(bodyOf(a), QStringLiteral("first"));
    // Kept while the window is open, not beyond.
    editor->show();
    // Closing the window removes the temp file that was kept.
    EXPECT_TRUE(editor->close());
    EXPECT_FALSE(QFileInfo::exists(tempName));
}

TEST_F(TextEditTest, ExternalEditorRefusals) {
    const int a = addNote(QStringLiteral("inside"), QStringLiteral("A"));
    ASSERT_TRUE(editor->OpenNote(notes(), a));
    // The host reports the chosen program as already running, so starting is refused with a
    // message that names it in parentheses.
    host.running << QStringLiteral(JOT_STANDIN_EDITOR);
    editor->StartExternalEdit();
    EXPECT_EQ(infos, QStringList{texts.GetLangText(7, 72) + QStringLiteral("(Stand-in)") +
                                 texts.GetLangText(7, 80)});

    infos.clear();
    // Once a program path that does not exist is added, starting shows the message from group 7,
    // entry 73. No process runs and the temp folder stays empty.
    ExternalEditors(editors).AddProgram(dir.path() + QStringLiteral("/no-such-program"));
    editor->StartExternalEdit();
    EXPECT_EQ(infos, QStringList{texts.GetLangText(7, 73)});
    EXPECT_FALSE(editor->ExternalRun().Running());
    EXPECT_TRUE(QDir(temp).isEmpty());
}

TEST_F(TextEditTest, ClosingWhileTheProgramRunsAsksAndTakesItsFileAlong) {
    const int a = addNote(QStringLiteral("inside"), QStringLiteral("A"));
    ASSERT_TRUE(editor->OpenNote(notes(), a));
    qint64 pid = 0;
    // The launcher is replaced by one that runs a 30-second sleep, so the program is still running
    // when close is tried.
    editor->ExternalRun().SetLauncher([&pid](const QString&, const QStringList&) {
        pid = StartProcess(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        return pid;
    });
    editor->StartExternalEdit();
    ASSERT_TRUE(editor->ExternalEditing());
    answer = false;
    // Answering no to the question from group 7, entry 67 keeps the window and the external run.
    EXPECT_FALSE(editor->close());
    EXPECT_EQ(questions, QStringList{texts.GetLangText(7, 67)});
    EXPECT_TRUE(editor->ExternalEditing());

    EXPECT_EQ(QDir(temp).entryList(QDir::Files).size(), 1);
    answer = true;
    // Answering yes closes the window, ends the run and removes the temp file. The System filter
    // also counts entries that are not regular files.
    EXPECT_TRUE(editor->close());
    EXPECT_FALSE(editor->ExternalRun().Running());
    EXPECT_TRUE(QDir(temp).entryList(QDir::Files | QDir::System).isEmpty());
    EXPECT_EQ(host.overlay, (QList<bool>{true, false}));
    // The sleep is ended here in case it outlives the editor. The check skips a start that
    // returned no pid.
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
}

TEST_F(TextEditTest, TheTextGoesIntoANewPrivateFileNeverThroughAPlantedName) {
    const int a = addNote(QStringLiteral("private text"), QStringLiteral("A"));
    ASSERT_TRUE(editor->OpenNote(notes(), a));
    const QString bait = dir.path() + QStringLiteral("/bait");
    writeBytes(bait, "untouched");
    // Links under every name the file could once have had.
    const int number = NotesStore::NoteNumber(row(a));
    const QString prefix = ExternalTempFilePrefix(store->TypeIndex(), number);
    // Symbolic links to a bait file are placed under two names built from the note's prefix: one
    // ends in ".TMP" and the other in twelve zeros plus ".txt".
    const QStringList planted = {temp + prefix.chopped(1) + QStringLiteral(".TMP"),
                                 temp + prefix + QStringLiteral("000000000000.txt")};
    for (const QString& link : planted)
        ASSERT_TRUE(QFile::link(bait, link));
    QStringList given;
    // The launcher is replaced so the test can capture the file name passed to the program and end
    // the run at once.
    editor->ExternalRun().SetLauncher([&](const QString&, const QStringList& arguments) {
        given = arguments;
        return StartProcess(QStringLiteral("/bin/true"), {});
    });

    editor->StartExternalEdit();
    ASSERT_EQ(given.size(), 1);
    const QString file = given.first();
    EXPECT_TRUE(file.startsWith(temp + prefix) && file.endsWith(QStringLiteral(".txt"))) << file.toStdString();
    EXPECT_FALSE(planted.contains(file));
    struct stat st {};
    // lstat does not follow links, so this checks that the path itself is a regular file with mode
    // 0600 and not a link.
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file holds the text exactly, with no byte-order mark in front.
    EXPECT_EQ(readBytes(file), QByteArray("private text")) << "no byte-order mark for vi to report";
    for (const QString& link : planted)
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
    // The planted links and their target are left as they were.
    EXPECT_EQ(readBytes(bait), QByteArray("untouched"));
    QTRY_VERIFY_WITH_TIMEOUT(!editor->ExternalRun().Running(), 5000);
    EXPECT_FALSE(QFileInfo::exists(file)) << "read back and removed";

    // A folder others may enter gets nothing.
    QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                    QFile::ExeOther);
    given.clear();
    editor->StartExternalEdit();
    EXPECT_TRUE(given.isEmpty());
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos.first().startsWith(texts.GetLangText(7, 48))) << infos.first().toStdString();
    // Only the two planted links remain in the folder.
    EXPECT_EQ(QDir(temp).entryList(QDir::Files | QDir::System).size(), planted.size());
}

TEST_F(TextEditTest, SyncedSourceFileNewerThanTheNoteReplacesTheText) {
    const QString source = dir.path() + QStringLiteral("/source.txt");
    // The source file starts with a UTF-8 byte-order mark, which does not appear in the text the
    // editor shows.
    writeBytes(source, QByteArray("\xEF\xBB\xBF"
                                  "from the file"));
    const QDateTime written = FileDate(source, FileWritten);
    const int a = addNote(QStringLiteral("old text"), QStringLiteral("A"));
    // The note's modified date is set 60 s before or after the file's write time. The file
    // replaces the text only when sync is on and the file is newer, or when the date cannot be
    // read in the expected format.
    const struct {
        QString modified;
        bool sync;
        bool replaced;
    } cases[] = {
        {env.dateTimeText(written.addSecs(-60)), true, true},
        {env.dateTimeText(written.addSecs(60)), true, false},
        {env.dateTimeText(written.addSecs(-60)), false, false},
        {QStringLiteral("06.03.2026 10:00"), true, true}, // another date format: the file wins
    };
    for (const auto& c : cases) {
        row(a)->Items(NotesStore::ncSourceFile)->SetText(source);
        row(a)->Items(NotesStore::ncSyncSource)->SetAsBool(c.sync);
        row(a)->Items(NotesStore::ncModified)->SetText(c.modified);
        ASSERT_TRUE(editor->OpenNote(notes(), a));
        // The sync button shows whenever the note has a source file, whether sync is on or not.
        EXPECT_TRUE(child<QToolButton>("sbSync")->isVisibleTo(editor));
        EXPECT_EQ(text()->toPlainText(),
                  c.replaced ? QStringLiteral("from the file") : QStringLiteral("old text"))
            << c.modified.toStdString();
        // Text taken from the file counts as an edit.
        EXPECT_EQ(bool(editor->EditMode() & TfrmTextEdit::emText), c.replaced);
        // The old text is restored before finishing, so each case starts from the same body.
        text()->setPlainText(QStringLiteral("old text"));
        ASSERT_TRUE(editor->EditFinished());
    }
    // Toggling the button stores the choice in the note.
    ASSERT_TRUE(editor->OpenNote(notes(), a));
    child<QToolButton>("sbSync")->setChecked(false);
    // Unchecking the button writes "0" into the note's sync cell at once.
    EXPECT_EQ(cell(row(a), NotesStore::ncSyncSource), QStringLiteral("0"));
}

TEST_F(TextEditTest, FirstOpeningIsBesideTheListCellLaterWhereItWasLeft) {
    const int a = addNote(QStringLiteral("x"), QStringLiteral("A"));
    // Never placed, as a first start leaves the cells.
    TRow* settings = config.Table().Items(mnText);
    ASSERT_GT(settings->ItemCount(), int(tcEditorTop));
    // -100 in both cells marks the editor as never placed.
    settings->Items(tcEditorLeft)->SetValue(-100);
    settings->Items(tcEditorTop)->SetValue(-100);
    // Unplaced, the window opens beside the given list cell. The cell at (40, 60), sized 100 by
    // 18, puts it at (60, 86), and that position is stored.
    ASSERT_TRUE(editor->OpenNote(notes(), a, QRect(40, 60, 100, 18)));
    EXPECT_EQ(config.ModuleValue(mnText, tcEditorLeft), 60);
    EXPECT_EQ(config.ModuleValue(mnText, tcEditorTop), 86);
    EXPECT_EQ(editor->pos(), QPoint(60, 86));

    editor->move(120, 30);
    // Closing stores the position the window was moved to.
    ASSERT_TRUE(editor->close());
    EXPECT_EQ(config.ModuleValue(mnText, tcEditorLeft), 120);
    EXPECT_EQ(config.ModuleValue(mnText, tcEditorTop), 30);
    // Once a position is stored, the cell rectangle passed in is ignored.
    ASSERT_TRUE(editor->OpenNote(notes(), a, QRect(400, 400, 100, 18)));
    EXPECT_EQ(editor->pos(), QPoint(120, 30));
}

TEST_F(TextEditTest, CopyingSetsTheIgnoreFlagAndOnlyWebLinksOpen) {
    const int a = addNote(QStringLiteral("see www.example.com or /usr/bin/xterm."), QStringLiteral("A"));
    ASSERT_TRUE(editor->OpenNote(notes(), a));
    QTextCursor cursor = text()->textCursor();
    cursor.setPosition(4);
    cursor.setPosition(19, QTextCursor::KeepAnchor);
    text()->setTextCursor(cursor);
    editor->RefreshIdle();
    // Copying asks the host to prepare the editor's own copy exactly once.
    click("sbCopy");
    EXPECT_EQ(host.ownCopies, 1);
    editor->OpenLink();
    EXPECT_EQ(host.urls, QList<QUrl>{QUrl(QStringLiteral("http://www.example.com"))});

    cursor.setPosition(23);
    // Positions 23 to 37 select "/usr/bin/xterm", a file path. It is not opened, and the message
    // from group 7, entry 47 is shown.
    cursor.setPosition(37, QTextCursor::KeepAnchor);
    text()->setTextCursor(cursor);
    editor->OpenLink();
    EXPECT_EQ(host.urls.size(), 1);
    EXPECT_EQ(infos, QStringList{texts.GetLangText(7, 47)});
}

TEST_F(TextEditTest, ALockedNoteOpensOnlyWithTheKey) {
    const int a = addNote(QStringLiteral("secret"), QStringLiteral("A"));
    // The unlock key is set before locking, and the same key opens the locked note below.
    unlock.SetUnlockKey(EncryptTextRandom(HashToHex("password", 2), QString()));
    ASSERT_EQ(store->SetNoteLocked(row(a), true), BodyStatus::Ok);
    ASSERT_TRUE(editor->OpenNote(notes(), a));
    EXPECT_TRUE(launcher->TextLocked());
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("secret"));
    ASSERT_TRUE(editor->EditFinished());

    unlock.SetUnlockKey(QString());
    // Without the key, the locked note does not open, and the message from group 7, entry 43 is
    // shown.
    EXPECT_FALSE(editor->OpenNote(notes(), a));
    EXPECT_EQ(infos, QStringList{texts.GetLangText(7, 43)});
}

TEST_F(TextEditTest, FontSizeChoiceAppliesAndIsStored) {
    const int a = addNote(QStringLiteral("x"), QStringLiteral("A"));
    ASSERT_TRUE(editor->OpenNote(notes(), a));
    // Choosing a size applies it to the text and stores it in the settings at once.
    child<QComboBox>("cbFontSize")->setCurrentText(QStringLiteral("14"));
    EXPECT_EQ(text()->font().pointSize(), 14);
    EXPECT_EQ(config.ModuleValue(mnText, tcEditorFontSize), 14);
}

TEST_F(TextEditTest, InputLimits) {
    // These are the length limits on the caption, search and replace fields.
    EXPECT_EQ(child<QLineEdit>("editCaption")->maxLength(), 100);
    EXPECT_EQ(child<QLineEdit>("editSearch")->maxLength(), 70);
    EXPECT_EQ(child<QLineEdit>("editReplace")->maxLength(), 70);
}

} // namespace

TEST_F(TextEditTest, ChineseInterfaceFontsAndNoSelectAllOnEnteringTheCaption) {
    const int a = addNote(QStringLiteral("正文"), QStringLiteral("标题 caption"));
    // The language and the font settings must be in place before this launcher builds its window,
    // because the window takes its fonts when it is built.
    config.SetLanguage(LangChinese);
    TRow* settings = config.Table().Items(mnText);
    settings->Items(tcEditorFont)->SetText(QStringLiteral("微软雅黑"));
    settings->Items(tcEditorFontSize)->SetValue(10);
    TextEditLauncher chinese(*store, env, config, texts, editors, host);
    TfrmTextEdit& window = chinese.EnsureEditor();
    // The new window gets its own message recorder, since the fixture's was set only on the
    // fixture's editor.
    window.ShowInfo = [this](const QString& text) { infos << text; };
    ASSERT_TRUE(chinese.OpenNote(store->TypeIndex(), a, QRect()));

    auto* caption = window.findChild<QLineEdit*>(QStringLiteral("editCaption"));
    auto* body = window.findChild<QPlainTextEdit*>(QStringLiteral("txtEditor"));
    EXPECT_TRUE(window.font().families().contains(QStringLiteral("微软雅黑")));
    // The window itself uses size 9. The caption and the text take the size from the settings,
    // which is 10 here.
    EXPECT_EQ(window.font().pointSize(), 9);
    EXPECT_EQ(caption->font().pointSize(), 10);
    EXPECT_EQ(body->font().pointSize(), 10) << "the text keeps the font of the settings";
    EXPECT_EQ(body->font().family(), QStringLiteral("微软雅黑"));

    // Tab into the caption: the caret comes, the caption is not selected for overtyping.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    body->setFocus();
    // Tab focus reason is given so that the line edit's usual select-all on tabbing in would apply
    // if it were not suppressed.
    caption->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(caption->hasFocus());
    EXPECT_FALSE(caption->hasSelectedText());
    ASSERT_TRUE(chinese.CloseEditor());

    // The English interface leaves the window's font alone.
    config.SetLanguage(LangEnglish);
    TextEditLauncher english(*store, env, config, texts, editors, host);
    // A launcher built for English leaves the window's font family alone.
    EXPECT_FALSE(english.EnsureEditor().font().families().contains(QStringLiteral("微软雅黑")));
}

TEST_F(TextEditTest, TheStatusNamesTheWindowACaptureCameFrom) {
    const int captured = addNote(QStringLiteral("from a browser"), QStringLiteral("A"));
    // The source cell holds the title of the window the text was captured from.
    row(captured)->Items(NotesStore::ncSource)->SetText(QStringLiteral("Release notes - Web Browser"));
    const int typed = addNote(QStringLiteral("typed here"), QStringLiteral("B"));

    ASSERT_TRUE(editor->OpenNote(notes(), captured));
    QLabel* source = child<QLabel>("spSource");
    EXPECT_FALSE(source->isHidden());
    EXPECT_EQ(source->text(), QStringLiteral("Captured from: Release notes - Web Browser"));

    // A note that came from no window shows no empty panel, nor the previous note's.
    ASSERT_TRUE(editor->OpenNote(notes(), typed));
    // The next note has no source, so the label is hidden and emptied rather than keeping the
    // previous text.
    EXPECT_TRUE(source->isHidden());
    EXPECT_TRUE(source->text().isEmpty());
}

// A 6 MB clipboard text on one line: shown in pieces, saved as it was plus what was typed.
TEST_F(TextEditTest, AHugeOneLineNoteIsSavedExactlyWithTheEdit) {
    QString line;
    line.reserve(6 * 1024 * 1024);
    // Every eleventh character is a comma and the rest cycle through the alphabet. That gives 6 *
    // 1024 * 1024 characters without a line break.
    for (int i = 0; line.size() < 6 * 1024 * 1024; ++i)
        line += i % 11 == 10 ? QChar(u',') : QChar(u'a' + i % 26);
    const int r = addNote(line, QStringLiteral("log"));
    ASSERT_TRUE(editor->OpenNote(notes(), r));
    // The view splits the single line into more than a thousand blocks.
    EXPECT_GT(text()->document()->blockCount(), 1000) << "laid out in pieces";

    QTextCursor end = text()->textCursor();
    end.movePosition(QTextCursor::End);
    text()->setTextCursor(end);
    QTest::keyClicks(text(), QStringLiteral("!"));
    ASSERT_TRUE(editor->Save());
    // The saved body is the original line plus "!". The breaks used for display are not written,
    // and the size is the line's length plus 1.
    EXPECT_TRUE(bodyOf(r) == line + QLatin1Char('!'));
    EXPECT_EQ(cell(row(r), NotesStore::ncSize), QString::number(line.size() + 1));
}

// A line longer than the view's chunk is shown in pieces; a match across a piece's end
// is found, counted and replaced, and no break of the display lands in the note.
TEST_F(TextEditTest, FindAndReplaceGoAcrossTheBreaksOfALongLine) {
    QString line;
    // With no spaces, the view has nowhere else to break, so it cuts the line exactly every
    // ChunkLength characters.
    for (int i = 0; line.size() < 3 * NoteTextView::ChunkLength; ++i)
        line += QChar(u'a' + i % 26); // no space: the line is cut at the chunk length
    const QString head = QStringLiteral("head\n");
    // The match ends 3 characters into the second piece; the other one lies in the third.
    const int across = int(head.size()) + NoteTextView::ChunkLength - 4;
    // "NEEDLE!" starts ChunkLength - 4 into the line. Four of its characters end the first piece
    // and three begin the second.
    line.replace(across - int(head.size()), 7, QStringLiteral("NEEDLE!"));
    // The second match lies 100 characters into the third piece.
    line.replace(2 * NoteTextView::ChunkLength + 100, 7, QStringLiteral("needle!"));
    const QString note = head + line + QStringLiteral("\ntail");
    const int r = addNote(note, QStringLiteral("Long"));
    ASSERT_TRUE(editor->OpenNote(notes(), r));
    auto* view = static_cast<NoteTextView*>(text());
    // A line of at least three chunk lengths gets exactly two display breaks.
    ASSERT_EQ(view->softBreaks(), 2);

    child<QToolButton>("sbFind")->setChecked(true);
    child<QLineEdit>("editSearch")->setText(QStringLiteral("needle!"));
    editor->RefreshIdle();
    click("btnSearch");
    EXPECT_EQ(view->selectedNoteText(), QStringLiteral("NEEDLE!"));
    // notePosition maps a view position back to a note position, which removes the break inside
    // the match.
    EXPECT_EQ(view->notePosition(view->textCursor().selectionStart()), across);
    // Both matches count, including the one across the break.
    EXPECT_EQ(child<QLabel>("lblFindCount")->text(), QStringLiteral("1 of 2"));
    click("btnSearch");
    EXPECT_EQ(view->selectedNoteText(), QStringLiteral("needle!"));
    click("btnSearch"); // round to the first again
    EXPECT_EQ(view->selectedNoteText(), QStringLiteral("NEEDLE!"));

    // Replace takes the match with the break inside it; the line break before stays.
    child<QLineEdit>("editReplace")->setText(QStringLiteral("pin"));
    click("btnReplace");
    QString expected = note;
    // The expected text is built on the note's own positions, so only the seven characters of the
    // match change.
    expected.replace(across, 7, QStringLiteral("pin"));
    EXPECT_TRUE(view->noteText() == expected);
    EXPECT_EQ(view->selectedNoteText(), QStringLiteral("needle!")) << "the next match selected";

    // Undo restores the note exactly, so Replace All starts from the same text.
    view->undo();
    ASSERT_TRUE(view->noteText() == note);
    editor->ReplaceAll();
    expected.replace(QStringLiteral("needle!"), QStringLiteral("pin"));
    EXPECT_TRUE(view->noteText() == expected);
    EXPECT_EQ(child<QLabel>("lblFindCount")->text(), QStringLiteral("2 replaced"));
    ASSERT_TRUE(editor->Save());
    EXPECT_TRUE(bodyOf(r) == expected);
    // Only the note's own two line breaks are saved: the one after "head" and the one before
    // "tail".
    EXPECT_EQ(bodyOf(r).count(QLatin1Char('\n')), 2);

    // A line break searched for is never one of the display's.
    child<QLineEdit>("editSearch")->setText(QStringLiteral("\n"));
    ASSERT_EQ(child<QLineEdit>("editSearch")->text(), QStringLiteral("\n"));
    editor->ReplaceAll();
    // Exactly the note's two real line breaks are replaced. The view's two display breaks are not
    // counted.
    EXPECT_EQ(child<QLabel>("lblFindCount")->text(), QStringLiteral("2 replaced"));
}
