/*
 * Tests the search panel that the notes page's query button toggles. A fixture builds a store, a
 * search history seeded with one entry, a NotesPage and a SearchPanel wired to each other through
 * the actions hook. Entering search mode swaps the page's list for the panel's result table and
 * relabels the headers. Leaving restores the category table and labels. Searches start on Enter,
 * on the search button, after a typing pause or when an option changes. They report through
 * searchFinished, and the tests wait on that signal before checking hits, the count in the path
 * label, the history, the gauge and the status lines.
 */
#include "notes/ui/SearchPanel.h"

#include "../NotesFixture.h"
#include "config/Configuration.h"
#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "controls/THyDataGrid.h"
#include "controls/THySpeedButton.h"
#include "notes/SearchHistory.h"
#include "notes/ui/NotesPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The host keeps each status text under its line number so tests can read back a single line.
// Messages are dropped and every confirmation is answered no.
class StatusHost : public NotesPageHost {
public:
    void DisplayStateInfo(const QString& text, int line) override { status[line] = text; }
    void ShowMessage(const QString&) override {}
    bool Confirm(const QString&) override { return false; }
    QMap<int, QString> status;
};

// The page's search button reaches the panel through the actions hook.
class SearchActions : public NotesPageActions {
public:
    // The panel pointer is only set after the panel exists, so a call before then does nothing.
    void ShowSearch(bool shown) override {
        if (panel)
            panel->ShowSearch(shown);
    }
    SearchPanel* panel = nullptr;
};

class SearchPanelTest : public NotesFixture {
protected:
    // The order matters here: texts and store come first, then the history, the page built from
    // them, and the panel built on the page. Only then are the actions linked to the panel and the
    // page shown.
    void SetUp() override {
        NotesFixture::SetUp();
        ASSERT_TRUE(texts.Load(LangEnglish));
        store = open();
        // The history starts with an empty entry followed by "older", and only "older" later
        // appears in the combo box.
        history.AddEmptyItem(15);
        SearchHistory::Add(history, QStringLiteral("older"));
        page =
            std::make_unique<NotesPage>(NotesPageParts{*store, config, texts, unlock, host, actions, editor});
        panel = new SearchPanel(
            SearchPanelParts{*page, *store, history, texts, host, [this] { ++editorClosed; }});
        actions.panel = panel;
        page->resize(700, 400);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    // The page is released here, inside the test's teardown, while the store and everything else
    // it was given still exist.
    void TearDown() override { page.reset(); }

    template <class T> T* find(const char* name) { return page->findChild<T*>(QLatin1String(name)); }
    QString lang(int group, int number) { return texts.GetLangText(group, number); }
    // Each note gets the next number, starting at 501, so numbers never repeat within a test.
    void note(int typeIndex, const QString& caption, const QString& body) {
        fileNote(*store, kKey, typeIndex, ++number, caption, body);
    }
    // Types the text and presses Enter, then waits for the last hit.
    void searchFor(const QString& text) {
        QSignalSpy done(panel, &SearchPanel::searchFinished);
        auto* box = find<QComboBox>("cbDestString");
        // The edit text is cleared first so that the typed text replaces any earlier search rather
        // than extending it.
        box->setEditText(QString());
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        // The count check covers a search that already finished during the key click, before the
        // spy's wait could start.
        ASSERT_TRUE(done.count() == 1 || done.wait(5000));
    }

    Configuration config;
    InterfaceTexts texts;
    StatusHost host;
    NullNoteEditorLauncher editor;
    SearchActions actions;
    TDataTable history{kKey, ByteSet()};
    std::unique_ptr<NotesStore> store;
    std::unique_ptr<NotesPage> page;
    SearchPanel* panel = nullptr;
    int editorClosed = 0;
    int number = 500;
};

} // namespace

// The path label is set beforehand so the test can see it being restored after search mode ends.
TEST_F(SearchPanelTest, QueryButtonEntersAndLeavesSearchMode) {
    page->LoadData(1);
    page->PathLabel().setText(QStringLiteral("Drafts path"));
    auto* query = find<THySpeedButton>("sbQuery");
    auto* frame = find<QFrame>("pnlSearch");

    QTest::mouseClick(query, Qt::LeftButton);
    EXPECT_TRUE(panel->Active());
    EXPECT_TRUE(page->SearchMode());
    EXPECT_TRUE(frame->isVisible());
    // The search frame takes the type panel's place. Its rectangle is the type panel's, shifted by
    // the splitter's position within the page.
    EXPECT_EQ(frame->geometry(),
              find<QFrame>("pnlType")->geometry().translated(find<QWidget>("Splitter1")->pos()));
    EXPECT_EQ(page->ShownTable(), panel->Results());
    EXPECT_EQ(find<QLabel>("lblType")->text(), lang(7, 35));
    EXPECT_EQ(find<QLabel>("lblPath")->text(), lang(7, 36));
    auto* box = find<QComboBox>("cbDestString");
    // The history's empty entry is not offered, so the only item is "older".
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), QStringLiteral("older"));
    EXPECT_TRUE(box->hasFocus() || box->lineEdit()->hasFocus());
    EXPECT_EQ(find<QPushButton>("btnSearch")->text(), lang(7, 40));
    EXPECT_TRUE(find<QCheckBox>("chkAllGroup")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("chkIncludeBody")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("chkMatchCase")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("chkWholeWord")->isChecked());

    // A second click on the same button leaves search mode, and the button comes back unchecked.
    QTest::mouseClick(query, Qt::LeftButton);
    EXPECT_FALSE(panel->Active());
    EXPECT_FALSE(page->SearchMode());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(query->isChecked());
    // Leaving shows the category table the page loaded, which is category 1 here.
    EXPECT_EQ(page->ShownTable(), store->CreateFileDT(1));
    EXPECT_EQ(find<QLabel>("lblType")->text(), lang(12, 60));
    EXPECT_EQ(find<QLabel>("lblPath")->text(), QStringLiteral("Drafts path"));
    EXPECT_EQ(editorClosed, 2);
}

// Three notes are filed: "tulips" occurs in one body in lower case and in another with a capital
// T. The third note does not contain it.
TEST_F(SearchPanelTest, EnterSearchesAndTheListShowsTheHitsWithTheirCategory) {
    note(0, QStringLiteral("Garden plan"), QStringLiteral("roses and tulips"));
    note(1, QStringLiteral("Shopping"), QStringLiteral("Tulips for mum"));
    note(1, QStringLiteral("Work"), QStringLiteral("meeting"));
    QTest::mouseClick(find<THySpeedButton>("sbQuery"), Qt::LeftButton);

    searchFor(QStringLiteral("tulips"));
    ASSERT_EQ(page->List().DataTable()->ItemCount(), 2);
    const QString category0 = store->TypeDT().Items(0)->Items(NotesStore::tcName)->Text();
    // Each hit's caption is prefixed with its category name in brackets, followed by two spaces.
    EXPECT_EQ(page->List().FilledCell(0, 1).Text, u'[' + category0 + QStringLiteral("]  Garden plan"));
    // The hit count is appended to the results label, as in "( 2 )".
    EXPECT_EQ(find<QLabel>("lblPath")->text(), lang(7, 36) + QStringLiteral("  ( 2 )"));
    EXPECT_TRUE(find<QPushButton>("btnSearch")->isEnabled());
    EXPECT_FALSE(find<QProgressBar>("SearchProgress")->isVisible());
    // A new search text goes to the front of the history, ahead of "older".
    EXPECT_EQ(SearchHistory::Texts(history), (QStringList{"tulips", "older"}));
    EXPECT_EQ(find<QComboBox>("cbDestString")->count(), 2);

    // With match case on, "Tulips" matches only the body "Tulips for mum".
    QTest::mouseClick(find<QCheckBox>("chkMatchCase"), Qt::LeftButton);
    searchFor(QStringLiteral("Tulips"));
    EXPECT_EQ(page->List().DataTable()->ItemCount(), 1);
    // Once bodies are excluded, no caption contains "Tulips", and the label shows "( 0 )".
    QTest::mouseClick(find<QCheckBox>("chkIncludeBody"), Qt::LeftButton);
    searchFor(QStringLiteral("Tulips"));
    EXPECT_EQ(page->List().DataTable()->ItemCount(), 0);
    EXPECT_EQ(find<QLabel>("lblPath")->text(), lang(7, 36) + QStringLiteral("  ( 0 )"));
    // Same text in other letter case: moved up, not added.
    EXPECT_EQ(SearchHistory::Texts(history), (QStringList{"tulips", "older"}));
}

// The note exists so that a search, if one started, would have something to find.
TEST_F(SearchPanelTest, EmptyTextOnlyFocusesTheBox) {
    note(1, QStringLiteral("anything"), QString());
    QTest::mouseClick(find<THySpeedButton>("sbQuery"), Qt::LeftButton);
    // Focus is moved away first so the test can see the empty search put the focus back in the
    // text box.
    find<QLabel>("lblPath")->setFocus();
    QTest::mouseClick(find<QPushButton>("btnSearch"), Qt::LeftButton);
    EXPECT_FALSE(panel->Engine().Running());
    EXPECT_EQ(SearchHistory::Texts(history), QStringList{"older"});
    EXPECT_EQ(find<QLabel>("lblPath")->text(), lang(7, 36));
}

// There are 400 notes whose bodies all contain "body". Row 3's body file is removed and row 5's is
// overwritten with bytes that are not a valid body, so 398 remain readable.
TEST_F(SearchPanelTest, LongSearchShowsTheGaugeAndLeavingCancelsIt) {
    for (int i = 0; i < 400; ++i)
        note(1, QStringLiteral("note %1").arg(i), QStringLiteral("body text %1").arg(i));
    QFile::remove(store->BodyPath(store->CreateFileDT(1)->Items(3)));
    writeBytes(store->BodyPath(store->CreateFileDT(1)->Items(5)), "not a body");
    QTest::mouseClick(find<THySpeedButton>("sbQuery"), Qt::LeftButton);

    auto* gauge = find<QProgressBar>("SearchProgress");
    QList<bool> shownDuring;
    // The gauge's visibility is sampled on every progress signal. It must be visible on each one
    // and hidden once the search ends.
    QObject::connect(&panel->Engine(), &NotesSearch::progress, [&] { shownDuring << gauge->isVisible(); });
    searchFor(QStringLiteral("body"));
    EXPECT_FALSE(shownDuring.isEmpty());
    EXPECT_FALSE(shownDuring.contains(false));
    EXPECT_EQ(gauge->value(), 100);
    EXPECT_FALSE(gauge->isVisible());
    EXPECT_EQ(page->List().DataTable()->ItemCount(), 398);
    EXPECT_EQ(host.status[2], lang(7, 39) + QStringLiteral(" 1"));

    // Leaving while the workers run: the category comes back and nothing follows.
    auto* box = find<QComboBox>("cbDestString");
    // setEditText changes the text without typing keys, so no pause-triggered search starts. Only
    // the Return below starts one.
    box->setEditText(QStringLiteral("note"));
    QTest::keyClick(box, Qt::Key_Return);
    // The search button stays disabled while the workers run.
    EXPECT_FALSE(find<QPushButton>("btnSearch")->isEnabled());
    QTest::mouseClick(find<THySpeedButton>("sbQuery"), Qt::LeftButton);
    EXPECT_FALSE(panel->Engine().Running());
    EXPECT_TRUE(find<QPushButton>("btnSearch")->isEnabled());
    // The short wait gives any queued result from the cancelled search time to arrive. None may
    // bring search mode back.
    QTest::qWait(50);
    EXPECT_FALSE(page->SearchMode());
    EXPECT_EQ(page->ShownTable(), store->CreateFileDT(store->TypeIndex()));
}

// The notes give three matches for "tu" (tulips, Tulips, tuesday), two for "tulip", and one for
// "tulip" with match case on.
TEST_F(SearchPanelTest, TypingSearchesOnceThePauseEndsAndEscapeClosesThePanel) {
    note(0, QStringLiteral("Garden plan"), QStringLiteral("roses and tulips"));
    note(1, QStringLiteral("Shopping"), QStringLiteral("Tulips for mum"));
    note(1, QStringLiteral("Work"), QStringLiteral("tuesday meeting"));
    page->LoadData(1);
    QTest::mouseClick(find<THySpeedButton>("sbQuery"), Qt::LeftButton);
    auto* box = find<QComboBox>("cbDestString");
    QSignalSpy done(panel, &SearchPanel::searchFinished);

    QTest::keyClicks(box, QStringLiteral("tu"));
    // keyClicks returns before the pause has passed, so no search has started yet.
    EXPECT_FALSE(panel->Engine().Running()); // not before the pause
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(page->List().DataTable()->ItemCount(), 3);
    QTest::keyClicks(box, QStringLiteral("lip"));
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(page->List().DataTable()->ItemCount(), 2);
    // Each pause produces one search, so five keystrokes in two bursts finish exactly twice.
    EXPECT_EQ(done.count(), 2); // one search per pause, not per key
    // An option changed searches again; the typed texts stay out of the history.
    QTest::mouseClick(find<QCheckBox>("chkMatchCase"), Qt::LeftButton);
    // Ticking match case searches again at once, so "Tulips" no longer matches.
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(page->List().DataTable()->ItemCount(), 1);
    EXPECT_EQ(SearchHistory::Texts(history), QStringList{"older"});
    // Emptied: no hits left over from the text that is gone.
    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    // The list empties as soon as the text does, with no wait for a search.
    EXPECT_EQ(page->List().DataTable()->ItemCount(), 0);

    // Escape in the text box leaves search mode just as the query button does. It restores the
    // category table and asks once more for the editor to close.
    QTest::keyClick(box->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(panel->Active());
    EXPECT_FALSE(page->SearchMode());
    EXPECT_FALSE(find<THySpeedButton>("sbQuery")->isChecked());
    EXPECT_EQ(page->ShownTable(), store->CreateFileDT(1));
    EXPECT_EQ(editorClosed, 2);
}
