/*
 * Compares ScanNoteFinder with the search that NotesSearch runs for the panel, over a generated
 * corpus, for all four flag combinations in all categories and in two single ones, and then checks
 * locked notes, deleted categories and captions. SetUp adds two category rows to the ten defaults,
 * the last of them the one the second test treats as deleted. It then files 40 notes per category
 * with a seeded generator, so every run gets the same corpus. The found and panel helpers turn
 * both results into number and category pairs, so ordered lists can be compared.
 */
#include "notes/ScanNoteFinder.h"

#include "NotesFixture.h"
#include "notes/NotesSearch.h"

#include <random>

namespace {

// A generated corpus over words that try the matcher's rules (case, ß, Greek,
// Chinese, beyond the basic plane, word edges), spread over several categories,
// with locked notes, a deleted category, a missing and a damaged body.
class ScanNoteFinderTest : public NotesFixture {
protected:
    void SetUp() override {
        NotesFixture::SetUp();
        store = open();
        const QStringList words = {"alpha",  "Alpha",    "ALPHABET", "beta", "straße", "STRASSE", "σοφία",
                                   "ΣΟΦΙΑ",  "中文",     "这是中文", "abc",  "abc_x",  "abc1",    "xabc",
                                   "𐐀", "𐐨x", "ΣΟΦΙΑ.", "gamma"};
        const QStringList glue = {" ", " ", ".", "\n", "", ", "};
        // The fixed seed makes the corpus repeatable, and the threshold of at least 100 queries
        // with hits depends on it.
        std::mt19937 random(27);
        auto pick = [&](const QStringList& from) { return from[int(random() % from.size())]; };
        auto text = [&](int most) {
            QString out;
            // A text has 0 to most words, each followed by one glue piece, so it may be empty.
            // Captions get up to 2 words and bodies up to 8.
            const int count = int(random() % (most + 1));
            for (int i = 0; i < count; ++i)
                out += pick(words) + pick(glue);
            return out;
        };
        store->TypeDT().AddItem(QStringLiteral("9,-1,Extra,0,0,0,,,,"));
        store->TypeDT().AddItem(QStringLiteral("10,-1,Gone,0,1,0,,,,"));
        store->GrowDTArray();
        const int categories = store->TypeDT().ItemCount();
        // Numbers run on across categories, so category t holds 40 * t + 1 to 40 * t + 40, and 12
        // categories give 480 notes.
        int number = 0;
        for (int t = 0; t < categories; ++t) {
            for (int i = 0; i < 40; ++i) {
                // The fifth argument is the caption and the sixth the body, as the second test's
                // hits show. About one note in nine is locked.
                TRow* row = fileNote(*store, kKey, t, ++number, text(2), text(8));
                if (random() % 9 == 0)
                    row->Items(NotesStore::ncLocked)->SetValue(1);
            }
        }
        // A missing body counts as empty, a damaged one too; the caption is still searched.
        QFile::remove(body(3));
        writeBytes(body(4), "not a body");
    }

    static QList<QPair<int, int>> found(const std::vector<NoteHit>& hits) {
        QList<QPair<int, int>> out;
        for (const NoteHit& hit : hits)
            out << qMakePair(hit.number, hit.category);
        return out;
    }

    // The panel searches the current category unless allCategories is set, so a single category is
    // chosen through SetTypeIndex.
    QList<QPair<int, int>> panel(const NoteQuery& query) {
        NotesSearch search(*store);
        NoteSearchOptions options;
        options.matchCase = query.matchCase;
        options.wholeWord = query.wholeWord;
        options.allCategories = query.category < 0;
        if (query.category >= 0)
            store->SetTypeIndex(query.category);
        const std::unique_ptr<TDataTable> results = search.NewResultsTable();
        EXPECT_TRUE(search.Start(query.text, options, results.get()));
        search.WaitForFinished();
        QList<QPair<int, int>> out;
        for (int i = 0; i < results->ItemCount(); ++i)
            out << qMakePair(NotesStore::NoteNumber(results->Items(i)),
                             results->Items(i)->Items(NotesStore::ncCategory)->Value());
        return out;
    }

    std::unique_ptr<NotesStore> store;
};

} // namespace

TEST_F(ScanNoteFinderTest, GivesThePanelsHitsInItsOrder) {
    const char* texts[] = {"alpha", "ALPHA", "abc",  "中文", "ß",     "STRASSE", "σοφία", "Σ",
                           "𐐨", "a",     "ta\n", "x",    "beta.", "abc1",    "aBc_"};
    ScanNoteFinder finder(*store);
    int withHits = 0;
    for (const char* text : texts) {
        for (int flags = 0; flags < 4; ++flags) {
            for (int category : {-1, 2, 5}) {
                NoteQuery query;
                query.text = QString::fromUtf8(text);
                query.matchCase = flags & 1;
                query.wholeWord = flags & 2;
                query.category = category;
                // QList equality also compares order, so both searches must give the same hits in
                // the same order.
                const auto hits = found(finder.Find(query));
                EXPECT_EQ(hits, panel(query)) << text << " case " << query.matchCase << " word "
                                              << query.wholeWord << " category " << category;
                withHits += !hits.isEmpty();
            }
        }
    }
    // The corpus must give the comparison something to compare.
    EXPECT_GT(withHits, 100);
}

// The locked note's body "treasure" is not found, but its caption "diary" is. The deleted
// category's note is never found. Only the open note in category 2 has "treasure" in its body.
TEST_F(ScanNoteFinderTest, LockedBodiesDeletedCategoriesAndCaptions) {
    const int gone = store->TypeDT().ItemCount() - 1;
    TRow* locked = fileNote(*store, kKey, 1, 900, QStringLiteral("diary"), QStringLiteral("treasure"));
    locked->Items(NotesStore::ncLocked)->SetValue(1);
    fileNote(*store, kKey, gone, 901, QStringLiteral("treasure map"), QStringLiteral("treasure"));
    const int open = 902;
    fileNote(*store, kKey, 2, open, QStringLiteral("list"), QStringLiteral("where\nthe treasure is"));
    // Even with the unlock key at hand, as the panel does.
    unlock.SetUnlockKey(EncryptTextRandom(HashToHex("pw", 2), QString()));

    ScanNoteFinder finder(*store);
    NoteQuery query;
    query.text = QStringLiteral("treasure");
    std::vector<NoteHit> hits = finder.Find(query);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].number, open);
    EXPECT_EQ(hits[0].category, 2);
    EXPECT_EQ(hits[0].caption, "list");
    query.text = QStringLiteral("diary");
    EXPECT_EQ(found(finder.Find(query)), (QList<QPair<int, int>>{{900, 1}}));
    // Only the category asked for, and none for a deleted one or one not there.
    query.text = QStringLiteral("treasure");
    // Category 1 holds only the locked note, "gone" is deleted and 999 does not exist, so all
    // three give no hits.
    for (int category : {1, gone, 999}) {
        query.category = category;
        EXPECT_TRUE(finder.Find(query).empty()) << category;
    }
    // An empty query gives no hits at all.
    query.text.clear();
    query.category = -1;
    EXPECT_TRUE(finder.Find(query).empty());
}
