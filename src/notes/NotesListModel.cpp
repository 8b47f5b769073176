#include "notes/NotesListModel.h"

#include "notes/NotesStore.h"
#include "store/DataTable.h"

namespace {

QString cellText(const TRow* row, int index) {
    if (!row || index < 0 || index >= row->ItemCount())
        return QString();
    return row->Items(index)->Text();
}

QStringView stored(const TRow* row, int index) {
    if (!row || index < 0 || index >= row->ItemCount())
        return QStringView();
    return row->Items(index)->StoredView();
}

int cellInt(const TRow* row, int index, int fallback) {
    int value = 0;
    return ParseInteger(stored(row, index), value) ? value : fallback;
}

// As the table reads a boolean (a number other than 0, or "true"), without
// its raise on a damaged cell or its write into an empty one.
bool cellFlag(const TRow* row, int index) {
    QStringView text = stored(row, index);
    if (text.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (text.startsWith(u'-') || text.startsWith(u'+'))
        text = text.mid(1);
    bool nonZero = false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        nonZero = nonZero || c != u'0';
    }
    return nonZero;
}

} // namespace

NotesListModel::NotesListModel(QObject* parent) : DataTableModel(parent) {
    SetColumnCount(ColumnTotal);
}

void NotesListModel::SetNotes(TDataTable* notes, TableNotifier* notifier) {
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
    if (rowCount() > 0)
        emit dataChanged(index(0, ModifiedColumn), index(rowCount() - 1, ModifiedColumn), {Qt::DisplayRole});
}

QString NotesListModel::displayText(const TRow* row, int column) const {
    switch (column) {
    case CaptionColumn: {
        const QString caption = cellText(row, NotesStore::ncCaption);
        if (!FCategories)
            return caption;
        const int category = cellInt(row, NotesStore::ncCategory, -1);
        QString name;
        if (category >= 0 && category < FCategories->ItemCount())
            name = cellText(FCategories->Items(category), NotesStore::tcName);
        return u'[' + name + QStringLiteral("]  ") + caption;
    }
    case ModifiedColumn:
        return FModifiedText ? FModifiedText(row) : cellText(row, NotesStore::ncModified);
    default:
        return QString();
    }
}

QVariant NotesListModel::data(const QModelIndex& index, int role) const {
    const TRow* row = index.isValid() ? RowAt(index.row()) : nullptr;
    if (!row)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return displayText(row, index.column());
    case ImageRole:
        if (index.column() == IconColumn)
            return int(NoteImage);
        if (index.column() == CaptionColumn && cellFlag(row, NotesStore::ncLocked))
            return int(LockImage);
        return int(NoImage);
    case HighlightRole: {
        // Stored as 0x00BBGGRR.
        const int value = cellInt(row, NotesStore::ncHighlight, 0);
        if (value <= 0)
            return QVariant();
        return uint(((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF));
    }
    case LockedRole:
        return cellFlag(row, NotesStore::ncLocked);
    case SelectedRole:
        return cellFlag(row, NotesStore::ncSelected);
    case NumberRole:
        return cellInt(row, NotesStore::ncNumber, -1);
    case CategoryRole:
        return cellInt(row, NotesStore::ncCategory, -1);
    default:
        return QVariant();
    }
}
