#pragma once

// The record store: tables own rows, rows own cells, every value is text.
//
// Ownership: a table owns its rows and its property row, a row owns its cells.
// A free row (never added) belongs to whoever created it; handing it to
// TDataTable::AddItem/InsertItem without copying passes it to the table.
//
// Cells live inside their row: a TCell pointer stays valid until that row's
// cell list changes shape (add, insert, remove, move, sort, init, clear).
// Row pointers stay valid until the row is removed or the table cleared.
//
// Errors: out-of-range indexes raise ListIndexError, integer and boolean views
// of non-numeric text raise ConvertError. Single-threaded: the UI thread only.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <bitset>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

class QIODevice;
class TCell;
class TRow;
class FileEnv;
class TDataTable;
class TDataTables;

class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ListIndexError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// Column, row and value sets: numbers 0 to 255; others are ignored.
class ByteSet {
public:
    ByteSet() = default;
    ByteSet(std::initializer_list<int> values);
    bool contains(int value) const { return value >= 0 && value < 256 && FBits.test(size_t(value)); }
    void insert(int value);
    void remove(int value);
    bool isEmpty() const { return FBits.none(); }
    int count() const { return int(FBits.count()); }
    bool operator==(const ByteSet& other) const = default;

private:
    std::bitset<256> FBits;
};

enum TDataTableChangeMode {
    cmNoTrigger,
    cmLoad,
    cmSort,
    cmDirect,
    cmPropChange,
    cmCellAdd,
    cmCellEdit,
    cmCellDeleted,
    cmCellMove,
    cmRowInit,
    cmRowClear,
    cmRowAdd,
    cmRowBatchAdd,
    cmRowDeleted,
    cmRowBatchDeleted,
    cmRowMove,
    cmTableInit,
    cmTableClear,
    cmTableAdd,
    cmTableDeleted,
    cmTableMove,
    cmTablesInit,
    cmTablesClear,
};

enum TSortMode { smText, smValueInc, smValueDec, smCustom };

// Escaped cells store these in place of "," and "|".
inline constexpr char16_t EscapedComma = 0x1A;
inline constexpr char16_t EscapedBar = 0x1B;
// Columns from here on are never escaped.
inline constexpr int ConvertColumnLimit = 104;

class TCell {
public:
    TRow* Parent() const { return FParent; }
    // Position in the row.
    int GetIndex() const;

    // Unescaped when the column is in the table's conversion set.
    QString Text() const;
    void SetText(const QString& value);
    // An empty cell reads as 0 and silently becomes "0".
    int Value();
    void SetValue(int value);
    bool AsBool();
    void SetAsBool(bool value);

    // The text as kept and saved (escaped form).
    QString StoredText() const;
    // Valid until the row changes.
    QStringView StoredView() const;

    TCell(TRow* parent, qint32 offset, qint32 length) : FParent(parent), FOffset(offset), FLength(length) {}

private:
    friend class TRow;
    friend class TDataTable;
    bool isEscaped(int index) const;
    // Writes a new stored text with its cmCellEdit notice; the same text is no change.
    void setStored(const QString& text);

    TRow* FParent;
    qint32 FOffset;
    qint32 FLength;
};

class TRow {
public:
    explicit TRow(TDataTable* AOwner = nullptr);
    ~TRow();
    TRow(const TRow&) = delete;
    TRow& operator=(const TRow&) = delete;

    TDataTable* Parent() const { return FParent; }
    int ItemCount() const { return int(FItems.size()); }
    TCell* Items(int index);
    const TCell* Items(int index) const;

    int Id() const { return FId; }
    bool IsProp() const { return FIsProp; }
    bool IsIndex() const { return FIsIndex; }
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }
    void* Data() const { return FData; }
    void SetData(void* data) { FData = data; }
    void* Data2() const { return FData2; }
    void SetData2(void* data) { FData2 = data; }
    void* Data3() const { return FData3; }
    void SetData3(void* data) { FData3 = data; }
    std::shared_ptr<void> IData() const { return FIData; }
    void SetIData(std::shared_ptr<void> data) { FIData = std::move(data); }
    bool DataChanged() const { return FDataChanged; }
    void SetDataChanged(bool value) { FDataChanged = value; }

    // Splits at sSplitChar; pieces are stored as they stand (no escaping).
    void Init(const QString& sInit, QChar sSplitChar = u',');
    void Init(const QStringList& values);
    void Init(const QList<int>& values);

    TCell* AddItem(const QString& value);
    TCell* AddItem(int value);
    TCell* AddItemByText(const QString& value) { return AddItem(value); }
    TCell* InsertItem(int index, const QString& value);
    TCell* InsertItem(int index, int value);
    void MoveItem(int SrcIndex, int DestIndex);
    void RemoveItemByIndex(int index);
    int RemoveItemByValue(int value);
    int RemoveItemByText(const QString& value);
    void RemoveRepeated();
    int IndexOf(int value);
    int IndexOfText(const QString& value) const;
    void Clear();
    void Sort(TSortMode mode);
    void CopyFrom(const TRow* ARow);

    // IsSave: stored texts; otherwise unescaped. Count -1: up to the last cell.
    QString ToString(bool IsSave, QChar sSplitChar = u',', int Count = -1, int StartIndex = 0) const;

    void BeginUpdate();
    void EndUpdate(TDataTableChangeMode ChangeMode, TCell* ACell = nullptr);

    std::function<void(TRow* Sender, TDataTableChangeMode ChangeMode, TCell* ACell)> OnDataChanged;

private:
    friend class TCell;
    friend class TDataTable;

    // Stored texts joined by "," in cell order; each cell knows its slice.
    // The saved row text is then FText itself.
    QStringView stored(const TCell& cell) const { return QStringView(FText).mid(cell.FOffset, cell.FLength); }
    int indexOfCell(const TCell* cell) const;
    void replaceStored(int index, const QString& text);
    TCell* insertStored(int index, QStringView text);
    void removeStored(int index);
    void assignStored(QString text, QChar splitChar);
    void rebuild(const std::vector<QString>& texts);
    void beforeChange();
    void notify(TDataTableChangeMode mode, TCell* cell);
    void copyStored(const TRow* source, bool exact);
    // Cell `index` reads as `text`, ignoring the case of A-Z.
    bool textEquals(int index, QStringView text) const;

    TDataTable* FParent;
    std::vector<TCell> FItems;
    QString FText;
    int FId = -1;
    int FTag = 0;
    int FUpdateCount = 0;
    bool FIsProp = false;
    bool FIsIndex = false;
    bool FDataChanged = false;
    bool FOwned = false;
    void* FData = nullptr;
    void* FData2 = nullptr;
    void* FData3 = nullptr;
    std::shared_ptr<void> FIData;
};

class TDataTable {
public:
    explicit TDataTable(const QString& Key = QString(), const ByteSet& ConvertSet = ByteSet());
    ~TDataTable();
    TDataTable(const TDataTable&) = delete;
    TDataTable& operator=(const TDataTable&) = delete;

    TDataTables* Parent() const { return FParent; }
    int ItemCount() const { return int(FItems.size()); }
    TRow* Items(int index) const;
    int PropCount() const { return FPropertyRow->ItemCount(); }
    TCell* Props(int index) const { return FPropertyRow->Items(index); }
    TRow* PropertyRow() const { return FPropertyRow.get(); }

    // Property cell 0 and the integer view of property cell 1.
    QString Name() const;
    void SetName(const QString& name);
    int Value() const;
    void SetValue(int value);

    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }
    void* Data() const { return FData; }
    void SetData(void* data) { FData = data; }
    void* Data2() const { return FData2; }
    void SetData2(void* data) { FData2 = data; }
    void* Data3() const { return FData3; }
    void SetData3(void* data) { FData3 = data; }

    int RowIndex();
    void SetRowIndex(int index);
    int ColIndex() const { return FColIndex; }
    void SetColIndex(int index);

    const ByteSet& ConvertSet() const { return FConvertSet; }
    // Escaped columns that keep tabs and line breaks; the owner fills it.
    ByteSet& ReserveLFSet() { return FReserveLFSet; }
    const ByteSet& ReserveLFSet() const { return FReserveLFSet; }

    // Appends ARow itself (the table takes it) or, with IsCopy, a copy.
    TRow* AddItem(TRow* ARow, bool IsCopy);
    TRow* AddItem(const QString& sRow);
    TRow* InsertItem(int index, TRow* ARow, bool IsCopy);
    void AddEmptyItem(int Count);
    void MoveItem(int index, int ToIndex);
    void RemoveItemByIndex(int index);
    int RemoveItemByValue(int value);
    int RemoveItemByText(int ColIndex, const QString& text);
    int IndexOfId(int Id) const;
    int IndexOfValue(int ColIndex, int value) const;
    int IndexOfText(int ColIndex, const QString& text) const;
    int IndexOfText(int ColIndex1, const QString& Text1, int ColIndex2, const QString& Text2) const;
    void Clear();
    // Hands back the rows without destroying them; the caller owns them now.
    std::vector<std::unique_ptr<TRow>> Empty();
    void Init(int RowCount, int ColCount);
    void Init(const QString& sInit);
    void InitData(const QStringList& values);
    void InitData(const QStringList& values, int RowIndex);
    void SetPropCount(int Count);
    void AddPropCount(int Count);
    void CopyFrom(const TDataTable* ADataTable, bool IncludeProp, int MaxCount = 0);
    void Sort(TSortMode mode, const std::function<int(TRow*, TRow*)>& CompareByCustom = {});

    // Queries. Value comparisons read cells through Value(); text comparisons
    // ignore the case of A-Z. The caller owns every row and table returned.
    TRow* GetRow(int ColIndex, int Value) const;
    TRow* GetRow(int ColIndex1, int Value1, int ColIndex2, int Value2) const;
    int GetRowCount(int ColIndex, int Value) const;
    int GetRowCount(int ColIndex1, int Value1, int ColIndex2, int Value2) const;
    // MaxRowIndex below -1 or past the last row stands for the last row.
    qint64 SumBy(int ColIndex, int MinRowIndex, int MaxRowIndex) const;
    ByteSet GetColValueSet(int ColIndex, int Value, int ValueColIndex) const;
    ByteSet GetRowSet(int ColIndex, const ByteSet& Values) const;
    std::unique_ptr<TRow> MakeRow(int ColIndex) const;
    std::unique_ptr<TRow> MakeIndexRow(int ColIndex, int Value) const;
    QStringList MakeStrings(int ColIndex) const;
    // Matching rows with their source index appended as one more cell.
    std::unique_ptr<TDataTable> MakeDT(int ColIndex, int Value, int& SrcIndexColIndex) const;
    std::unique_ptr<TDataTable> MakeDT(int ColIndex, int Value, int ColIndex2, int Value2,
                                       int& SrcIndexColIndex) const;
    // Rows FirstRow..LastRow (-1: the last row) with the columns of the set.
    std::unique_ptr<TDataTable> MakeDT(const ByteSet& Columns, int FirstRow, int LastRow) const;
    // Writes cell 0 of each row of DT into cell ToColIndex, without notices.
    void PickDT(const TDataTable* DT, int ToColIndex);
    bool RowIsExist(const TRow* Row, const QString& IndexStr) const;
    bool SameOf(const TDataTable* ADataTable, const ByteSet& Columns, int Mode) const;
    void RemoveRepeated();
    void AppendFrom(const TDataTable* ADataTable, int MaxCount = 0);
    void AppendFromFile(const QString& sFileName, int MaxCount = 0);

    // The table text: "#" props "#" then rows joined by "|" (CR LF before
    // each "|" and after the header when IOMode has bit 1).
    QString ToString(bool IsSave) const;

    // File layer.
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& name) { FFileName = name; }
    int IOMode() const { return FIOMode; }
    void SetIOMode(int mode) { FIOMode = mode; }
    QString Key() const { return FKey; }
    void SetKey(const QString& key) { FKey = key; }
    QString KeyCustom() const { return FKeyCustom; }
    void SetKeyCustom(const QString& key) { FKeyCustom = key; }
    // What Save and SaveAs write through (util/FileEnv.h); the real file system
    // unless set. Not owned: it must outlive the table.
    const FileEnv& Files() const;
    void SetFiles(const FileEnv& files) { FFiles = &files; }
    bool Load(const QString& sFileName, int AutoCreateRowCount = 0, int AutoCreateCellCount = 0);
    bool LoadFromStream(QIODevice& Stream);
    bool Save(bool IsAs = false);
    bool SaveAs(const QString& sFileName);
    bool SaveToStream(const QString& S, QIODevice& Stream);
    // Why the last Save or SaveAs failed; empty after one that succeeded.
    QString SaveError() const { return FSaveError; }

    // Change notices and batches.
    void BeginUpdate();
    // At depth 0 raises the notice; cmNoTrigger closes the nesting silently.
    void EndUpdate(TDataTableChangeMode ChangeMode, TRow* ARow = nullptr, TCell* ACell = nullptr,
                   int Data1 = -1, int Data2 = -1);
    bool DataChanged() const { return FDataChanged; }
    void SetDataChanged(bool value);
    bool PreventEvent() const { return FPreventEvent; }
    void SetPreventEvent(bool value) { FPreventEvent = value; }
    bool InBatch() const { return FInBatch; }
    void BatchStart();
    void BatchCommit();
    void BatchRollback();

    // One slot per table: views of a shared table connect to its TableNotifier
    // (store/TableNotifier.h) rather than assigning these.
    std::function<void(TDataTable* Sender, TDataTableChangeMode ChangeMode, TRow* ARow, TCell* ACell,
                       int Data1, int Data2)>
        OnDataChanged;
    std::function<void(bool& IsDelete, TDataTable* Sender, TRow* ARow, int Index)> OnRowDeleting;
    std::function<void(TDataTable* Sender, int NewIndex)> OnRowIndexChanged;

private:
    friend class TRow;
    friend class TCell;
    friend class TDataTables;

    struct JournalStep {
        int kind;
        int a;
        int b;
    };

    int nextRowId();
    TRow* adoptRow(int index, std::unique_ptr<TRow> row);
    // adoptRow as one journalled step with its cmRowAdd notice.
    TRow* insertRow(int index, std::unique_ptr<TRow> row);
    std::unique_ptr<TRow> copyRow(const TRow* source);
    TRow* appendParsedRow(QStringView text);
    int removeRow(int index);
    template <class Match> std::unique_ptr<TDataTable> filtered(Match&& match, int& SrcIndexColIndex) const;
    void journal(int kind, int a, int b);
    void snapshot(TRow* row);
    void notify(TDataTableChangeMode mode, TRow* row, TCell* cell, int data1, int data2);
    void clearRows();

    TDataTables* FParent = nullptr;
    std::vector<std::unique_ptr<TRow>> FItems;
    std::unique_ptr<TRow> FPropertyRow;
    QString FFileName;
    QString FSaveError;
    const FileEnv* FFiles = nullptr;
    int FNextRowId = 1;
    int FTag = 0;
    void* FData = nullptr;
    void* FData2 = nullptr;
    void* FData3 = nullptr;
    int FRowIndex = -1;
    bool FRowIndexChanged = false;
    int FColIndex = -1;
    int FIOMode = 2;
    QString FKey;
    QString FKeyCustom;
    ByteSet FConvertSet;
    ByteSet FReserveLFSet;
    int FInitIndex = 0;
    int FUpdateCount = 0;
    bool FDataChanged = false;
    bool FPreventEvent = false;
    bool FInBatch = false;
    std::vector<JournalStep> FBatchJournal;
    std::vector<std::unique_ptr<TRow>> FBatchRows;
};

// Decimal integer text: optional sign, digits, within 32 bits.
bool ParseInteger(QStringView text, int& value);
// Equality and order ignoring the case of A-Z only.
bool SameTextAscii(QStringView a, QStringView b);
int CompareTextAscii(QStringView a, QStringView b);
