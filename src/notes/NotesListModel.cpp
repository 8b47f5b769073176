/*
 * Feeds the notes list view from a notes table or a search-results table. data reads the row's
 * cells through NoteRow on every call and turns them into display text, an image number, a
 * highlight colour and plain values. FCategories is also the search-mode switch: SetSearchResults
 * sets it, and SetNotes clears it before the table is swapped.
 */
#include "notes/NotesListModel.h"

#include "notes/CategoryRow.h"
#include "notes/NoteRow.h"
#include "store/TDataTable.h"

NotesListModel::NotesListModel(QObject* parent) : DataTableModel(parent) {
    SetColumnCount(ColumnTotal);
}

void NotesListModel::SetNotes(TDataTable* notes, TableNotifier* notifier) {
    // Cleared so that captions lose their "[category]" prefix.
    FCategories = nullptr;
    SetTable(notes, notifier);
}

void NotesListModel::SetSearchResults(TDataTable* results, TableNotifier* notifier,
                                      const TDataTable* categories) {
    FCategories = categories;
    SetTable(results, notifier);
}

void NotesListModel::SetModifiedText(std::function<QString(const TRow*)> text) {
    FModifiedText = std::move(text);
    // Only the modification column changes, so only it is announced, and only when there are rows.
    if (rowCount() > 0)
        emit dataChanged(index(0, ModifiedColumn), index(rowCount() - 1, ModifiedColumn), {Qt::DisplayRole});
}

QString NotesListModel::displayText(const TRow* row, int column) const {
    const NoteRow note(row);
    switch (column) {
    case CaptionColumn: {
        if (!FCategories)
            return note.caption();
        const int category = note.category();
        QString name;
        // An out-of-range or -1 category leaves the name empty, giving "[]  caption".
        if (category >= 0 && category < FCategories->ItemCount())
            name = CategoryRow(FCategories->Items(category)).name();
        // Two spaces separate the bracketed category name from the caption.
        return u'[' + name + QStringLiteral("]  ") + note.caption();
    }
    case ModifiedColumn:
        return FModifiedText ? FModifiedText(row) : note.modified();
    default:
        return QString();
    }
}

QVariant NotesListModel::data(const QModelIndex& index, int role) const {
    const TRow* row = index.isValid() ? RowAt(index.row()) : nullptr;
    if (!row)
        return QVariant();
    const NoteRow note(row);
    switch (role) {
    case Qt::DisplayRole:
        return displayText(row, index.column());
    case ImageRole:
        if (index.column() == IconColumn)
            return int(NoteImage);
        if (index.column() == CaptionColumn && note.locked())
            return int(LockImage);
        return int(NoImage);
    case HighlightRole: {
        // Stored as 0x00BBGGRR.
        const int value = note.highlight();
        // Zero or negative means no highlight, so the view gets no value.
        if (value <= 0)
            return QVariant();
        // Swaps the red and blue bytes: a stored 0x00332211 becomes 0x112233.
        return uint(((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF));
    }
    case LockedRole:
        return note.locked();
    case SelectedRole:
        return note.selected();
    case NumberRole:
        return note.number();
    case CategoryRole:
        return note.category();
    default:
        return QVariant();
    }
}
