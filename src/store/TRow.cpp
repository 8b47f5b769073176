/*
 * Keeps a row's cells in one comma-joined buffer, FText, with each TCell holding only an offset
 * and a length into it; the integer, boolean and ASCII case-insensitive helpers the cells use live
 * here too. Columns the owning table lists in FConvertSet, below ConvertColumnLimit, store commas
 * and bars as EscapedComma and EscapedBar, so an escaped cell never holds the separator. Each
 * public edit runs between BeginUpdate and EndUpdate; only the outermost EndUpdate sends a notice,
 * first to the row's OnDataChanged and then to its table, and a row owned by a table in a batch
 * snapshots itself before its first change.
 */
#include "store/TDataTable.h"
#include "store/DataTableSupport.h"

#include <algorithm>
#include <climits>
#include <numeric>

namespace {

// Only A to Z are folded, so letters outside ASCII compare by their exact code unit.
char16_t lowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

char16_t unescapeChar(char16_t c) {
    if (c == EscapedComma)
        return u',';
    if (c == EscapedBar)
        return u'|';
    return c;
}

// The stored form of a text written into an escaped column.
QString escapeText(const QString& text, bool keepLineBreaks) {
    // A first scan finds the first character that needs changing; when there is none, the text
    // comes back as it is, with no copy.
    const qsizetype n = text.size();
    const QChar* src = text.constData();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = src[i].unicode();
        if (c < 0x20 || c == u',' || c == u'|')
            break;
    }
    if (i == n)
        return text;
    QString out;
    out.reserve(n);
    out.append(src, i);
    for (; i < n; ++i) {
        const char16_t c = src[i].unicode();
        // A NUL ends the stored text: everything after it is dropped.
        if (c == 0)
            break;
        // Tab, LF and CR survive only with keepLineBreaks; otherwise they become spaces, as every
        // other control character does. Example: "a,b" followed by LF, without keepLineBreaks,
        // gives "a", EscapedComma, "b" and a space.
        if (c == u'\t' || c == u'\n' || c == u'\r')
            out.append(QChar(keepLineBreaks ? c : u' '));
        else if (c < 0x20)
            out.append(QChar(u' '));
        else if (c == u',')
            out.append(QChar(EscapedComma));
        else if (c == u'|')
            out.append(QChar(EscapedBar));
        else
            out.append(src[i]);
    }
    return out;
}

// Only commas and bars come back; control characters that escapeText turned into spaces stay
// spaces.
QString unescapeText(QStringView stored) {
    QString out = stored.toString();
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u == EscapedComma || u == EscapedBar)
            c = QChar(unescapeChar(u));
    }
    return out;
}

// Offsets and lengths are qint32, so a row buffer longer than INT_MAX throws std::length_error
// before anything is changed.
void checkLength(qsizetype size) {
    if (size > INT_MAX)
        throw std::length_error("row text too long");
}

// Cells of a boolean view: any integer (of any length) or True/False.
bool parseBool(QStringView text, bool& value) {
    // An optional sign followed by digits of any length counts as a number: true when any digit is
    // nonzero, so "-1" and "007" read true and "+000" reads false. A lone sign or any other text
    // falls through to the True/False check, which ignores ASCII case.
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+'))
        i = 1;
    if (i < text.size()) {
        bool digits = true;
        bool nonZero = false;
        for (qsizetype k = i; k < text.size(); ++k) {
            const char16_t c = text[k].unicode();
            if (c < u'0' || c > u'9') {
                digits = false;
                break;
            }
            nonZero = nonZero || c != u'0';
        }
        if (digits) {
            value = nonZero;
            return true;
        }
    }
    if (SameTextAscii(text, u"true")) {
        value = true;
        return true;
    }
    if (SameTextAscii(text, u"false")) {
        value = false;
        return true;
    }
    return false;
}

} // namespace

// Accepts only an optional sign and decimal digits; an empty text, a lone sign, spaces or any
// other character give false and leave value untouched.
bool ParseInteger(QStringView text, int& value) {
    const qsizetype n = text.size();
    if (n == 0)
        return false;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        i = 1;
        if (n == 1)
            return false;
    }
    qint64 acc = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        acc = acc * 10 + (c - u'0');
        // Stopping as soon as acc passes INT_MAX + 1 keeps the next multiplication within qint64;
        // INT_MAX + 1 itself is allowed so that "-2147483648" parses, while "2147483648" is
        // rejected below.
        if (acc > qint64(INT_MAX) + 1)
            return false;
    }
    if (!negative && acc > INT_MAX)
        return false;
    value = int(negative ? -acc : acc);
    return true;
}

bool SameTextAscii(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i].unicode()) != lowerAscii(b[i].unicode()))
            return false;
    }
    return true;
}

// Returns -1, 0 or 1; when one text is a prefix of the other, the shorter sorts first, so "ab"
// comes before "ABC".
int CompareTextAscii(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = lowerAscii(a[i].unicode());
        const char16_t y = lowerAscii(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

ByteSet::ByteSet(std::initializer_list<int> values) {
    for (int v : values)
        insert(v);
}

// Values outside 0 to 255 are ignored, both here and in remove.
void ByteSet::insert(int value) {
    if (value >= 0 && value < 256)
        FBits.set(size_t(value));
}

void ByteSet::remove(int value) {
    if (value >= 0 && value < 256)
        FBits.reset(size_t(value));
}

// ---- TCell ----

int TCell::GetIndex() const {
    // The index is worked out from the cell's address in the row's vector, so a TCell pointer
    // keeps its meaning only until that vector is changed; a cell without a row gives -1.
    return FParent ? FParent->indexOfCell(this) : -1;
}

bool TCell::isEscaped(int index) const {
    const TDataTable* table = FParent ? FParent->FParent : nullptr;
    // A row that belongs to no table never escapes, and neither does a column at or past
    // ConvertColumnLimit.
    return table && index < ConvertColumnLimit && table->FConvertSet.contains(index);
}

QStringView TCell::StoredView() const {
    return FParent ? FParent->stored(*this) : QStringView();
}

QString TCell::StoredText() const {
    return StoredView().toString();
}

QString TCell::Text() const {
    const QStringView view = StoredView();
    if (view.isEmpty() || !isEscaped(GetIndex()))
        return view.toString();
    return unescapeText(view);
}

// Equal stored text returns at once, with no bracket and so no notice. If replaceStored throws,
// EndUpdate still runs so the update count stays balanced, and the notice goes out before the
// exception is rethrown.
void TCell::setStored(const QString& text) {
    TRow* row = FParent;
    if (!row)
        throw std::logic_error("cell without a row");
    if (StoredView() == text)
        return;
    const int index = GetIndex();
    row->BeginUpdate();
    try {
        row->replaceStored(index, text);
    } catch (...) {
        row->EndUpdate(cmCellEdit, this);
        throw;
    }
    row->EndUpdate(cmCellEdit, this);
}

void TCell::SetText(const QString& value) {
    const int index = GetIndex();
    if (value.isEmpty() || !isEscaped(index)) {
        setStored(value);
        return;
    }
    const TDataTable* table = FParent->FParent;
    // Line breaks are kept when the column is in FReserveLFSet or when bit 0 of the table's
    // FIOMode is set; otherwise escapeText turns them into spaces.
    const bool keep = table->FReserveLFSet.contains(index) || (table->FIOMode & 1);
    setStored(escapeText(value, keep));
}

int TCell::Value() {
    const QStringView view = StoredView();
    // An empty cell reads as 0 and is rewritten as "0" through replaceStored directly, outside any
    // bracket, so no notice is sent; this write is why Value is not const.
    if (view.isEmpty()) {
        if (FParent)
            FParent->replaceStored(GetIndex(), QStringLiteral("0"));
        return 0;
    }
    int value = 0;
    // Text that is not a whole int, such as "12a" or "3000000000", goes to throwConvert.
    if (!ParseInteger(view, value))
        throwConvert(view, "integer");
    return value;
}

void TCell::SetValue(int value) {
    setStored(QString::number(value));
}

bool TCell::AsBool() {
    const QStringView view = StoredView();
    if (view.isEmpty()) {
        if (FParent)
            FParent->replaceStored(GetIndex(), QStringLiteral("0"));
        return false;
    }
    bool value = false;
    if (!parseBool(view, value))
        throwConvert(view, "boolean");
    return value;
}

void TCell::SetAsBool(bool value) {
    // True is stored as "-1", which parseBool reads back as true because it has a nonzero digit.
    setStored(value ? QStringLiteral("-1") : QStringLiteral("0"));
}

// ---- TRow storage ----

TRow::TRow(TDataTable* AOwner) : FParent(AOwner) {}

TRow::~TRow() = default;

int TRow::indexOfCell(const TCell* cell) const {
    const TCell* begin = FItems.data();
    const TCell* end = begin + FItems.size();
    // std::less gives a total order even for pointers into other arrays, so a foreign cell is
    // caught here instead of giving a meaningless difference.
    if (std::less<const TCell*>()(cell, begin) || !std::less<const TCell*>()(cell, end))
        throw std::logic_error("cell is not held by its row");
    return int(cell - begin);
}

TCell* TRow::Items(int index) {
    checkIndex(index, ItemCount());
    return &FItems[size_t(index)];
}

const TCell* TRow::Items(int index) const {
    checkIndex(index, ItemCount());
    return &FItems[size_t(index)];
}

// The index is not checked; callers pass one already validated. Example: cells "ab" and "c" in
// "ab,c"; putting "xyz" at 0 gives delta 1, the buffer "xyz,c", and moves cell 1 from offset 3 to
// 4.
void TRow::replaceStored(int index, const QString& text) {
    TCell& cell = FItems[size_t(index)];
    const qsizetype delta = text.size() - cell.FLength;
    // The length is checked before the buffer is touched, so a throw leaves the row as it was.
    checkLength(FText.size() + delta);
    FText.replace(cell.FOffset, cell.FLength, text);
    cell.FLength = qint32(text.size());
    if (delta != 0) {
        for (size_t k = size_t(index) + 1; k < FItems.size(); ++k)
            FItems[k].FOffset += qint32(delta);
    }
}

// An empty row and a row with one empty cell both have an empty buffer; only the cell count tells
// them apart, which is why the first cell gets no leading comma.
TCell* TRow::insertStored(int index, QStringView text) {
    const int count = ItemCount();
    const auto length = qint32(text.size());
    if (count == 0) {
        checkLength(text.size());
        FText = text.toString();
        FItems.emplace_back(this, 0, length);
        return &FItems.back();
    }
    checkLength(FText.size() + text.size() + 1);
    if (index == count) {
        // Appending puts a comma and then the text, so the new offset is one past the old end.
        const auto offset = qint32(FText.size() + 1);
        FText.reserve(FText.size() + text.size() + 1);
        FText.append(u',');
        FText.append(text);
        FItems.emplace_back(this, offset, length);
        return &FItems.back();
    }
    const qint32 offset = FItems[size_t(index)].FOffset;
    // Inserting the comma first and then the text at the same offset leaves "text," in front of
    // the old cell. Example: "a,b" with "x" at 1 gives "a,x,b", and cell b moves from offset 2 to
    // 4.
    FText.insert(offset, u',');
    FText.insert(offset, text);
    for (size_t k = size_t(index); k < FItems.size(); ++k)
        FItems[k].FOffset += length + 1;
    FItems.insert(FItems.begin() + index, TCell(this, offset, length));
    return &FItems[size_t(index)];
}

// Removing a cell that is not last takes its text and the comma after it; the last cell takes the
// comma before it; a sole cell clears the buffer. Example: removing 1 from "a,bb,c" removes 3
// characters at offset 2, giving "a,c", and c moves from 5 to 2.
void TRow::removeStored(int index) {
    const int count = ItemCount();
    const TCell cell = FItems[size_t(index)];
    if (count == 1) {
        FText.clear();
    } else if (index < count - 1) {
        FText.remove(cell.FOffset, cell.FLength + 1);
        for (size_t k = size_t(index) + 1; k < FItems.size(); ++k)
            FItems[k].FOffset -= cell.FLength + 1;
    } else {
        FText.remove(cell.FOffset - 1, cell.FLength + 1);
    }
    FItems.erase(FItems.begin() + index);
}

// n separators always give n + 1 cells, so an empty text becomes one empty cell. Example: "a|b"
// split on '|' gives cells at offsets 0 and 2 and the buffer "a,b", as each separator is swapped
// for a comma in place.
void TRow::assignStored(QString text, QChar splitChar) {
    checkLength(text.size());
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    std::vector<TCell> cells;
    cells.reserve(size_t(QStringView(text).count(splitChar)) + 1);
    qint32 start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] == splitChar) {
            cells.emplace_back(this, start, qint32(i) - start);
            start = qint32(i) + 1;
        }
    }
    cells.emplace_back(this, start, qint32(n) - start);
    // The separators inside the buffer stand for ","; offsets are unchanged.
    if (splitChar != u',')
        text.replace(splitChar, u',');
    FText = std::move(text);
    FItems = std::move(cells);
}

// The buffer is sized once, from the lengths plus one comma between each pair, before it is
// filled.
void TRow::rebuild(const std::vector<QString>& texts) {
    qsizetype total = texts.empty() ? 0 : qsizetype(texts.size()) - 1;
    for (const QString& t : texts)
        total += t.size();
    checkLength(total);
    QString buffer;
    buffer.reserve(total);
    std::vector<TCell> cells;
    cells.reserve(texts.size());
    for (const QString& t : texts) {
        if (!cells.empty())
            buffer.append(u',');
        cells.emplace_back(this, qint32(buffer.size()), qint32(t.size()));
        buffer.append(t);
    }
    FText = std::move(buffer);
    FItems = std::move(cells);
}

// A null source, or an empty one when not exact, leaves one empty cell instead of none. Copied
// cells still point at the source row, so each is given this row as parent.
void TRow::copyStored(const TRow* source, bool exact) {
    if (!source || (source->FItems.empty() && !exact)) {
        FText.clear();
        FItems.assign(1, TCell(this, 0, 0));
        return;
    }
    FText = source->FText;
    FItems = source->FItems;
    for (TCell& cell : FItems)
        cell.FParent = this;
}

// Lengths can be compared first because unescaping swaps one character for one; escaped columns
// are then unescaped character by character and compared without ASCII case.
bool TRow::textEquals(int index, QStringView text) const {
    const TCell& cell = *Items(index);
    const QStringView view = stored(cell);
    if (view.size() != text.size())
        return false;
    const bool escaped = cell.isEscaped(index);
    for (qsizetype i = 0; i < view.size(); ++i) {
        char16_t a = view[i].unicode();
        if (escaped)
            a = unescapeChar(a);
        if (lowerAscii(a) != lowerAscii(text[i].unicode()))
            return false;
    }
    return true;
}

// ---- TRow notices ----

void TRow::beforeChange() {
    // Only the outermost change asks for a snapshot, and only for a row its table owns while that
    // table is inside a batch.
    if (FUpdateCount == 0 && FParent && FOwned && FParent->FInBatch)
        FParent->snapshot(this);
}

void TRow::BeginUpdate() {
    if (FUpdateCount == 0)
        beforeChange();
    ++FUpdateCount;
}

// Extra EndUpdate calls never take the count below zero; cmNoTrigger closes the bracket with no
// notice.
void TRow::EndUpdate(TDataTableChangeMode ChangeMode, TCell* ACell) {
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FUpdateCount == 0 && ChangeMode != cmNoTrigger)
        notify(ChangeMode, ACell);
}

void TRow::notify(TDataTableChangeMode mode, TCell* cell) {
    // Inside an open bracket the notice is dropped, so nested edits reach listeners as a single
    // notice from the outermost EndUpdate.
    if (FUpdateCount != 0)
        return;
    FDataChanged = true;
    if (OnDataChanged)
        OnDataChanged(this, mode, cell);
    if (FParent)
        FParent->notify(mode, this, cell, -1, -1);
}

// ---- TRow operations ----

namespace {

// The rows' own bracket: as the shared one, but the notice also carries the
// cell the edit returns (none when it throws).
template <class Edit> void bracket(TRow* row, TDataTableChangeMode mode, Edit&& edit) {
    // On a throw the notice still goes out, with no cell, and the exception is rethrown.
    row->BeginUpdate();
    TCell* cell = nullptr;
    try {
        cell = edit();
    } catch (...) {
        row->EndUpdate(mode);
        throw;
    }
    row->EndUpdate(mode, cell);
}

} // namespace

void TRow::Init(const QString& sInit, QChar sSplitChar) {
    bracket(this, cmRowInit, [&]() -> TCell* {
        assignStored(sInit, sSplitChar);
        return nullptr;
    });
}

void TRow::Init(const QStringList& values) {
    // The AddItem calls nest inside this bracket, so their own cmCellAdd notices are dropped and
    // listeners get only one cmRowInit.
    bracket(this, cmRowInit, [&]() -> TCell* {
        FItems.clear();
        FText.clear();
        for (const QString& v : values)
            AddItem(v);
        return nullptr;
    });
}

void TRow::Init(const QList<int>& values) {
    bracket(this, cmRowInit, [&]() -> TCell* {
        FItems.clear();
        FText.clear();
        for (int v : values)
            AddItem(v);
        return nullptr;
    });
}

TCell* TRow::AddItem(const QString& value) {
    return InsertItem(ItemCount(), value);
}

TCell* TRow::AddItem(int value) {
    return InsertItem(ItemCount(), value);
}

// A handler may change the row while the notice runs; the cell is only
// handed back while its index still exists.
TCell* TRow::InsertItem(int index, const QString& value) {
    // An empty cell is inserted first and then given its value through SetText, so the text is
    // escaped for the column it lands in; SetText's own bracket nests inside this one and sends
    // nothing.
    if (index < 0 || index > ItemCount())
        throwIndex(index);
    bracket(this, cmCellAdd, [&]() -> TCell* {
        insertStored(index, QStringView());
        FItems[size_t(index)].SetText(value);
        return &FItems[size_t(index)];
    });
    // A handler of the notice may have removed cells, so the cell is looked up again after the
    // bracket.
    return index < ItemCount() ? &FItems[size_t(index)] : nullptr;
}

TCell* TRow::InsertItem(int index, int value) {
    if (index < 0 || index > ItemCount())
        throwIndex(index);
    // A number's digits and sign never need escaping, so they go straight into the buffer.
    bracket(this, cmCellAdd, [&]() -> TCell* { return insertStored(index, QString::number(value)); });
    return index < ItemCount() ? &FItems[size_t(index)] : nullptr;
}

// DestIndex is a position in the final order. Example: [a,b,c] with SrcIndex 0 and DestIndex 2
// erases a to give [b,c], then inserts it at 2, giving [b,c,a].
void TRow::MoveItem(int SrcIndex, int DestIndex) {
    if (SrcIndex == DestIndex)
        return;
    checkIndex(SrcIndex, ItemCount());
    checkIndex(DestIndex, ItemCount());
    bracket(this, cmCellMove, [&]() -> TCell* {
        std::vector<QString> texts;
        texts.reserve(FItems.size());
        for (const TCell& c : FItems)
            texts.push_back(stored(c).toString());
        QString moved = std::move(texts[size_t(SrcIndex)]);
        texts.erase(texts.begin() + SrcIndex);
        texts.insert(texts.begin() + DestIndex, std::move(moved));
        rebuild(texts);
        return &FItems[size_t(DestIndex)];
    });
}

void TRow::RemoveItemByIndex(int index) {
    checkIndex(index, ItemCount());
    bracket(this, cmCellDeleted, [&]() -> TCell* {
        removeStored(index);
        return nullptr;
    });
}

int TRow::RemoveItemByValue(int value) {
    const int index = IndexOf(value);
    if (index >= 0)
        RemoveItemByIndex(index);
    return index;
}

int TRow::RemoveItemByText(const QString& value) {
    const int index = IndexOfText(value);
    if (index >= 0)
        RemoveItemByIndex(index);
    return index;
}

// Walks from the end and removes a cell whenever an earlier cell has exactly the same unescaped
// text, so each first occurrence stays. Example: [a,b,a,b] becomes [a,b,a] and then [a,b]. Only
// one notice is sent, and only when something was removed.
void TRow::RemoveRepeated() {
    BeginUpdate();
    bool removed = false;
    try {
        for (int i = ItemCount() - 1; i >= 1; --i) {
            const QString text = FItems[size_t(i)].Text();
            for (int j = 0; j < i; ++j) {
                if (FItems[size_t(j)].Text() == text) {
                    removeStored(i);
                    removed = true;
                    break;
                }
            }
        }
    } catch (...) {
        EndUpdate(removed ? cmCellDeleted : cmNoTrigger);
        throw;
    }
    EndUpdate(removed ? cmCellDeleted : cmNoTrigger);
}

// Goes through Value, so an empty cell reached by the scan is rewritten as "0" and a non-integer
// cell throws.
int TRow::IndexOf(int value) {
    for (int i = 0; i < ItemCount(); ++i) {
        if (FItems[size_t(i)].Value() == value)
            return i;
    }
    return -1;
}

// The first cell whose unescaped text equals value, ignoring ASCII case, wins; -1 when none
// matches.
int TRow::IndexOfText(const QString& value) const {
    for (int i = 0; i < ItemCount(); ++i) {
        if (textEquals(i, value))
            return i;
    }
    return -1;
}

void TRow::Clear() {
    // Clearing leaves no cells at all, unlike copyStored, which leaves one empty cell; an already
    // empty row sends no notice.
    if (FItems.empty())
        return;
    bracket(this, cmRowClear, [&]() -> TCell* {
        FItems.clear();
        FText.clear();
        return nullptr;
    });
}

void TRow::Sort(TSortMode mode) {
    if (FItems.empty())
        return;
    bracket(this, cmSort, [&]() -> TCell* {
        // smCustom changes nothing but still sends the cmSort notice.
        if (mode == smCustom)
            return nullptr;
        const size_t n = FItems.size();
        std::vector<int> order(n);
        std::iota(order.begin(), order.end(), 0);
        // Keys are read first so that a conversion error leaves the row as it was.
        if (mode == smText) {
            std::vector<QString> keys(n);
            for (size_t i = 0; i < n; ++i)
                keys[i] = FItems[i].Text();
            // A stable sort keeps equal keys in their present order; text keys compare without
            // ASCII case, after unescaping.
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return CompareTextAscii(keys[size_t(a)], keys[size_t(b)]) < 0;
            });
        } else {
            std::vector<int> keys(n);
            for (size_t i = 0; i < n; ++i)
                keys[i] = FItems[i].Value();
            const bool descending = mode == smValueDec;
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return descending ? keys[size_t(a)] > keys[size_t(b)] : keys[size_t(a)] < keys[size_t(b)];
            });
        }
        std::vector<QString> texts;
        texts.reserve(n);
        for (int i : order)
            texts.push_back(stored(FItems[size_t(i)]).toString());
        rebuild(texts);
        return nullptr;
    });
}

void TRow::CopyFrom(const TRow* ARow) {
    bracket(this, cmRowInit, [&]() -> TCell* {
        // Not exact, so an empty or null source leaves one empty cell.
        copyStored(ARow, false);
        return nullptr;
    });
}

// Takes the cells from StartIndex up to, but not including, Count, or up to the end when Count is
// negative. Example: with 4 cells, StartIndex 1 and Count 3 give cells 1 and 2.
QString TRow::ToString(bool IsSave, QChar sSplitChar, int Count, int StartIndex) const {
    const int count = ItemCount();
    const int start = std::max(StartIndex, 0);
    const int end = Count < 0 ? count : std::min(Count, count);
    // Saving with commas over the whole row is exactly the buffer, so it is returned with no copy.
    if (IsSave && sSplitChar == u',' && start == 0 && end == count)
        return FText;
    if (start >= end)
        return QString();
    qsizetype total = end - start - 1;
    for (int i = start; i < end; ++i)
        total += FItems[size_t(i)].FLength;
    QString out;
    out.reserve(total);
    for (int i = start; i < end; ++i) {
        if (i > start)
            out.append(sSplitChar);
        const QStringView view = stored(FItems[size_t(i)]);
        // Display text is unescaped in escaped columns; saved text keeps the escape characters.
        if (!IsSave && FItems[size_t(i)].isEscaped(i)) {
            for (QChar c : view)
                out.append(QChar(unescapeChar(c.unicode())));
        } else {
            out.append(view);
        }
    }
    return out;
}
