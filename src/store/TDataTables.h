#pragma once

// An ordered, owned list of tables with its own property row, kept together
// as one text: "{" props "}" then the table texts joined by "&". Tables of a
// collection report their changes to it after their own notice.

#include "store/TDataTable.h"

class TDataTables {
public:
    TDataTables();
    ~TDataTables();
    TDataTables(const TDataTables&) = delete;
    TDataTables& operator=(const TDataTables&) = delete;

    int ItemCount() const { return int(FItems.size()); }
    TDataTable* Items(int index) const;
    int IndexOf(const TDataTable* table) const;

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& name) { FFileName = name; }
    // Stored only: the file is never enciphered.
    bool IsEncrypt() const { return FIsEncrypt; }
    void SetIsEncrypt(bool value) { FIsEncrypt = value; }
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }
    TRow* PropertyRow() const { return FPropertyRow.get(); }
    int PropCount() const { return FPropertyRow->ItemCount(); }
    TCell* Props(int index) const { return FPropertyRow->Items(index); }

    bool DataChanged() const { return FDataChanged; }
    void SetDataChanged(bool value);

    // Appends ADataTable itself (the collection takes it) or, with IsCopy, a
    // copy of its rows in a new table.
    TDataTable* AddItem(TDataTable* ADataTable, bool IsCopy);
    void AddEmptyItem(int Count);
    TDataTable* InsertItem(int index, TDataTable* ADataTable);
    void MoveItem(int index, int ToIndex);
    // With index >= 0 removes the table there, else Item; returns the former index or -1.
    int RemoveItem(TDataTable* Item, int index = -1);
    void RemoveItemByIndex(int index);
    void Clear();
    void CopyFrom(const TDataTables* ADataTables, int MaxCount = 0);
    void Assign(const TDataTables* Source);

    QString ToString(int Mode = 0) const;
    void Init(const QString& sInit);

    // File layer.
    bool Load(const QString& sFileName, int Mode = 0);
    bool Save(const QString& sFileName = QString(), int Mode = 0);
    // Mode 1 removes every CR LF pair before parsing.
    bool LoadFromStream(QIODevice& Stream, int Mode = 0);
    bool SaveToStream(QIODevice& Stream, int Mode = 0) const;

    void BeginUpdate();
    void EndUpdate(TDataTableChangeMode ChangeMode, int TCount = -1, TDataTable* ADataTable = nullptr,
                   int TIndex = -1);

    std::function<void(TDataTables* Sender, TDataTableChangeMode ChangeMode, int TCount,
                       TDataTable* ADataTable, int Index)>
        OnDataChanged;
    std::function<void(bool& IsDelete, TDataTables* Sender, TDataTable* ADataTable, int Index)>
        OnTableDeleting;

private:
    friend class TDataTable;

    TDataTable* adopt(int index, std::unique_ptr<TDataTable> table);
    void notify(TDataTableChangeMode mode, int count, TDataTable* table, int index);
    void tableChanged(TDataTable* table, TDataTableChangeMode mode);

    std::vector<std::unique_ptr<TDataTable>> FItems;
    std::unique_ptr<TRow> FPropertyRow;
    QString FFileName;
    bool FIsEncrypt = false;
    int FTag = 0;
    bool FDataChanged = false;
    int FUpdateCount = 0;
};
