/*
 * Tests NoteMatcher's case and whole-word rules against a shared table of cases, and NotesSearch
 * running over a NotesStore that NotesFixture opens. Each test adds notes through fileNote and
 * categories straight into TypeDT. run starts a search into the results table that NewResultsTable
 * created, waits for it to finish and returns each hit's note number and category in table order.
 * SearchHistory tests check the recent-search list kept in one row of a TDataTable and its round
 * trip through a saved file.
 */
#include "notes/NotesSearch.h"

#include "MatchTable.h"
#include "NotesFixture.h"
#include "notes/SearchHistory.h"

#include <QCoreApplication>

TEST(NoteMatcherTest, CaseAndWholeWordRules) {
    for (const MatchCase& c : MatchTable()) {
        // A fresh matcher for each case, built with that case's text and its two flags.
        const NoteMatcher matcher(QString::fromUtf8(c.what), c.matchCase, c.wholeWord);
        EXPECT_EQ(matcher.Matches(QString::fromUtf8(c.text)), c.found)
            << c.what << " in " << c.text << " case " << c.matchCase << " word " << c.wholeWord;
    }
}

namespace {

class NotesSearchTest : public NotesFixture {
protected:
    void SetUp() override {
        NotesFixture::SetUp();
        store = open();
        search = std::make_unique<NotesSearch>(*store);
        results = search->NewResultsTable();
    }
    // Destroys the search while the store it was built from still exists.
    void TearDown() override { search.reset(); }

    int add(int typeIndex, const QString& caption, const QString& body) {
        // Numbers start above 1000, so the first added note is 1001.
        const int number = ++FNumber;
        fileNote(*store, kKey, typeIndex, number, caption, body);
        return number;
    }
    int addCategory(const QString& name, bool deleted = false) {
        // The category row is built as text, with the deleted flag as the third value filled in.
        // GrowDTArray follows so the store has a slot for the new category's notes table.
        store->TypeDT().AddItem(QStringLiteral("%1,-1,%2,0,%3,0,,,,").arg(99).arg(name).arg(deleted ? 1 : 0));
        store->GrowDTArray();
        return store->TypeDT().ItemCount() - 1;
    }
    // Numbers and categories of the hits, in table order.
    QList<QPair<int, int>> run(const QString& what, NoteSearchOptions options = {}) {
        // Start must accept the search; WaitForFinished blocks until all hits have been written
        // into results.
        EXPECT_TRUE(search->Start(what, options, results.get()));
        search->WaitForFinished();
        QList<QPair<int, int>> hits;
        for (int i = 0; i < results->ItemCount(); ++i)
            hits << qMakePair(NotesStore::NoteNumber(results->Items(i)),
                              results->Items(i)->Items(NotesStore::ncCategory)->Value());
        return hits;
    }

    std::unique_ptr<NotesStore> store;
    std::unique_ptr<NotesSearch> search;
    std::unique_ptr<TDataTable> results;
    int FNumber = 1000;
};

} // namespace

TEST_F(NotesSearchTest, HitsAreCopiesInCategoryOrderWithTheirCategory) {
    const int other = addCategory(QStringLiteral("Other"));
    const int a = add(other, QStringLiteral("apple pie"), QStringLiteral("recipe"));
    const int b = add(1, QStringLiteral("shopping"), QStringLiteral("apples, pears"));
    add(1, QStringLiteral("nothing"), QStringLiteral("here"));
    const int c = add(1, QStringLiteral("APPLE"), QString());
    // Selects the source row of "shopping" so the test can show that its copy in the results does
    // not share that flag.
    store->CreateFileDT(1)->Items(0)->Items(NotesStore::ncSelected)->SetAsBool(true);

    const auto hits = run(QStringLiteral("apple"));
    // Category 1 comes before the newer category "Other", so b and c are listed before a. "APPLE"
    // matches because the default options ignore case, and "nothing" has no match.
    EXPECT_EQ(hits, (QList<QPair<int, int>>{{b, 1}, {c, 1}, {a, other}}));
    const TRow* copy = results->Items(0);
    EXPECT_EQ(copy->ItemCount(), NotesStore::ncCells);
    EXPECT_EQ(cell(copy, NotesStore::ncCaption), QStringLiteral("shopping"));
    EXPECT_EQ(cell(copy, NotesStore::ncFileName),
              cell(store->CreateFileDT(1)->Items(0), NotesStore::ncFileName));
    EXPECT_FALSE(results->Items(0)->Items(NotesStore::ncSelected)->AsBool());
    // The hit is a separate row object, not the note row itself.
    EXPECT_NE(results->Items(0), store->CreateFileDT(1)->Items(0));
    EXPECT_EQ(search->Hits(), 3);
    EXPECT_FALSE(search->Running());

    store->SetTypeIndex(other);
    NoteSearchOptions current;
    current.allCategories = false;
    // With allCategories off, only the store's current category, here "Other", is searched.
    EXPECT_EQ(run(QStringLiteral("apple"), current), (QList<QPair<int, int>>{{a, other}}));
    current.includeBody = false;
    store->SetTypeIndex(1);
    // Without the body, "shopping" no longer matches, since "apples" appears only in its body.
    EXPECT_EQ(run(QStringLiteral("apple"), current), (QList<QPair<int, int>>{{c, 1}}));
}

TEST_F(NotesSearchTest, CaptionAndBodyAreJoinedWithoutASeparator) {
    // Caption and body join as "ends in abcdef starts the body". In that joined text "abc" is no
    // whole word, "abcdef" is one, and "in abcd" spans the join.
    const int n = add(1, QStringLiteral("ends in abc"), QStringLiteral("def starts the body"));
    NoteSearchOptions word;
    word.wholeWord = true;
    EXPECT_TRUE(run(QStringLiteral("abc"), word).isEmpty());
    EXPECT_EQ(run(QStringLiteral("abcdef"), word).size(), 1);
    EXPECT_EQ(run(QStringLiteral("in abcd")).value(0).first, n);
}

TEST_F(NotesSearchTest, LockedNotesAndDeletedCategoriesStayOutOfTheBodySearch) {
    // Holding an unlock key for the password; the assertion below shows it does not open locked
    // bodies to search.
    unlock.SetUnlockKey(EncryptTextRandom(HashToHex("pw", 2), QString()));
    add(1, QStringLiteral("diary"), QStringLiteral("the treasure is buried"));
    TRow* locked = store->CreateFileDT(1)->Items(0);
    ASSERT_EQ(store->SetNoteLocked(locked, true), BodyStatus::Ok);
    const int gone = addCategory(QStringLiteral("Gone"), true);
    add(gone, QStringLiteral("treasure map"), QStringLiteral("treasure"));
    // The category is deleted, so its notes are not searched, and "treasure map" is not found even
    // by its caption.
    store->TypeDT().Items(gone)->Items(NotesStore::tcDeleted)->SetAsBool(true);

    // Even with the unlock key held, a locked body is not searched.
    EXPECT_TRUE(run(QStringLiteral("treasure")).isEmpty());
    // The locked note is still found by its caption.
    EXPECT_EQ(run(QStringLiteral("diary")).size(), 1);
}

TEST_F(NotesSearchTest, UnreadableBodiesAreCountedAndSearchedByCaption) {
    add(1, QStringLiteral("broken lamp"), QStringLiteral("lamp oil"));
    add(1, QStringLiteral("notes"), QStringLiteral("lamp shade"));
    add(1, QStringLiteral("missing"), QStringLiteral("lamp"));
    TDataTable* notes = store->CreateFileDT(1);
    // Overwrites the first note's body with bytes that do not decipher.
    writeBytes(store->BodyPath(notes->Items(0)), QByteArray("damaged bytes that do not decipher"));
    // The third note's body file is deleted.
    QFile::remove(store->BodyPath(notes->Items(2)));
    // The second note's file name now points outside the body folder.
    notes->Items(1)->Items(NotesStore::ncFileName)->SetText(QStringLiteral("../x.txt"));

    // Only "broken lamp" matches, by caption. The other two mention "lamp" only in bodies that
    // cannot be read or are missing.
    EXPECT_EQ(run(QStringLiteral("lamp")).size(), 1); // by the caption of the damaged one
    // The damaged body and the redirected file name are counted as unreadable; the deleted file is
    // not counted.
    EXPECT_EQ(search->Unreadable(), 2);               // a missing body is just empty
    // "oil" appears only in the damaged body, so nothing matches.
    EXPECT_EQ(run(QStringLiteral("oil")).size(), 0);
}

TEST_F(NotesSearchTest, ManyThreadsGiveTheSingleThreadedResultAndAGauge) {
    const int second = addCategory(QStringLiteral("Second"));
    for (int i = 0; i < 260; ++i) {
        const int t = i % 3 == 0 ? second : 1;
        const QString body =
            i % 7 == 0 ? QStringLiteral("Keyword %1").arg(i) : QStringLiteral("filler %1").arg(i);
        add(t, QStringLiteral("note %1").arg(i), body);
    }
    // The definition: every category in row order, every row in table order.
    const NoteMatcher matcher(QStringLiteral("keyword"), false, false);
    QList<QPair<int, int>> expected;
    for (int t = 0; t < store->TypeDT().ItemCount(); ++t) {
        TDataTable* table = store->CreateFileDT(t);
        for (int i = 0; i < table->ItemCount(); ++i) {
            const TRow* row = table->Items(i);
            // The expected list is built with TestNote on each row and its body, one category
            // after another.
            if (NotesSearch::TestNote(matcher, cell(row, 0), store->ReadTextBody(row).text))
                expected << qMakePair(NotesStore::NoteNumber(row), t);
        }
    }
    ASSERT_EQ(expected.size(), 38);

    // Four threads must give the same hits in the same order as the sequential loop above.
    search->SetThreadCount(4);
    QList<int> progress;
    int finished = 0;
    QObject::connect(search.get(), &NotesSearch::progress, [&](int percent) { progress << percent; });
    QObject::connect(search.get(), &NotesSearch::finished, [&] { ++finished; });
    EXPECT_EQ(run(QStringLiteral("keyword")), expected);
    EXPECT_TRUE(search->GaugeShown());
    ASSERT_FALSE(progress.isEmpty());
    int last = -1;
    for (int percent : progress) {
        // Progress values rise strictly and the last is 100; finished is sent once.
        EXPECT_GT(percent, last);
        last = percent;
    }
    EXPECT_EQ(last, 100);
    EXPECT_EQ(finished, 1);

    // Exactly 200 notes in scope: no gauge.
    progress.clear();
    store->SetTypeIndex(1);
    TDataTable* first = store->CreateFileDT(1);
    // Trims category 1 to at most 200 rows; the search below covers that category only and shows
    // no gauge.
    while (first->ItemCount() > 200)
        first->RemoveItemByIndex(first->ItemCount() - 1);
    NoteSearchOptions current;
    current.allCategories = false;
    run(QStringLiteral("keyword"), current);
    EXPECT_FALSE(search->GaugeShown());
    EXPECT_TRUE(progress.isEmpty());
}

TEST_F(NotesSearchTest, ACancelledSearchNeverReachesItsTable) {
    for (int i = 0; i < 300; ++i)
        add(1, QStringLiteral("note %1").arg(i), QStringLiteral("common words %1").arg(i));
    int finished = 0;
    QObject::connect(search.get(), &NotesSearch::finished, [&] { ++finished; });
    auto first = search->NewResultsTable();
    // This first search into its own table is started and then replaced by the next Start, inside
    // run.
    ASSERT_TRUE(search->Start(QStringLiteral("common"), {}, first.get()));
    // A new search replaces it before any hit was handed over.
    EXPECT_EQ(run(QStringLiteral("note 29")).size(), 11);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(first->ItemCount(), 0);
    // Only the replacing search reports finishing; the replaced one never does.
    EXPECT_EQ(finished, 1);

    ASSERT_TRUE(search->Start(QStringLiteral("common"), {}, first.get()));
    search->Cancel();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(first->ItemCount(), 0);
    EXPECT_FALSE(search->Running());
    // An empty search text is refused.
    EXPECT_FALSE(search->Start(QString(), {}, first.get()));
}

TEST(SearchHistoryTest, NewestFirstNoTwiceTenAtMost) {
    TDataTable table(kKey, ByteSet());
    // Fifteen empty rows are added before any search is recorded.
    table.AddEmptyItem(15);
    SearchHistory::Add(table, QStringLiteral("alpha"));
    SearchHistory::Add(table, QStringLiteral("beta"));
    // Matched ignoring case, this repeats "alpha". The entry moves to the front with its first
    // spelling, giving "alpha", "beta".
    SearchHistory::Add(table, QStringLiteral("ALPHA"));
    EXPECT_EQ(SearchHistory::Texts(table), (QStringList{"alpha", "beta"})); // earlier case kept
    // Ten more texts push out "alpha" and "beta": t9 is newest and t0 oldest.
    for (int i = 0; i < 10; ++i)
        SearchHistory::Add(table, QStringLiteral("t%1").arg(i));
    const QStringList texts = SearchHistory::Texts(table);
    ASSERT_EQ(texts.size(), 10);
    EXPECT_EQ(texts.first(), QStringLiteral("t9"));
    EXPECT_EQ(texts.last(), QStringLiteral("t0"));
    EXPECT_EQ(table.Items(SearchHistory::Row)->ItemCount(), 10);
}

TEST(SearchHistoryTest, SeparatorsInATextSurviveTheFile) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Search.dat");
    {
        TDataTable table(kKey, ByteSet());
        SearchHistory::Add(table, QStringLiteral("a,b|c#d"));
        SearchHistory::Add(table, QStringLiteral("line\none"));
        // "a,b|c#d" is added, then "line one", and then this same text with other case moves
        // "a,b|c#d" back to the front.
        SearchHistory::Add(table, QStringLiteral("A,B|C#D"));
        ASSERT_TRUE(table.SaveAs(file));
    }
    TDataTable table(kKey, ByteSet());
    ASSERT_TRUE(table.Load(file));
    // After loading, the table has no rows past the history row.
    EXPECT_EQ(table.ItemCount(), SearchHistory::Row + 1);
    // Commas, bars and hashes come back unchanged; the line break comes back as a space.
    EXPECT_EQ(SearchHistory::Texts(table), (QStringList{"a,b|c#d", "line one"}));
}
