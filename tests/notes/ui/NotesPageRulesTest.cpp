/*
 * Tests the pure decision functions of NotesPageRules with no widget involved. Each test feeds
 * plain values, or note rows built by noteRow, into one function and compares the menu flags,
 * texts, column layout, sort order, filled cell, click action or drop verdict it returns with
 * fixed expectations. Most tests walk a table of cases so that each boundary sits next to its
 * neighbour. Rows are TRow objects filled from a string list indexed by the NotesStore column
 * constants, so the rules read the same cells a stored note would have.
 */
#include "notes/ui/NotesPageRules.h"

#include "controls/THyCell.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"
#include "util/DateTimeFormat.h"

#include <QKeySequence>
#include <gtest/gtest.h>

using namespace NotesPageRules;

namespace {

// A note row: caption, size, highlight, selected, locked, category.
std::unique_ptr<TRow> noteRow(const QString& caption, int size, int highlight = 0, bool selected = false,
                              bool locked = false, int category = 0) {
    // The row is owned by the caller's unique_ptr, so tests can pass .get() as a raw TRow* for as
    // long as the test runs.
    auto row = std::make_unique<TRow>();
    QStringList cells;
    // Every cell from 0 to ncCells-1 starts empty so that Init gets a full row; only the named
    // columns below are then overwritten.
    for (int i = 0; i < NotesStore::ncCells; ++i)
        cells << QString();
    cells[NotesStore::ncCaption] = caption;
    cells[NotesStore::ncSize] = QString::number(size);
    cells[NotesStore::ncHighlight] = QString::number(highlight);
    // True flags are written as "-1" and false ones as "0"; the selected and locked cases below
    // depend on this text.
    cells[NotesStore::ncSelected] = selected ? QStringLiteral("-1") : QStringLiteral("0");
    cells[NotesStore::ncLocked] = locked ? QStringLiteral("-1") : QStringLiteral("0");
    cells[NotesStore::ncCategory] = QString::number(category);
    row->Init(cells);
    return row;
}

} // namespace

// Both bounds are excluded: 100 and 350 are refused while 101 and 349 are taken, and zero is
// refused too.
TEST(NotesPageRules, PanelWidthIsTakenOnlyStrictlyBetween100And350) {
    const std::pair<int, bool> cases[] = {{100, false}, {101, true},  {150, true},
                                          {349, true},  {350, false}, {0, false}};
    for (auto [width, accepted] : cases)
        EXPECT_EQ(AcceptPanelWidth(width), accepted) << width;
}

// From the cases: a fixed category turns off both items, having children turns off only deletion,
// and a tree of 2 nodes forbids deletion while 3 allow it.
TEST(NotesPageRules, TypeMenuOffersNoChildOrDeletionForFixedCategoriesAndSmallTrees) {
    struct Case {
        bool fixed, children;
        int nodes;
        bool newChild, remove;
    } cases[] = {
        {false, false, 10, true, true}, {true, false, 10, false, false}, {false, true, 10, true, false},
        {false, false, 2, true, false}, {false, false, 3, true, true},
    };
    for (const Case& c : cases) {
        const TypeMenu menu = TypeMenuFor(c.fixed, c.children, c.nodes);
        EXPECT_EQ(menu.newChildEnabled, c.newChild) << c.fixed << c.children << c.nodes;
        EXPECT_EQ(menu.deleteEnabled, c.remove) << c.fixed << c.children << c.nodes;
    }
}

TEST(NotesPageRules, TextMenuFollowsTheCurrentRow) {
    // The last argument, 9, is the recycle bin's category. With no current row every item is off
    // and restore is hidden.
    const TextMenu none = TextMenuFor(nullptr, false, false, 9);
    EXPECT_FALSE(none.deleteEnabled || none.pasteEnabled || none.copyCaptionEnabled ||
                 none.copyContentEnabled || none.highlightEnabled || none.lockEnabled || none.unlockEnabled ||
                 none.saveAsEnabled || none.restoreVisible);

    // A size of 0 leaves nothing to copy, even though the row itself can be deleted, locked and
    // saved.
    auto empty = noteRow(QStringLiteral("a"), 0);
    const TextMenu plain = TextMenuFor(empty.get(), false, false, 9);
    EXPECT_TRUE(plain.deleteEnabled && plain.copyCaptionEnabled && plain.lockEnabled && plain.saveAsEnabled);
    EXPECT_FALSE(plain.copyContentEnabled); // nothing to copy
    EXPECT_FALSE(plain.unlockEnabled);
    EXPECT_FALSE(plain.highlightChecked);

    // Any nonzero highlight value checks the highlight item. A locked row offers unlock but not
    // lock again.
    auto locked = noteRow(QStringLiteral("b"), 12, 0xA6FFFF, false, true);
    const TextMenu lockedMenu = TextMenuFor(locked.get(), false, false, 9);
    EXPECT_TRUE(lockedMenu.copyContentEnabled && lockedMenu.unlockEnabled && lockedMenu.highlightChecked);
    EXPECT_FALSE(lockedMenu.lockEnabled);
}

TEST(NotesPageRules, RestoreIsShownInTheRecycleBinAndForRecycledSearchHits) {
    // The second argument says the recycle bin is the shown list and the third says search mode.
    // Restore shows either for any row in the bin list, or in search mode for a row whose category
    // equals the bin index 9.
    auto inBin = noteRow(QStringLiteral("a"), 1, 0, false, false, 9);
    auto elsewhere = noteRow(QStringLiteral("a"), 1, 0, false, false, 3);
    EXPECT_TRUE(TextMenuFor(elsewhere.get(), true, false, 9).restoreVisible);
    EXPECT_TRUE(TextMenuFor(inBin.get(), false, true, 9).restoreVisible);
    EXPECT_FALSE(TextMenuFor(elsewhere.get(), false, true, 9).restoreVisible);
    EXPECT_FALSE(
        TextMenuFor(inBin.get(), false, false, 9).restoreVisible); // cell 18 counts in search mode only
}

// Only the first argument checks the watch item. A true second argument turns off
// create-from-file. Clear needs a nonzero third argument and a false fourth one.
TEST(NotesPageRules, ClipperMenu) {
    EXPECT_TRUE(ClipperMenuFor(true, false, 0, false).watchChecked);
    EXPECT_FALSE(ClipperMenuFor(false, true, 3, false).createFromFileEnabled);
    EXPECT_TRUE(ClipperMenuFor(false, false, 3, false).clearEnabled);
    EXPECT_FALSE(ClipperMenuFor(false, false, 0, false).clearEnabled);
    EXPECT_FALSE(ClipperMenuFor(false, false, 3, true).clearEnabled);
}

// Modifier bits 2|1 with Key_Q are expected to read as Ctrl+Alt+Q in native text. When the key is
// off, the off note is appended in brackets after four spaces and no shortcut is shown.
TEST(NotesPageRules, HotKeyItemShowsTheShortcutOrTheOffNote) {
    const HotKeyItem on =
        HotKeyItemFor(QStringLiteral("Capture"), true, 2 | 1, Qt::Key_Q, QStringLiteral("off"));
    EXPECT_EQ(on.caption, QStringLiteral("Capture"));
    EXPECT_EQ(on.shortcut, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q).toString(QKeySequence::NativeText));
    const HotKeyItem off =
        HotKeyItemFor(QStringLiteral("Capture"), false, 2, Qt::Key_Q, QStringLiteral("off"));
    EXPECT_EQ(off.caption, QStringLiteral("Capture    [off]"));
    EXPECT_TRUE(off.shortcut.isEmpty());
}

// The last flag adds the closing period; a negative size gives an empty text, so the status line
// is cleared.
TEST(NotesPageRules, RowStatusText) {
    EXPECT_EQ(RowStatusText(42, QStringLiteral("Note size"), QStringLiteral("characters"), true),
              QStringLiteral("Note size: 42 characters."));
    EXPECT_EQ(RowStatusText(0, QStringLiteral("S"), QStringLiteral("u"), false), QStringLiteral("S: 0 u"));
    EXPECT_TRUE(RowStatusText(-1, QStringLiteral("S"), QStringLiteral("u"), true).isEmpty());
}

// The time column goes first when the list gets narrow; the caption keeps its room.
TEST(NotesPageRules, ListColumnsForWidths) {
    // The modified column is still shown at 332 but gone at 331, so with the other widths fixed
    // that is the threshold. Each case also pins the exact percents string.
    const struct {
        int width;
        bool modified;
        const char* percents;
    } cases[] = {
        {800, true, "4.78.0"}, {400, true, "8.57.0"}, {332, true, "10.47.0"},
        {331, false, "10.0"},  {150, false, "22.0"},  {0, false, "12.0"},
    };
    for (const auto& c : cases) {
        // The three other widths stay the same for every case, so only the list width varies.
        const ListColumns columns = ListColumnsFor(c.width, 32, 140, 160);
        EXPECT_EQ(columns.modifiedShown, c.modified) << c.width;
        EXPECT_EQ(columns.percents, QString::fromLatin1(c.percents)) << c.width;
    }
}

TEST(NotesPageRules, NotesSortByCaptionOrByTheTimeTheyLastChanged) {
    // Stored times use '-', and the expected cell texts show the same separator with the seconds
    // cut off.
    const DateTimeFormat format(QStringLiteral("yyyy/MM/dd"), QLatin1Char('-'));
    auto note = [](const char* caption, int number, const char* created, const char* modified) {
        auto row = noteRow(QString::fromUtf8(caption), 1);
        row->Items(NotesStore::ncNumber)->SetText(QString::number(number));
        row->Items(NotesStore::ncCreated)->SetText(QString::fromLatin1(created));
        row->Items(NotesStore::ncModified)->SetText(QString::fromLatin1(modified));
        return row;
    };
    // An imported note keeps its file's older time: it counts as changed when it was made.
    auto imported = note("beta", 1, "2026-12-10 10:00:00", "2020-01-01 08:00:00");
    // The modified cell is left empty for fresh, so its shown and compared time comes from the
    // created cell.
    auto edited = note("Alpha", 2, "2026-12-01 10:00:00", "2026-12-11 09:00:00");
    auto fresh = note("alpha", 3, "2026-12-12 10:00:00", "");
    // "Alpha" sorts before "beta". In the next line "Alpha" and "alpha" compare equal, so the
    // caption comparison ignores case and the note numbers 2 and 3 settle the order.
    EXPECT_LT(CompareNotes(edited.get(), imported.get(), colCaption, format), 0);
    EXPECT_LT(CompareNotes(edited.get(), fresh.get(), colCaption, format), 0) << "equal captions by number";
    // imported counts as 2026-12-10, its creation time, because its stored modified time is older.
    // That comes before edited's 2026-12-11.
    EXPECT_LT(CompareNotes(imported.get(), edited.get(), colModified, format), 0);
    EXPECT_LT(CompareNotes(edited.get(), fresh.get(), colModified, format), 0);
    EXPECT_EQ(CompareNotes(fresh.get(), fresh.get(), colModified, format), 0);
    EXPECT_EQ(ModifiedCellText(imported.get(), format), QStringLiteral("2026-12-10 10:00"));
    EXPECT_EQ(ModifiedCellText(fresh.get(), format), QStringLiteral("2026-12-12 10:00"));
    // Two-digit years of older files show with four.
    const DateTimeFormat dotted(QStringLiteral("dd.MM.yyyy"), QLatin1Char('.'));
    // The stored "26" year is shown as "2026" under the four-digit format.
    auto old = note("x", 4, "05.03.26 07:08:09", "");
    EXPECT_EQ(ModifiedCellText(old.get(), dotted), QStringLiteral("05.03.2026 07:08"));
}

TEST(NotesPageRules, CellsShowCaptionColoursAndPictures) {
    // From the expectations: the first colour is the normal cell background, the second the normal
    // font, and the third and fourth the background and font of a selected caption.
    ListColors colors{Qt::white, Qt::black, Qt::blue, Qt::yellow};
    // The two pictures differ in width, 4 and 5, so a cell's picture can be identified by its
    // width.
    QPixmap note(4, 4), lock(5, 5);
    const CellPictures pictures{note, lock};
    auto plain = noteRow(QStringLiteral("Plain"), 1);
    auto lit = noteRow(QStringLiteral("Lit"), 1, 0xA6FFFF);
    auto picked = noteRow(QStringLiteral("Picked"), 1, 0xA6FFFF, true, true);

    // Every cell is filled as if the list had 3 data rows, with "Work" as the category name, which
    // search mode shows.
    auto fill = [&](const TRow* row, int r, int c, bool search = false) {
        THyCell cell;
        cell.RowIndex = r;
        cell.ColIndex = c;
        FillCell(cell, row, 3, search, QStringLiteral("Work"), NotesStore::ncSelected, colors, pictures);
        return cell;
    };
    // The icon cell has no text and carries the note picture and the cursor value -21.
    THyCell c = fill(plain.get(), 0, 0);
    EXPECT_TRUE(c.Text.isEmpty());
    EXPECT_EQ(c.Color, QColor(Qt::white));
    EXPECT_EQ(c.Cursor, -21);
    EXPECT_EQ(c.Picture.width(), 4);
    // The caption cell has the text, cursor 0, no picture and a border.
    c = fill(plain.get(), 0, 1);
    EXPECT_EQ(c.Text, QStringLiteral("Plain"));
    EXPECT_EQ(c.Cursor, 0);
    EXPECT_TRUE(c.Picture.isNull());
    EXPECT_TRUE(c.DrawBorder);

    // The highlight colour (0x00BBGGRR) fills the whole row.
    const QColor yellow(0xFF, 0xFF, 0xA6);
    // A highlighted row colours both the icon and the caption cells, with the normal font colour
    // kept.
    EXPECT_EQ(fill(lit.get(), 1, 0).Color, yellow);
    EXPECT_EQ(fill(lit.get(), 1, 1).Color, yellow);
    EXPECT_EQ(fill(lit.get(), 1, 1).FontColor, QColor(Qt::black));
    // Selected, the caption takes the selection colours and the icon cell keeps the
    // highlight, so that it does not vanish; a locked note shows the lock beside its caption.
    EXPECT_EQ(fill(picked.get(), 2, 0).Color, yellow);
    // Selected and locked: the caption cell takes both selection colours and the lock picture,
    // which is 5 wide.
    c = fill(picked.get(), 2, 1);
    EXPECT_EQ(c.Color, QColor(Qt::blue));
    EXPECT_EQ(c.FontColor, QColor(Qt::yellow));
    EXPECT_EQ(c.Picture.width(), 5);
    // A selected row without highlight gives its icon cell the selection background.
    EXPECT_EQ(fill(noteRow(QStringLiteral("Chosen"), 1, 0, true).get(), 0, 0).Color, QColor(Qt::blue));

    // In search mode the caption is prefixed with the category in brackets and two spaces.
    EXPECT_EQ(fill(plain.get(), 0, 1, true).Text, QStringLiteral("[Work]  Plain"));

    // Below the data: empty, frameless, a line along the top of the first such row only.
    c = fill(nullptr, 3, 0);
    // Row 3 equals the row count 3, so it is the first row below the data.
    EXPECT_TRUE(c.Text.isEmpty());
    EXPECT_FALSE(c.DrawBorder);
    EXPECT_TRUE(c.DrawTop);
    EXPECT_TRUE(c.Picture.isNull());
    // Row 4 is the second row below the data, so it gets no top line.
    EXPECT_FALSE(fill(nullptr, 4, 1).DrawTop);
    // With a row count of 0, row 0 is already below the data, yet no top line is drawn.
    THyCell empty;
    empty.RowIndex = 0;
    empty.ColIndex = 1;
    FillCell(empty, nullptr, 0, false, QString(), NotesStore::ncSelected, colors, pictures);
    EXPECT_FALSE(empty.DrawTop); // no line in an empty list
}

// From the cases: the icon column opens on one click. The caption column copies on one click and
// opens on a double click. The third column acts only on a double click. A locked note on a single
// caption click copies its caption only when the last argument is false, and otherwise does
// nothing. No row means no action.
TEST(NotesPageRules, Clicks) {
    auto open = noteRow(QStringLiteral("a"), 1);
    auto locked = noteRow(QStringLiteral("b"), 1, 0, false, true);
    struct Case {
        const TRow* row;
        int column;
        bool twice, keyEmpty;
        ClickAction action;
    } cases[] = {
        {open.get(), 0, false, true, ClickAction::Open},    {open.get(), 1, false, true, ClickAction::Copy},
        {open.get(), 1, true, true, ClickAction::Open},     {locked.get(), 1, false, true, ClickAction::None},
        {locked.get(), 1, false, false, ClickAction::CopyCaption},
        {locked.get(), 0, false, true, ClickAction::Open},
        {nullptr, 1, false, true, ClickAction::None},
        {open.get(), 2, false, true, ClickAction::None},
        {open.get(), 2, true, true, ClickAction::Open},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClickActionFor(c.column, c.twice, c.row, c.keyEmpty), c.action) << c.column << c.twice;
    // Only 1 with false allows a drag; a first argument of 0 or a true second one refuses it.
    EXPECT_TRUE(CanDragRow(1, false));
    EXPECT_FALSE(CanDragRow(0, false));
    EXPECT_FALSE(CanDragRow(1, true));
}

// From the cases: anything may go onto a fixed category only in mode 1. A fixed category at level
// 0 may move in modes 1 and 2, and at level 1 not at all.
TEST(NotesPageRules, FixedCategoriesMoveOnlyBesideRootCategories) {
    struct Case {
        bool srcFixed, desFixed;
        int level, mode;
        bool accept;
    } cases[] = {
        {false, false, 0, 3, true}, {false, true, 0, 3, false}, {false, true, 0, 1, true},
        {true, false, 0, 1, true},  {true, false, 0, 2, true},  {true, false, 0, 3, false},
        {true, false, 1, 1, false}, {false, false, 1, 2, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptCategoryDrop(c.srcFixed, c.desFixed, c.level, c.mode), c.accept)
            << c.srcFixed << c.desFixed << c.level << c.mode;
}

// Equal first two arguments mean no move, and a true third one means a category was dropped.
// Otherwise the note is refused only when the fourth argument matches the second and the fifth
// matches the sixth; a mismatch in either allows the move.
TEST(NotesPageRules, NoteDropsAndCategoryDeletion) {
    EXPECT_EQ(NoteDropFor(3, 3, false, -1, -1, 7), NoteDrop::Ignore);
    EXPECT_EQ(NoteDropFor(4, 3, true, -1, -1, 7), NoteDrop::CategoryMoved);
    EXPECT_EQ(NoteDropFor(4, 3, false, 3, 7, 7), NoteDrop::RefuseOpenNote);
    EXPECT_EQ(NoteDropFor(4, 3, false, 3, 8, 7), NoteDrop::Move);
    EXPECT_EQ(NoteDropFor(4, 3, false, 5, 7, 7), NoteDrop::Move);

    // Locked notes take precedence over the editor check. An editor type equal to the category
    // refuses the deletion as open in the editor.
    EXPECT_EQ(DeleteRefusalFor(3, true, -1), DeleteRefusal::LockedNotes);
    EXPECT_EQ(DeleteRefusalFor(3, false, 3), DeleteRefusal::OpenInEditor);
    EXPECT_EQ(DeleteRefusalFor(3, false, -1), DeleteRefusal::None);
    // The name is quoted, the suffix follows a space, and the warning goes on a new line only when
    // the fourth argument is true.
    EXPECT_EQ(DeleteQuestion(QStringLiteral("Delete"), QStringLiteral("Work"), QStringLiteral("?"), true,
                             QStringLiteral("All go!")),
              QStringLiteral("Delete \"Work\" ?\nAll go!"));
    EXPECT_EQ(DeleteQuestion(QStringLiteral("Delete"), QStringLiteral("W"), QStringLiteral("?"), false,
                             QStringLiteral("x")),
              QStringLiteral("Delete \"W\" ?"));
}
