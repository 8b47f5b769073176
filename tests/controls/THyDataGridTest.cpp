/*
 * Drives a THyDataGrid through its viewport with synthetic mouse, drag and drop events, and checks
 * the rows, callbacks and pixels that result. The Grid fixture gives every test a shown 220x200
 * grid with two half-width columns, 20-pixel rows and column 1 as the selection column. fill()
 * loads a TDataTable and binds it to the grid. Positions come from the grid's own CellRect, so the
 * tests follow whatever geometry the grid computes. Selection is read back from the table, where
 * column 1 holds "-1" for a selected row and "0" otherwise.
 */
#include "controls/THyDataGrid.h"

#include "controls/DragMime.h"
#include "store/TableNotifier.h"

#include <QDragMoveEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Column that holds each row's selection flag; SetUp hands it to the grid, and the tests read "-1"
// or "0" back from it.
constexpr int kSel = 1;

// A grid as the notes page sets it up: grid lines, rows 20 high, two columns.
struct Grid : testing::Test {
    TDataTable t;
    THyDataGrid grid;
    void SetUp() override {
        grid.SetDrawGridLine(true);
        grid.SetCreateItemFully(false);
        grid.SetSelColIndex(kSel);
        grid.SetRowHeight(20);
        grid.SetColumnCount(2);
        grid.SetColumnPercent("50.50");
        grid.resize(220, 200);
        grid.show();
    }
    // Each row reads "n<i>,"; the comma gives every row a second field, which serves as the
    // selection column.
    void fill(int rows) {
        t.Clear();
        for (int i = 0; i < rows; ++i)
            t.AddItem(QStringLiteral("n%1,").arg(i));
        grid.SetDataTable(&t);
    }
    // Aims 10 pixels in from the cell's left edge and dy pixels below its top, so callers can pick
    // the upper or lower part of a row.
    QPoint rowPoint(int row, int column = 0, int dy = 10) const {
        const QRect r = grid.CellRect(row, column);
        return QPoint(r.left() + 10, r.top() + dy);
    }
    QString order() const {
        QString out;
        for (int i = 0; i < t.ItemCount(); ++i)
            out += t.Items(i)->Items(0)->Text().mid(1);
        return out;
    }
};

} // namespace

TEST_F(Grid, OwnerPaintsOnlyTheRowsInViewOfAHundredThousand) {
    fill(100000);
    std::vector<int> asked;
    grid.OnListBeforePaint = [&](THyCell& c) {
        asked.push_back(c.RowIndex);
        c.Text = QStringLiteral("row %1").arg(c.RowIndex);
        c.Color = c.RowIndex % 2 ? QColor(255, 0, 0) : QColor(0, 0, 255);
    };
    QImage img = grid.viewport()->grab().toImage();
    // A 200-pixel viewport with 20-pixel rows holds about ten rows, so at most 14 rows per column
    // may be requested out of the hundred thousand.
    EXPECT_LE(asked.size(), 2u * 14);
    // Row 1 is odd and so gets red; a pixel 3 below the row top lies inside the cell, which shows
    // that Color fills the background.
    EXPECT_EQ(QColor(img.pixel(rowPoint(1, 0, 3))), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(rowPoint(2, 1, 3) + QPoint(60, 0))), QColor(0, 0, 255));

    asked.clear();
    // Scrolling to the maximum must bring the last rows into view: the largest row asked for is
    // 99999, and none lies before 99980.
    grid.SetScrollPosition(grid.verticalScrollBar()->maximum());
    img = grid.viewport()->grab().toImage();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(*std::max_element(asked.begin(), asked.end()), 99999);
    EXPECT_GE(*std::min_element(asked.begin(), asked.end()), 99980);
}

TEST_F(Grid, ClicksCountOnlyOnRealRows) {
    fill(3);
    std::vector<int> clicks, doubles, downs;
    grid.OnListClick = [&](const THyCell& c) { clicks.push_back(c.RowIndex); };
    grid.OnListDblClick = [&](const THyCell& c) { doubles.push_back(c.RowIndex); };
    grid.OnListMouseDown = [&](const THyCell& c, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
        downs.push_back(c.RowIndex);
    };
    // The grid creates cells for its whole viewport, not just the three table rows, so rows 3 and
    // beyond exist as cells without data.
    EXPECT_GE(grid.CellRowCount(), 9); // a box full of cells, most of them empty

    // A click on a real row sets the table's current row and marks that row selected with "-1".
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rowPoint(1));
    EXPECT_EQ(t.RowIndex(), 1);
    EXPECT_EQ(t.Items(1)->Items(kSel)->Text(), "-1");
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, rowPoint(1));

    // Clicking and double-clicking an empty cell clears the current row to -1 and unmarks row 1.
    // These are not reported as a click or double click; only OnListMouseDown sees row 5.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rowPoint(5));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, rowPoint(5));
    EXPECT_EQ(t.RowIndex(), -1);
    EXPECT_EQ(t.Items(1)->Items(kSel)->Text(), "0");

    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(std::count(clicks.begin(), clicks.end(), 1), int(clicks.size()));
    EXPECT_EQ(doubles, std::vector<int>({1}));
    EXPECT_EQ(downs.front(), 1);
    EXPECT_EQ(downs.back(), 5);
}

TEST_F(Grid, DraggedRowsLandAsABlockWithAMarkOnTheWay) {
    fill(10);
    grid.SetAllowMultiSelect(true);
    grid.SelectItem(selRow, 2);
    t.SetRowIndex(2);
    // Row 2 is already selected, and the Ctrl-click adds row 5, so rows 2 and 5 form the block
    // being dragged.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(5));
    int sorted = 0;
    grid.OnListSorted = [&](THyDataGrid*) { ++sorted; };

    GridRowsMime mime(&grid);
    QDragEnterEvent enter(rowPoint(8, 0, 3), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // 15 pixels down a 20-pixel row lies in its lower part and is reported as mode 2; 3 pixels
    // down row 8 gives mode 1.
    QDragMoveEvent overNine(rowPoint(9, 0, 15), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid.viewport(), &overNine);
    EXPECT_EQ(grid.DragOverIndex(), 9);
    EXPECT_EQ(grid.DragOverMode(), 2);
    QDragMoveEvent overEight(rowPoint(8, 0, 3), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid.viewport(), &overEight);
    EXPECT_EQ(grid.DragOverMode(), 1);
    const QRect mark = grid.DropMarkRect();
    EXPECT_EQ(mark.height(), 2);
    // Two pixels astride the top edge of row 8.
    EXPECT_EQ(mark.top(), grid.CellRect(8, 0).top() - 1);
    EXPECT_EQ(mark.bottom(), grid.CellRect(8, 0).top());
    const QImage shown = grid.viewport()->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(50, mark.top())), grid.DropMarkColor());

    // Dropping at the top of row 8 moves rows 2 and 5, in their order, to just before row 8:
    // 0,1,3,4,6,7 then 2,5 then 8,9.
    QDropEvent drop(QPointF(rowPoint(8, 0, 3)), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid.viewport(), &drop);
    EXPECT_EQ(order(), "0134672589");
    // OnListSorted fires once for the drop, and the drag-over index returns to -1.
    EXPECT_EQ(sorted, 1);
    EXPECT_EQ(grid.DragOverIndex(), -1);
    // Once dropped, no trace of the mark is left.
    const QImage after = grid.viewport()->grab().toImage();
    EXPECT_NE(QColor(after.pixel(50, mark.top())), grid.DropMarkColor());
}

TEST_F(Grid, LeavingTheListForgetsTheDropPoint) {
    fill(10);
    GridRowsMime mime(&grid);
    QDragEnterEvent enter(rowPoint(3), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid.viewport(), &enter);
    QDragMoveEvent over(rowPoint(3), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid.viewport(), &over);
    EXPECT_EQ(grid.DragOverIndex(), 3);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(grid.viewport(), &leave);
    EXPECT_EQ(grid.DragOverIndex(), -1);
    EXPECT_TRUE(grid.DropMarkRect().isNull());

    // Rows of another list are not taken.
    THyDataGrid other;
    GridRowsMime foreign(&other);
    // This mime names a different grid as its source, so the move over this grid is refused.
    QDragMoveEvent strange(rowPoint(3), Qt::MoveAction, &foreign, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid.viewport(), &strange);
    EXPECT_FALSE(strange.isAccepted());
}

TEST_F(Grid, RowsAddedToTheTableShowWithoutAReload) {
    fill(3);
    // With a notifier bound, rows appended to the table reach the grid at once, without another
    // plain reload.
    TableNotifier notifier(t);
    grid.SetDataTable(&t, &notifier);
    const int cells = grid.CellRowCount();
    for (int i = 0; i < 40; ++i)
        t.AddItem(QStringLiteral("x,"));
    EXPECT_EQ(grid.CellRowCount(), 43);
    EXPECT_GT(cells, 3);
    // The expected content height is 43 * 19 + 1 = 818 pixels; the scroll bar maximum is that
    // height less the viewport height.
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), 43 * 19 + 1 - grid.viewport()->height());
}

TEST_F(Grid, HeaderSortsOnlyWhenAskedTo) {
    fill(3);
    grid.SetDisplayHeader(true);
    // The caption string is split at the dot, giving "Caption" for column 0 and "Size" for column
    // 1.
    grid.SetColumnCaption("Caption.Size");
    EXPECT_EQ(grid.HeaderButton(1)->text(), "Size");
    std::vector<int> clicked;
    // Clicked before OnHeaderClick is assigned, so this click cannot be recorded.
    grid.HeaderButton(0)->click();
    grid.OnHeaderClick = [&](QAbstractButton*, int column) { clicked.push_back(column); };
    grid.HeaderButton(0)->click(); // sorting is off
    // SetSortInfo(1, 0) puts arrow 2 on column 0. Clicking that column turns it to 1; clicking
    // another column clears column 0 to 0 and gives the new column arrow 1.
    grid.SetSortInfo(1, 0);
    EXPECT_EQ(grid.HeaderArrow(0), 2);
    grid.HeaderButton(0)->click();
    EXPECT_EQ(grid.HeaderArrow(0), 1);
    grid.HeaderButton(1)->click();
    EXPECT_EQ(grid.HeaderArrow(0), 0);
    EXPECT_EQ(grid.HeaderArrow(1), 1);
    // A column in NotSortIndexSet keeps its arrow when its header is clicked.
    grid.NotSortIndexSet().insert(1);
    grid.HeaderButton(1)->click();
    EXPECT_EQ(grid.HeaderArrow(1), 1);
    EXPECT_EQ(clicked, std::vector<int>({0, 1}));
}

TEST_F(Grid, DraggingAHeaderEdgeResizesTheColumns) {
    fill(3);
    grid.SetDisplayHeader(true);
    QToolButton* first = grid.HeaderButton(0);
    const int width = grid.ColumnWidth(0);
    const int boxWidth = grid.viewport()->width();
    auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        const QPointF local(x, 5);
        QMouseEvent e(type, local, first->mapToGlobal(local),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        QCoreApplication::sendEvent(first, &e);
    };
    // A move 3 pixels inside the button's right edge switches the cursor to a horizontal split,
    // which marks the resize zone.
    send(QEvent::MouseMove, first->width() - 3, Qt::NoButton);
    EXPECT_EQ(first->cursor().shape(), Qt::SplitHCursor);
    send(QEvent::MouseButtonPress, first->width() - 3, Qt::LeftButton);
    // Dragging from width - 3 to width + 37 moves the edge 40 pixels. Column 0 grows by 40, and
    // column 1 shrinks so the two still fill the viewport.
    send(QEvent::MouseMove, first->width() + 37, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, first->width() + 37, Qt::NoButton);
    EXPECT_EQ(grid.ColumnWidth(0), width + 40);
    EXPECT_EQ(grid.ColumnWidth(0) + grid.ColumnWidth(1), boxWidth);
    // The width is stored as a rounded percentage of the viewport followed by ".0". For example, a
    // 100-pixel column in a 200-pixel viewport grows to 140, and 140 * 100 / 200 gives "70.0".
    EXPECT_EQ(grid.GetColumnPercent(),
              QString::number(int(std::nearbyint((width + 40) * 100.0 / boxWidth))) + ".0");
}
