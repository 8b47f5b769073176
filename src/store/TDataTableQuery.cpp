/*
 * Answers read-only queries over the table's rows and builds derived tables and rows from them;
 * RemoveRepeated, AppendFrom and PickDT are the only calls here that change this table. Most
 * queries compare a cell's integer value through valueAt, scanning rows in order and stopping at
 * the first hit where only one row is wanted. The MakeDT overloads that filter rows share the
 * filtered template, which adds each source row's index as a trailing cell and reports that cell's
 * column. The column-picking MakeDT fills its new table between BeginUpdate and EndUpdate, so the
 * rows are added without a report per row.
 */
#include "store/TDataTable.h"
#include "store/DataTableSupport.h"

#include <algorithm>
#include <map>

namespace {

// Reads a cell as an integer; RemoveRepeated's comment relies on this read being able to fail with
// a conversion error.
int valueAt(const TRow* row, int column) {
    return const_cast<TRow*>(row)->Items(column)->Value();
}

} // namespace

TRow* TDataTable::GetRow(int ColIndex, int Value) const {
    const int index = IndexOfValue(ColIndex, Value);
    return index < 0 ? nullptr : FItems[size_t(index)].get();
}

// Returns the first row, in row order, whose two columns both match, or nullptr.
TRow* TDataTable::GetRow(int ColIndex1, int Value1, int ColIndex2, int Value2) const {
    for (const auto& row : FItems) {
        if (valueAt(row.get(), ColIndex1) == Value1 && valueAt(row.get(), ColIndex2) == Value2)
            return row.get();
    }
    return nullptr;
}

// Each bool comparison adds 0 or 1 to the count.
int TDataTable::GetRowCount(int ColIndex, int Value) const {
    int count = 0;
    for (const auto& row : FItems)
        count += valueAt(row.get(), ColIndex) == Value;
    return count;
}

int TDataTable::GetRowCount(int ColIndex1, int Value1, int ColIndex2, int Value2) const {
    int count = 0;
    for (const auto& row : FItems)
        count += valueAt(row.get(), ColIndex1) == Value1 && valueAt(row.get(), ColIndex2) == Value2;
    return count;
}

// MaxRowIndex below -1 or past the end is clamped to the last row, but exactly -1 sums nothing;
// with 5 rows, 9 and -5 both become 4. A negative MinRowIndex starts at row 0. The qint64 sum
// avoids int overflow.
qint64 TDataTable::SumBy(int ColIndex, int MinRowIndex, int MaxRowIndex) const {
    if (MaxRowIndex < -1 || MaxRowIndex >= ItemCount())
        MaxRowIndex = ItemCount() - 1;
    qint64 sum = 0;
    for (int i = std::max(MinRowIndex, 0); i <= MaxRowIndex; ++i)
        sum += valueAt(FItems[size_t(i)].get(), ColIndex);
    return sum;
}

// Collects the ValueColIndex values of every row whose ColIndex value equals Value.
ByteSet TDataTable::GetColValueSet(int ColIndex, int Value, int ValueColIndex) const {
    ByteSet set;
    for (const auto& row : FItems) {
        if (valueAt(row.get(), ColIndex) == Value)
            set.insert(valueAt(row.get(), ValueColIndex));
    }
    return set;
}

// Only the first 256 rows are checked, and the set holds their row indices, not cell values.
ByteSet TDataTable::GetRowSet(int ColIndex, const ByteSet& Values) const {
    ByteSet set;
    for (int i = 0; i < std::min(ItemCount(), 256); ++i) {
        if (Values.contains(valueAt(FItems[size_t(i)].get(), ColIndex)))
            set.insert(i);
    }
    return set;
}

// Transposes one column into a row: cell i of the result is the stored text of column ColIndex in
// row i.
std::unique_ptr<TRow> TDataTable::MakeRow(int ColIndex) const {
    std::vector<QString> texts;
    texts.reserve(FItems.size());
    for (const auto& row : FItems)
        texts.push_back(row->Items(ColIndex)->StoredText());
    auto made = std::make_unique<TRow>();
    made->rebuild(texts);
    return made;
}

// Each cell is a matching row's index as decimal text; if rows 0, 2 and 5 match, the cells are
// "0", "2" and "5".
std::unique_ptr<TRow> TDataTable::MakeIndexRow(int ColIndex, int Value) const {
    std::vector<QString> texts;
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (valueAt(FItems[i].get(), ColIndex) == Value)
            texts.push_back(QString::number(i));
    }
    auto made = std::make_unique<TRow>();
    made->rebuild(texts);
    return made;
}

// Unlike MakeRow, this uses Text rather than StoredText.
QStringList TDataTable::MakeStrings(int ColIndex) const {
    QStringList list;
    list.reserve(ItemCount());
    for (const auto& row : FItems)
        list << row->Items(ColIndex)->Text();
    return list;
}

// The new table has an empty key and this table's convert set. Each matching row is copied and its
// source index appended, so with 3-cell rows the index lands in column 3. SrcIndexColIndex takes
// the first source row's width, or -1 when nothing matched.
template <class Match>
std::unique_ptr<TDataTable> TDataTable::filtered(Match&& match, int& SrcIndexColIndex) const {
    auto made = std::make_unique<TDataTable>(QString(), FConvertSet);
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (match(FItems[i].get()))
            made->AddItem(FItems[i].get(), true)->AddItem(int(i));
    }
    SrcIndexColIndex = made->ItemCount() == 0 ? -1 : FItems.front()->ItemCount();
    return made;
}

std::unique_ptr<TDataTable> TDataTable::MakeDT(int ColIndex, int Value, int& SrcIndexColIndex) const {
    return filtered([&](const TRow* row) { return valueAt(row, ColIndex) == Value; }, SrcIndexColIndex);
}

std::unique_ptr<TDataTable> TDataTable::MakeDT(int ColIndex, int Value, int ColIndex2, int Value2,
                                               int& SrcIndexColIndex) const {
    return filtered(
        [&](const TRow* row) { return valueAt(row, ColIndex) == Value && valueAt(row, ColIndex2) == Value2; },
        SrcIndexColIndex);
}

// LastRow -1 means the last row. Chosen columns are packed in ascending order whatever their set
// order: Columns {5,1} puts old column 1 in new column 0 and old column 5 in new column 1.
std::unique_ptr<TDataTable> TDataTable::MakeDT(const ByteSet& Columns, int FirstRow, int LastRow) const {
    if (LastRow == -1)
        LastRow = ItemCount() - 1;
    // An empty set or range has no shape to copy into.
    if (Columns.isEmpty())
        throwIndex(0);
    checkIndex(FirstRow, ItemCount());
    if (LastRow < FirstRow || LastRow >= ItemCount())
        throwIndex(LastRow);
    auto made = std::make_unique<TDataTable>();
    made->BeginUpdate();
    std::vector<QString> texts;
    for (int r = FirstRow; r <= LastRow; ++r) {
        const TRow* source = FItems[size_t(r)].get();
        texts.clear();
        for (int c = 0; c < 256; ++c) {
            if (Columns.contains(c))
                texts.push_back(source->Items(c)->StoredText());
        }
        auto row = std::make_unique<TRow>(made.get());
        row->rebuild(texts);
        made->adoptRow(made->ItemCount(), std::move(row));
    }
    made->EndUpdate(cmTableInit);
    return made;
}

// Copies DT's column 0 into column ToColIndex row by row; a row-count mismatch, null DT or column
// outside the first row's width makes this do nothing.
void TDataTable::PickDT(const TDataTable* DT, int ToColIndex) {
    if (FItems.empty() || !DT || DT->ItemCount() != ItemCount() || ToColIndex < 0 ||
        ToColIndex >= FItems.front()->ItemCount())
        return;
    for (size_t i = 0; i < FItems.size(); ++i) {
        TRow* row = FItems[i].get();
        const QString text = DT->FItems[i]->Items(0)->StoredText();
        row->Items(ToColIndex);
        row->replaceStored(ToColIndex, text);
    }
}

// IndexStr lists the columns to compare, such as "0,2"; empty means every column of the first row.
// A piece that is not an integer, like "x" in "1,x", throws. Rows with a different cell count
// never match.
bool TDataTable::RowIsExist(const TRow* Row, const QString& IndexStr) const {
    if (FItems.empty() || !Row)
        return false;
    std::vector<int> columns;
    if (IndexStr.isEmpty()) {
        for (int c = 0; c < FItems.front()->ItemCount(); ++c)
            columns.push_back(c);
    } else {
        for (QStringView piece : QStringView(IndexStr).split(u',')) {
            int column = 0;
            if (!ParseInteger(piece, column))
                throwConvert(piece, "integer");
            columns.push_back(column);
        }
    }
    for (const auto& row : FItems) {
        if (row->ItemCount() != Row->ItemCount())
            continue;
        bool same = true;
        for (int c : columns) {
            if (!SameTextAscii(row->Items(c)->Text(), Row->Items(c)->Text())) {
                same = false;
                break;
            }
        }
        if (same)
            return true;
    }
    return false;
}

// An empty Columns compares every column of the first row; otherwise only members below 50 are
// used. Mode 0 compares integer values and mode 1 texts; two empty tables are the same.
bool TDataTable::SameOf(const TDataTable* ADataTable, const ByteSet& Columns, int Mode) const {
    if (!ADataTable || ADataTable->ItemCount() != ItemCount())
        return false;
    if (FItems.empty())
        return true;
    std::vector<int> columns;
    for (int c = 0; c < 50; ++c) {
        if (Columns.isEmpty() ? c < FItems.front()->ItemCount() : Columns.contains(c))
            columns.push_back(c);
    }
    if (Columns.isEmpty()) {
        for (int c = 50; c < FItems.front()->ItemCount(); ++c)
            columns.push_back(c);
    }
    // Any other mode differs on the first cell compared, if there is one.
    if (Mode != 0 && Mode != 1)
        return columns.empty();
    for (int c : columns) {
        for (size_t i = 0; i < FItems.size(); ++i) {
            const TRow* a = FItems[i].get();
            const TRow* b = ADataTable->FItems[i].get();
            if (a->ItemCount() != b->ItemCount())
                return false;
            const bool same =
                Mode == 0 ? valueAt(a, c) == valueAt(b, c) : a->Items(c)->Text() == b->Items(c)->Text();
            if (!same)
                return false;
        }
    }
    return true;
}

// Keeps the first row of each column-0 value. Keys [7,3,7,7] give counts 7:3 and 3:1; going from
// the end, rows 3 and 2 are removed while the count exceeds 1, leaving [7,3]. Row 0 is never
// removed.
void TDataTable::RemoveRepeated() {
    // Every key is read first, so a conversion error removes nothing.
    std::vector<int> keys(FItems.size());
    std::map<int, int> counts;
    for (size_t i = 0; i < FItems.size(); ++i) {
        keys[i] = valueAt(FItems[i].get(), 0);
        ++counts[keys[i]];
    }
    BeginUpdate();
    bool removed = false;
    try {
        for (int i = ItemCount() - 1; i >= 1; --i) {
            // counts holds the rows 0..i with this key.
            int& count = counts[keys[size_t(i)]];
            if (count-- > 1 && removeRow(i) >= 0)
                removed = true;
        }
    } catch (...) {
        // Update nesting stays balanced before the error goes on.
        EndUpdate(removed ? cmRowBatchDeleted : cmNoTrigger);
        throw;
    }
    EndUpdate(removed ? cmRowBatchDeleted : cmNoTrigger);
}

// MaxCount of zero or less means every row.
void TDataTable::AppendFrom(const TDataTable* ADataTable, int MaxCount) {
    if (!ADataTable)
        return;
    // The count is fixed before the loop, so appending a table to itself copies each original row
    // once.
    const int count = MaxCount > 0 ? std::min(MaxCount, ADataTable->ItemCount()) : ADataTable->ItemCount();
    if (count == 0)
        return;
    bracket(this, cmRowBatchAdd, [&] {
        for (int i = 0; i < count; ++i) {
            adoptRow(ItemCount(), copyRow(ADataTable->FItems[size_t(i)].get()));
            journal(0, ItemCount() - 1, 0);
        }
    });
}
