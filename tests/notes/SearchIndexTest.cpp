/*
 * Tests the trigram index on its own, then the search index that is built on it, checked against
 * plain scanning. The first test feeds TrigramIndex random documents over several freezes and
 * compares its Find with a substring test. The other tests use a fixture that opens a store and
 * builds a SearchIndex on two threads. The fixture pairs an indexed NotesSearch with a scanning
 * one, and an IndexedNoteFinder with ScanReference, a brute-force finder; expectSameAnswers
 * compares both pairs on one query. The tests cover match rules on both paths, a random corpus
 * under edits, build progress, an empty index, damage and drops, rows the index has not seen,
 * failing builds, and categories not yet read.
 */
#include "notes/SearchIndex.h"

#include "MatchTable.h"
#include "NotesFixture.h"
#include "notes/CategoryRow.h"
#include "notes/IndexedNoteFinder.h"
#include "notes/NoteMatcher.h"
#include "notes/NoteRow.h"
#include "notes/NotesSearch.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <algorithm>
#include <functional>

// Adds 450 random documents in three rounds of 150 and freezes after the first two rounds. After
// each round, Check must pass and 40 random queries are compared with QString::contains on every
// document so far.
TEST(TrigramIndexTest, FindsEveryDocumentHoldingAllKeysAcrossFreezes) {
    // A small alphabet so that keys are shared by many documents.
    QRandomGenerator random(11);
    // Builds a string of `length` letters drawn from 'a' to 'd'; a length of 0 gives an empty
    // document.
    auto text = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += QChar(u'a' + random.bounded(4));
        return s;
    };
    TrigramIndex index;
    std::vector<QString> docs;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 150; ++i) {
            docs.push_back(text(int(random.bounded(0, 40))));
            // Add returns the new document's id, which must equal its position in docs; for
            // example, the 151st document added gets 150.
            EXPECT_EQ(index.Add(TrigramIndex::KeysOf(docs.back())), quint32(docs.size() - 1));
        }
        if (round < 2)
            index.Freeze(); // the last round stays in the tail, on top of coded lists
        ASSERT_TRUE(index.Check());
        for (int q = 0; q < 40; ++q) {
            // Queries are 1 to 6 letters long, because the upper bound 7 is excluded.
            const QString what = text(int(random.bounded(1, 7)));
            std::vector<quint32> found;
            // Documents are keyed with KeysOf and queries with QueryKeysOf; Find must succeed on a
            // sound index.
            ASSERT_TRUE(index.Find(TrigramIndex::QueryKeysOf(what), &found));
            for (quint32 d = 0; d < docs.size(); ++d) {
                // Early stops may leave extra candidates, never drop a holder;
                // up to three units the list is the answer.
                const bool listed = std::binary_search(found.begin(), found.end(), d);
                // A document that holds the query must be listed. For queries of 3 letters or
                // fewer, a listed document must also hold it. A non-holder listed for a longer
                // query is let pass.
                if (docs[d].contains(what) || what.size() <= 3) {
                    EXPECT_EQ(listed, docs[d].contains(what)) << qPrintable(what);
                }
            }
            // Find's output must be sorted, which the binary_search above relies on.
            EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
        }
    }
    EXPECT_EQ(index.DocumentCount(), quint32(docs.size()));
    EXPECT_GT(index.ByteCount(), 0);

    // After a final Freeze, DamageForTest must make Check fail and make at least one of five
    // lookups return false. Which lookup fails is not fixed, so the results are OR-ed.
    index.Freeze();
    index.DamageForTest();
    EXPECT_FALSE(index.Check());
    std::vector<quint32> found;
    bool anyFailed = false;
    for (const char* what : {"aaa", "abc", "dcb", "bbb", "cab"})
        anyFailed |= !index.Find(TrigramIndex::KeysOf(QString::fromLatin1(what)), &found);
    EXPECT_TRUE(anyFailed);
}

namespace {

// The reference: every live category, every row, the body as the store reads it
// (locked notes by caption only, as the panel searches them).
class ScanReference : public NoteFinder {
public:
    explicit ScanReference(NotesStore& store) : FStore(store) {}
    // Walks every category row, skipping deleted ones and, when query.category is 0 or more, every
    // other category. Each note's caption and body are matched with NoteMatcher. Hits come in
    // category order, then row order, which the comparisons through numbers depend on.
    std::vector<NoteHit> Find(const NoteQuery& query) override {
        ++calls;
        const NoteMatcher matcher(query.text, query.matchCase, query.wholeWord);
        std::vector<NoteHit> hits;
        TDataTable& types = FStore.TypeDT();
        for (int t = 0; t < types.ItemCount(); ++t) {
            if ((query.category >= 0 && t != query.category) || CategoryRow(types.Items(t)).deleted())
                continue;
            TDataTable* notes = FStore.CreateFileDT(t);
            for (int i = 0; i < notes->ItemCount(); ++i) {
                const NoteRow note(notes->Items(i));
                // A locked note gets an empty BodyRead and so can match by caption only; a body
                // that is not readable is matched as empty text.
                const BodyRead body = note.locked() ? BodyRead{} : FStore.ReadTextBody(notes->Items(i));
                if (matcher.Matches(note.caption(), body.readable() ? body.text : QString()))
                    hits.push_back({note.number(), t, note.caption()});
            }
        }
        return hits;
    }
    int calls = 0;

private:
    NotesStore& FStore;
};

using Hits = QList<QPair<int, int>>;

// Keeps each hit's (number, category) pair in order and drops the caption, so comparisons are
// sensitive to order.
Hits numbers(const std::vector<NoteHit>& hits) {
    Hits out;
    for (const NoteHit& hit : hits)
        out << qMakePair(hit.number, hit.category);
    return out;
}

class SearchIndexTest : public NotesFixture {
protected:
    // Both NotesSearch objects read the same store, but only `indexed` gets the index. The finder
    // gets the index and the reference. Every run reuses the one results table made here.
    void SetUp() override {
        NotesFixture::SetUp();
        store = open();
        index = std::make_unique<SearchIndex>(*store);
        index->SetThreadCount(2);
        scan = std::make_unique<NotesSearch>(*store);
        indexed = std::make_unique<NotesSearch>(*store);
        indexed->SetIndex(index.get());
        reference = std::make_unique<ScanReference>(*store);
        finder = std::make_unique<IndexedNoteFinder>(*store, *index, *reference);
        results = scan->NewResultsTable();
    }
    // `indexed` holds a pointer to the index and `finder` a reference, so both are released before
    // the index itself.
    void TearDown() override {
        indexed.reset();
        scan.reset();
        finder.reset();
        index.reset();
    }

    // FNumber starts at 1000 and is incremented first, so the first note is 1001 and the second
    // 1002; later tests name those numbers.
    int add(int typeIndex, const QString& caption, const QString& body) {
        const int number = ++FNumber;
        fileNote(*store, kKey, typeIndex, number, caption, body);
        return number;
    }
    // Appends a category row, grows the store's per-category table array to match, and returns the
    // new row's index.
    int addCategory(const QString& name) {
        store->TypeDT().AddItem(QStringLiteral("99,-1,%1,0,0,0,,,,").arg(name));
        store->GrowDTArray();
        return store->TypeDT().ItemCount() - 1;
    }
    void build() {
        index->Start();
        index->WaitForReady();
        ASSERT_TRUE(index->Ready());
    }
    // Starts the search into the shared results table, blocks until it ends, and reads back
    // (number, category) for each result row in table order.
    Hits run(NotesSearch& search, const QString& what, const NoteSearchOptions& options = {}) {
        search.Start(what, options, results.get());
        search.WaitForFinished();
        Hits hits;
        for (int i = 0; i < results->ItemCount(); ++i)
            hits << qMakePair(NotesStore::NoteNumber(results->Items(i)),
                              results->Items(i)->Items(NotesStore::ncCategory)->Value());
        return hits;
    }
    // The panel with and without the index, and the finder against the reference.
    void expectSameAnswers(const QString& what, const NoteSearchOptions& options, int category = -1) {
        SCOPED_TRACE(what.toStdString());
        EXPECT_EQ(run(*indexed, what, options), run(*scan, what, options));
        // The finder query carries only text, case, whole word and a category, where -1 means all
        // categories. includeBody and allCategories reach only the panel searches.
        const NoteQuery query{what, options.matchCase, options.wholeWord, category};
        EXPECT_EQ(numbers(finder->Find(query)), numbers(reference->Find(query)));
    }

    std::unique_ptr<NotesStore> store;
    std::unique_ptr<SearchIndex> index;
    std::unique_ptr<NotesSearch> scan, indexed;
    std::unique_ptr<ScanReference> reference;
    std::unique_ptr<IndexedNoteFinder> finder;
    std::unique_ptr<TDataTable> results;
    int FNumber = 1000;
};

// `name` becomes the suffix of each instance's test name.
struct PathParam {
    const char* name;
    bool useIndex;
};

class SearchPathTest : public SearchIndexTest, public ::testing::WithParamInterface<PathParam> {};

} // namespace

// The matcher's table as notes, searched by the scan and through the index. The
// longer cases reach the index itself; the short ones check its fall-back.
TEST_P(SearchPathTest, MatchRulesHoldOnEveryPath) {
    std::vector<MatchCase> cases = MatchTable();
    const std::vector<MatchCase> longer = {
        {"STRASSE", "die straße", false, false, false},
        {"straße", "DIE STRAßE", false, false, true},
        {"σοφία", "Η ΣΟΦΊΑ", false, false, true},
        {"σοφία", "Η ΣΟΦΊΑ", true, false, false},
        {"中文字", "这是中文字", false, true, false},
        {"中文字", "中文字，好", false, true, true},
        {"𐐨𐐩", "x𐐀𐐁y", false, false, true},
        {"𐐨𐐩", "x𐐀𐐁y", true, false, false},
        {"Abc", "xyz abc_d", false, true, true},
        {"abcd", "ab cd", false, false, false},
    };
    // Appends the longer cases, with Unicode folding, CJK, surrogate pairs and word boundaries, to
    // the shared match table.
    cases.insert(cases.end(), longer.begin(), longer.end());
    std::vector<int> notes;
    // Each case becomes one note in category 1 with an empty caption and the case text as body, so
    // notes[i] is case i's note number.
    for (const MatchCase& c : cases)
        notes.push_back(add(1, QString(), QString::fromUtf8(c.text)));
    // Only the Index instance builds; on the Scan path the index is never started.
    if (GetParam().useIndex)
        build();
    NotesSearch& search = GetParam().useIndex ? *indexed : *scan;

    int answered = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const MatchCase& c = cases[i];
        const QString what = QString::fromUtf8(c.what);
        NoteSearchOptions options;
        options.matchCase = c.matchCase;
        options.wholeWord = c.wholeWord;
        if (what.isEmpty())
            continue; // the panel starts no search for it
        // Lookup returns a value only when the index can answer the query itself; these answers
        // are counted.
        answered += index->Lookup(what).has_value();
        const Hits hits = run(search, what, options);
        // Only whether the case's own note is among the hits is checked; notes from other cases
        // may match too.
        EXPECT_EQ(hits.contains(qMakePair(notes[i], 1)), c.found)
            << c.what << " in " << c.text << " case " << c.matchCase << " word " << c.wholeWord;
    }
    // With the index built, at least one query must be answered by it; without a build, none may
    // be.
    EXPECT_EQ(answered > 0, GetParam().useIndex);
}

INSTANTIATE_TEST_SUITE_P(ScanAndIndex, SearchPathTest,
                         ::testing::Values(PathParam{"Scan", false}, PathParam{"Index", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Puts 120 notes in three categories and locks six of them. It then runs 12 rounds, each with 12
// random queries checked by expectSameAnswers followed by 6 random edits, and drops the unlock key
// after round 8. At the end the index must be ready and consistent, and more than 40 of the 144
// queries must have gone through it.
TEST_F(SearchIndexTest, IndexAndScanAgreeOnAGeneratedCorpusThroughEdits) {
    QRandomGenerator random(2026);
    const QStringList pieces = {"abc", "ABC", "Straße", "STRASSE", "σοφία", "ΣΟΦΙΑ", "中文", "字",
                                "𐐀",   "𐐨",   "é",      "É",       " ",     " ",     ".",    "_",
                                "1",   "xy",  "note ",  "ß",       "İ",     "ǅ",     "ﬀ",    "\r\n"};
    // Joins from 0 to `most` random pieces, so an empty caption or body is possible.
    auto text = [&](int most) {
        QString s;
        const int n = int(random.bounded(most + 1));
        for (int i = 0; i < n; ++i)
            s += pieces[int(random.bounded(pieces.size()))];
        return s;
    };
    unlock.SetUnlockKey(EncryptTextRandom(HashToHex("pw", 2), QString()));
    const int second = addCategory(QStringLiteral("Second"));
    const int third = addCategory(QStringLiteral("Third"));
    const int categories[] = {1, second, third};
    // i % 3 spreads the notes evenly: 1001, 1004, … go to category 1; 1002, 1005, … to Second;
    // 1003, 1006, … to Third.
    for (int i = 0; i < 120; ++i)
        add(categories[i % 3], text(4), text(30));
    // Locks rows 0, 3, …, 15 of Second, which holds 40 notes, so every one of these rows exists.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(store->SetNoteLocked(store->CreateFileDT(second)->Items(i * 3), true), BodyStatus::Ok);
    build();

    // Queries cut from the notes themselves (sometimes through a surrogate
    // pair), cased at random, with random options.
    auto query = [&](NoteSearchOptions* options) {
        // Picks a random category. If it has a note, the source is that note's caption plus body;
        // otherwise it is fresh random text.
        TDataTable* notes = store->CreateFileDT(categories[random.bounded(3)]);
        QString source = text(6);
        if (notes->ItemCount() > 0) {
            const TRow* row = notes->Items(int(random.bounded(notes->ItemCount())));
            source = NoteRow(row).caption() + store->ReadTextBody(row).text;
        }
        const int length = int(random.bounded(1, 9));
        // The start lies in [0, size − length); for example, size 10 and length 3 give a start
        // from 0 to 6. A source no longer than length is taken whole from 0.
        const int from = source.size() > length ? int(random.bounded(int(source.size()) - length)) : 0;
        QString what = source.mid(from, length);
        // Case 2 leaves the cut as it is.
        switch (random.bounded(3)) {
        case 0:
            what = what.toUpper();
            break;
        case 1:
            what = what.toLower();
            break;
        }
        // matchCase and wholeWord are each on with a chance of 1 in 4, includeBody with 5 in 6,
        // and allCategories with 4 in 5.
        options->matchCase = random.bounded(4) == 0;
        options->wholeWord = random.bounded(4) == 0;
        options->includeBody = random.bounded(6) != 0;
        options->allCategories = random.bounded(5) != 0;
        // A cut can be empty when the source is empty, and the panel runs no search for an empty
        // query, so "abc" takes its place.
        return what.isEmpty() ? QStringLiteral("abc") : what;
    };
    // Returns a random row of a random category and sets its index; it returns null when that
    // category is empty, and the edits that need a row then do nothing.
    auto randomRow = [&](int* typeIndex) -> TRow* {
        *typeIndex = categories[random.bounded(3)];
        TDataTable* notes = store->CreateFileDT(*typeIndex);
        return notes->ItemCount() ? notes->Items(int(random.bounded(notes->ItemCount()))) : nullptr;
    };

    int indexed = 0;
    for (int round = 0; round < 12; ++round) {
        for (int q = 0; q < 12; ++q) {
            NoteSearchOptions options;
            const QString what = query(&options);
            indexed += index->Lookup(what).has_value();
            store->SetTypeIndex(categories[random.bounded(3)]);
            // About one finder query in three is limited to a single random category.
            expectSameAnswers(what, options, random.bounded(3) == 0 ? categories[random.bounded(3)] : -1);
        }
        // A few of everything the store does to a note.
        for (int e = 0; e < 6; ++e) {
            int t = -1;
            TRow* row = randomRow(&t);
            // The nine edits are: create, rewrite body, append, change caption, move, recycle,
            // restore the bin's first row, toggle lock, and remove.
            switch (random.bounded(9)) {
            case 0:
                // The trailing "x" here, and "y" for AppendText, keep the new note's text from
                // being empty.
                store->CreateText(text(20) + QStringLiteral("x"), t);
                break;
            case 1:
                if (row)
                    store->WriteTextBody(row, text(30));
                break;
            case 2:
                store->AppendText(text(10) + QStringLiteral("y"), t);
                break;
            case 3:
                if (row)
                    MutableNoteRow(row).setCaption(text(4));
                break;
            case 4:
                if (row)
                    store->MoveText(t, store->CreateFileDT(t)->IndexOfId(row->Id()),
                                    categories[random.bounded(3)]);
                break;
            case 5:
                if (row)
                    store->RecycleText(*store->CreateFileDT(t), store->CreateFileDT(t)->IndexOfId(row->Id()));
                break;
            case 6: {
                TDataTable* bin = store->CreateFileDT(store->RecycleBinIndex());
                if (bin && bin->ItemCount())
                    store->RestoreText(bin->Items(0));
                break;
            }
            case 7:
                if (row)
                    store->SetNoteLocked(row, !NoteRow(row).locked());
                break;
            case 8:
                if (row)
                    store->RemoveText(*store->CreateFileDT(t), store->CreateFileDT(t)->IndexOfId(row->Id()),
                                      true);
                break;
            }
        }
        // The unlock key goes: nothing may change in the answers.
        if (round == 8)
            unlock.SetUnlockKey(QString());
    }
    EXPECT_GT(indexed, 40); // most queries went through the index
    EXPECT_TRUE(index->Ready());
    EXPECT_TRUE(index->CheckConsistency());
}

// 600 notes, where every 50th (i = 0, 50, …, 550) says "rare word", give 12 hits; note 1001 (i =
// 0) holds "rare" and 1002 (i = 1) does not. While the build runs, Lookup gives nothing and
// searches scan. Afterwards, progress must not fall and must end at 100.
TEST_F(SearchIndexTest, BuildReportsProgressToTheEndAndSearchesScanUntilReady) {
    for (int i = 0; i < 600; ++i)
        add(1, QStringLiteral("note %1").arg(i),
            i % 50 == 0 ? QStringLiteral("rare word") : QStringLiteral("filler"));
    QList<int> progress;
    QObject::connect(index.get(), &SearchIndex::progressChanged, [&](int percent) { progress << percent; });
    index->Start();
    EXPECT_TRUE(index->Building());
    // Checked right after Start, while Building() is still true.
    EXPECT_FALSE(index->Lookup(QStringLiteral("rare")).has_value());
    EXPECT_FALSE(index->StatusText(QStringLiteral("%1 %")).isEmpty());
    EXPECT_EQ(run(*indexed, QStringLiteral("rare")).size(), 12); // scanned meanwhile
    index->WaitForReady();
    ASSERT_TRUE(index->Ready());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), 100);
    EXPECT_TRUE(index->StatusText(QStringLiteral("%1 %")).isEmpty());
    const auto candidates = index->Lookup(QStringLiteral("rare"));
    ASSERT_TRUE(candidates.has_value());
    // The candidate set must be exact for these two notes: 1002 holds only "filler" and is left
    // out.
    EXPECT_FALSE(candidates->Includes(1002));
    EXPECT_TRUE(candidates->Includes(1001));
    EXPECT_EQ(run(*indexed, QStringLiteral("rare")).size(), 12);
    // Total counts the notes read, so 12 rather than 600 shows the search read only the index's
    // candidates.
    EXPECT_EQ(indexed->Total(), 12); // only the candidates were read
}

// A new data folder, or one of short notes only, gives an index without a single
// key: it is sound, and it takes the first real note.
TEST_F(SearchIndexTest, AnIndexWithoutKeysIsReadyAndGrows) {
    // An index that has never been given a document must pass Check.
    EXPECT_TRUE(TrigramIndex().Check());
    // The first pass rebuilds over an empty store. The second adds one note whose caption and body
    // are both shorter than three characters. Each pass must end ready and not building.
    for (const char* caption : {"", "ab"}) {
        SCOPED_TRACE(caption);
        if (*caption)
            add(1, QString::fromLatin1(caption), QStringLiteral("x"));
        index->Drop();
        index->Start();
        index->WaitForReady();
        ASSERT_TRUE(index->Ready());
        EXPECT_FALSE(index->Building());
    }
    // This note is added after the build, and Lookup must answer for it without a rebuild.
    add(1, QStringLiteral("zebra"), QStringLiteral("crossing"));
    const auto candidates = index->Lookup(QStringLiteral("zebra"));
    ASSERT_TRUE(candidates.has_value());
    EXPECT_EQ(run(*indexed, QStringLiteral("zebra")).size(), 1);
}

// 300 notes whose body says "marker" when i % 7 == 0 (i = 0, 7, …, 294) give 43 hits. After each
// fault, searches must be right at once and exactly one readyChanged(false) must arrive. A rebuild
// must then leave the index ready and consistent, reading only the 43 candidates.
TEST_F(SearchIndexTest, ADamagedOrDroppedIndexIsRebuiltWhileSearchesStayRight) {
    for (int i = 0; i < 300; ++i)
        add(1, QStringLiteral("note %1").arg(i),
            QStringLiteral("body %1 %2").arg(i).arg(i % 7 ? "plain" : "marker"));
    build();
    const Hits expected = run(*scan, QStringLiteral("marker"));
    ASSERT_EQ(expected.size(), 43);

    struct Fault {
        const char* name;
        std::function<void()> apply;
    };
    const Fault faults[] = {
        {"damaged lists found by a search", [&] { index->DamageForTest(); }},
        {"damaged lists found by the check",
         [&] {
             index->DamageForTest();
             EXPECT_FALSE(index->CheckConsistency());
         }},
        {"dropped", [&] { index->Drop(); }},
        {"category table reset",
         [&] {
             // An update of the category table with no change, closed as cmRowBatchAdd, must count
             // as a reset that drops the index.
             store->TypeDT().BeginUpdate();
             store->TypeDT().EndUpdate(cmRowBatchAdd);
         }},
    };
    int drops = 0;
    // Counts readyChanged(false) signals only; readyChanged(true) after each rebuild adds nothing.
    QObject::connect(index.get(), &SearchIndex::readyChanged, [&](bool ready) { drops += !ready; });
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        const int before = drops;
        fault.apply();
        EXPECT_EQ(run(*indexed, QStringLiteral("marker")), expected);
        const NoteQuery query{QStringLiteral("marker")};
        EXPECT_EQ(numbers(finder->Find(query)), numbers(reference->Find(query)));
        EXPECT_EQ(drops, before + 1);
        index->WaitForReady();
        ASSERT_TRUE(index->Ready());
        EXPECT_TRUE(index->CheckConsistency());
        EXPECT_EQ(run(*indexed, QStringLiteral("marker")), expected);
        EXPECT_EQ(indexed->Total(), 43);
    }
}

// Note 1001 ("apricot jam") is indexed. A second row is filed with no notice, and 1001's body file
// is then rewritten behind the store to "plum cake". The first search must find only the hidden
// row and read 2 notes: the stale candidate 1001 and the unseen row.
TEST_F(SearchIndexTest, NotesTheIndexHasNotSeenAreStillFound) {
    add(1, QStringLiteral("first"), QStringLiteral("apricot jam"));
    build();
    // Rows filed with the notices held back, and a body changed behind them.
    TDataTable* notes = store->CreateFileDT(1);
    notes->BeginUpdate();
    const int hidden = add(1, QStringLiteral("second"), QStringLiteral("apricot tart"));
    // cmNoTrigger closes the update without notifying listeners, so the index is not told of the
    // new row.
    notes->EndUpdate(cmNoTrigger);
    // Writes the new body straight to the body file, so the store records no change.
    writeBytes(store->BodyPath(notes->Items(0)), EncryptToBytes(QByteArray("plum cake"), kKey, 1, 2));

    EXPECT_EQ(run(*indexed, QStringLiteral("apricot")), (Hits{{hidden, 1}}));
    EXPECT_EQ(indexed->Total(), 2);
    // The hidden row is picked up once the loop turns; the check's stamps catch the body.
    QCoreApplication::processEvents();
    EXPECT_TRUE(index->CheckConsistency());
    EXPECT_EQ(run(*indexed, QStringLiteral("apricot")), (Hits{{hidden, 1}}));
    // Once the row is picked up and the stale body is caught, only the one true candidate is read.
    EXPECT_EQ(indexed->Total(), 1);
    EXPECT_EQ(run(*indexed, QStringLiteral("plum cake")), (Hits{{1001, 1}}));
}

// 400 notes with "needle" in every 40th (i = 0, 40, …, 360) give 10 hits. One forced failure is
// followed by a successful retry. With three forced failures the index ends neither ready nor
// building, shows no status, and searches scan all 400. A later build lands again.
TEST_F(SearchIndexTest, ABuildThatStopsHalfWayIsRetriedAndOneThatKeepsFailingLeavesTheScan) {
    for (int i = 0; i < 400; ++i)
        add(1, QStringLiteral("note %1").arg(i),
            i % 40 ? QStringLiteral("filler") : QStringLiteral("needle"));
    index->FailBuildsForTest(1);
    build(); // the second attempt lands
    EXPECT_EQ(run(*indexed, QStringLiteral("needle")).size(), 10);
    EXPECT_EQ(indexed->Total(), 10);

    index->FailBuildsForTest(3);
    index->Start();
    index->WaitForReady();
    EXPECT_FALSE(index->Ready());
    EXPECT_FALSE(index->Building());
    EXPECT_TRUE(index->StatusText(QStringLiteral("%1 %")).isEmpty());
    EXPECT_EQ(run(*indexed, QStringLiteral("needle")).size(), 10);
    EXPECT_EQ(indexed->Total(), 400); // scanned
    build();
    EXPECT_EQ(run(*indexed, QStringLiteral("needle")).size(), 10);
}

// Saves two categories, then opens a second store over the same folder with nothing read yet. The
// index on that store must read both categories itself for the build.
TEST_F(SearchIndexTest, CategoriesNotYetReadAreReadForTheBuild) {
    const int second = addCategory(QStringLiteral("Second"));
    add(1, QStringLiteral("one"), QStringLiteral("walnut"));
    add(second, QStringLiteral("two"), QStringLiteral("walnut"));
    ASSERT_TRUE(store->Save());
    // A fresh store over the same folder: no category read yet.
    NotesStore fresh(data, env, unlock);
    fresh.Open();
    SearchIndex freshIndex(fresh);
    freshIndex.Start();
    freshIndex.WaitForReady();
    ASSERT_TRUE(freshIndex.Ready());
    // Both notes must be indexed: 1001 in category 1 and 1002 in Second.
    EXPECT_EQ(freshIndex.IndexedNotes(), 2);
    const auto candidates = freshIndex.Lookup(QStringLiteral("walnut"));
    ASSERT_TRUE(candidates.has_value());
    EXPECT_TRUE(candidates->Includes(1001));
    EXPECT_TRUE(candidates->Includes(1002));
}
