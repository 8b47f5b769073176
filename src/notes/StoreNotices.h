#pragma once

#include "store/TDataTable.h"

#include <memory>
#include <vector>

class NotesStore;
class TableNotifier;

// Turns the notices of the store's tables into the store's signals: one
// TableNotifier on "Text.dat" and one on each loaded notes table, whoever
// changed the table (an operation of the store or a direct edit by the tree or
// the list). A note leaving one category and arriving in another in two
// notices is announced once more as a move between them.
//
// Owns the notifiers, never the tables; the store keeps it declared after its
// tables so the notifiers go first. Emits on the store's behalf, on the
// store's thread (single-threaded, like the store). Changes nothing on disk.
class StoreNotices {
public:
    explicit StoreNotices(NotesStore& store);
    ~StoreNotices();
    StoreNotices(const StoreNotices&) = delete;
    StoreNotices& operator=(const StoreNotices&) = delete;

    // NotesStore::notifier.
    TableNotifier* notifier(const TDataTable& table) const;
    // Follows "Text.dat" (the store's TypeDT) or the loaded notes table of a category.
    void watchTypes();
    void watchNotes(int typeIndex);
    // Stops following a category's table (its table is about to go).
    void forgetNotes(int typeIndex);
    // Drops every notifier (the tables are about to be replaced or go).
    void dropNotifiers();
    // A body was rewritten: noteChanged for its row when it is in a category table.
    void bodyChanged(const TRow* row);

private:
    void typesChanged(TDataTableChangeMode mode, TRow* row, TCell* cell);
    void notesChanged(int typeIndex, TDataTableChangeMode mode, TRow* row, int data1, int data2);
    int rowIndex(int typeIndex, const TRow* row);
    struct RowEvent;
    void pairRowEvents(const RowEvent& event);

    NotesStore& FStore;
    std::unique_ptr<TableNotifier> FTypeNotifier;
    std::vector<std::unique_ptr<TableNotifier>> FNotesNotifiers; // by category, like the store's DTArray
    std::vector<int> FRowHints;                                  // last row index found, by category
    // The last row added to or removed from a notes table: one half of a note
    // moving between categories, until the next such notice.
    struct RowEvent {
        bool added = false;
        int typeIndex = -1;
        int row = -1;
        int number = -1;
    };
    RowEvent FLastRowEvent;
    int FDeletingId = -1;
    int FDeletingNumber = -1;
};
