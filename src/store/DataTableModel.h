#pragma once

#include <QAbstractTableModel>
#include <QList>

class TDataTable;
class TableNotifier;
class TRow;

// The rows of one table as a Qt table model, one model row per table row. It
// has no cell content of its own: subclasses give data(); this class keeps the
// row count and the row signals in step with the table.
//
// The table's notices come after the change, so the model counts its rows
// itself and moves that count between begin and end of each row signal; views
// never see a count that disagrees with the signals they were sent. A batch
// (BeginUpdate/EndUpdate), a sort or a load arrives as one notice and becomes
// a reset. Without a notifier the owner calls Sync after changing the table.
//
// The model does not own the table or the notifier; the notifier may go first
// (the model then stops following), the table must not.
class DataTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataTableModel(QObject* parent = nullptr);
    ~DataTableModel() override;

    TDataTable* Table() const { return FTable; }
    // Resets the model onto `table` (nullptr for none).
    void SetTable(TDataTable* table, TableNotifier* notifier = nullptr);
    // A reset when the table's row count differs from the model's: for owners
    // that change the table without a notifier.
    void Sync();
    // The table row of a model row; nullptr outside the table.
    TRow* RowAt(int row) const;

    int ColumnCount() const { return FColumns; }
    void SetColumnCount(int count);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    // The table's current row (RowIndex) moved.
    void currentRowChanged(int row);

private:
    void tableChanged(TDataTable* table, int mode, TRow* row, int data1, int data2);
    void rowsChanged(TRow* row);
    int indexOfRow(TRow* row);
    void reset();

    TDataTable* FTable = nullptr;
    int FRows = 0;
    int FColumns = 1;
    // Where the last changed row was found: edits come in runs (a selection
    // cleared row after row), so the next one is looked for from there.
    int FHint = 0;
    QList<QMetaObject::Connection> FFollow;
};
