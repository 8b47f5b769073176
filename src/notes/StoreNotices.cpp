/*
 * Translates the change notices of the category table and of each loaded notes table into
 * NotesStore signals. Each TableNotifier is connected with the store as the context object, and
 * the per-category notifiers and row hints are vectors indexed like the store's DTArray. Row
 * positions are found through a hint holding the last index per category, and the last add or
 * remove is kept so that a remove and an add of the same note number in two categories, back to
 * back, is also announced as noteMovedBetween. The rowDeleting notice must come before its removal
 * notice for the removed row's number to be known.
 */
#include "notes/StoreNotices.h"

#include "notes/CategoryRow.h"
#include "notes/NotesStore.h"
#include "store/TableNotifier.h"

#include <utility>

StoreNotices::StoreNotices(NotesStore& store) : FStore(store) {}

StoreNotices::~StoreNotices() {
    dropNotifiers();
}

void StoreNotices::forgetNotes(int typeIndex) {
    // Out-of-range categories are ignored; the slot is emptied rather than erased so later indices
    // keep matching DTArray.
    if (size_t(typeIndex) < FNotesNotifiers.size())
        FNotesNotifiers[size_t(typeIndex)].reset();
}

TableNotifier* StoreNotices::notifier(const TDataTable& table) const {
    if (FTypeNotifier && &FTypeNotifier->table() == &table)
        return FTypeNotifier.get();
    // Linear search by table identity; empty slots of forgotten categories are skipped.
    for (const auto& n : FNotesNotifiers) {
        if (n && &n->table() == &table)
            return n.get();
    }
    return nullptr;
}

void StoreNotices::dropNotifiers() {
    FNotesNotifiers.clear();
    FTypeNotifier.reset();
    // The pending half of a move is dropped too, so an event before the tables change cannot pair
    // with one after.
    FRowHints.clear();
    FLastRowEvent = RowEvent();
}

void StoreNotices::watchTypes() {
    FTypeNotifier = std::make_unique<TableNotifier>(FStore.TypeDT());
    // With the store as context, the connection ends when either the notifier or the store is
    // destroyed.
    QObject::connect(FTypeNotifier.get(), &TableNotifier::dataChanged, &FStore,
                     [this](TDataTable*, TDataTableChangeMode mode, TRow* row, TCell* cell, int, int) {
                         typesChanged(mode, row, cell);
                     });
}

void StoreNotices::watchNotes(int typeIndex) {
    // Both vectors grow together, new hints starting at 0; watching a category again replaces its
    // notifier, and the old connections go with it.
    if (FNotesNotifiers.size() <= size_t(typeIndex)) {
        FNotesNotifiers.resize(size_t(typeIndex) + 1);
        FRowHints.resize(size_t(typeIndex) + 1, 0);
    }
    auto& n = FNotesNotifiers[size_t(typeIndex)];
    n = std::make_unique<TableNotifier>(*FStore.DTArray()[size_t(typeIndex)]);
    QObject::connect(n.get(), &TableNotifier::dataChanged, &FStore,
                     [this, typeIndex](TDataTable*, TDataTableChangeMode mode, TRow* row, TCell*, int data1,
                                       int data2) { notesChanged(typeIndex, mode, row, data1, data2); });
    // The number of a row is gone once cmRowDeleted arrives; note it on the way out.
    QObject::connect(n.get(), &TableNotifier::rowDeleting, &FStore,
                     [this](bool&, TDataTable*, TRow* row, int) {
                         // Kept because notesChanged matches the removal against this id; a later
                         // rowDeleting overwrites the pair.
                         FDeletingId = row->Id();
                         FDeletingNumber = NotesStore::NoteNumber(row);
                     });
}

void StoreNotices::bodyChanged(const TRow* row) {
    const TDataTable* table = row->Parent();
    // Only categories with a hint slot (ever watched) are searched; the loop returns at the first
    // table that matches, emitting nothing when the row is not found in it.
    for (size_t t = 0; table && t < FStore.DTArray().size() && t < FRowHints.size(); ++t) {
        if (FStore.DTArray()[t].get() == table) {
            const int index = rowIndex(int(t), row);
            if (index >= 0)
                emit FStore.noteChanged(int(t), index);
            return;
        }
    }
}

void StoreNotices::typesChanged(TDataTableChangeMode mode, TRow* row, TCell* cell) {
    switch (ClassifyChange(mode, row)) {
    case TableChange::RowAdded: {
        const int index = FStore.TypeDT().IndexOfId(row->Id());
        // Only a row appended at the end leaves existing indices valid: with 5 rows, a new one at
        // index 4 grows DTArray and is announced, one at index 2 resets.
        if (index < FStore.TypeDT().ItemCount() - 1) {
            // Rows are numbers: one inserted in the middle renumbers the rest.
            emit FStore.categoriesReset();
            return;
        }
        FStore.GrowDTArray();
        emit FStore.categoryAdded(index);
        return;
    }
    // Cell edits and other row changes go on below to be told apart by column.
    case TableChange::RowChanged:
        break;
    case TableChange::None:
        return;
    case TableChange::RowRemoved: // removals and moves renumber rows
    case TableChange::RowMoved:
    case TableChange::AllRowsChanged:
    case TableChange::Reset:
        emit FStore.categoriesReset();
        return;
    }
    const int index = FStore.TypeDT().IndexOfId(row->Id());
    if (index < 0)
        return;
    // -1 when no single cell was edited, which lands in the default branch.
    const int column = mode == cmCellEdit && cell ? cell->GetIndex() : -1;
    switch (column) {
    case NotesStore::tcName:
        emit FStore.categoryRenamed(index);
        break;
    case NotesStore::tcOrder:
    case NotesStore::tcParent:
        emit FStore.categoryMoved(index);
        break;
    case NotesStore::tcDeleted:
        // Clearing the deleted flag is reported as a plain change, not as a new category.
        if (CategoryRow(row).deleted())
            emit FStore.categoryDeleted(index);
        else
            emit FStore.categoryChanged(index);
        break;
    default:
        emit FStore.categoryChanged(index);
    }
}

int StoreNotices::rowIndex(int typeIndex, const TRow* row) {
    TDataTable& dt = *FStore.DTArray()[size_t(typeIndex)];
    int& hint = FRowHints[size_t(typeIndex)];
    // Edits tend to walk the rows in order (select all, mark a range).
    for (int guess : {hint, hint + 1}) {
        if (guess >= 0 && guess < dt.ItemCount() && dt.Items(guess) == row)
            return hint = guess;
    }
    const int found = dt.IndexOfId(row->Id());
    if (found >= 0)
        hint = found;
    return found;
}

void StoreNotices::notesChanged(int typeIndex, TDataTableChangeMode mode, TRow* row, int data1, int data2) {
    switch (ClassifyChange(mode, row)) {
    case TableChange::RowAdded: {
        const int index = rowIndex(typeIndex, row);
        emit FStore.noteAdded(typeIndex, index);
        emit FStore.categoryCountChanged(typeIndex);
        pairRowEvents({true, typeIndex, index, NotesStore::NoteNumber(row)});
        return;
    }
    case TableChange::RowRemoved: {
        // data1 is the row's old index and data2 its id; the number from rowDeleting is used only
        // if the ids agree, else -1 keeps the row out of move pairing. The pair is then reset so
        // it cannot serve a later removal.
        const int number = data2 == FDeletingId ? FDeletingNumber : -1;
        FDeletingId = FDeletingNumber = -1;
        emit FStore.noteRemoved(typeIndex, data1);
        emit FStore.categoryCountChanged(typeIndex);
        pairRowEvents({false, typeIndex, data1, number});
        return;
    }
    case TableChange::RowMoved:
        // data2 is the new position, so the next edit near the moved row finds it at once.
        FRowHints[size_t(typeIndex)] = data2;
        emit FStore.noteMoved(typeIndex, data1, data2);
        return;
    case TableChange::RowChanged: {
        const int index = rowIndex(typeIndex, row);
        if (index >= 0)
            emit FStore.noteChanged(typeIndex, index);
        return;
    }
    // AllRowsChanged keeps the row count, so no categoryCountChanged; Reset may change it.
    case TableChange::AllRowsChanged:
        emit FStore.notesReset(typeIndex);
        return;
    case TableChange::None:
        return;
    case TableChange::Reset:
        emit FStore.notesReset(typeIndex);
        emit FStore.categoryCountChanged(typeIndex);
        return;
    }
}

// A note leaving one category and arriving in another, in either order, with
// nothing in between, is a move.
void StoreNotices::pairRowEvents(const RowEvent& event) {
    // The new event always replaces the last; pairing needs a known number, the same number on
    // both, and one add with one remove. Number 42 removed from category 1 at row 3, then added to
    // category 2 at row 0, emits noteMovedBetween(1, 3, 2, 0).
    const RowEvent last = std::exchange(FLastRowEvent, event);
    if (event.number < 0 || last.number != event.number || last.added == event.added)
        return;
    // Cleared so the second half cannot pair again with a third event; a pair within one category
    // is consumed without a signal.
    FLastRowEvent = RowEvent();
    if (last.typeIndex == event.typeIndex)
        return;
    const RowEvent& from = event.added ? last : event;
    const RowEvent& to = event.added ? event : last;
    emit FStore.noteMovedBetween(from.typeIndex, from.row, to.typeIndex, to.row);
}
