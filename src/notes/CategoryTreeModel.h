#pragma once

#include "notes/THyTreeNode.h"

#include <QAbstractItemModel>
#include <functional>
#include <memory>
#include <vector>

class TDataTable;
class TRow;

// The category table as a tree: nodes built from the rows, and every change
// the tree makes to categories (create, rename, delete, move by drag) written
// back into the rows. The row index of a category is its id; rows are only
// marked deleted, never removed. Files are the notes store's: the model
// touches none. Pictures are the view's: the model gives image indexes.
//
// Category cells: 0 order among siblings, 1 parent id (-1 at the top), 2
// caption, 3 kind (images 2*kind and 2*kind+1), 4 deleted, 5 item count,
// 6 expanded, 10 optional second caption.
//
// The model does not own the tables. Cells that cannot be read as numbers
// count as 0 (or false) here rather than stopping the tree.
class CategoryTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using TableArray = std::vector<std::unique_ptr<TDataTable>>;
    enum Role { ImageIndexRole = Qt::UserRole + 1, SelectedIndexRole, CategoryIdRole };
    enum DropMode { dmNone = -1, dmBefore = 1, dmAfter = 2, dmInto = 3 };
    static constexpr int MaxNameLength = 30;

    explicit CategoryTreeModel(QObject* parent = nullptr);
    ~CategoryTreeModel() override;

    void InitData(TDataTable* DT, TableArray* DTArray);
    TDataTable* Table() const { return FDT; }
    TableArray* Tables() const { return FDTArray; }

    void LoadData(int ParentId, THyTreeNode* ParentNode);
    void Clear();
    // Captions with their counts for every node whose count is above 0.
    void RefreshCounts();
    void RefreshNodeText(int Index);
    THyTreeNode* CreateNode(THyTreeNode* ParentNode, const QString& NodeName, bool IsChild, int NodeType,
                            int IMCount);
    // Marks the category deleted and drops its node; its files are the notes
    // store's to delete, before this.
    void DeleteNode(int Index);
    QString GetNodePathString(const THyTreeNode* Node) const;
    int GetRootNodeIndex(const THyTreeNode* Node) const;
    // Refused (false) when empty or longer than MaxNameLength.
    bool Rename(THyTreeNode* Node, const QString& S);
    void SetNodeText(THyTreeNode* Node, const QString& text);
    // The caption alone, or caption + "(" count ")" for a count above 0.
    QString CaptionWithCount(TRow* row) const;

    // Drag rules. Mode by thirds of the row rectangle (top, bottom, y).
    static int DropModeAt(int top, int bottom, int y);
    static bool CanDrop(const THyTreeNode* Src, const THyTreeNode* Des);
    // Levels below Src (0 without children).
    static int ChildLevelCount(const THyTreeNode* Src);
    // Moves Src before (1), after (2) or into (3) Des, writing cells 0 and 1.
    bool MoveByDrop(THyTreeNode* Src, THyTreeNode* Des, int Mode);

    int CategoryId(const THyTreeNode* Node) const;
    THyTreeNode* FindNodeByIndex(int Index) const;
    THyTreeNode* TopNode(int index) const;
    int TopCount() const { return FRoot->Count(); }
    // Every node in tree order (parents before children).
    std::vector<THyTreeNode*> AllNodes() const;
    int AbsoluteIndex(const THyTreeNode* Node) const;
    THyTreeNode* NodeAtAbsolute(int index) const;

    QModelIndex IndexOf(const THyTreeNode* Node) const;
    THyTreeNode* NodeOf(const QModelIndex& index) const;

    void SetEditable(bool value) { FEditable = value; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Ids of the live children of ParentId in display order.
    std::vector<int> childIds(int ParentId) const;
    THyTreeNode* addNode(THyTreeNode* parent, int position, const QString& text, TRow* row);
    void removeNode(THyTreeNode* node);
    void moveNode(THyTreeNode* node, THyTreeNode* newParent, int position);
    THyTreeNode* owner(THyTreeNode* node) const { return node ? node : FRoot.get(); }
    void renumber(THyTreeNode* parent);
    void walk(THyTreeNode* node, std::vector<THyTreeNode*>& out) const;

    TDataTable* FDT = nullptr;
    TableArray* FDTArray = nullptr;
    std::unique_ptr<THyTreeNode> FRoot;
    bool FEditable = false;
};
