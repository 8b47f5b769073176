/*
 * Checks NoteRow and CategoryRow, the read views over a TRow's cells, and their MutableNoteRow and
 * MutableCategoryRow writers. A read must tolerate a damaged, short or null row: it returns a
 * default and leaves the cells untouched. A setter grows a short row only as far as the column it
 * writes. Each case uses rowWith to build a row in which only the cell under test holds text.
 */
#include "notes/CategoryRow.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"

#include <gtest/gtest.h>

namespace {

// One cell of a short row holding `text` at `index`, the cells before it empty.
std::unique_ptr<TRow> rowWith(int index, const QString& text) {
    // The row gets exactly index + 1 cells, so every column after index is missing, which the
    // short-row cases rely on.
    auto row = std::make_unique<TRow>(nullptr);
    for (int i = 0; i < index; ++i)
        row->AddItem(QString());
    row->AddItem(text);
    return row;
}

} // namespace

// Damaged files hold anything: a read gives the default and leaves the cell as it was.
TEST(NoteRowTest, FlagsReadTolerantlyAndWriteNothing) {
    // Only -1, 1, TRUE and true read as set. Signed zero, trailing characters, words and a value
    // too large for an int all read as unset, so "1x" gives false.
    struct Case {
        QString text;
        bool expected;
    } cases[] = {{"-1", true}, {"1", true},    {"0", false},     {"TRUE", true}, {"true", true},
                 {"", false},  {"yes", false}, {"1x", false},    {"-0", false},  {"99999999999", false}};
    for (const Case& c : cases) {
        auto row = rowWith(NotesStore::ncLocked, c.text);
        // This snapshot of the whole row lets the last check prove that a getter never rewrote a
        // damaged cell into its default.
        const QString before = row->ToString(true);
        EXPECT_EQ(NoteRow(row.get()).locked(), c.expected) << c.text.toStdString();
        // The same cells read as a category must give fixed() as false for every text here.
        EXPECT_EQ(CategoryRow(row.get()).fixed(), false);
        EXPECT_EQ(row->ToString(true), before) << "a read wrote into " << c.text.toStdString();
    }
}

TEST(NoteRowTest, NumbersFallBackWhenEmptyDamagedOrMissing) {
    // Numbers parse as signed ints. Empty text, trailing garbage and overflow such as 99999999999
    // all fall back to -1.
    struct Case {
        QString text;
        int expected;
    } cases[] = {{"42", 42}, {"-3", -3}, {"", -1}, {"4x", -1}, {"99999999999", -1}};
    for (const Case& c : cases) {
        auto row = rowWith(NotesStore::ncNumber, c.text);
        EXPECT_EQ(NoteRow(row.get()).number(), c.expected) << c.text.toStdString();
    }
    // In a one-cell row every column past the caption is missing. Each getter returns its default,
    // and origin returns the fallback it was given (7).
    auto shortRow = rowWith(0, QStringLiteral("caption"));
    const NoteRow note(shortRow.get());
    EXPECT_EQ(note.number(), -1);
    EXPECT_EQ(note.category(), -1);
    EXPECT_EQ(note.origin(7), 7);
    EXPECT_EQ(note.size(), 0);
    EXPECT_FALSE(note.locked());
    EXPECT_EQ(note.caption(), QStringLiteral("caption"));
    EXPECT_EQ(note.fileName(), QString());
    // Reading did not grow the row; it still has its single cell.
    EXPECT_EQ(shortRow->ItemCount(), 1);

    // A view over no row at all gives the same defaults.
    const NoteRow none(nullptr);
    EXPECT_EQ(none.number(), -1);
    EXPECT_EQ(none.caption(), QString());
    EXPECT_EQ(CategoryRow(nullptr).kind(), 0);
}

// Setters grow a short row and write flags as the tables always did (-1/0).
TEST(NoteRowTest, SettersGrowShortRowsAndReadBack) {
    auto row = rowWith(0, QStringLiteral("c"));
    MutableNoteRow note(row.get());
    note.setLocked(true);
    // Growth stops at the written column: the count is exactly ncLocked + 1, not the full ncCells
    // width.
    EXPECT_EQ(row->ItemCount(), NotesStore::ncLocked + 1);
    EXPECT_EQ(row->Items(NotesStore::ncLocked)->Text(), QStringLiteral("-1"));
    note.setOrigin(4);
    note.setCategory(2);
    note.setHighlight(255);
    EXPECT_EQ(note.origin(), 4);
    EXPECT_EQ(note.category(), 2);
    EXPECT_TRUE(note.hasCategory());
    EXPECT_EQ(note.highlight(), 255);
    // clearCategory leaves an empty cell, not a number, and hasCategory then reports false.
    note.clearCategory();
    EXPECT_FALSE(note.hasCategory());
    EXPECT_EQ(row->Items(NotesStore::ncCategory)->Text(), QString());
    // ensureCells pads the row to the full ncCells width, beyond the columns the setters above
    // reached.
    note.ensureCells();
    EXPECT_EQ(row->ItemCount(), NotesStore::ncCells);

    auto categoryCells = rowWith(0, QString());
    MutableCategoryRow category(categoryCells.get());
    category.setDeleted(true);
    category.setParent(-1);
    category.setName(QStringLiteral("Work"));
    EXPECT_TRUE(category.deleted());
    EXPECT_EQ(category.parent(), -1);
    EXPECT_EQ(category.name(), QStringLiteral("Work"));
    EXPECT_EQ(categoryCells->Items(NotesStore::tcDeleted)->Text(), QStringLiteral("-1"));
}
