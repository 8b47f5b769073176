/*
 * Exercises NotesStore against a scratch data folder: the first start, repair of the category
 * table, how a new note's row is filled, appends, locking, removal, and recovery from damaged or
 * unreadable tables. Each test opens a store through the fixture and drives it with CreateText,
 * AppendText, WriteTextBody, RemoveText and Save. It then checks table cells by column index and
 * the files left on disk. DTArray()[i] holds the notes of category row i. Property 3 of the
 * category table is the note counter, and its numbers name the body files, so several tests reopen
 * the store to see that counter and files still agree.
 */
#include "notes/NotesStore.h"

#include "NotesFixture.h"
#include "crypto/CrypUtils.h"
#include "crypto/ProtectedFile.h"
#include "store/TDataTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using NotesStoreTest = NotesFixture;

// On a first start ten category rows are created, TypeIndex starts at 1, and row 9 is the recycle
// bin and row 0 the drafts.
TEST_F(NotesStoreTest, FirstStartFillsTenCategoriesAndNumbersFromOne) {
    auto store = open();
    TDataTable& types = store->TypeDT();
    ASSERT_EQ(types.ItemCount(), 10);
    EXPECT_EQ(store->TypeIndex(), 1);
    EXPECT_EQ(store->RecycleBinIndex(), 9);
    EXPECT_EQ(store->DraftsIndex(), 0);
    EXPECT_EQ(store->DTArray().size(), 10u);
    EXPECT_TRUE(QFileInfo(data + "Text").isDir());
    EXPECT_TRUE(QFileInfo(data + "TextFiles").isDir());
    // Written by the next save, not at once.
    EXPECT_FALSE(QFileInfo::exists(data + "Text.dat"));

    // Each string is one category row with its cells joined by commas. Only the first and last
    // rows fill all ten cells; the rest leave the last four empty. In the fourth cell row 0 holds
    // 2 and row 9 holds 1, the same values the repair test expects for appended drafts and recycle
    // bin rows.
    const QStringList expected = {"0,-1,T60,2,0,0,0,0,0,-1", "1,-1,T51,0,0,0,,,,", "2,-1,T52,0,0,0,,,,",
                                  "3,-1,T54,0,0,0,,,,",      "4,-1,T53,0,0,0,,,,", "5,-1,T55,0,0,0,,,,",
                                  "0,5,T56,0,0,0,,,,",       "6,-1,T57,0,0,0,,,,", "7,-1,T58,0,0,0,,,,",
                                  "8,-1,T59,1,0,0,0,0,0,-1"};
    for (int i = 0; i < 10; ++i) {
        QStringList cells;
        for (int c = 0; c < types.Items(i)->ItemCount(); ++c)
            cells << cell(types.Items(i), c);
        EXPECT_EQ(cells.join(','), expected[i]) << "row " << i;
    }
    // The counter in property 3 starts at "0", so the first note gets number 1.
    EXPECT_EQ(types.Props(0)->Text(), "1");
    EXPECT_EQ(types.Props(3)->Text(), "0");

    ASSERT_TRUE(store->CreateText(QStringLiteral("a"), store->DraftsIndex()));
    EXPECT_EQ(types.Props(3)->Text(), "1");
    const TRow* note = store->DTArray()[0]->Items(0);
    // A note row always has 20 cells. This test reads 0 caption, 2 size, 4 time of creation from
    // the fixture clock, 5 time of change (empty until changed), 6 body file name, 11 number and
    // 12 lock flag.
    ASSERT_EQ(note->ItemCount(), 20);
    EXPECT_EQ(cell(note, 0), "a");
    EXPECT_EQ(cell(note, 1), "0");
    EXPECT_EQ(cell(note, 2), "1"); // characters, not twice their count
    EXPECT_EQ(cell(note, 4), "2026-03-04 05:06:07");
    EXPECT_EQ(cell(note, 5), "");
    EXPECT_EQ(cell(note, 6), "1.txt");
    EXPECT_EQ(cell(note, 11), "1");
    EXPECT_EQ(cell(note, 12), "0");
    const QByteArray bytes = readBytes(body(1));
    // One character of content gives at least ten bytes on disk, and it reads back only under
    // kKey, so the body is stored in protected form and not as plain text.
    EXPECT_GE(bytes.size(), 10);
    EXPECT_EQ(ReadProtectedFile(body(1), kKey, false), "a");
    EXPECT_NE(ReadProtectedFile(body(1), QStringLiteral("Zz9yX8wV"), false), "a");
    // Creation writes the category table and the notes table at once.
    EXPECT_TRUE(QFileInfo::exists(data + "Text.dat"));
    EXPECT_TRUE(QFileInfo::exists(data + "Text/0.dat"));
}

// The category table is written with two rows only, so whichever of the recycle bin and drafts
// rows is missing must be appended after them, and the indices must point at the rows. Property 6
// names the recycle bin row and property 7 the drafts row. In "no drafts", 6 = "1" keeps row 1 as
// the bin and only drafts is appended, at 2. In "out of range", 6 = "40" points past two rows, so
// it is ignored and a bin is appended at 2. Property 3 = "5" is the counter.
TEST_F(NotesStoreTest, RepairAppendsMissingSystemRows) {
    struct Case {
        const char* name;
        QMap<int, QString> props;
        int recycleBin, drafts;
    };
    const Case cases[] = {
        {"neither", {{0, "1"}, {3, "5"}}, 2, 3},
        {"no drafts", {{0, "1"}, {3, "5"}, {6, "1"}}, 1, 2},
        {"no recycle bin", {{0, "1"}, {3, "5"}, {7, "0"}}, 2, 0},
        {"out of range", {{0, "1"}, {3, "5"}, {6, "40"}, {7, "0"}}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        // An empty kind reads as 0: an old row, not a damaged table.
        writeTypeTable({"0,-1,Inbox,0,0,0,,,,", "1,-1,Old,,0,0,,,,"}, c.props);
        auto store = open();
        TDataTable& types = store->TypeDT();
        EXPECT_EQ(store->RecycleBinIndex(), c.recycleBin);
        EXPECT_EQ(store->DraftsIndex(), c.drafts);
        // The note-table array grows with every appended category row.
        EXPECT_EQ(store->DTArray().size(), size_t(types.ItemCount()));
        EXPECT_EQ(cell(types.Items(1), 2), "Old");
        // A repair is not treated as damage, so no .bad copy is made.
        EXPECT_FALSE(QFileInfo::exists(data + "Text.dat.bad"));
        // Only appended rows, at index 2 or more, have fixed contents to check; rows 0 and 1 come
        // from the written file.
        if (c.recycleBin >= 2) {
            const TRow* bin = types.Items(c.recycleBin);
            EXPECT_EQ(cell(bin, 0), "99");
            EXPECT_EQ(cell(bin, 1), "-1");
            EXPECT_EQ(cell(bin, 2), "T59");
            EXPECT_EQ(cell(bin, 3), "1");
            EXPECT_EQ(cell(bin, 9), "-1");
        }
        if (c.drafts >= 2) {
            const TRow* drafts = types.Items(c.drafts);
            EXPECT_EQ(cell(drafts, 0), "100");
            EXPECT_EQ(cell(drafts, 2), "T60");
            EXPECT_EQ(cell(drafts, 3), "2");
        }
        // The counter of the old file carries on.
        ASSERT_TRUE(store->CreateText("x", 0));
        // The counter was 5 in the written table, so the next number is 6.
        EXPECT_EQ(cell(store->DTArray()[0]->Items(0), 11), "6");
    }
}

// Without a given caption, the first line of the content becomes the caption, ended by "\r\n". A
// bare "\n" or "\r" turns into a space instead. A blank first line does not end it: "\r\nsecond
// line" yields two spaces, one for each break character, and then the text. The length limit
// counts these wide characters as two each: 50 of them, or 100 ASCII characters. A caption that is
// blank after trimming becomes "Untitled", but a given caption keeps its own spaces.
TEST_F(NotesStoreTest, CaptionRules) {
    const QString wide60 = QString(60, QChar(0x4E2D));
    const QString ascii150 = QString(150, 'x');
    struct Case {
        QString content, caption, expected;
    };
    const Case cases[] = {
        {"a", "", "a"},
        {"title\r\nbody", "", "title"},
        // The caption column keeps no line breaks: they are stored as spaces.
        {"title\nbody\rmore", "", "title body"},
        {"\r\nsecond line", "", "  second line"},
        {"   \r\nbody", "", "     body"},
        {wide60, "", wide60.left(50)},
        {ascii150, "", ascii150.left(100)},
        {"   ", "", "Untitled"},
        {"body", "  ", "Untitled"},
        {"body", " Given ", " Given "},
        {"body", ascii150, ascii150.left(100)},
    };
    auto store = open();
    for (const Case& c : cases) {
        // The default position is the top, so row 0 of category 2 is always the note just created.
        ASSERT_TRUE(store->CreateText(c.content, 2, QString(), 0, QString(), c.caption));
        EXPECT_EQ(cell(store->DTArray()[2]->Items(0), 0), c.expected) << c.content.toStdString();
    }
}

// Empty content is refused with nothing written: no row, the counter stays "0" and no table file
// appears.
TEST_F(NotesStoreTest, PlaceholderAndEmptyContent) {
    auto store = open();
    EXPECT_FALSE(store->CreateText(QString(), 1));
    EXPECT_EQ(store->DTArray()[1]->ItemCount(), 0);
    EXPECT_EQ(store->TypeDT().Props(3)->Text(), "0");
    EXPECT_FALSE(QFileInfo::exists(data + "Text.dat"));

    // The language texts 4 and 6, given as content and caption, still produce a note with number
    // 1. Its size is 0 and its body file is empty, so the content text is not stored.
    ASSERT_TRUE(store->CreateText(env.langText(4), 1, QString(), 0, QString(), env.langText(6)));
    const TRow* note = store->DTArray()[1]->Items(0);
    EXPECT_EQ(cell(note, 0), "Untitled");
    EXPECT_EQ(cell(note, 2), "0");
    EXPECT_EQ(cell(note, 11), "1");
    EXPECT_TRUE(QFileInfo::exists(body(1)));
    EXPECT_EQ(QFileInfo(body(1)).size(), 0);
    EXPECT_EQ(store->ReadTextBody(note).text, "");
    // An empty body file is a valid empty body, not a damaged one.
    EXPECT_EQ(store->ReadTextBody(note).status, BodyStatus::Ok);
}

TEST_F(NotesStoreTest, InsertPositionSourceFileAndCaptureSource) {
    const QString source = dir.path() + "/import.txt";
    writeBytes(source, "x");
    // This time is set as the source file's modification time so that it can be compared with cell
    // 5 below.
    const QDateTime stamp(QDate(2020, 2, 3), QTime(4, 5, 6));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();

    auto store = open();
    ASSERT_TRUE(store->CreateText("first", 3));
    ASSERT_TRUE(store->CreateText("last", 3, source, -1, "clip source"));
    ASSERT_TRUE(store->CreateText("top", 3, dir.path() + "/gone.txt", 0));
    TDataTable& t = *store->DTArray()[3];
    // The default position puts "first" on top, -1 appends "last" at the end, and 0 puts "top"
    // above both: the order is top, first, last.
    ASSERT_EQ(t.ItemCount(), 3);
    EXPECT_EQ(cell(t.Items(0), 0), "top");
    // The source path of "top" does not exist, so cell 5 gets a fixed fallback value and not a
    // file time.
    EXPECT_EQ(cell(t.Items(0), 5), "2001-01-01");
    EXPECT_EQ(cell(t.Items(2), 0), "last");
    EXPECT_EQ(cell(t.Items(2), 5), "2020-02-03 04:05:06");
    EXPECT_EQ(cell(t.Items(2), 16), source);
    EXPECT_EQ(cell(t.Items(2), 9), "clip source");
    // The size of "last" is 4, its character count.
    EXPECT_EQ(cell(t.Items(2), 2), "4");
}

// Numbers 1 to 3 are used. The default top insert makes row 0 of category 2 note 3.
TEST_F(NotesStoreTest, NumbersAreNeverReused) {
    {
        auto store = open();
        ASSERT_TRUE(store->CreateText("one", 1));
        ASSERT_TRUE(store->CreateText("two", 2));
        ASSERT_TRUE(store->CreateText("three", 2));
        store->RemoveText(*store->DTArray()[2], 0, true);
        EXPECT_TRUE(QFileInfo::exists(body(3))) << "the body goes with the list that names it";
        ASSERT_TRUE(store->Save());
        // The body file is deleted only when the notes table is saved.
        EXPECT_FALSE(QFileInfo::exists(body(3)));
    }
    auto store = open();
    ASSERT_TRUE(store->CreateText("four", 1));
    // After the reopen the counter goes on at 4, though number 3 is free again.
    EXPECT_EQ(cell(store->DTArray()[1]->Items(0), 11), "4");

    // A counter behind the bodies on disk (an old copy of "Text.dat") skips them.
    writeBytes(body(5), "");
    // The counter is at 4 while bodies 5 and 6 already exist, so the next number skips both and
    // becomes 7.
    writeBytes(body(6), "");
    ASSERT_TRUE(store->CreateText("five", 1));
    EXPECT_EQ(cell(store->DTArray()[1]->Items(0), 11), "7");
}

// AppendText adds to row 0 of a category, or creates a note there when the category is empty. The
// capture source goes only to a new note.
TEST_F(NotesStoreTest, AppendText) {
    auto store = open();
    // Empty category: a new note.
    ASSERT_EQ(store->AppendText("first", 4, "src"), BodyStatus::Ok);
    TDataTable& t = *store->DTArray()[4];
    ASSERT_EQ(t.ItemCount(), 1);
    EXPECT_EQ(cell(t.Items(0), 9), "src");
    EXPECT_EQ(cell(t.Items(0), 5), "") << "a new note has not been modified";
    env.clock = env.clock.addSecs(3600);
    ASSERT_EQ(store->AppendText("more", 4), BodyStatus::Ok);
    EXPECT_EQ(store->ReadTextBody(t.Items(0)).text, "first\r\nmore");
    // 11 characters: 5 for "first", 2 for "\r\n" and 4 for "more".
    EXPECT_EQ(cell(t.Items(0), 2), "11") << "the size follows the appended text";
    EXPECT_EQ(cell(t.Items(0), 0), "first");
    EXPECT_EQ(cell(t.Items(0), 5), env.dateTimeText(env.clock)) << "an append is a change";
    EXPECT_EQ(t.ItemCount(), 1);
    // Appended line ends follow the note's: "\r\n" here.
    ASSERT_EQ(store->AppendText("a\nb", 4), BodyStatus::Ok);
    EXPECT_EQ(store->ReadTextBody(t.Items(0)).text, "first\r\nmore\r\na\r\nb");

    // A missing body gets the text alone.
    QFile::remove(body(1));
    ASSERT_EQ(store->AppendText("alone", 4), BodyStatus::Ok);
    EXPECT_EQ(store->ReadTextBody(t.Items(0)).text, "alone");
    // The size is that of "alone" by itself: 5.
    EXPECT_EQ(cell(t.Items(0), 2), "5");

    // A note of "\n" line ends stays one.
    ASSERT_TRUE(store->WriteTextBody(t.Items(0), "x\ny") == BodyStatus::Ok);
    ASSERT_EQ(store->AppendText("z\r\nw", 4), BodyStatus::Ok);
    EXPECT_EQ(store->ReadTextBody(t.Items(0)).text, "x\ny\nz\nw");
}

// The unlock key decrypts to HashToHex("secret", 2), and that digest, not kKey, becomes the key of
// a locked body.
TEST_F(NotesStoreTest, LockedBodiesNeedTheUnlockKey) {
    const QString unlockKey = EncryptText(HashToHex("secret", 2), QString(), 5, 1);
    ASSERT_FALSE(unlockKey.isEmpty());
    auto store = open();
    ASSERT_TRUE(store->CreateText("plain", 1));
    TRow* note = store->DTArray()[1]->Items(0);
    // Locking needs the key.
    EXPECT_EQ(store->SetNoteLocked(note, true), BodyStatus::Locked);
    EXPECT_EQ(cell(note, 12), "0");
    unlock.SetUnlockKey(unlockKey);
    ASSERT_EQ(store->SetNoteLocked(note, true), BodyStatus::Ok);
    EXPECT_EQ(cell(note, 12), "-1");
    EXPECT_EQ(ReadProtectedFile(body(1), HashToHex("secret", 2), false), "plain");

    // Locked, no key: nothing read, nothing written under an empty key.
    unlock.SetUnlockKey(QString());
    EXPECT_EQ(store->ReadTextBody(note).status, BodyStatus::Locked);
    EXPECT_EQ(store->ReadTextBody(note).text, "");
    EXPECT_EQ(store->WriteTextBody(note, "hidden"), BodyStatus::Locked);

    unlock.SetUnlockKey(unlockKey);
    ASSERT_EQ(store->WriteTextBody(note, "hidden"), BodyStatus::Ok);
    EXPECT_EQ(store->ReadTextBody(note).text, "hidden");
    EXPECT_NE(ReadProtectedFile(body(1), kKey, false), "hidden");
    EXPECT_EQ(ReadProtectedFile(body(1), HashToHex("secret", 2), false), "hidden");

    // Append to a locked first note: a cancelled prompt changes nothing.
    unlock.SetUnlockKey(QString());
    // AppendText prompts once for the key, and a prompt that gives none returns Cancelled and
    // leaves the body as it was.
    EXPECT_EQ(store->AppendText("more", 1), BodyStatus::Cancelled);
    EXPECT_EQ(unlock.prompts(), 1);
    EXPECT_EQ(ReadProtectedFile(body(1), HashToHex("secret", 2), false), "hidden");
    ASSERT_TRUE(store->Save());

    // This prompt source starts without a key, yet the append succeeds after one prompt. The
    // reopened store is built directly and needs Open() and CreateFileDT(1) before the category
    // can be used.
    FixedUnlockKey granting(QString(), unlockKey);
    NotesStore reopened(data, env, granting);
    reopened.Open();
    TDataTable* t = reopened.CreateFileDT(1);
    ASSERT_EQ(reopened.AppendText("more", 1), BodyStatus::Ok);
    EXPECT_EQ(granting.prompts(), 1);
    EXPECT_EQ(reopened.ReadTextBody(t->Items(0)).text, "hidden\r\nmore");
    // 12 characters: 6 for "hidden", 2 for "\r\n" and 4 for "more".
    EXPECT_EQ(cell(t->Items(0), 2), "12");
}

// A search results table holds copies of note rows. Removing one must also remove the original row
// from the category it came from.
TEST_F(NotesStoreTest, RemoveInSearchModeRemovesFromTheCategory) {
    auto store = open();
    ASSERT_TRUE(store->CreateText("keep", 2));
    ASSERT_TRUE(store->CreateText("drop", 2));
    TDataTable results(kKey, ByteSet{0, 6, 9, 16});
    results.AddItem(store->DTArray()[2]->Items(0), true);
    // Cell 18 of the copy names category 2, and RemoveText takes it as the category to remove the
    // note from.
    results.Items(0)->Items(18)->SetText("2");
    int counted = -1;
    QObject::connect(store.get(), &NotesStore::categoryCountChanged, [&](int t) { counted = t; });

    // Index 5 is beyond the one-row results list, so nothing changes.
    store->RemoveText(results, 5, true); // beyond the list: nothing
    EXPECT_EQ(results.ItemCount(), 1);
    store->RemoveText(results, 0, true);
    EXPECT_EQ(results.ItemCount(), 0);
    ASSERT_EQ(store->DTArray()[2]->ItemCount(), 1);
    // Row 0 was "drop", the newer note, so "keep" is what remains.
    EXPECT_EQ(cell(store->DTArray()[2]->Items(0), 0), "keep");
    EXPECT_EQ(counted, 2);
    ASSERT_TRUE(store->Save());
    EXPECT_FALSE(QFileInfo::exists(body(2)));
    EXPECT_TRUE(QFileInfo::exists(body(1)));
}

// Cell 6 is set to "../victim.txt", a name pointing outside the body folder. BodyPath then gives
// an empty string, a write reports Damaged, and removing the note leaves the outside file as it
// was.
TEST_F(NotesStoreTest, BodyNamesCannotLeaveTheBodyFolder) {
    const QString victim = data + "victim.txt";
    writeBytes(victim, "precious");
    auto store = open();
    ASSERT_TRUE(store->CreateText("note", 1));
    TDataTable& t = *store->DTArray()[1];
    t.Items(0)->Items(6)->SetText("../victim.txt");
    EXPECT_EQ(store->BodyPath(t.Items(0)), "");
    EXPECT_EQ(store->WriteTextBody(t.Items(0), "overwritten"), BodyStatus::Damaged);
    store->RemoveText(t, 0, true);
    EXPECT_EQ(readBytes(victim), "precious");
}

TEST_F(NotesStoreTest, DamagedCategoryTableFallsBackAndKeepsTheOriginal) {
    {
        auto store = open();
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(store->CreateText(QStringLiteral("n%1").arg(i), 8));
        TDataTable& types = store->TypeDT();
        types.AddItem(QStringLiteral("9,-1,Extra,0,0,0,,,,"));
        // GrowDTArray adds a notes-table slot for the new category row, so that CreateText can
        // reach category 10.
        store->GrowDTArray();
        ASSERT_TRUE(store->CreateText("late", 10));
        ASSERT_TRUE(store->Save());
    }
    // A short file and a long one of repeated bytes both stand for a damaged category table.
    const QByteArray garbage[] = {QByteArray("short"), QByteArray(4000, '\x5a')};
    for (const QByteArray& bytes : garbage) {
        writeBytes(data + "Text.dat", bytes);
        auto store = open();
        TDataTable& types = store->TypeDT();
        // The table rebuilt on open has eleven rows: the ten defaults plus one more, so the notes
        // table of category 10 on disk is reachable again.
        EXPECT_EQ(types.ItemCount(), 11);
        EXPECT_EQ(store->RecycleBinIndex(), 9);
        EXPECT_EQ(store->DraftsIndex(), 0);
        // The orphaned category is reachable again.
        EXPECT_EQ(store->CreateFileDT(10)->ItemCount(), 1);
        EXPECT_EQ(store->CreateFileDT(8)->ItemCount(), 3);
        // In both rounds ".bad" holds the first garbage. An existing copy is never overwritten,
        // and the second one goes to ".bad1".
        EXPECT_EQ(readBytes(data + "Text.dat.bad"), garbage[0]);
        ASSERT_TRUE(store->CreateText("after", 1));
        // Numbers 1 to 4 were used before the damage, so the new number must be above 4.
        EXPECT_GT(cell(store->DTArray()[1]->Items(0), 11).toInt(), 4);
    }
    EXPECT_TRUE(QFileInfo::exists(data + "Text.dat.bad1"));
}

// Bodies on disk are the only record of the counter left: a gap where a note was
// deleted must not be filled with its old number.
TEST_F(NotesStoreTest, DamagedCategoryTableCountsOnPastTheHighestBody) {
    {
        auto store = open();
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(store->CreateText(QStringLiteral("n%1").arg(i), 2));
        // Newest first, the rows are 3, 2, 1, so row 1 is note 2 and its body goes at the save.
        store->RemoveText(*store->DTArray()[2], 1, true);
        ASSERT_TRUE(store->Save());
    }
    ASSERT_FALSE(QFileInfo::exists(body(2)));
    writeBytes(data + "Text.dat", "short");
    auto store = open();
    // Bodies 1 and 3 remain. The counter is rebuilt from the highest of them, 3, not from their
    // count, 2, so the next number is 4.
    EXPECT_EQ(store->TypeDT().Props(3)->Text(), "3");
    ASSERT_TRUE(store->CreateText("after", 1));
    EXPECT_EQ(cell(store->DTArray()[1]->Items(0), 11), "4");
}

// No Save is called, yet "Text/3.dat" exists, because creation writes the tables at once.
TEST_F(NotesStoreTest, DamagedNotesTableKeepsWhatItCan) {
    {
        auto store = open();
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(store->CreateText(QStringLiteral("note %1 with a longer caption").arg(i), 3));
    }
    const QByteArray whole = readBytes(data + "Text/3.dat");
    // Cut inside the last row: the rows before it survive.
    writeBytes(data + "Text/3.dat", whole.left(whole.size() - 60));
    {
        auto store = open();
        TDataTable* t = store->CreateFileDT(3);
        EXPECT_EQ(t->ItemCount(), 4);
        for (int i = 0; i < t->ItemCount(); ++i)
            EXPECT_EQ(t->Items(i)->ItemCount(), 20);
        // The damaged file is kept as ".bad" before the four readable rows are used.
        EXPECT_EQ(readBytes(data + "Text/3.dat.bad"), whole.left(whole.size() - 60));
    }
    writeBytes(data + "Text/3.dat", QByteArray(3000, '\x01'));
    auto store = open();
    TDataTable* t = store->CreateFileDT(3);
    // Nothing in this file is readable, so the category starts empty. A new note can be created,
    // and this second damaged copy goes to ".bad1".
    EXPECT_EQ(t->ItemCount(), 0);
    ASSERT_TRUE(store->CreateText("fresh", 3));
    EXPECT_TRUE(QFileInfo::exists(data + "Text/3.dat.bad1"));
}

// A table that exists but cannot be read is never replaced by an empty one.
TEST_F(NotesStoreTest, UnreadableTablesAreNotOverwritten) {
    // A directory in place of the notes table makes it unreadable. It reads as empty, but creation
    // in that category is refused.
    QDir().mkpath(data + "Text/3.dat");
    auto store = open();
    EXPECT_EQ(store->CreateFileDT(3)->ItemCount(), 0);
    EXPECT_FALSE(store->CreateText("lost?", 3));
    EXPECT_TRUE(store->CreateText("fine", 2));
    // The refused create leaves no body for number 1 and leaves the directory in place.
    EXPECT_FALSE(QFileInfo::exists(body(1)));
    EXPECT_TRUE(QFileInfo(data + "Text/3.dat").isDir());

    QDir(data).rename("Text.dat", "Text.dat.keep");
    // The category table is also replaced by a directory. Open falls back to the ten defaults, but
    // CreateText and Save both fail, so the defaults never overwrite it.
    QDir().mkpath(data + "Text.dat");
    auto second = open();
    EXPECT_EQ(second->TypeDT().ItemCount(), 10);
    EXPECT_FALSE(second->CreateText("no number", 1));
    EXPECT_FALSE(second->Save());
    EXPECT_TRUE(QFileInfo(data + "Text.dat").isDir());
}

// A body under the older folder "Text/File" is moved to "TextFiles" on open, and the old folder is
// removed.
TEST_F(NotesStoreTest, OldBodyFolderIsMigrated) {
    writeBytes(data + "Text/File/5.txt", "old body");
    auto store = open();
    EXPECT_EQ(readBytes(data + "TextFiles/5.txt"), "old body");
    EXPECT_FALSE(QFileInfo::exists(data + "Text/File"));
}

TEST_F(NotesStoreTest, ReopenedAfterEveryKindOfChange) {
    const QString unlockKey = EncryptText(HashToHex("pw", 2), QString(), 1, 2);
    // The unlock key is set before opening, so locking and writing a locked body below succeed.
    unlock.SetUnlockKey(unlockKey);
    {
        auto store = open();
        // The handler changes the category table just before it is written, and the reopened store
        // still has the change.
        QObject::connect(store.get(), &NotesStore::aboutToSave,
                         [](TDataTable* types) { types->Items(5)->Items(6)->SetText("-1"); });
        // The notes created here get the numbers 1 to 6 in order: created, appended, to edit, to
        // lock, to move, to delete.
        ASSERT_TRUE(store->CreateText("created", 1));
        ASSERT_TRUE(store->CreateText("appended", 2));
        ASSERT_EQ(store->AppendText("tail", 2), BodyStatus::Ok);
        ASSERT_TRUE(store->CreateText("to edit", 3));
        ASSERT_TRUE(store->CreateText("to lock", 3));
        ASSERT_TRUE(store->CreateText("to move", 3));
        ASSERT_TRUE(store->CreateText("to delete", 4));
        TDataTable& three = *store->DTArray()[3];
        // Rows 0..2: to move, to lock, to edit.
        ASSERT_EQ(store->WriteTextBody(three.Items(2), "edited"), BodyStatus::Ok);
        // Cell 2 is set to 6, the length of "edited". The caption with a comma checks that cells
        // are not split on save.
        three.Items(2)->Items(2)->SetText("6");
        three.Items(2)->Items(0)->SetText("renamed, with a comma");
        ASSERT_EQ(store->SetNoteLocked(three.Items(1), true), BodyStatus::Ok);
        ASSERT_EQ(store->WriteTextBody(three.Items(1), "locked body"), BodyStatus::Ok);
        three.Items(1)->Items(8)->SetText(QString::number(0xA6FFFF));
        TDataTable* bin = store->CreateFileDT(store->RecycleBinIndex());
        bin->AddItem(three.Items(0), true);
        bin->Items(0)->Items(19)->SetText("3");
        // With false the body stays, because the bin copy still uses it. The true used for
        // category 4 deletes body 6 at the save.
        store->RemoveText(three, 0, false);
        store->RemoveText(*store->DTArray()[4], 0, true);
        store->SetTypeIndex(3);
        ASSERT_TRUE(store->Save());
    }
    auto store = open();
    EXPECT_EQ(store->TypeIndex(), 3);
    EXPECT_EQ(cell(store->TypeDT().Items(5), 6), "-1");
    EXPECT_EQ(store->ReadTextBody(store->CreateFileDT(1)->Items(0)).text, "created");
    EXPECT_EQ(store->ReadTextBody(store->CreateFileDT(2)->Items(0)).text, "appended\r\ntail");
    TDataTable* three = store->CreateFileDT(3);
    // Two rows are left, to lock on top and the renamed note below.
    ASSERT_EQ(three->ItemCount(), 2);
    EXPECT_EQ(cell(three->Items(1), 0), "renamed, with a comma");
    EXPECT_EQ(cell(three->Items(1), 2), "6");
    EXPECT_EQ(store->ReadTextBody(three->Items(1)).text, "edited");
    EXPECT_EQ(cell(three->Items(0), 12), "-1");
    EXPECT_EQ(cell(three->Items(0), 8), QString::number(0xA6FFFF));
    EXPECT_EQ(store->ReadTextBody(three->Items(0)).text, "locked body");
    TDataTable* bin = store->CreateFileDT(9);
    ASSERT_EQ(bin->ItemCount(), 1);
    EXPECT_EQ(cell(bin->Items(0), 19), "3");
    EXPECT_EQ(store->ReadTextBody(bin->Items(0)).text, "to move");
    EXPECT_EQ(store->CreateFileDT(4)->ItemCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(body(6)));
    int where = -1;
    EXPECT_NE(store->FindNote(5, &where), nullptr);
    // Note 5 is found in the recycle bin, category 9. Note 6 was deleted together with its body,
    // so it is gone.
    EXPECT_EQ(where, 9);
    EXPECT_EQ(store->FindNote(6), nullptr);
}

} // namespace
