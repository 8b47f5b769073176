#pragma once

#include "store/DataTableModel.h"

#include <functional>

// The notes list's content: a category's notes table or the search results,
// one model row per note, in the columns the list shows (icon, caption,
// modification time). Row signals follow the table (see DataTableModel); the
// cells are read on every call, nothing is cached.
//
// Only Qt Core types come out: the view maps the image number and the
// highlight to pictures and colours of its skin. Damaged cells read as empty
// or 0, never raise.
class NotesListModel : public DataTableModel {
    Q_OBJECT
public:
    enum Column { IconColumn = 0, CaptionColumn = 1, ModifiedColumn = 2, ColumnTotal = 3 };
    enum Image { NoImage = 0, NoteImage = 1, LockImage = 2 };
    enum Role {
        // int, an Image: the note picture in the icon column, the lock beside a locked caption.
        ImageRole = Qt::UserRole + 1,
        // uint 0xRRGGBB of the note's highlight; no value without one.
        HighlightRole,
        LockedRole,   // bool
        SelectedRole, // bool, the list's selection column
        NumberRole,   // int, the note's number; -1 when unreadable
        CategoryRole, // int, the category a search result comes from; -1 when unknown
    };

    explicit NotesListModel(QObject* parent = nullptr);

    // A category's notes.
    void SetNotes(TDataTable* notes, TableNotifier* notifier);
    // Search results: captions read "[category]  caption", the name found by
    // the row's category index in `categories`.
    void SetSearchResults(TDataTable* results, TableNotifier* notifier, const TDataTable* categories);
    bool SearchMode() const { return FCategories != nullptr; }

    // What the modification-time column shows for a row; without it the stored text.
    void SetModifiedText(std::function<QString(const TRow*)> text);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QString displayText(const TRow* row, int column) const;

    const TDataTable* FCategories = nullptr;
    std::function<QString(const TRow*)> FModifiedText;
};
