/*
 * Drives a real NotesPage over a store opened by NotesFixture, with recording fakes in place of
 * the host, the editor launcher and the page actions. Each test can then check both what the store
 * and the widgets show and what the page asked its collaborators to do. SetUp loads the English
 * texts, opens the store and builds the page from NotesPageParts. Tests add notes through the
 * store with addNote and expect the page to follow without a reload. They find menus, actions and
 * fields by object name and send keys and mouse events with QTest, so tests that rely on focus or
 * layout show and activate the page first.
 */
#include "notes/ui/NotesPage.h"

#include "../NotesFixture.h"
#include "config/Config.h"
#include "config/Configuration.h"
#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "controls/DragMime.h"
#include "controls/THyDataGrid.h"
#include "controls/THySkinTreeView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

// Records status lines by number, messages and confirmation questions. A later text for the same
// line replaces the earlier one.
class RecordingHost : public NotesPageHost {
public:
    void DisplayStateInfo(const QString& text, int line) override { status[line] = text; }
    void ShowMessage(const QString& text) override { messages << text; }
    // Records each question and replies with answer, which tests set to false to take the refusal
    // path.
    bool Confirm(const QString& text) override {
        questions << text;
        return answer;
    }
    QMap<int, QString> status;
    QStringList messages, questions;
    bool answer = true;
};

// Records each opened note as a (category, row) pair plus the cell it was opened from, and reports
// success every time. editType and editNumber let tests pretend a note is open in the editor; -1
// means none.
class RecordingEditor : public NoteEditorLauncher {
public:
    bool OpenNote(int typeIndex, int row, const QRect& cell) override {
        opened << qMakePair(typeIndex, row);
        cells << cell;
        return true;
    }
    int EditTypeIndex() const override { return editType; }
    int EditNumber() const override { return editNumber; }
    QList<QPair<int, int>> opened;
    QList<QRect> cells;
    int editType = -1, editNumber = -1;
};

class RecordingActions : public NotesPageActions {
public:
    // The second argument is ignored. Modes are stored as ints so that whole sequences compare
    // against a QList<int>.
    void CopyNote(NotesPageRules::CopyMode mode, bool) override { copies << int(mode); }
    void DeleteNote() override { ++deletes; }
    void CreateNewNote() override { ++created; }
    void ShowSearch(bool shown) override { searches << shown; }
    QList<int> copies;
    QList<bool> searches;
    int deletes = 0;
    int created = 0;
};

class NotesPageTest : public NotesFixture {
protected:
    // The fixture's setup runs first so that open() has its data to read before the page is built.
    void SetUp() override {
        NotesFixture::SetUp();
        ASSERT_TRUE(texts.Load(LangEnglish));
        store = open();
        page =
            std::make_unique<NotesPage>(NotesPageParts{*store, config, texts, unlock, host, actions, editor});
        // At 700 wide the list starts with all three columns, which the header test relies on.
        page->resize(700, 400);
    }
    // The page is destroyed while the store, texts and fakes it was built from still exist.
    void TearDown() override { page.reset(); }

    // Files a note in `typeIndex` and returns its row there.
    TRow* addNote(int typeIndex, const QString& content, bool locked = false) {
        // The new note is taken to be the table's last row, which is what the -1 argument gives in
        // these tests.
        EXPECT_TRUE(store->CreateText(content, typeIndex, QString(), -1));
        TDataTable* table = store->CreateFileDT(typeIndex);
        TRow* row = table->Items(table->ItemCount() - 1);
        // Only the row's lock cell is set, so the body stays readable; later tests rely on that to
        // check the cell-only size.
        if (locked)
            row->Items(NotesStore::ncLocked)->SetAsBool(true);
        return row;
    }
    // Actions are found by object name; a wrong name gives a null pointer.
    QAction* action(const char* name) { return page->findChild<QAction*>(QLatin1String(name)); }
    // Returns the loaded interface text for a group and number, so expectations follow the
    // language files.
    QString lang(int group, int number) { return texts.GetLangText(group, number); }

    Configuration config;
    InterfaceTexts texts;
    RecordingHost host;
    RecordingEditor editor;
    RecordingActions actions;
    std::unique_ptr<NotesStore> store;
    std::unique_ptr<NotesPage> page;
};

} // namespace

TEST_F(NotesPageTest, ShowsTheCurrentCategoryAndFollowsNotesAddedThroughTheStore) {
    EXPECT_EQ(page->objectName(), QStringLiteral("frmText"));
    // LoadData shows category 1; the page's table is then the store's own file table for it, not a
    // copy.
    page->LoadData(1);
    EXPECT_EQ(page->TypeIndex(), 1);
    ASSERT_EQ(page->ShownTable(), store->CreateFileDT(1));
    EXPECT_EQ(page->ShownTable()->ItemCount(), 0);

    addNote(1, QStringLiteral("first words"));
    // The note added through the store reaches the grid without another LoadData.
    ASSERT_EQ(page->List().DataTable()->ItemCount(), 1);
    const THyCell cell = page->List().FilledCell(0, 1);
    EXPECT_EQ(cell.Text, page->ShownTable()->Items(0)->Items(NotesStore::ncCaption)->Text());
    EXPECT_FALSE(cell.Text.isEmpty());
    // A line under the last row.
    EXPECT_TRUE(page->List().FilledCell(1, 0).DrawTop);
}

TEST_F(NotesPageTest, RowChangeWritesTheSizeIntoStatusLineOne) {
    page->LoadData(1);
    addNote(1, QStringLiteral("12345"));
    host.status[2] = QStringLiteral("old");
    config.SetLanguage(LangEnglish);
    page->ShownTable()->SetRowIndex(0);
    EXPECT_EQ(host.status[1], lang(7, 1) + QStringLiteral(": 5 ") + lang(7, 33) + u'.');
    config.SetLanguage(LangChinese);
    page->ShownTable()->SetRowIndex(-1);
    page->ShownTable()->SetRowIndex(0);
    EXPECT_FALSE(host.status[1].endsWith(u'.'));
    EXPECT_TRUE(host.status[2].isEmpty());
    page->ShownTable()->SetRowIndex(-1);
    EXPECT_TRUE(host.status[1].isEmpty());
}

// Older versions stored twice the count until the first edit; the line shows the body's count,
// and follows a save of the note while it is the current row.
TEST_F(NotesPageTest, TheSizeIsTheTextsCountAndFollowsASave) {
    page->LoadData(1);
    TRow* note = addNote(1, QStringLiteral("56 characters? no: twenty-eight"));
    // The size cell holds 62 while the body has 31 characters; the page shows 31.
    note->Items(NotesStore::ncSize)->SetValue(62);
    page->ShownTable()->SetRowIndex(0);
    EXPECT_EQ(page->ShownSize(note), 31);
    EXPECT_TRUE(host.status[1].contains(QStringLiteral(": 31 ")));

    // After the body is saved the cell is set to 5, and the status line follows that change on the
    // current row.
    ASSERT_EQ(store->WriteTextBody(note, QStringLiteral("typed")), BodyStatus::Ok);
    note->Items(NotesStore::ncSize)->SetValue(5);
    EXPECT_TRUE(host.status[1].contains(QStringLiteral(": 5 "))) << host.status[1].toStdString();

    // A locked note without the password: the cell is all there is.
    TRow* locked = addNote(1, QStringLiteral("secret"), true);
    // No password is given, so the locked note's size comes from its cell: "secret" is 6.
    EXPECT_EQ(page->ShownSize(locked), 6);
    EXPECT_EQ(page->ShownSize(nullptr), -1);
}

TEST_F(NotesPageTest, HeadersNameTheirColumnsAndTheTimeColumnGoesWhenNarrow) {
    // The page is shown so that the grid lays out its headers and column widths.
    page->show();
    THyDataGrid& list = page->List();
    ASSERT_EQ(list.ColumnCount(), 3);
    EXPECT_TRUE(list.HeaderButton(0)->text().isEmpty());
    EXPECT_EQ(list.HeaderButton(1)->text(), QStringLiteral("Caption"));
    EXPECT_EQ(list.HeaderButton(2)->text(), QStringLiteral("Modified"));
    EXPECT_LT(list.ColumnWidth(0), 60) << "the icon column stays narrow";
    EXPECT_GT(list.ColumnWidth(1), list.ColumnWidth(2));

    page->LoadData(1);
    addNote(1, QStringLiteral("a note"));
    const QString shown = list.FilledCell(0, 2).Text;
    // The note was just made, so its modified text contains this year.
    EXPECT_TRUE(shown.contains(QString::number(QDate::currentDate().year()))) << shown.toStdString();

    // With a 101-wide panel, a 420-wide page drops the time column and a 900-wide one brings it
    // back with its header.
    page->SetCategoryPanelWidth(101);
    page->resize(420, 400);
    // Resizes are applied through events, so they are processed before the columns are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.ColumnCount(), 2);
    page->resize(900, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.ColumnCount(), 3);
    EXPECT_EQ(list.HeaderButton(2)->text(), QStringLiteral("Modified"));
}

TEST_F(NotesPageTest, HeaderClicksSortTheShownNotes) {
    page->show();
    page->LoadData(1);
    addNote(1, QStringLiteral("beta"));
    addNote(1, QStringLiteral("Alpha"));
    addNote(1, QStringLiteral("gamma"));
    TDataTable* shown = page->ShownTable();
    // Made in this order within a second: the times say which was changed last.
    shown->Items(0)->Items(NotesStore::ncModified)->SetText(QStringLiteral("2030-01-03 00:00:01"));
    shown->Items(2)->Items(NotesStore::ncModified)->SetText(QStringLiteral("2030-01-02 00:00:01"));
    auto captions = [&] {
        QStringList out;
        for (int i = 0; i < shown->ItemCount(); ++i)
            out << shown->Items(i)->Items(NotesStore::ncCaption)->Text();
        return out;
    };
    // The first click sorts captions ascending ignoring case, and a second click on the same
    // header reverses the order.
    QTest::mouseClick(page->List().HeaderButton(1), Qt::LeftButton);
    EXPECT_EQ(captions(), (QStringList{"Alpha", "beta", "gamma"}));
    QTest::mouseClick(page->List().HeaderButton(1), Qt::LeftButton);
    EXPECT_EQ(captions(), (QStringList{"gamma", "beta", "Alpha"}));
    QTest::mouseClick(page->List().HeaderButton(2), Qt::LeftButton);
    EXPECT_EQ(captions(), (QStringList{"Alpha", "gamma", "beta"}));
    // The icon column does not sort.
    QTest::mouseClick(page->List().HeaderButton(0), Qt::LeftButton);
    EXPECT_EQ(captions(), (QStringList{"Alpha", "gamma", "beta"}));
}

TEST_F(NotesPageTest, EveryListActionHasItsKey) {
    // Key clicks reach the list only in an active window, so the test waits until the page is
    // active.
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->LoadData(1);
    addNote(1, QStringLiteral("one"));
    addNote(1, QStringLiteral("two"));
    THyDataGrid& list = page->List();
    list.setFocus();
    page->ShownTable()->SetRowIndex(0);
    // Each key is expected to reach exactly one action, so counting the calls shows both the
    // mapping and that no key fired twice.
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(actions.deletes, 1);
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(actions.copies,
              (QList<int>{int(NotesPageRules::CopyMode::Content), int(NotesPageRules::CopyMode::Caption)}));
    // End moves to the last of the two rows, and Return then opens row 1 in the editor.
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(page->ShownTable()->RowIndex(), 1);
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_EQ(editor.opened.size(), 1);
    EXPECT_EQ(editor.opened[0].second, 1);
    QTest::keyClick(&list, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(actions.created, 1);
    QTest::keyClick(&list, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(actions.searches, QList<bool>{true});

    // Shift+F10 and the Menu key open the context menu of the list and of the tree.
    auto* menu = page->findChild<QMenu*>(QStringLiteral("pmText"));
    // Shift+F10 on the list opens the text menu found by name.
    QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    auto* typeMenu = page->findChild<QMenu*>(QStringLiteral("pmType"));
    page->Tree().setFocus();
    QTest::keyClick(&page->Tree(), Qt::Key_Menu);
    EXPECT_TRUE(typeMenu->isVisible());
    // Opening the tree's menu by key targets the shown category, so the selected node is the
    // current type.
    EXPECT_EQ(page->Tree().SelectNodeIndex(), page->TypeIndex());
    typeMenu->hide();
    // Without a current row there is nothing to delete.
    page->ShownTable()->SetRowIndex(-1);
    list.setFocus();
    // With no current row Delete does nothing, so the count stays at one.
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(actions.deletes, 1);

    // Tab goes from the tree to the list and back; the sort buttons come after the rows.
    page->Tree().setFocus();
    // From the tree Tab reaches the list, and the next Tab reaches a header button inside the
    // list.
    QTest::keyClick(&page->Tree(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &list);
    QTest::keyClick(&list, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("HyDataGridHeaderButton"));
    EXPECT_TRUE(list.isAncestorOf(QApplication::focusWidget()));
    // Backtab from the header returns to the list, and one more returns to the tree.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(&list, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), &page->Tree());
}

TEST_F(NotesPageTest, F2RenamesTheCurrentNoteInPlace) {
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->LoadData(1);
    addNote(1, QStringLiteral("first"));
    addNote(1, QStringLiteral("second"));
    THyDataGrid& list = page->List();
    list.setFocus();
    page->ShownTable()->SetRowIndex(1);
    // The field is looked up again each time because it is deleted when an edit ends.
    auto field = [&] { return list.findChild<QLineEdit*>(QStringLiteral("editNoteCaption")); };
    auto caption = [&](int row) { return page->ShownTable()->Items(row)->Items(NotesStore::ncCaption)->Text(); };

    // Escape leaves the caption as it was.
    QTest::keyClick(&list, Qt::Key_F2);
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->text(), QStringLiteral("second"));
    EXPECT_TRUE(field()->hasFocus());
    // The field covers exactly the caption cell of the row being renamed.
    EXPECT_EQ(field()->geometry(), list.CellRect(1, NotesPageRules::colCaption));
    QTest::keyClicks(field(), QStringLiteral("dropped"));
    QTest::keyClick(field(), Qt::Key_Escape);
    // The field goes through deferred deletion, so those events are delivered before checking that
    // it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(field(), nullptr);
    EXPECT_EQ(caption(1), QStringLiteral("second"));
    EXPECT_TRUE(list.hasFocus());

    // Return keeps the new caption; a blank one is no caption.
    QTest::keyClick(&list, Qt::Key_F2);
    QTest::keyClicks(field(), QStringLiteral("Renamed"));
    QTest::keyClick(field(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(caption(1), QStringLiteral("Renamed"));
    // Renaming stamps the modified time.
    EXPECT_FALSE(page->ShownTable()->Items(1)->Items(NotesStore::ncModified)->Text().isEmpty());
    QTest::keyClick(&list, Qt::Key_F2);
    // Blank text is rejected: the caption stays "Renamed" and the other row is untouched.
    field()->setText(QStringLiteral("  "));
    QTest::keyClick(field(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(caption(1), QStringLiteral("Renamed"));
    EXPECT_EQ(caption(0), QStringLiteral("first"));
    // The field keeps its Return: the list behind it opens no note.
    EXPECT_TRUE(editor.opened.isEmpty());
}

// A note filed while a header sorts the list goes where that order puts it.
TEST_F(NotesPageTest, ANewNoteKeepsTheListsSortOrder) {
    page->show();
    page->LoadData(1);
    addNote(1, QStringLiteral("beta"));
    addNote(1, QStringLiteral("delta"));
    // With no header sorting, the given row comes back unchanged.
    EXPECT_EQ(page->KeepSortOrder(0), 0) << "no header sorts: the row stays";
    QTest::mouseClick(page->List().HeaderButton(1), Qt::LeftButton);
    // The new note is filed at row 0, which breaks the caption order until KeepSortOrder moves it.
    // Among beta, delta and gamma it lands at row 2.
    ASSERT_TRUE(store->CreateText(QStringLiteral("gamma"), 1, QString(), 0));
    const int row = page->KeepSortOrder(0);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(page->ShownTable()->Items(row)->Items(NotesStore::ncCaption)->Text(), QStringLiteral("gamma"));
    // Moving the row does not clear the sort state shown on the caption header.
    EXPECT_EQ(page->List().HeaderArrow(1), 1) << "the header still shows the order";
}

TEST_F(NotesPageTest, SplitterKeepsTheLastAcceptedWidth) {
    page->show();
    // 350 is refused and the width stays at the last accepted 101. Save stores only an accepted
    // width, here 349.
    EXPECT_TRUE(page->SetCategoryPanelWidth(101));
    EXPECT_FALSE(page->SetCategoryPanelWidth(350));
    EXPECT_EQ(page->CategoryPanelWidth(), 101);
    EXPECT_TRUE(page->SetCategoryPanelWidth(349));
    page->Save();
    EXPECT_EQ(config.ModuleValue(mnText, tcCategoryWidth), 349);
}

TEST_F(NotesPageTest, NewCategoryAndChildGoIntoTheTableAndTheTree) {
    THySkinTreeView& tree = page->Tree();
    const int before = store->TypeDT().ItemCount();
    const size_t nodes = tree.Model().AllNodes().size();
    // With category 1 selected, the new category and then its child are appended to the type table
    // and the tree.
    tree.SetSelected(tree.FindNodeByIndex(1));
    page->NewCategory(false);
    page->NewCategory(true);
    ASSERT_EQ(store->TypeDT().ItemCount(), before + 2);
    EXPECT_EQ(tree.Model().AllNodes().size(), nodes + 2);
    TRow* child = store->TypeDT().Items(before + 1);
    EXPECT_EQ(child->Items(NotesStore::tcName)->Text(), lang(12, 72));
    // The child's parent is the row added just before it, so the second call works under the
    // category the first call made.
    EXPECT_EQ(child->Items(NotesStore::tcParent)->Text(), QString::number(before));
}

TEST_F(NotesPageTest, TypeMenuRefusesChildAndDeletionOnFixedCategories) {
    page->show();
    THySkinTreeView& tree = page->Tree();
    // The bin's row centre is computed from the model so the context event hits that node.
    const QPoint bin =
        tree.visualRect(tree.Model().IndexOf(tree.FindNodeByIndex(store->RecycleBinIndex()))).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, bin, tree.viewport()->mapToGlobal(bin));
    QApplication::sendEvent(tree.viewport(), &event);
    // The menu state is set after the event so that it reflects the fixed category under the
    // mouse.
    page->UpdateTypeMenu();
    EXPECT_FALSE(action("muTypeNewChild")->isEnabled());
    EXPECT_FALSE(action("muTypeDelete")->isEnabled());
    EXPECT_TRUE(action("muTypeModifyName")->isEnabled());
    EXPECT_FALSE(action("muTypeAlignCenter")->isVisible());
    // The menu is closed so that it does not stay open into later tests.
    page->findChild<QMenu*>(QStringLiteral("pmType"))->close();
}

TEST_F(NotesPageTest, DeletingACategoryIsRefusedForLockedOrOpenNotesAndAsksFirst) {
    // A locked note in category 3 refuses the deletion with text 7/85 before any question is
    // asked.
    addNote(3, QStringLiteral("secret"), true);
    EXPECT_FALSE(page->DeleteCategory(3));
    EXPECT_EQ(host.messages, QStringList{lang(7, 85)});

    TRow* note = addNote(4, QStringLiteral("in the editor"));
    const QString body = store->BodyPath(note);
    ASSERT_TRUE(QFile::exists(body));
    // The editor reports category 4 as open, so deletion is refused with 7/12 and the body stays.
    editor.editType = 4;
    EXPECT_FALSE(page->DeleteCategory(4));
    EXPECT_EQ(host.messages.last(), lang(7, 12));
    editor.editType = -1;

    // Declining the question leaves everything in place. The question quotes the category name and
    // ends with the warning text on its own line.
    host.answer = false;
    EXPECT_FALSE(page->DeleteCategory(4));
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].endsWith(u'\n' + lang(11, 32)));
    EXPECT_TRUE(host.questions[0].contains(
        u'"' + store->TypeDT().Items(4)->Items(NotesStore::tcName)->Text() + u'"'));
    EXPECT_TRUE(QFile::exists(body));

    host.answer = true;
    const int number = NotesStore::NoteNumber(note);
    // On confirmation the note moves to the recycle bin with its number and body kept. The
    // category's data file goes, and the category is only marked deleted in the type table while
    // its tree node is removed.
    EXPECT_TRUE(page->DeleteCategory(4));
    // Its notes go to the recycle bin, on disk at once.
    EXPECT_TRUE(QFile::exists(body));
    EXPECT_FALSE(QFile::exists(store->DataFolder() + QStringLiteral("Text/4.dat")));
    TDataTable* bin = store->CreateFileDT(store->RecycleBinIndex());
    ASSERT_EQ(bin->ItemCount(), 1);
    EXPECT_EQ(NotesStore::NoteNumber(bin->Items(0)), number);
    EXPECT_TRUE(store->TypeDT().Items(4)->Items(NotesStore::tcDeleted)->AsBool());
    EXPECT_EQ(page->Tree().FindNodeByIndex(4), nullptr);
}

TEST_F(NotesPageTest, DroppingANoteOnACategoryMovesItWithItsOrigin) {
    page->LoadData(1);
    TRow* note = addNote(1, QStringLiteral("moving"));
    const int number = NotesStore::NoteNumber(note);
    const QString body = store->BodyPath(note);

    // Dropping onto the note's own category changes nothing.
    page->DropNoteOnCategory(0, 1); // its own category: nothing
    EXPECT_EQ(page->ShownTable()->ItemCount(), 1);

    // The editor reports this very note as open, so the drop is refused with 7/64 and the note
    // stays.
    editor.editType = 1;
    editor.editNumber = number;
    page->DropNoteOnCategory(0, store->RecycleBinIndex());
    EXPECT_EQ(host.messages, QStringList{lang(7, 64)});
    EXPECT_EQ(page->ShownTable()->ItemCount(), 1);
    editor.editType = editor.editNumber = -1;

    // The move takes the note to the bin and records category 1 as its origin.
    page->DropNoteOnCategory(0, store->RecycleBinIndex());
    EXPECT_EQ(page->ShownTable()->ItemCount(), 0);
    TDataTable* bin = store->CreateFileDT(store->RecycleBinIndex());
    ASSERT_EQ(bin->ItemCount(), 1);
    EXPECT_EQ(NotesStore::NoteNumber(bin->Items(0)), number);
    EXPECT_EQ(bin->Items(0)->Items(NotesStore::ncOrigin)->Text(), QStringLiteral("1"));
    EXPECT_TRUE(QFile::exists(body)); // the body stays with the note
}

TEST_F(NotesPageTest, ClicksOpenOrCopyUnderTheLockRule) {
    page->show();
    page->LoadData(1);
    addNote(1, QStringLiteral("open"));
    addNote(1, QStringLiteral("locked"), true);
    THyDataGrid& list = page->List();
    // Clicks go to the grid's viewport at the centre of the cell rectangle, in viewport
    // coordinates.
    auto click = [&](int row, int column, bool twice = false) {
        const QPoint at = list.CellRect(row, column).center();
        if (twice)
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    };
    click(0, 1);
    EXPECT_EQ(actions.copies, QList<int>{int(NotesPageRules::CopyMode::ContentOrCaption)});
    click(1, 1); // locked, no password yet: nothing
    EXPECT_EQ(actions.copies.size(), 1);
    // A caption click on a locked note does not ask for the password.
    EXPECT_EQ(unlock.prompts(), 0);
    // With the password given, a click still never copies a locked note's text.
    unlock.SetUnlockKey(QStringLiteral("key"));
    click(1, 1);
    EXPECT_EQ(actions.copies, (QList<int>{int(NotesPageRules::CopyMode::ContentOrCaption),
                                          int(NotesPageRules::CopyMode::Caption)}));
    unlock.SetUnlockKey(QString());
    actions.copies.removeLast();
    click(1, 0); // the icon asks for the password; the prompt is cancelled
    EXPECT_EQ(unlock.prompts(), 1);
    EXPECT_TRUE(editor.opened.isEmpty());
    click(0, 0);
    ASSERT_EQ(editor.opened.size(), 1);
    EXPECT_EQ(editor.opened[0], qMakePair(1, 0));
    // The editor is placed by the clicked cell, in screen coordinates.
    const QRect cell = list.CellRect(0, 0);
    EXPECT_EQ(editor.cells[0], QRect(list.viewport()->mapToGlobal(cell.topLeft()), cell.size()));

    // Enter opens the current row.
    page->ShownTable()->SetRowIndex(0);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(editor.opened.size(), 2);
}

TEST_F(NotesPageTest, TextMenuFollowsTheRowUnderTheRightButton) {
    page->show();
    page->LoadData(1);
    addNote(1, QStringLiteral("locked"), true);
    THyDataGrid& list = page->List();
    // The right press alone sets the current row and opens the menu. The locked row offers unlock,
    // not lock, and restore stays hidden outside the bin.
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, list.CellRect(0, 1).center());
    auto* menu = page->findChild<QMenu*>(QStringLiteral("pmText"));
    EXPECT_EQ(page->ShownTable()->RowIndex(), 0);
    EXPECT_TRUE(action("muTextUnlock")->isEnabled());
    EXPECT_FALSE(action("muTextLock")->isEnabled());
    EXPECT_FALSE(action("muTextRestore")->isVisible());
    menu->close();
    // The release completes the press after the menu is closed.
    QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, list.CellRect(0, 1).center());
}

TEST_F(NotesPageTest, PathFollowsTheShownCategoryAndItsRenaming) {
    THySkinTreeView& tree = page->Tree();
    // Selecting a node makes it the shown category, and the label shows its whole path.
    tree.SetSelected(tree.FindNodeByIndex(6)); // a child of category 5
    auto* path = page->findChild<QLabel*>(QStringLiteral("lblPath"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(page->TypeIndex(), 6);
    EXPECT_EQ(path->text(), tree.GetNodePathString(tree.FindNodeByIndex(6)));
    // Renaming the parent updates the label at once, with " >> " between the levels.
    ASSERT_TRUE(tree.Model().Rename(tree.FindNodeByIndex(5), QStringLiteral("Renamed")));
    EXPECT_TRUE(path->text().startsWith(QStringLiteral("Renamed >> "))) << path->text().toStdString();
}

TEST_F(NotesPageTest, TreeDropsNotesFromTheListAndKeepsFixedCategoriesAtTheTop) {
    page->show();
    page->LoadData(1);
    addNote(1, QStringLiteral("dragged"));
    addNote(1, QStringLiteral("stays"));
    THySkinTreeView& tree = page->Tree();
    THyDataGrid& list = page->List();
    auto centre = [&](int typeIndex) {
        return tree.visualRect(tree.Model().IndexOf(tree.FindNodeByIndex(typeIndex))).center();
    };

    page->ShownTable()->SetRowIndex(0);
    const int number = NotesStore::NoteNumber(page->ShownTable()->Items(0));
    // The mime carries the grid's current row, so dropping it on the bin moves that note and
    // records its origin.
    GridRowsMime rows(&list);
    EXPECT_TRUE(tree.DropAt(&rows, &list, centre(store->RecycleBinIndex())));
    ASSERT_EQ(page->ShownTable()->ItemCount(), 1);
    TDataTable* bin = store->CreateFileDT(store->RecycleBinIndex());
    ASSERT_EQ(bin->ItemCount(), 1);
    EXPECT_EQ(NotesStore::NoteNumber(bin->Items(0)), number);
    EXPECT_EQ(bin->Items(0)->Items(NotesStore::ncOrigin)->Text(), QStringLiteral("1"));

    // The recycle bin may go next to a top-level category but not into one or below the top.
    tree.SetExpanded(tree.FindNodeByIndex(5), true);
    CategoryNodeMime fixed(&tree, tree.FindNodeByIndex(store->RecycleBinIndex()));
    const QRect top = tree.visualRect(tree.Model().IndexOf(tree.FindNodeByIndex(2)));
    // A point just inside the top edge of root category 2 counts as beside it, where the bin may
    // go. Its centre counts as into it, which is refused, and the same edge of child 6 is refused
    // because it is below the top level.
    EXPECT_TRUE(tree.DragOverAt(&fixed, &tree, QPoint(top.center().x(), top.top() + 1)));
    EXPECT_FALSE(tree.DragOverAt(&fixed, &tree, top.center()));
    const QRect child = tree.visualRect(tree.Model().IndexOf(tree.FindNodeByIndex(6)));
    EXPECT_FALSE(tree.DragOverAt(&fixed, &tree, QPoint(child.center().x(), child.top() + 1)));
    // Nothing goes into a fixed category.
    CategoryNodeMime plain(&tree, tree.FindNodeByIndex(2));
    // A plain category may not go into Drafts but may go into category 3.
    EXPECT_FALSE(tree.DragOverAt(&plain, &tree, centre(store->DraftsIndex())));
    EXPECT_TRUE(tree.DragOverAt(&plain, &tree, centre(3)));
    // The drag started by the mimes is ended so that no drag state leaks into later tests.
    tree.EndNodeDrag();
}
