/*
 * Keeps a Qt table model's row count and row signals in step with a TDataTable. SetTable follows
 * the table's notifier, and each dataChanged notice goes to tableChanged. A single add, removal or
 * move whose new table count differs from FRows by exactly that step becomes the matching
 * begin/end row signals; anything else becomes a reset. FRows is the count views have been told,
 * and it changes only between a begin and its end. indexOfRow searches from FHint, which
 * rowsChanged and the add path share.
 */
#include "store/DataTableModel.h"

#include "store/TDataTable.h"
#include "store/TableNotifier.h"

DataTableModel::DataTableModel(QObject* parent) : QAbstractTableModel(parent) {}

DataTableModel::~DataTableModel() = default;

void DataTableModel::SetTable(TDataTable* table, TableNotifier* notifier) {
    // Old connections are dropped first, so a model switched to another table stops following the
    // previous notifier.
    for (const auto& c : FFollow)
        disconnect(c);
    FFollow.clear();
    // The model follows a notifier only when that notifier serves `table`; with a mismatched
    // notifier or none, the owner must call Sync itself.
    if (notifier && &notifier->table() == table) {
        FFollow << connect(notifier, &TableNotifier::dataChanged, this,
                           [this](TDataTable* t, TDataTableChangeMode mode, TRow* row, TCell*, int d1,
                                  int d2) { tableChanged(t, mode, row, d1, d2); })
                << connect(notifier, &TableNotifier::rowIndexChanged, this,
                           [this](TDataTable* t, int index) {
                               if (t == FTable)
                                   emit currentRowChanged(index);
                           })
                << connect(notifier, &QObject::destroyed, this, [this] { FFollow.clear(); });
    }
    // The pointer swap and the new count sit inside one reset, so views drop every index into the
    // old table before they see the new rows.
    beginResetModel();
    FTable = table;
    FRows = table ? table->ItemCount() : 0;
    FHint = 0;
    endResetModel();
}

void DataTableModel::Sync() {
    // Only the counts are compared, so a cell edit or a move that keeps the count brings no reset
    // here.
    if (FRows != (FTable ? FTable->ItemCount() : 0))
        reset();
}

void DataTableModel::reset() {
    beginResetModel();
    FRows = FTable ? FTable->ItemCount() : 0;
    FHint = 0;
    endResetModel();
}

TRow* DataTableModel::RowAt(int row) const {
    // Both FRows and the table's count are checked, because after a change and before its notice
    // they can differ; a row beyond either gives nullptr.
    if (!FTable || row < 0 || row >= FRows || row >= FTable->ItemCount())
        return nullptr;
    return FTable->Items(row);
}

void DataTableModel::SetColumnCount(int count) {
    // The model never has fewer than one column. Going from 3 to 5 inserts columns 3..4, and going
    // from 5 to 2 removes columns 2..4.
    count = qMax(count, 1);
    if (count == FColumns)
        return;
    if (count > FColumns) {
        beginInsertColumns(QModelIndex(), FColumns, count - 1);
        FColumns = count;
        endInsertColumns();
    } else {
        beginRemoveColumns(QModelIndex(), count, FColumns - 1);
        FColumns = count;
        endRemoveColumns();
    }
}

int DataTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRows;
}

int DataTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FColumns;
}

QVariant DataTableModel::data(const QModelIndex&, int) const {
    return QVariant();
}

int DataTableModel::indexOfRow(TRow* row) {
    const int count = FTable ? FTable->ItemCount() : 0;
    if (!row || count == 0)
        return -1;
    // The search covers start..count-1 first, then 0..start-1, so each row is checked once. For
    // example, with a hint of 7 in 10 rows the order is 7, 8, 9, 0..6. A hit becomes the new hint,
    // and qBound pulls a hint left past the end by removals back inside the table.
    const int start = qBound(0, FHint, count - 1);
    for (int i = start; i < count; ++i)
        if (FTable->Items(i) == row)
            return FHint = i;
    for (int i = 0; i < start; ++i)
        if (FTable->Items(i) == row)
            return FHint = i;
    return -1;
}

void DataTableModel::rowsChanged(TRow* row) {
    const int index = indexOfRow(row);
    // The `index < FRows` test skips a row the table already holds but views have not yet been
    // told about.
    if (index >= 0 && index < FRows)
        emit dataChanged(this->index(index, 0), this->index(index, FColumns - 1));
}

void DataTableModel::tableChanged(TDataTable* table, int mode, TRow* row, int data1, int data2) {
    if (table != FTable || !FTable)
        return;
    const int count = FTable->ItemCount();
    switch (ClassifyChange(TDataTableChangeMode(mode), row)) {
    case TableChange::RowChanged:
        rowsChanged(row);
        return;
    case TableChange::None:
        return;
    case TableChange::RowAdded:
        // Exactly one more row than the model counts means one append; any other count means
        // several changes since the last notice, and only a reset fits.
        if (count == FRows + 1) {
            // Rows are mostly appended: look at the end first.
            FHint = count - 1;
            const int at = indexOfRow(row);
            if (at >= 0) {
                beginInsertRows(QModelIndex(), at, at);
                ++FRows;
                endInsertRows();
                return;
            }
        }
        break;
    case TableChange::RowRemoved:
        // data1 is the removed row's old index, which TDataTable::removeRow passes in the notice.
        if (count == FRows - 1 && data1 >= 0 && data1 < FRows) {
            beginRemoveRows(QModelIndex(), data1, data1);
            --FRows;
            endRemoveRows();
            return;
        }
        break;
    case TableChange::RowMoved:
        if (count == FRows && data1 >= 0 && data1 < FRows && data2 >= 0 && data2 < FRows) {
            // Qt counts the destination before the move, the table after it.
            const int destination = data2 > data1 ? data2 + 1 : data2;
            // Worked example: moving row 2 to 5 arrives as data1 2, data2 5, and Qt gets
            // destination 6; moving 5 to 2 gives destination 2. If Qt refuses the move, the code
            // falls through to a reset.
            if (beginMoveRows(QModelIndex(), data1, data1, QModelIndex(), destination)) {
                endMoveRows();
                return;
            }
        }
        break;
    case TableChange::AllRowsChanged:
    case TableChange::Reset:
        break;
    }
    // Batches, sorts, loads, clears and any count that does not match a single step all end here.
    reset();
}
