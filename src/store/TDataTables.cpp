/*
 * Owns a list of tables and a separate property row, and reports each change through notify to
 * OnDataChanged. Reports are held back while BeginUpdate calls outnumber EndUpdate calls, and the
 * outermost EndUpdate sends a single one. ToString and Init share one text form: the property row
 * in braces, then each table's text, separated by '&'. Adding a table sets its parent, which
 * InsertItem checks so that no table is owned twice, and removal can be refused by
 * OnTableDeleting.
 */
#include "store/TDataTables.h"

#include "store/DataTableSupport.h"

#include <QFileDevice>
#include <QIODevice>
#include <algorithm>

namespace {

// With props the copy also takes the key, convert set, reserved set and IO mode; without, it is a
// default table filled from the source's content.
std::unique_ptr<TDataTable> copyTable(const TDataTable* source, bool withProps) {
    auto copy = withProps ? std::make_unique<TDataTable>(source->Key(), source->ConvertSet())
                          : std::make_unique<TDataTable>();
    if (withProps) {
        copy->ReserveLFSet() = source->ReserveLFSet();
        copy->SetIOMode(source->IOMode());
    }
    copy->CopyFrom(source, withProps);
    return copy;
}

} // namespace

// The property row starts from nine commas and has no parent; its changed flag is then cleared.
TDataTables::TDataTables() : FPropertyRow(std::make_unique<TRow>(nullptr)) {
    FPropertyRow->Init(QString(9, u','), u',');
    FPropertyRow->SetDataChanged(false);
}

TDataTables::~TDataTables() = default;

TDataTable* TDataTables::Items(int index) const {
    checkIndex(index, ItemCount());
    return FItems[size_t(index)].get();
}

int TDataTables::IndexOf(const TDataTable* table) const {
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].get() == table)
            return int(i);
    }
    return -1;
}

// Sets the parent and inserts without checking the index or reporting; callers send the report.
TDataTable* TDataTables::adopt(int index, std::unique_ptr<TDataTable> table) {
    TDataTable* raw = table.get();
    raw->FParent = this;
    FItems.insert(FItems.begin() + index, std::move(table));
    return raw;
}

// Without IsCopy the collection takes ownership of ADataTable; with it, a copy without props is
// added and the caller keeps the original.
TDataTable* TDataTables::AddItem(TDataTable* ADataTable, bool IsCopy) {
    if (!ADataTable)
        throw std::invalid_argument("no table to add");
    if (!IsCopy)
        return InsertItem(ItemCount(), ADataTable);
    TDataTable* added = adopt(ItemCount(), copyTable(ADataTable, false));
    notify(cmTableAdd, 1, added, ItemCount() - 1);
    return added;
}

// All the new tables are reported together, with no table and index -1.
void TDataTables::AddEmptyItem(int Count) {
    if (Count <= 0)
        return;
    for (int i = 0; i < Count; ++i)
        adopt(ItemCount(), std::make_unique<TDataTable>());
    notify(cmTableAdd, Count, nullptr, -1);
}

// A table that already has a parent is refused before any ownership is taken.
TDataTable* TDataTables::InsertItem(int index, TDataTable* ADataTable) {
    if (!ADataTable)
        throw std::invalid_argument("no table to add");
    if (index < 0 || index > ItemCount())
        throwIndex(index);
    if (ADataTable->FParent)
        throw std::logic_error("table already belongs to a collection");
    TDataTable* added = adopt(index, std::unique_ptr<TDataTable>(ADataTable));
    notify(cmTableAdd, 1, added, index);
    return added;
}

void TDataTables::MoveItem(int index, int ToIndex) {
    if (index == ToIndex)
        return;
    TDataTable* moved = moveItem(FItems, index, ToIndex);
    notify(cmTableMove, 1, moved, ToIndex);
}

// A non-negative index wins over Item, and Items throws if it is out of range. Returns the removed
// index, or -1 when nothing is removed.
int TDataTables::RemoveItem(TDataTable* Item, int index) {
    if (index >= 0) {
        Item = Items(index);
    } else {
        if (!Item)
            return -1;
        index = IndexOf(Item);
        if (index < 0)
            return -1;
    }
    if (OnTableDeleting) {
        bool isDelete = true;
        OnTableDeleting(isDelete, this, Item, index);
        // The handler may change the collection, so the table must still sit at the same index.
        if (!isDelete || index >= ItemCount() || FItems[size_t(index)].get() != Item)
            return -1;
    }
    FItems.erase(FItems.begin() + index);
    notify(cmTableDeleted, 1, nullptr, -1);
    return index;
}

void TDataTables::RemoveItemByIndex(int index) {
    if (index >= 0 && index < ItemCount())
        RemoveItem(nullptr, index);
}

// An empty collection sends no report.
void TDataTables::Clear() {
    if (FItems.empty())
        return;
    FItems.clear();
    notify(cmTablesClear, -1, nullptr, -1);
}

void TDataTables::CopyFrom(const TDataTables* ADataTables, int MaxCount) {
    if (!ADataTables)
        return;
    const int count = MaxCount > 0 ? std::min(MaxCount, ADataTables->ItemCount()) : ADataTables->ItemCount();
    // Copies come first: copying a collection onto itself must not lose it.
    std::vector<std::unique_ptr<TDataTable>> copies;
    for (int i = 0; i < count; ++i)
        copies.push_back(copyTable(ADataTables->FItems[size_t(i)].get(), true));
    bracket(this, cmTablesInit, [&] {
        Clear();
        for (auto& table : copies)
            adopt(ItemCount(), std::move(table));
    });
}

void TDataTables::Assign(const TDataTables* Source) {
    if (!Source || Source == this)
        return;
    bracket(this, cmTablesInit, [&] {
        CopyFrom(Source, 0);
        FPropertyRow->CopyFrom(Source->FPropertyRow.get());
        FTag = Source->FTag;
    });
}

// Two tables A and B with property text p give "{p}A&B".
QString TDataTables::ToString(int) const {
    QString out = u'{' + FPropertyRow->ToString(false) + u'}';
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (i > 0)
            out.append(u'&');
        out.append(FItems[i]->ToString(false));
    }
    return out;
}

// The property row is read from position 1 up to the first '}' found from there. Without a '}',
// the whole text is split into tables and the property row keeps its old cells. Each '&' piece
// becomes a table with IO mode 0.
void TDataTables::Init(const QString& sInit) {
    bracket(this, cmTablesInit, [&] {
        Clear();
        QStringView rest(sInit);
        if (!sInit.isEmpty()) {
            const qsizetype end = sInit.indexOf(u'}', 1);
            if (end > 0) {
                FPropertyRow->Init(sInit.mid(1, end - 1), u',');
                rest = rest.mid(end + 1);
            }
        }
        if (!rest.isEmpty()) {
            for (QStringView piece : rest.split(u'&')) {
                auto table = std::make_unique<TDataTable>();
                table->SetIOMode(0);
                table->Init(piece.toString());
                adopt(ItemCount(), std::move(table));
            }
        }
    });
}

// A failing device gives false and leaves the collection as it was, so that a
// later save cannot write an empty collection over a file that was not read.
bool TDataTables::LoadFromStream(QIODevice& Stream, int Mode) {
    if (!Stream.isReadable())
        return false;
    const QByteArray bytes = Stream.readAll();
    if (auto* file = qobject_cast<QFileDevice*>(&Stream); file && file->error() != QFileDevice::NoError)
        return false;
    QString text = QString::fromUtf8(bytes);
    // Mode 1 removes CRLF pairs before parsing.
    if (Mode == 1)
        text.remove(QStringLiteral("\r\n"));
    // A stream load reports as cmTableInit, not as the collection's own init.
    bracket(this, cmTableInit, [&] { Init(text); });
    return true;
}

bool TDataTables::SaveToStream(QIODevice& Stream, int) const {
    const QByteArray bytes = ToString().toUtf8();
    return Stream.write(bytes) == bytes.size();
}

void TDataTables::BeginUpdate() {
    ++FUpdateCount;
}

// Begin, Begin, End(x), End(y) sends only y; cmNoTrigger closes a bracket silently, and extra
// EndUpdate calls do not push the count below zero.
void TDataTables::EndUpdate(TDataTableChangeMode ChangeMode, int TCount, TDataTable* ADataTable, int TIndex) {
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FUpdateCount == 0 && ChangeMode != cmNoTrigger)
        notify(ChangeMode, TCount, ADataTable, TIndex);
}

// While updates are open not even the changed flag is set. An index of -1 is looked up from the
// table.
void TDataTables::notify(TDataTableChangeMode mode, int count, TDataTable* table, int index) {
    if (FUpdateCount != 0)
        return;
    FDataChanged = true;
    if (!OnDataChanged)
        return;
    if (table && index == -1)
        index = IndexOf(table);
    OnDataChanged(this, mode, count, table, index);
}

void TDataTables::tableChanged(TDataTable* table, TDataTableChangeMode mode) {
    notify(mode, 1, table, IndexOf(table));
}

// Setting true reports cmDirect; clearing resets the property row and every table without a
// report.
void TDataTables::SetDataChanged(bool value) {
    if (value) {
        FDataChanged = true;
        notify(cmDirect, -1, nullptr, -1);
        return;
    }
    FDataChanged = false;
    FPropertyRow->SetDataChanged(false);
    for (auto& table : FItems)
        table->SetDataChanged(false);
}
