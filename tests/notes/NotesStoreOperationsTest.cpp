/*
 * Tests NotesStore operations that move notes between categories, to the recycle bin and back, and
 * drop bodies, tables and companion files under data/Text. Each test starts from a store opened by
 * the fixture. notes gets a category's table through CreateFileDT, and captions lists its rows in
 * order. blockTableFile replaces a category's table file with a folder, making later writes to it
 * fail. This lets tests check that the list on disk is written before the files it names are
 * removed, and that a failed write keeps those files.
 */
#include "NotesFixture.h"
#include "notes/CategoryRow.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "notes/RowCells.h"
#include "store/TDataTable.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Categories 1 and 2 are ordinary, 0 the drafts, 9 the recycle bin (first start).
class NotesStoreOperations : public NotesFixture {
protected:
    void SetUp() override {
        NotesFixture::SetUp();
        store = open();
    }
    // CreateFileDT is called on each use, and the rows it returns are edited in place.
    TDataTable& notes(int typeIndex) { return *store->CreateFileDT(typeIndex); }
    QStringList captions(int typeIndex) {
        QStringList out;
        for (int i = 0; i < notes(typeIndex).ItemCount(); ++i)
            out << NoteRow(notes(typeIndex).Items(i)).caption();
        return out;
    }
    // A notes table file that can no longer be written: a folder in its place.
    void blockTableFile(int typeIndex) {
        const QString path = data + QStringLiteral("Text/%1.dat").arg(typeIndex);
        QFile::remove(path);
        // A folder at the table's path makes every later write of that table fail.
        ASSERT_TRUE(QDir().mkpath(path));
    }

    std::unique_ptr<NotesStore> store;
};

TEST_F(NotesStoreOperations, PurgeWritesTheListBeforeTheBodyGoes) {
    ASSERT_TRUE(store->CreateText("keep", 1));
    ASSERT_TRUE(store->CreateText("drop", 1));
    // Row 5 does not exist, so nothing is purged.
    EXPECT_FALSE(store->PurgeText(notes(1), 5));

    // New notes go to the top, so row 0 is "drop", note 2, whose body is removed.
    EXPECT_TRUE(store->PurgeText(notes(1), 0));
    EXPECT_EQ(captions(1), QStringList{"keep"});
    EXPECT_FALSE(QFileInfo::exists(body(2)));
    auto reopened = open();
    // A second store reading from disk sees one row, so the list was saved by the purge itself.
    EXPECT_EQ(reopened->CreateFileDT(1)->ItemCount(), 1);

    // The list still names the body on disk: the body stays.
    blockTableFile(1);
    // The list cannot be saved now, so the purge fails and the body of note 1 stays.
    EXPECT_FALSE(store->PurgeText(notes(1), 0));
    EXPECT_TRUE(QFileInfo::exists(body(1)));
}

TEST_F(NotesStoreOperations, MoveKeepsTheBodyAndNotesWhereTheNoteCameFrom) {
    ASSERT_TRUE(store->CreateText("a", 1));
    ASSERT_TRUE(store->CreateText("b", 1));
    ASSERT_TRUE(store->CreateText("c", 2));
    // Rows read "b", "a", so row 1 is "a". It is selected so the move can be seen to clear that
    // flag.
    MutableNoteRow(notes(1).Items(1)).setSelected(true);

    TRow* moved = store->MoveText(1, 1, 2);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(captions(1), QStringList{"b"});
    // The moved note is appended at the end of category 2, and its origin records category 1.
    EXPECT_EQ(captions(2), QStringList({"c", "a"}));
    const NoteRow note(moved);
    EXPECT_EQ(note.origin(), 1);
    EXPECT_FALSE(note.selected());
    EXPECT_TRUE(QFileInfo::exists(store->BodyPath(moved)));

    // Moving to the same category, to a category outside the table, or from a missing row all
    // return null and change nothing.
    EXPECT_EQ(store->MoveText(1, 0, 1), nullptr);
    EXPECT_EQ(store->MoveText(1, 0, 99), nullptr);
    EXPECT_EQ(store->MoveText(1, 7, 2), nullptr);
    EXPECT_EQ(captions(1), QStringList{"b"});
}

TEST_F(NotesStoreOperations, RestoreGoesBackWhereTheNoteCameFromOrToTheFirstCategory) {
    // Category 3 is marked deleted, so notes that came from it cannot go back there.
    MutableCategoryRow(store->TypeDT().Items(3)).setDeleted(true);
    const int bin = store->RecycleBinIndex();
    struct Case {
        QString origin;
        int expected;
    } cases[] = {{"2", 2}, {"3", 0}, {QString::number(bin), 0}, {"", 0}, {"x", 0}, {"99", 0}, {"-4", 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(store->CreateText("note", 2));
        TRow* recycled = store->RecycleText(notes(2), 0);
        ASSERT_NE(recycled, nullptr);
        // The recycled row's origin is overwritten with each case's value before restoring.
        RowCells::setText(recycled, NotesStore::ncOrigin, c.origin);
        const int number = NoteRow(recycled).number();

        EXPECT_EQ(store->RestoreText(recycled), c.expected) << c.origin.toStdString();
        EXPECT_EQ(notes(bin).ItemCount(), 0);
        TDataTable& to = notes(c.expected);
        const NoteRow back(to.Items(to.ItemCount() - 1));
        EXPECT_EQ(back.number(), number);
        EXPECT_FALSE(back.hasCategory());
        EXPECT_EQ(back.origin(), -1);
        // The restored note is removed again, so each case starts with an empty bin.
        store->RemoveText(to, to.ItemCount() - 1, true);
    }
}

TEST_F(NotesStoreOperations, EmptyingMovesAllButLockedNotesToTheBinAndOnlyTheBinDropsBodies) {
    for (const char* caption : {"a", "locked", "b"})
        ASSERT_TRUE(store->CreateText(caption, 1));
    MutableNoteRow(notes(1).Items(1)).setLocked(true);
    const int bin = store->RecycleBinIndex();

    // Two of the three notes move to the bin; the locked one stays.
    EXPECT_EQ(store->EmptyCategory(1), 2);
    EXPECT_EQ(captions(1), QStringList{"locked"});
    EXPECT_EQ(captions(bin), QStringList({"b", "a"})); // in the order they were listed
    EXPECT_EQ(NoteRow(notes(bin).Items(0)).origin(), 1);
    ASSERT_TRUE(store->Save());
    // Emptying a category only moves rows, so every body is still on disk after saving.
    for (int n : {1, 2, 3})
        EXPECT_TRUE(QFileInfo::exists(body(n))) << n;

    // Emptying the bin drops "a" and "b"; the locked note, body 2, is not in the bin.
    EXPECT_EQ(store->EmptyCategory(bin), 2);
    EXPECT_EQ(notes(bin).ItemCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(body(1))) << "a body goes with the list that names it";
    ASSERT_TRUE(store->Save());
    // Bodies 1 and 3 go once the list is saved, while body 2 of the locked note stays.
    EXPECT_FALSE(QFileInfo::exists(body(1)));
    EXPECT_TRUE(QFileInfo::exists(body(2)));
    EXPECT_FALSE(QFileInfo::exists(body(3)));
}

TEST_F(NotesStoreOperations, DeleteCategoryMovesItsNotesToTheBinAndDropsOnlyItsTable) {
    ASSERT_TRUE(store->CreateText("binned", 2));
    ASSERT_TRUE(store->CreateText("stays", 1));
    const QString text = data + "Text/";
    writeBytes(text + "File/1.txt", "companion");
    const int bin = store->RecycleBinIndex();

    EXPECT_TRUE(store->DeleteCategory(2));
    // The category's table slot is cleared at once, while the category row itself is only marked
    // deleted.
    EXPECT_EQ(store->DTArray()[2], nullptr);
    EXPECT_TRUE(CategoryRow(store->TypeDT().Items(2)).deleted());
    EXPECT_EQ(captions(bin), QStringList{"binned"});
    EXPECT_EQ(NoteRow(notes(bin).Items(0)).origin(), 2);
    // The table file of the deleted category stays until Save.
    EXPECT_TRUE(QFileInfo::exists(text + "2.dat")) << "it goes with the Save";
    EXPECT_EQ(notes(2).ItemCount(), 0) << "not read again while it waits";
    ASSERT_TRUE(store->Save());
    EXPECT_FALSE(QFileInfo::exists(text + "2.dat"));
    EXPECT_TRUE(QFileInfo::exists(body(1)));
    // Category 1's companion file and table are not touched by deleting category 2.
    EXPECT_TRUE(QFileInfo::exists(text + "File/1.txt"));
    EXPECT_TRUE(QFileInfo::exists(text + "1.dat"));
    auto reopened = open();
    EXPECT_EQ(reopened->CreateFileDT(bin)->ItemCount(), 1);
    EXPECT_TRUE(CategoryRow(reopened->TypeDT().Items(2)).deleted());
    // Restored, it goes to the first category, as its own is gone.
    EXPECT_EQ(store->RestoreText(notes(bin).Items(0)), 0);

    // The recycle bin and the drafts are fixed; rows outside the table are no category.
    EXPECT_FALSE(store->DeleteCategory(bin));
    // Row 99 lies outside the category table, so there is nothing to delete.
    EXPECT_FALSE(store->DeleteCategory(99));
    EXPECT_FALSE(CategoryRow(store->TypeDT().Items(bin)).deleted());
}

TEST_F(NotesStoreOperations, DiscardEmptiesTheTableOnDiskBeforeItsFilesGo) {
    const QString text = data + "Text/";
    ASSERT_TRUE(store->CreateText("a", 1));
    writeBytes(text + "File/1.txt", "companion");

    // Discarding empties category 1 both in memory and on disk.
    EXPECT_TRUE(store->DiscardNotes(1));
    EXPECT_EQ(notes(1).ItemCount(), 0);
    EXPECT_EQ(open()->CreateFileDT(1)->ItemCount(), 0);
    // The category's companion file is removed, but body 1 stays on disk.
    EXPECT_FALSE(QFileInfo::exists(text + "File/1.txt"));
    EXPECT_TRUE(QFileInfo::exists(body(1)));
    // The category row's note count is reset to "0".
    EXPECT_EQ(RowCells::text(store->TypeDT().Items(1), NotesStore::tcCount), "0");

    // A table that cannot be written keeps the files its rows name.
    ASSERT_TRUE(store->CreateText("b", 2));
    writeBytes(text + "File/2.txt", "companion");
    blockTableFile(2);
    // With the table file blocked, discarding fails and category 2's companion file stays.
    EXPECT_FALSE(store->DiscardNotes(2));
    EXPECT_TRUE(QFileInfo::exists(text + "File/2.txt"));
}

} // namespace
