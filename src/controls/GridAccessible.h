#pragma once

#include <QAccessibleWidget>
#include <QHash>

class THyDataGrid;

// What a screen reader sees of the notes list, which paints its rows itself: a
// table of cells (the list's accessible columns, see THyDataGrid::AccessibleText)
// with a row per note. The current row's cell in column 0 is the focused child;
// the list announces it as the current row changes (THyDataGrid::announceCurrent).
//
// Cells are made on demand and kept until the rows change (modelChange), as Qt's
// own item views keep theirs; a cell asked for after its row went reports itself
// invalid.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(THyDataGrid* grid);
    ~GridAccessible() override;

    // Installed once per process: makes one of these for every THyDataGrid.
    static void installFactory();

    THyDataGrid* grid() const;

    // QAccessibleInterface
    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    void dropCells();

    mutable QHash<int, QAccessible::Id> FCells; // row * columns + column
    mutable int FCachedColumns = 0;
};
