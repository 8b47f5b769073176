/*
 * Checks the column layout of a grid. Each test sets a column count, then a dot-separated percent
 * list, then calls Layout with a total width, in that order. It then reads back widths, offsets,
 * hit-testing and the result of header drags. Every test starts from a fresh GridColumns, so no
 * state is shared between them.
 */
#include "controls/GridColumns.h"

#include <gtest/gtest.h>

TEST(GridColumns, TwoHalvesOfTwoHundredAndOnePixelsWithGridLines) {
    GridColumns c;
    c.SetColumnCount(2, true);
    ASSERT_TRUE(c.SetColumnPercent("50.50"));
    c.Layout(201);
    EXPECT_EQ(c.Width(0), 100);
    EXPECT_EQ(c.Width(1), 101);
    // With grid lines on, the offset is 1. Without grid lines, in the next test, the last cell's
    // CellWidth equals its Width.
    EXPECT_EQ(c.LastOffset(), 1);
    // Neighbours overlap by one pixel; the last cell still ends at the right edge.
    EXPECT_EQ(c.Left(1), 99);
    // Column 1 starts at 99 and is 102 wide: 99 + 102 = 201, the full width.
    EXPECT_EQ(c.CellWidth(1), 102);
    EXPECT_EQ(c.Left(1) + c.CellWidth(1), 201);
}

TEST(GridColumns, WithoutGridLinesCellsTouchAndTheLastTakesTheRest) {
    GridColumns c;
    c.SetColumnCount(3, false);
    ASSERT_TRUE(c.SetColumnPercent("40.35.25"));
    c.Layout(333);
    // 40% of 333 is 133.2, truncated to 133. 35% is 116.55, truncated to 116. The last column
    // takes what is left, 333 − 133 − 116 = 84, not 25% (83.25).
    EXPECT_EQ(c.Width(0), 133);
    EXPECT_EQ(c.Width(1), 116);
    EXPECT_EQ(c.Width(2), 84);
    EXPECT_EQ(c.Left(2), 249);
    EXPECT_EQ(c.CellWidth(2), 84);
    // Left(2) = 133 + 116 = 249, so pixel 248 still belongs to column 1. Pixel 333, one past the
    // end, hits no column.
    EXPECT_EQ(c.ColumnAt(248), 1);
    EXPECT_EQ(c.ColumnAt(249), 2);
    EXPECT_EQ(c.ColumnAt(333), -1);
}

TEST(GridColumns, PercentListsMustFitTheColumnCount) {
    GridColumns c;
    c.SetColumnCount(3, true);
    ASSERT_TRUE(c.SetColumnPercent("40.35.25"));
    // The last column's percent reads back as 0 although 25 was given. A one-column grid reads
    // back just "0".
    EXPECT_EQ(c.GetColumnPercent(), "40.35.0");
    // A list of the wrong length, or one with a non-number, is refused and leaves the stored
    // percents unchanged.
    EXPECT_FALSE(c.SetColumnPercent("50.50"));
    EXPECT_FALSE(c.SetColumnPercent("50.x.50"));
    EXPECT_EQ(c.GetColumnPercent(), "40.35.0");

    GridColumns one;
    one.SetColumnCount(1, true);
    EXPECT_EQ(one.GetColumnPercent(), "0");
}

TEST(GridColumns, HeaderDragKeepsThirtyPixelsForEveryColumn) {
    struct Case {
        int asked;
        int applied;
        int last;
    };
    // Three columns in a 300-pixel header; column 0 is dragged, column 1 is 90 wide.
    const Case cases[] = {
        {10, 30, 180},  // below the minimum
        {30, 30, 180},  // exactly the minimum
        {120, 120, 90}, // ordinary
        {180, 180, 30}, // leaves the last column exactly 30
        {250, 180, 30}, // would squeeze the last column
    };
    // Before the drag the columns are 90, 90 and 120 wide. Widening column 0 takes pixels from
    // column 2 while column 1 keeps 90. So the widest column 0 can get is 300 − 90 − 30 = 180.
    for (const Case& k : cases) {
        GridColumns c;
        c.SetColumnCount(3, false);
        c.SetColumnPercent("30.30.40");
        c.Layout(300);
        EXPECT_EQ(c.Resize(0, k.asked, 300), k.applied) << k.asked;
        EXPECT_EQ(c.Width(0), k.applied) << k.asked;
        EXPECT_EQ(c.Width(2), k.last) << k.asked;
    }
}

TEST(GridColumns, HeaderDragRoundsPercentsHalfToEven) {
    GridColumns c;
    c.SetColumnCount(3, false);
    c.SetColumnPercent("10.10.80");
    c.Layout(400);
    // 50 of 400 is 12.5% and 70 of 400 is 17.5%; half-to-even rounding gives 12 and 18. Column 2
    // keeps 400 − 50 − 70 = 280 pixels.
    c.Resize(0, 50, 400); // 12.5 %
    c.Resize(1, 70, 400); // 17.5 %
    EXPECT_EQ(c.Percent(0), 12);
    EXPECT_EQ(c.Percent(1), 18);
    EXPECT_EQ(c.Width(2), 280);
    EXPECT_EQ(c.GetColumnPercent(), "12.18.0");
}
