/*
 * Turns table change modes into the TableChange meaning that views follow, and relays a table's
 * three callbacks as Qt signals. Each callback is a small named functor that holds the notifier;
 * the destructor empties a callback only while std::function still holds this notifier's own
 * functor.
 */
#include "store/TableNotifier.h"

TableChange ClassifyChange(TDataTableChangeMode mode, const TRow* row) {
    switch (mode) {
    case cmCellAdd:
    case cmCellEdit:
    case cmCellDeleted:
    case cmCellMove:
    case cmRowInit:
    case cmRowClear:
    case cmSort: // with a row: its cells were sorted
        // Cell and row edits without a row come from table-wide operations, so they mean every row
        // may have changed.
        return row ? TableChange::RowChanged : TableChange::AllRowsChanged;
    case cmPropChange:
    case cmDirect:
    case cmNoTrigger:
        return TableChange::None;
    case cmRowAdd:
        return TableChange::RowAdded;
    case cmRowDeleted:
        return TableChange::RowRemoved;
    case cmRowMove:
        return TableChange::RowMoved;
    // Any mode not listed above, such as loads, inits, clears and batches, falls back to a full
    // reset.
    default: // loads, inits, clears and batches
        return TableChange::Reset;
    }
}

// Named callables rather than lambdas, so the destructor can tell whether the
// table's callbacks are still the ones this notifier installed.
struct TableNotifier::DataForward {
    TableNotifier* notifier;
    void operator()(TDataTable* table, TDataTableChangeMode mode, TRow* row, TCell* cell, int data1,
                    int data2) const {
        emit notifier->dataChanged(table, mode, row, cell, data1, data2);
    }
};

struct TableNotifier::DeletingForward {
    TableNotifier* notifier;
    void operator()(bool& isDelete, TDataTable* table, TRow* row, int index) const {
        emit notifier->rowDeleting(isDelete, table, row, index);
    }
};

struct TableNotifier::IndexForward {
    TableNotifier* notifier;
    void operator()(TDataTable* table, int newIndex) const {
        emit notifier->rowIndexChanged(table, newIndex);
    }
};

TableNotifier::TableNotifier(TDataTable& table, QObject* parent) : QObject(parent), FTable(table) {
    FTable.OnDataChanged = DataForward{this};
    FTable.OnRowDeleting = DeletingForward{this};
    FTable.OnRowIndexChanged = IndexForward{this};
}

TableNotifier::~TableNotifier() {
    // target returns null once the callback has been replaced by something else, so a later
    // owner's callback is left alone.
    if (auto* f = FTable.OnDataChanged.target<DataForward>(); f && f->notifier == this)
        FTable.OnDataChanged = nullptr;
    if (auto* f = FTable.OnRowDeleting.target<DeletingForward>(); f && f->notifier == this)
        FTable.OnRowDeleting = nullptr;
    if (auto* f = FTable.OnRowIndexChanged.target<IndexForward>(); f && f->notifier == this)
        FTable.OnRowIndexChanged = nullptr;
}
