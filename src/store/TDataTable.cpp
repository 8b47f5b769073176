/*
 * Implements the record table: an owned vector of rows plus a property row, a current row, the
 * text form, change notices and batch undo. Structural edits go through adoptRow, which assigns a
 * fresh id and binds the row, and then journal and notify. notify stays silent while FUpdateCount
 * is nonzero, so edits wrapped by bracket raise one notice at the end. The current row is an
 * FIsIndex flag on a row; FRowIndex caches its position and is recomputed lazily after inserts,
 * moves, removals and sorts set FRowIndexChanged. Between BatchStart and BatchCommit or
 * BatchRollback, adds, removals and moves are journalled so a rollback can undo them.
 */
#include "store/TDataTable.h"

#include "store/DataTableSupport.h"
#include "store/TDataTables.h"

#include <algorithm>
#include <climits>
#include <numeric>

TDataTable::TDataTable(const QString& Key, const ByteSet& ConvertSet)
    : FPropertyRow(std::make_unique<TRow>(this)), FKey(Key), FConvertSet(ConvertSet) {
    FPropertyRow->FId = 0;
    FPropertyRow->FIsProp = true;
    FPropertyRow->FOwned = true;
    FPropertyRow->assignStored(QString(9, u','), u',');
}

TDataTable::~TDataTable() = default;

TRow* TDataTable::Items(int index) const {
    checkIndex(index, ItemCount());
    return FItems[size_t(index)].get();
}

QString TDataTable::Name() const {
    return Props(0)->Text();
}

void TDataTable::SetName(const QString& name) {
    Props(0)->SetText(name);
}

int TDataTable::Value() const {
    return Props(1)->Value();
}

void TDataTable::SetValue(int value) {
    Props(1)->SetValue(value);
}

// ---- rows ----

int TDataTable::nextRowId() {
    // Ids count up from 1 and wrap from INT_MAX back to 1 instead of overflowing; for example,
    // INT_MAX is handed out and the next id is 1.
    const int id = FNextRowId;
    FNextRowId = FNextRowId == INT_MAX ? 1 : FNextRowId + 1;
    return id;
}

TRow* TDataTable::adoptRow(int index, std::unique_ptr<TRow> row) {
    // Every adopted row gets a new id, copies included. An append shifts no existing index, so the
    // cached current row stays valid; an insert in the middle marks it stale.
    TRow* raw = row.get();
    raw->FParent = this;
    raw->FOwned = true;
    raw->FIsProp = false;
    raw->FIsIndex = false;
    raw->FId = nextRowId();
    for (TCell& cell : raw->FItems)
        cell.FParent = raw;
    if (index == ItemCount()) {
        FItems.push_back(std::move(row));
    } else {
        FItems.insert(FItems.begin() + index, std::move(row));
        FRowIndexChanged = true;
    }
    return raw;
}

std::unique_ptr<TRow> TDataTable::copyRow(const TRow* source) {
    auto row = std::make_unique<TRow>(this);
    row->copyStored(source, false);
    return row;
}

TRow* TDataTable::appendParsedRow(QStringView text) {
    auto row = std::make_unique<TRow>(this);
    row->assignStored(text.toString(), u',');
    return adoptRow(ItemCount(), std::move(row));
}

TRow* TDataTable::insertRow(int index, std::unique_ptr<TRow> row) {
    TRow* added = adoptRow(index, std::move(row));
    journal(0, index, 0);
    notify(cmRowAdd, added, nullptr, -1, -1);
    return added;
}

TRow* TDataTable::AddItem(TRow* ARow, bool IsCopy) {
    return InsertItem(ItemCount(), ARow, IsCopy);
}

TRow* TDataTable::AddItem(const QString& sRow) {
    auto row = std::make_unique<TRow>(this);
    row->assignStored(sRow, u',');
    return insertRow(ItemCount(), std::move(row));
}

TRow* TDataTable::InsertItem(int index, TRow* ARow, bool IsCopy) {
    // An index equal to ItemCount appends. Without IsCopy the table takes ARow itself. A row
    // already owned by a table is refused, so no row ever has two owners.
    if (!ARow)
        throw std::invalid_argument("no row to add");
    if (index < 0 || index > ItemCount())
        throwIndex(index);
    std::unique_ptr<TRow> row;
    if (IsCopy) {
        row = copyRow(ARow);
    } else {
        if (ARow->FOwned)
            throw std::logic_error("row already belongs to a table");
        row.reset(ARow);
    }
    return insertRow(index, std::move(row));
}

void TDataTable::AddEmptyItem(int Count) {
    if (Count <= 0)
        return;
    // All Count rows are added inside one update nesting, which gives a single cmRowBatchAdd
    // notice. Each row is journalled on its own, so a rollback removes every one of them.
    bracket(this, cmRowBatchAdd, [&] {
        for (int i = 0; i < Count; ++i) {
            adoptRow(ItemCount(), std::make_unique<TRow>(this));
            journal(0, ItemCount() - 1, 0);
        }
    });
}

void TDataTable::MoveItem(int index, int ToIndex) {
    if (index == ToIndex)
        return;
    // moveItem checks both indexes and throws before anything changes. The journal keeps (from,
    // to) so that a rollback can move the row back.
    TRow* moved = moveItem(FItems, index, ToIndex);
    FRowIndexChanged = true;
    journal(3, index, ToIndex);
    notify(cmRowMove, moved, nullptr, index, ToIndex);
}

int TDataTable::removeRow(int index) {
    // The current position is read before the handler runs. The handler can veto the removal
    // (returning -1), and it can also reshape the table. If the row is then no longer at `index`,
    // the removal is dropped rather than deleting some other row.
    const int current = RowIndex();
    TRow* row = FItems[size_t(index)].get();
    if (OnRowDeleting) {
        bool isDelete = true;
        OnRowDeleting(isDelete, this, row, index);
        if (!isDelete)
            return -1;
        // The handler may have changed the table.
        if (index >= ItemCount() || FItems[size_t(index)].get() != row)
            return -1;
    }
    // The snapshot is taken before the erase, and the journal keeps the row's id, so a rollback
    // can find the saved copy. Removing the current row sets the index straight to -1 and reports
    // it.
    snapshot(row);
    const int id = row->FId;
    FItems.erase(FItems.begin() + index);
    FRowIndexChanged = true;
    journal(1, index, id);
    notify(cmRowDeleted, nullptr, nullptr, index, id);
    if (index == current) {
        FRowIndex = -1;
        FRowIndexChanged = false;
        if (OnRowIndexChanged)
            OnRowIndexChanged(this, -1);
    }
    return index;
}

void TDataTable::RemoveItemByIndex(int index) {
    if (index < 0 || index >= ItemCount())
        return;
    removeRow(index);
}

int TDataTable::RemoveItemByValue(int value) {
    // Matches on column 0 only.
    const int index = IndexOfValue(0, value);
    return index < 0 ? -1 : removeRow(index);
}

int TDataTable::RemoveItemByText(int ColIndex, const QString& text) {
    const int index = IndexOfText(ColIndex, text);
    return index < 0 ? -1 : removeRow(index);
}

int TDataTable::IndexOfId(int Id) const {
    // Linear scans that return the first match, or -1 when there is none.
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i]->FId == Id)
            return int(i);
    }
    return -1;
}

int TDataTable::IndexOfValue(int ColIndex, int value) const {
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i]->Items(ColIndex)->Value() == value)
            return int(i);
    }
    return -1;
}

int TDataTable::IndexOfText(int ColIndex, const QString& text) const {
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i]->textEquals(ColIndex, text))
            return int(i);
    }
    return -1;
}

int TDataTable::IndexOfText(int ColIndex1, const QString& Text1, int ColIndex2, const QString& Text2) const {
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TRow* row = FItems[i].get();
        if (row->textEquals(ColIndex1, Text1) && row->textEquals(ColIndex2, Text2))
            return int(i);
    }
    return -1;
}

void TDataTable::clearRows() {
    // The id counter restarts at 1 and no notice is raised; callers add their own.
    FItems.clear();
    FNextRowId = 1;
    FInitIndex = 0;
    FRowIndex = -1;
    FRowIndexChanged = false;
}

void TDataTable::Clear() {
    const bool hadRows = !FItems.empty();
    const bool hadCurrent = RowIndex() != -1;
    clearRows();
    // The clear notice is raised only when rows existed, and the -1 index is reported only when
    // there was a current row.
    if (hadRows)
        notify(cmTableClear, nullptr, nullptr, -1, -1);
    if (hadCurrent && OnRowIndexChanged)
        OnRowIndexChanged(this, -1);
}

std::vector<std::unique_ptr<TRow>> TDataTable::Empty() {
    // The returned rows are detached (no parent, not owned), so another table can adopt them
    // without copying. No notice is raised.
    std::vector<std::unique_ptr<TRow>> rows = std::move(FItems);
    FItems.clear();
    for (auto& row : rows) {
        row->FParent = nullptr;
        row->FOwned = false;
        row->FIsIndex = false;
    }
    clearRows();
    return rows;
}

void TDataTable::Init(int RowCount, int ColCount) {
    if (RowCount <= 0 || ColCount <= 0)
        return;
    bracket(this, cmTableInit, [&] {
        Clear();
        // Rows share one buffer until a cell is written.
        const QString empty(ColCount - 1, u',');
        FItems.reserve(size_t(RowCount));
        for (int i = 0; i < RowCount; ++i) {
            auto row = std::make_unique<TRow>(this);
            row->assignStored(empty, u',');
            adoptRow(ItemCount(), std::move(row));
        }
    });
}

void TDataTable::Init(const QString& sInit) {
    bracket(this, cmTableInit, [&] {
        Clear();
        // An empty text yields one row made from an empty string.
        if (sInit.isEmpty()) {
            appendParsedRow(QStringView());
            return;
        }
        QStringView body(sInit);
        // Worked example: "#a,b#x,y|z" gives properties a and b and two rows, "x,y" and "z".
        // Without a closing '#', the whole text, including its leading '#', is parsed as rows.
        if (sInit.front() == u'#') {
            const qsizetype end = sInit.indexOf(u'#', 1);
            if (end > 0) {
                FPropertyRow->Init(sInit.mid(1, end - 1), u',');
                body = body.mid(end + 1);
            }
        }
        if (body.isEmpty())
            return;
        qsizetype start = 0;
        for (;;) {
            const qsizetype bar = body.indexOf(u'|', start);
            if (bar < 0) {
                appendParsedRow(body.mid(start));
                break;
            }
            appendParsedRow(body.mid(start, bar - start));
            start = bar + 1;
        }
    });
}

void TDataTable::InitData(const QStringList& values) {
    // FInitIndex counts the rows filled so far; a call past the last row raises ListIndexError.
    checkIndex(FInitIndex, ItemCount());
    InitData(values, FInitIndex);
    ++FInitIndex;
}

void TDataTable::InitData(const QStringList& values, int RowIndex) {
    if (RowIndex < 0 || RowIndex >= ItemCount())
        return;
    TRow* row = FItems[size_t(RowIndex)].get();
    // Values beyond the row's cell count are ignored, and cells beyond the value count keep their
    // text. Each SetText raises its own cell notice.
    const int n = std::min(int(values.size()), row->ItemCount());
    for (int i = 0; i < n; ++i)
        row->Items(i)->SetText(values[i]);
}

void TDataTable::SetPropCount(int Count) {
    // SetPropCount(n) leaves n empty cells (n-1 commas); a count of 0 or below leaves one cell.
    FPropertyRow->Init(QString(std::max(Count, 1) - 1, u','), u',');
}

void TDataTable::AddPropCount(int Count) {
    for (int i = 0; i < Count; ++i)
        FPropertyRow->AddItem(QString());
}

void TDataTable::CopyFrom(const TDataTable* ADataTable, bool IncludeProp, int MaxCount) {
    if (!ADataTable)
        return;
    // Copies are taken first so that copying a table onto itself keeps its rows.
    const int count = MaxCount > 0 ? std::min(MaxCount, ADataTable->ItemCount()) : ADataTable->ItemCount();
    std::vector<std::unique_ptr<TRow>> copies;
    copies.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        copies.push_back(copyRow(ADataTable->FItems[size_t(i)].get()));
    auto props = copyRow(ADataTable->FPropertyRow.get());
    bracket(this, cmTableInit, [&] {
        Clear();
        if (IncludeProp)
            FPropertyRow->CopyFrom(props.get());
        for (auto& row : copies)
            adoptRow(ItemCount(), std::move(row));
    });
}

void TDataTable::Sort(TSortMode mode, const std::function<int(TRow*, TRow*)>& CompareByCustom) {
    if (FItems.empty())
        return;
    // The sort runs on a permutation of indexes. stable_sort keeps rows with equal keys in their
    // old order; for example, values 3, 1, 3 ascending give the order 1, 0, 2.
    if (mode != smText && !(mode == smCustom && !CompareByCustom)) {
        const size_t n = FItems.size();
        std::vector<int> order(n);
        std::iota(order.begin(), order.end(), 0);
        // Keys and comparisons run before any row moves: an error leaves the order intact.
        if (mode == smCustom) {
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return CompareByCustom(FItems[size_t(a)].get(), FItems[size_t(b)].get()) < 0;
            });
        } else {
            std::vector<int> keys(n);
            for (size_t i = 0; i < n; ++i)
                keys[i] = FItems[i]->Items(0)->Value();
            const bool descending = mode == smValueDec;
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return descending ? keys[size_t(a)] > keys[size_t(b)] : keys[size_t(a)] < keys[size_t(b)];
            });
        }
        std::vector<std::unique_ptr<TRow>> sorted;
        sorted.reserve(n);
        for (int i : order)
            sorted.push_back(std::move(FItems[size_t(i)]));
        FItems = std::move(sorted);
    }
    // The flagged current row may now sit elsewhere, so its position is recomputed on the next
    // read.
    FRowIndexChanged = true;
    notify(cmSort, nullptr, nullptr, -1, -1);
}

// ---- current row and column ----

int TDataTable::RowIndex() {
    // The first row carrying the FIsIndex flag is the current row; with no flagged row the result
    // is -1.
    if (FRowIndexChanged) {
        FRowIndex = -1;
        for (size_t i = 0; i < FItems.size(); ++i) {
            if (FItems[i]->FIsIndex) {
                FRowIndex = int(i);
                break;
            }
        }
        FRowIndexChanged = false;
    }
    return FRowIndex;
}

void TDataTable::SetRowIndex(int index) {
    const int current = RowIndex();
    if (index == current)
        return;
    // The flag moves from the old row to the new one. Any out-of-range index becomes -1, and
    // OnRowIndexChanged is told about that as well.
    if (current >= 0 && current < ItemCount())
        FItems[size_t(current)]->FIsIndex = false;
    if (index < 0 || index >= ItemCount())
        index = -1;
    else
        FItems[size_t(index)]->FIsIndex = true;
    FRowIndex = index;
    if (OnRowIndexChanged)
        OnRowIndexChanged(this, index);
}

void TDataTable::SetColIndex(int index) {
    // The column is checked against the first row's cell count; with no rows the column index is
    // always -1.
    if (FItems.empty() || index < 0 || index >= FItems.front()->ItemCount())
        FColIndex = -1;
    else
        FColIndex = index;
}

// ---- text form ----

QString TDataTable::ToString(bool IsSave) const {
    // The low bit of FIOMode adds CR LF line breaks. With IsSave set, each row's stored FText is
    // copied as it stands; otherwise rows are unescaped. Worked example: rows "a,b" and "c" with
    // breaks give "#p#\r\na,b\r\n|c".
    const bool breaks = FIOMode & 1;
    const QStringView lineBreak = breaks ? QStringView(u"\r\n") : QStringView();
    if (!IsSave) {
        QString out = u'#' + FPropertyRow->ToString(false) + u'#';
        out.append(lineBreak);
        for (size_t i = 0; i < FItems.size(); ++i) {
            if (i > 0) {
                out.append(lineBreak);
                out.append(u'|');
            }
            out.append(FItems[i]->ToString(false));
        }
        return out;
    }
    qsizetype total = 2 + FPropertyRow->FText.size() + lineBreak.size();
    for (const auto& row : FItems)
        total += row->FText.size() + 1 + lineBreak.size();
    QString out;
    out.reserve(total);
    out.append(u'#');
    out.append(FPropertyRow->FText);
    out.append(u'#');
    out.append(lineBreak);
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (i > 0) {
            out.append(lineBreak);
            out.append(u'|');
        }
        out.append(FItems[i]->FText);
    }
    return out;
}

// ---- notices ----

void TDataTable::BeginUpdate() {
    ++FUpdateCount;
}

void TDataTable::EndUpdate(TDataTableChangeMode ChangeMode, TRow* ARow, TCell* ACell, int Data1, int Data2) {
    // An extra EndUpdate keeps the depth at 0 rather than letting it go negative.
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FUpdateCount == 0 && ChangeMode != cmNoTrigger)
        notify(ChangeMode, ARow, ACell, Data1, Data2);
}

void TDataTable::notify(TDataTableChangeMode mode, TRow* row, TCell* cell, int data1, int data2) {
    // FDataChanged is set even while FPreventEvent holds back the handler, and the parent
    // collection is still told of the change.
    if (FUpdateCount != 0)
        return;
    FDataChanged = true;
    if (row && row == FPropertyRow.get())
        mode = cmPropChange;
    if (!FPreventEvent && OnDataChanged)
        OnDataChanged(this, mode, row, cell, data1, data2);
    if (FParent)
        FParent->tableChanged(this, mode);
}

void TDataTable::SetDataChanged(bool value) {
    if (value) {
        FDataChanged = true;
        notify(cmDirect, nullptr, nullptr, -1, -1);
        return;
    }
    // Clearing resets the table's flag and every row's flag without raising a notice.
    FDataChanged = false;
    FPropertyRow->FDataChanged = false;
    for (auto& row : FItems)
        row->FDataChanged = false;
}

// ---- batches ----
// Steps are journalled by the operations themselves, so that a step made
// inside an open update is still undone by a rollback.

void TDataTable::journal(int kind, int a, int b) {
    // Kinds: 0 means a row was added at a; 1 means a row was removed at a, with b holding its id;
    // 3 means a row was moved from a to b.
    if (FInBatch)
        FBatchJournal.push_back({kind, a, b});
}

void TDataTable::snapshot(TRow* row) {
    // Only the first copy of each row id is kept, so a rollback restores the row as it stood
    // before the batch first touched it. The property row is never saved.
    if (!FInBatch || row->FIsProp)
        return;
    for (const auto& saved : FBatchRows) {
        if (saved->FId == row->FId)
            return;
    }
    auto copy = std::make_unique<TRow>(nullptr);
    copy->copyStored(row, true);
    copy->FId = row->FId;
    FBatchRows.push_back(std::move(copy));
}

void TDataTable::BatchStart() {
    FInBatch = true;
}

void TDataTable::BatchCommit() {
    FInBatch = false;
    FBatchJournal.clear();
    FBatchRows.clear();
}

void TDataTable::BatchRollback() {
    // The journal and the saved rows are moved out, and FInBatch is cleared first, so the undo
    // steps journal nothing. Steps run newest first: an add is removed, a removal reinserts its
    // saved copy at the old index, and a move is moved back.
    FInBatch = false;
    std::vector<JournalStep> steps = std::move(FBatchJournal);
    std::vector<std::unique_ptr<TRow>> saved = std::move(FBatchRows);
    FBatchJournal.clear();
    FBatchRows.clear();
    // Every step is tried; a step whose index no longer fits is reported after the rest.
    int badIndex = INT_MIN;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        switch (step->kind) {
        case 0:
            RemoveItemByIndex(step->a);
            break;
        case 1: {
            auto it =
                std::find_if(saved.begin(), saved.end(), [&](const auto& r) { return r->FId == step->b; });
            if (it == saved.end())
                break;
            // A saved copy is reinserted at most once, and that copy leaves `saved` after it is
            // used.
            if (step->a < 0 || step->a > ItemCount()) {
                badIndex = step->a;
                break;
            }
            auto row = std::make_unique<TRow>(this);
            row->copyStored(it->get(), true);
            insertRow(step->a, std::move(row));
            saved.erase(it);
            break;
        }
        case 3:
            if (step->b < 0 || step->b >= ItemCount() || step->a < 0 || step->a >= ItemCount()) {
                badIndex = step->b;
                break;
            }
            MoveItem(step->b, step->a);
            break;
        default:
            break;
        }
    }
    // The saved rows still left here belong to rows that were never removed; each one is copied
    // back onto the row with the same id, giving one cmRowInit notice per row.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        const int index = IndexOfId((*it)->FId);
        if (index < 0)
            continue;
        TRow* row = FItems[size_t(index)].get();
        row->BeginUpdate();
        row->copyStored(it->get(), true);
        row->EndUpdate(cmRowInit);
    }
    // Out-of-range steps are skipped so the other steps still run; the last such index met is then
    // raised as ListIndexError.
    if (badIndex != INT_MIN)
        throwIndex(badIndex);
}
