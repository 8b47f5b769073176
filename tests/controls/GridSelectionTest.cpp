/*
 * Checks GridSelection, which keeps row selection flags in cell kSel of each TDataTable row and
 * moves the table's current row. The tests cover mouse clicks, the SelectItem modes, moving
 * selected rows as one block, and keyboard stepping with scrolling. The Rows fixture fills ten
 * rows whose last cell is empty. It gives two strings to compare against: order() lists each row's
 * number in table order, and selected() gives one 0/1 flag per row. Case tables reset the flags
 * and the current row before each call, so no case depends on another.
 */
#include "controls/GridSelection.h"

#include "store/TDataTable.h"

#include <gtest/gtest.h>

namespace {

// The rows "rN,x," give cells 0, 1 and 2, and cell 2 starts empty.
constexpr int kSel = 2;

// Ten rows "r0".."r9" with an empty selection cell.
struct Rows : testing::Test {
    TDataTable t;
    // s is built from t, so t must be declared first to exist when s is constructed.
    GridSelection s{t, kSel};
    void SetUp() override {
        for (int i = 0; i < 10; ++i)
            t.AddItem(QStringLiteral("r%1,x,").arg(i));
    }
    QString order() const {
        QString out;
        for (int i = 0; i < t.ItemCount(); ++i)
            out += t.Items(i)->Items(0)->Text().mid(1);
        return out;
    }
    QString selected() const {
        QString out;
        for (int i = 0; i < t.ItemCount(); ++i)
            out += s.IsSelected(i) ? u'1' : u'0';
        return out;
    }
};

} // namespace

TEST_F(Rows, ClicksFollowTheSelectionRules) {
    struct Case {
        const char* name;
        int current;
        const char* before;
        int row;
        Qt::MouseButton button;
        Qt::KeyboardModifiers keys;
        bool multi;
        const char* after;
        int currentAfter;
        bool drag;
    };
    // Row 12 lies past the ten rows and stands for a click on empty space. A shift click selects
    // from the clicked row to the current row, inclusive, and leaves the current row where it was.
    // A right click inside the selection keeps it as it is.
    const Case cases[] = {
        {"plain click", 4, "0000100000", 7, Qt::LeftButton, {}, true, "0000000100", 7, true},
        {"shift above the current row", 5, "0000010000", 2, Qt::LeftButton, Qt::ShiftModifier, true,
         "0011110000", 5, false},
        {"shift below", 2, "0010000000", 4, Qt::LeftButton, Qt::ShiftModifier, true, "0011100000", 2, false},
        {"shift without a current row", -1, "0000000000", 4, Qt::LeftButton, Qt::ShiftModifier, true,
         "0000100000", 4, true},
        {"ctrl on a selected row", 3, "0001100000", 3, Qt::LeftButton, Qt::ControlModifier, true,
         "0000100000", -1, false},
        {"ctrl adds", 3, "0001000000", 6, Qt::LeftButton, Qt::ControlModifier, true, "0001001000", 6, false},
        {"ctrl with multiple selection off", 3, "0001000000", 6, Qt::LeftButton, Qt::ControlModifier, false,
         "0000001000", 6, true},
        {"plain click inside a block keeps it",
         3,
         "0001100000",
         4,
         Qt::LeftButton,
         {},
         true,
         "0001100000",
         4,
         true},
        {"left click on empty space", 3, "0001100000", 12, Qt::LeftButton, {}, true, "0000000000", -1, false},
        {"right click on empty space",
         3,
         "0001100000",
         12,
         Qt::RightButton,
         {},
         true,
         "0000000000",
         -1,
         false},
        {"right click inside a block", 3, "0001100000", 4, Qt::RightButton, {}, true, "0001100000", 4, false},
        {"right click elsewhere", 3, "0001100000", 8, Qt::RightButton, {}, true, "0000000010", 8, false},
    };
    for (const Case& k : cases) {
        // All ten flags and the current row are set from the case, so the previous case leaves
        // nothing behind.
        for (int i = 0; i < 10; ++i)
            s.SetSelected(i, k.before[i] == '1');
        t.SetRowIndex(k.current);
        // In these cases a drag may start only after a plain left click on a row, a ctrl click
        // with multiple selection off, or a shift click with no current row.
        const bool drag = s.MouseDown(k.row, k.button, k.keys, k.multi);
        EXPECT_EQ(selected(), QString::fromLatin1(k.after)) << k.name;
        EXPECT_EQ(t.RowIndex(), k.currentAfter) << k.name;
        EXPECT_EQ(drag, k.drag) << k.name;
    }
}

TEST_F(Rows, SelectionFlagsAreMinusOneAndOnlyChangedRowsAreWritten) {
    s.SelectItem(selRow, 3);
    EXPECT_EQ(t.Items(3)->Items(kSel)->StoredText(), "-1");
    // From here on, only cmCellEdit notifications are counted. This shows that selecting one row
    // rewrites only the rows whose flag changes.
    int edits = 0;
    t.OnDataChanged = [&](TDataTable*, TDataTableChangeMode m, TRow*, TCell*, int, int) {
        edits += m == cmCellEdit;
    };
    s.SelectItem(selRow, 4);
    EXPECT_EQ(edits, 2); // row 3 off, row 4 on
    // Row 4 was the only selected row, so inverting leaves every row but 4 selected.
    s.SelectItem(selInvert, -1);
    EXPECT_EQ(selected(), "1111011111");
    // Rows 2 through 6 become selected and all others are cleared.
    s.SelectItem(selMultiRow, 6, 2);
    EXPECT_EQ(selected(), "0011111000");
    s.SelectItem(selAll, -1);
    EXPECT_EQ(s.SelectedCount(), 10);
}

TEST_F(Rows, DamagedOrShortSelectionCellsReadAsUnselected) {
    // Cell text other than the stored flag, such as "True" or "abc", reads as unselected. The
    // added row "short" has a single cell and no selection cell.
    t.Items(1)->Items(kSel)->SetText("True");
    t.Items(2)->Items(kSel)->SetText("abc");
    t.AddItem(QStringLiteral("short"));
    EXPECT_TRUE(s.IsSelected(1) == false);
    EXPECT_FALSE(s.IsSelected(2));
    EXPECT_FALSE(s.IsSelected(10));
    // Selecting row 2 replaces its damaged text with a readable flag.
    EXPECT_NO_THROW(s.SelectItem(selRow, 2));
    EXPECT_TRUE(s.IsSelected(2));
    EXPECT_NO_THROW(s.MouseDown(10, Qt::LeftButton, {}, false));
    // A click on the short row does not grow it: it still has one cell afterwards.
    EXPECT_EQ(t.Items(10)->ItemCount(), 1);
}

TEST_F(Rows, SelectedRowsMoveAsOneBlock) {
    struct Case {
        const char* name;
        const char* selected;
        int start;
        int over;
        int mode;
        const char* order;
    };
    const Case cases[] = {
        {"rows 2 and 5 onto the upper half of row 8", "0010010000", 2, 8, 1, "0134672589"},
        {"rows 2 and 5 onto the lower half of row 8", "0010010000", 5, 8, 2, "0134678259"},
        {"rows 6 and 8 above row 1", "0000001010", 8, 1, 1, "0681234579"},
        {"rows 6 and 8 below row 1", "0000001010", 6, 1, 2, "0168234579"},
        {"rows around the target", "0100000001", 1, 5, 1, "0234195678"},
        {"rows around the target, dragged by the lower one", "0100000001", 9, 5, 1, "0234195678"},
        {"the target row itself selected", "0010010000", 2, 5, 1, "0134256789"},
        {"onto the last row's lower half", "1000000000", 0, 9, 2, "1234567890"},
    };
    for (const Case& k : cases) {
        // The rows are rebuilt because the previous case reordered them.
        t.Clear();
        SetUp();
        for (int i = 0; i < 10; ++i)
            s.SetSelected(i, k.selected[i] == '1');
        // Mode 1 drops the block above the target row and mode 2 below it; selected rows keep
        // their relative order. For example, rows 2 and 5 in mode 1 over row 8 give 0134 67 25 89.
        // The start row is not passed, which is why both "rows around the target" cases give the
        // same order.
        EXPECT_TRUE(s.MoveSelectedBlock(k.over, k.mode)) << k.name;
        (void)k.start;
        EXPECT_EQ(order(), QString::fromLatin1(k.order)) << k.name;
    }
}

TEST_F(Rows, UpDownStopsAtTheEdgesAndScrollsTheRowIntoView) {
    // Rows 20 high overlapping by 1: a step of 19; a box of 100 shows five rows.
    t.SetRowIndex(0);
    // Stepping up from the first row, or down from the last, leaves both the current row and the
    // scroll position as they were.
    EXPECT_EQ(s.UpDown(true, 0, 100, 20, 1), 0);
    EXPECT_EQ(t.RowIndex(), 0);

    t.SetRowIndex(9);
    EXPECT_EQ(s.UpDown(false, 90, 100, 20, 1), 90);
    EXPECT_EQ(t.RowIndex(), 9);

    t.SetRowIndex(-1);
    // With no current row, a step down lands on row 0 and selects it.
    EXPECT_EQ(s.UpDown(false, 0, 100, 20, 1), 0);
    EXPECT_EQ(t.RowIndex(), 0);
    EXPECT_EQ(selected(), "1000000000");

    t.SetRowIndex(4);
    // Row 5 starts at 5 × 19 = 95 and ends at 115, so the scroll becomes 115 − 100 = 15 to bring
    // its bottom to the box's bottom.
    EXPECT_EQ(s.UpDown(false, 0, 100, 20, 1), 19 * 6 - 100 + 1); // row 5 ends past the box
    EXPECT_EQ(t.RowIndex(), 5);

    t.SetRowIndex(3);
    // Row 2 starts at 2 × 19 = 38, above the scroll position of 60, so the scroll moves up to
    // exactly that top.
    EXPECT_EQ(s.UpDown(true, 60, 100, 20, 1), 38); // row 2 starts above the box
    EXPECT_EQ(t.RowIndex(), 2);
}

TEST(LocateScroll, OutOfViewRowsBecomeTheSixthVisibleRow) {
    EXPECT_EQ(LocateScroll(3, 0, 190, 19), 0);        // in view
    // Five rows stay above row 20: (20 − 5) × 19 = 285. For row 2 the same sum is below zero, so
    // it clamps to 0.
    EXPECT_EQ(LocateScroll(20, 0, 190, 19), 15 * 19); // below
    EXPECT_EQ(LocateScroll(2, 300, 190, 19), 0);      // above, clamped at the top
}
