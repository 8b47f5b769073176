#pragma once

#include "store/TDataTable.h"

#include <QObject>

// What a change notice means to whoever shows the rows of a table. Every
// follower of a table (the notes store, the table models) reads the notice
// modes through this one mapping.
enum class TableChange {
    None,           // nothing shown changed (properties, direct loads without notice)
    RowChanged,     // the cells of the notice's row
    RowAdded,       // the notice's row is new
    RowRemoved,     // a row went (data1: its index)
    RowMoved,       // a row moved (data1 to data2)
    AllRowsChanged, // the same rows, any of them changed or reordered (a sort)
    Reset,          // anything: rows came, went or were renumbered in a batch
};
TableChange ClassifyChange(TDataTableChangeMode mode, const TRow* row);

// Re-emits a table's change notices as Qt signals, so that any number of views
// can follow one table. A table has a single OnDataChanged slot: once a
// notifier owns it, everybody else connects to the notifier instead of
// assigning the callback.
//
// The notifier must not outlive its table; on destruction it empties the
// table's callbacks it installed (and only those). Signals are emitted
// synchronously inside the table operation; rowDeleting passes its veto flag
// by reference, so it only works with direct connections.
class TableNotifier : public QObject {
    Q_OBJECT
public:
    explicit TableNotifier(TDataTable& table, QObject* parent = nullptr);
    ~TableNotifier() override;

    TDataTable& table() const { return FTable; }

signals:
    void dataChanged(TDataTable* table, TDataTableChangeMode mode, TRow* row, TCell* cell, int data1,
                     int data2);
    // Before a row goes; a listener may set isDelete to false to keep it.
    void rowDeleting(bool& isDelete, TDataTable* table, TRow* row, int index);
    void rowIndexChanged(TDataTable* table, int newIndex);

private:
    struct DataForward;
    struct DeletingForward;
    struct IndexForward;

    TDataTable& FTable;
};
