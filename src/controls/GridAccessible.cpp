/*
 * Exposes the self-painted notes list to assistive technology as a table whose cells are made
 * lazily. A factory installed once hands Qt a GridAccessible for each THyDataGrid widget. cellAt
 * builds GridCellAccessible objects, registers them with QAccessible and caches their ids under
 * row times columns plus column. Cells read their text, geometry and selection from the grid on
 * every query, so only the id cache needs resetting: on destruction, on model change, and when the
 * column count moves. Selection is whole rows, meaning the table's current row plus every row that
 * GridSelection marks.
 */
#include "controls/GridAccessible.h"

#include "controls/GridSelection.h"
#include "controls/THyDataGrid.h"

#include <QPointer>

namespace {

// One cell: a row and an accessible column of the list. Holds no text of its own,
// so it reads what the list shows now.
class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // Holds a QPointer so that a cell which outlives its grid reports itself invalid instead of
    // reading a destroyed widget.
    GridCellAccessible(THyDataGrid* grid, int row, int column) : FGrid(grid), FRow(row), FColumn(column) {}

    // A cell also turns invalid when the rows or columns have shrunk below its position since it
    // was cached.
    bool isValid() const override { return FGrid && FRow < FGrid->RowCount() && FColumn < FGrid->AccessibleColumnCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FGrid ? table()->window() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return table(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return QString();
        if (t == QAccessible::Name)
            return FGrid->AccessibleText(FRow, FColumn);
        if (t == QAccessible::Description)
            return FGrid->AccessibleColumnName(FColumn);
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return QRect();
        // Clamps to the last painted column. With 3 painted and 4 accessible columns, column 3
        // takes column 2's rectangle and keeps only a strip at its right end.
        const int column = qMin(FColumn, FGrid->ColumnCount() - 1);
        QRect cell = FGrid->CellRect(FRow, column);
        // Accessible columns beyond the painted ones (the size) take the row's end.
        if (FColumn >= FGrid->ColumnCount())
            cell.setLeft(cell.right() - 1);
        return QRect(FGrid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        TDataTable* table = FGrid->DataTable();
        // The current row counts as selected even when its selection cell is clear, the same rule
        // isRowSelected applies.
        const bool current = table && table->RowIndex() == FRow;
        s.selectable = true;
        s.focusable = true;
        s.selected = current || (table && GridSelection(*table, FGrid->SelColIndex()).IsSelected(FRow));
        // Only the column-0 cell of the current row is focused, which is the cell focusChild
        // returns.
        s.focused = current && FColumn == 0 && FGrid->hasFocus();
        const QRect shown = FGrid->viewport()->rect();
        // A cell scrolled out of the viewport is reported as both invisible and offscreen.
        s.invisible = !shown.intersects(FGrid->CellRect(FRow, qMin(FColumn, FGrid->ColumnCount() - 1)));
        s.offscreen = s.invisible;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                       : nullptr;
    }

    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return FColumn; }
    int rowIndex() const override { return FRow; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    // The grid's interface is fetched from Qt on each call; the installed factory supplies it as a
    // GridAccessible.
    QAccessibleInterface* table() const override { return QAccessible::queryAccessibleInterface(FGrid); }

private:
    QPointer<THyDataGrid> FGrid;
    int FRow;
    int FColumn;
};

QAccessibleInterface* gridFactory(const QString& className, QObject* object) {
    // Matches both the class name and the widget type, so the cast below only ever receives a
    // THyDataGrid widget.
    if (className == QLatin1String("THyDataGrid") && object && object->isWidgetType())
        return new GridAccessible(static_cast<THyDataGrid*>(object));
    return nullptr;
}

} // namespace

GridAccessible::GridAccessible(THyDataGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

GridAccessible::~GridAccessible() {
    dropCells();
}

void GridAccessible::installFactory() {
    // A function-local static runs the lambda once per process, however many grids call
    // installFactory.
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    (void)installed;
}

THyDataGrid* GridAccessible::grid() const {
    return static_cast<THyDataGrid*>(widget());
}

void GridAccessible::dropCells() {
    // Each cell is deleted through QAccessible by its id, which removes it from Qt's registry. The
    // ids are then forgotten, so cellAt builds fresh cells.
    for (QAccessible::Id id : std::as_const(FCells))
        QAccessible::deleteAccessibleInterface(id);
    FCells.clear();
}

void* GridAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int GridAccessible::columnCount() const {
    return grid()->AccessibleColumnCount();
}

int GridAccessible::rowCount() const {
    return grid()->RowCount();
}

// Every cell is a direct child: 10 rows of 3 accessible columns give 30 children.
int GridAccessible::childCount() const {
    return rowCount() * columnCount();
}

QAccessibleInterface* GridAccessible::cellAt(int row, int column) const {
    const int columns = columnCount();
    if (row < 0 || column < 0 || row >= rowCount() || column >= columns)
        return nullptr;
    // Keys depend on the column count, so a changed count would map old keys to other cells; the
    // whole cache is therefore dropped first.
    if (columns != FCachedColumns) {
        const_cast<GridAccessible*>(this)->dropCells();
        FCachedColumns = columns;
    }
    const int key = row * columns + column;
    if (const auto it = FCells.constFind(key); it != FCells.constEnd())
        return QAccessible::accessibleInterface(*it);
    auto* cell = new GridCellAccessible(grid(), row, column);
    FCells.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

QAccessibleInterface* GridAccessible::child(int index) const {
    const int columns = columnCount();
    // Splits a flat index row by row: with 3 columns, index 7 is row 2, column 1.
    return columns > 0 && index >= 0 ? cellAt(index / columns, index % columns) : nullptr;
}

int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || child->role() != QAccessible::Cell)
        return -1;
    auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
    // The inverse of child(): row 2, column 1 with 3 columns gives 7.
    return cell ? cell->rowIndex() * columnCount() + cell->columnIndex() : -1;
}

QAccessibleInterface* GridAccessible::childAt(int x, int y) const {
    // Global coordinates become viewport coordinates before the row and column lookup. A -1 from
    // either lookup makes cellAt return null.
    const QPoint at = grid()->viewport()->mapFromGlobal(QPoint(x, y));
    const int row = grid()->RowAt(at.y());
    const int column = grid()->ColumnAt(at.x());
    return cellAt(row, column);
}

QAccessibleInterface* GridAccessible::focusChild() const {
    TDataTable* table = grid()->DataTable();
    return table && grid()->hasFocus() ? cellAt(table->RowIndex(), 0) : nullptr;
}

int GridAccessible::selectedCellCount() const {
    // Selection covers whole rows, so each selected row contributes every accessible column.
    return selectedRowCount() * columnCount();
}

QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRows())
        for (int column = 0; column < columnCount(); ++column)
            cells << cellAt(row, column);
    return cells;
}

QString GridAccessible::columnDescription(int column) const {
    return grid()->AccessibleColumnName(column);
}

QString GridAccessible::rowDescription(int row) const {
    return grid()->AccessibleText(row, 0);
}

int GridAccessible::selectedRowCount() const {
    return int(selectedRows().size());
}

QList<int> GridAccessible::selectedRows() const {
    QList<int> rows;
    TDataTable* table = grid()->DataTable();
    // Without a data table no row counts as selected, and the loop ends at once.
    for (int row = 0; table && row < rowCount(); ++row)
        if (isRowSelected(row))
            rows << row;
    return rows;
}

bool GridAccessible::isRowSelected(int row) const {
    TDataTable* table = grid()->DataTable();
    return table && row >= 0 && row < rowCount() &&
           (table->RowIndex() == row || GridSelection(*table, grid()->SelColIndex()).IsSelected(row));
}

bool GridAccessible::selectRow(int row) {
    TDataTable* table = grid()->DataTable();
    if (!table || row < 0 || row >= rowCount())
        return false;
    // The row becomes current first, then the grid is asked to select it in selRow mode.
    table->SetRowIndex(row);
    grid()->SelectItem(selRow, row);
    return true;
}

void GridAccessible::modelChange(QAccessibleTableModelChangeEvent*) {
    // Any row or column change invalidates the cached keys, so every cell is released.
    dropCells();
}
