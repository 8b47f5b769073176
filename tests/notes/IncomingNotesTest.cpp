/*
 * Tests the store calls that take in notes and categories from elsewhere: reserving note numbers,
 * filing notes with plain or sealed bodies, replacing bodies, and adding categories. Each test
 * opens a store on the NotesFixture folder. Resetting and reopening after Save checks what reached
 * disk.
 */
#include "NotesFixture.h"
#include "notes/CategoryRow.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// Notes and categories filed from elsewhere (sync): many at once, bodies as they come.
namespace {

class IncomingNotes : public NotesFixture {
protected:
    void SetUp() override {
        NotesFixture::SetUp();
        store = open();
    }
    std::unique_ptr<NotesStore> store;
};

TEST_F(IncomingNotes, ReservedNumbersAreNeverGivenTwice) {
    // A body file already exists for number 2, so reserving three numbers skips it and gives 1, 3,
    // 4.
    writeBytes(body(2), "left by a crash");
    const QList<int> numbers = store->ReserveNoteNumbers(3);
    EXPECT_EQ(numbers, QList<int>({1, 3, 4}));
    store.reset();
    // After reopening, the next created note gets 5, past every reserved number; asking for zero
    // numbers gives none.
    store = open();
    ASSERT_TRUE(store->CreateText(QStringLiteral("next"), 1));
    EXPECT_EQ(NoteRow(store->CreateFileDT(1)->Items(0)).number(), 5);
    EXPECT_TRUE(store->ReserveNoteNumbers(0).isEmpty());
}

TEST_F(IncomingNotes, FiledNotesKeepTheirBodiesAndWaitForSave) {
    const QList<int> numbers = store->ReserveNoteNumbers(2);
    TRow* plain = store->FileNote(1, numbers[0], QStringLiteral("Plain"), QStringLiteral("some text"));
    ASSERT_NE(plain, nullptr);
    const QByteArray sealed = EncryptToBytes(QByteArray("locked text"), QStringLiteral("unlock"), 1, 2);
    // A locked note with an empty caption is filed as "Untitled", and its sealed bytes are written
    // to the body file exactly as given.
    TRow* locked = store->FileNote(2, numbers[1], QString(), QString(), true, sealed, true);
    EXPECT_TRUE(store->SyncBodies());
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(store->ReadTextBody(plain).text, QStringLiteral("some text"));
    // The size cell holds the body length: "some text" is 9 characters.
    EXPECT_EQ(NoteRow(plain).size(), 9);
    EXPECT_TRUE(NoteRow(locked).locked());
    EXPECT_EQ(NoteRow(locked).caption(), QStringLiteral("Untitled"));
    EXPECT_EQ(readBytes(store->BodyPath(locked)), sealed);
    EXPECT_EQ(store->FileNote(99, numbers[0], QStringLiteral("x"), QStringLiteral("y")), nullptr);

    // Only after Save does the filed note survive a reopen, with its body readable.
    ASSERT_TRUE(store->Save());
    store.reset();
    store = open();
    ASSERT_EQ(store->CreateFileDT(1)->ItemCount(), 1);
    EXPECT_EQ(store->ReadTextBody(store->CreateFileDT(1)->Items(0)).text, QStringLiteral("some text"));
}

// A body seen elsewhere replaces whatever was here, locked or damaged, and the
// lock flag and size follow it.
TEST_F(IncomingNotes, ReplacedBodiesTakeTheirLockStateAlong) {
    ASSERT_TRUE(store->CreateText(QStringLiteral("old"), 1));
    TRow* row = store->CreateFileDT(1)->Items(0);
    writeBytes(store->BodyPath(row), "damaged");
    // ReplaceBody overwrites a damaged body, and the size follows the new text: "new text" is 8.
    ASSERT_TRUE(store->ReplaceBody(row, QStringLiteral("new text")));
    EXPECT_EQ(store->ReadTextBody(row).text, QStringLiteral("new text"));
    EXPECT_EQ(NoteRow(row).size(), 8);
    const QByteArray sealed = EncryptToBytes(QByteArray("secret"), QStringLiteral("unlock"), 1, 2);
    // Sealed bytes set the lock flag, and a later plain text clears it again.
    ASSERT_TRUE(store->ReplaceBody(row, QString(), true, sealed));
    EXPECT_TRUE(NoteRow(row).locked());
    EXPECT_EQ(readBytes(store->BodyPath(row)), sealed);
    ASSERT_TRUE(store->ReplaceBody(row, QStringLiteral("open again")));
    EXPECT_FALSE(NoteRow(row).locked());
    EXPECT_EQ(store->ReadTextBody(row).text, QStringLiteral("open again"));
}

TEST_F(IncomingNotes, AddedCategoriesAreAnnounced) {
    // The spy counts categoryAdded signals, so the test can check that exactly one is sent.
    QSignalSpy added(store.get(), &NotesStore::categoryAdded);
    const int count = store->TypeDT().ItemCount();
    // The new category is appended, so its row index equals the old row count; the name, parent
    // and order cells take the given values.
    const int row = store->AddCategory(QStringLiteral("Trips, 2026"), 1, 4);
    EXPECT_EQ(row, count);
    const CategoryRow category(store->TypeDT().Items(row));
    EXPECT_EQ(category.name(), QStringLiteral("Trips, 2026"));
    EXPECT_EQ(category.parent(), 1);
    EXPECT_EQ(category.order(), 4);
    EXPECT_FALSE(category.deleted());
    EXPECT_EQ(category.kind(), NotesStore::kindOrdinary);
    ASSERT_EQ(added.count(), 1);
    // A file table exists for the new row at once, before any save.
    EXPECT_NE(store->CreateFileDT(row), nullptr);
    ASSERT_TRUE(store->Save());
    store.reset();
    store = open();
    EXPECT_EQ(CategoryRow(store->TypeDT().Items(row)).name(), QStringLiteral("Trips, 2026"));
}

} // namespace
