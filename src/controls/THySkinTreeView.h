#pragma once

#include "controls/CategoryTreeDelegate.h"
#include "notes/CategoryTreeModel.h"
#include "store/TDataTable.h"

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <functional>

class TableNotifier;

// The category tree of the notes page: a tree view over the category table
// (see CategoryTreeModel for the cells) with its own drag and drop. Nodes are
// moved before, after or into other nodes by thirds of the row; notes dragged
// from the list are handed to the owner through OnDragDropFinished.
//
// The tree does not own its tables. It follows them through their notifiers
// (Follow).
class THySkinTreeView : public QTreeView {
    Q_OBJECT
    Q_PROPERTY(QColor dropMarkColor READ DropMarkColor WRITE SetDropMarkColor)

public:
    explicit THySkinTreeView(QWidget* parent = nullptr);
    ~THySkinTreeView() override;

    CategoryTreeModel& Model() { return FModel; }

    void InitData(TDataTable* DT, CategoryTreeModel::TableArray* DTArray);
    // Follows the category table's or an item table's notifier: captions and
    // counts are rewritten as the tables change.
    void Follow(TableNotifier& notifier);
    void LoadData(int ParentId, THyTreeNode* ParentNode) { FModel.LoadData(ParentId, ParentNode); }
    void RefreshDisplay(bool IsReLoadData);
    void RefreshNodeText(int Index) { FModel.RefreshNodeText(Index); }
    THyTreeNode* CreateNode(THyTreeNode* ParentNode, const QString& NodeName, bool IsChild, int NodeType,
                            int IMCount);
    void DeleteNode(int Index);
    bool Navigate(int Index);
    bool ExpandByIndex(int Index);
    QString GetNodePathString(const THyTreeNode* Node) const { return FModel.GetNodePathString(Node); }
    int GetRootNodeIndex(const THyTreeNode* Node) const { return FModel.GetRootNodeIndex(Node); }
    THyTreeNode* FindNodeByIndex(int Index) const { return FModel.FindNodeByIndex(Index); }
    void ModifyNodeName(bool IsSelectNode);
    void SaveInfo();
    void OpenTimer();
    void CloseTimer();
    void RefreshIdle();

    THyTreeNode* Selected() const;
    void SetSelected(THyTreeNode* node);
    bool IsExpanded(const THyTreeNode* node) const;
    void SetExpanded(THyTreeNode* node, bool value);

    bool Pending() const { return FPending; }
    bool ReadOnly() const { return FReadOnly; }
    THyTreeNode* SelectNode() const { return FSelectNode; }
    int SelectNodeIndex() const { return FSelectNodeIndex; }
    int DragOverMode() const { return FDragOverMode; }
    THyTreeNode* DragOverNode() const { return FDragOverObject; }
    bool DragAccept() const { return FDragAccept; }
    // The node shown with the drop-target highlight (a context menu's node).
    THyTreeNode* DropTarget() const { return FDropTarget; }
    void SetDropTarget(THyTreeNode* node);

    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    // Two pictures per node kind: unselected, selected.
    void SetImages(const QList<QPixmap>& images);
    QColor DropMarkColor() const;
    void SetDropMarkColor(const QColor& color) { FDropMarkColor = color; }
    // Where the mark of the current drag is painted; empty without one.
    QRect DropMarkRect() const;

    // Drag-over and drop, also driven by tests: the source is either another
    // control (its mime data names it) or this tree.
    bool DragOverAt(const QMimeData* mime, QObject* source, const QPoint& pos);
    bool DropAt(const QMimeData* mime, QObject* source, const QPoint& pos);
    void BeginNodeDrag(THyTreeNode* node);
    void EndNodeDrag();

    std::function<void(THySkinTreeView* Sender, THyTreeNode* SrcNode, int SrcNodeChildLC,
                       THyTreeNode* DesNode, int Mode, bool& Accept)>
        OnDragOverIsAccept;
    std::function<void(THySkinTreeView* Sender, THyTreeNode* DesNode, bool& Accept)> OnDragOverIsAccept2;
    std::function<void(QObject* Sender, THyTreeNode* SrcNode, THyTreeNode* DesNode)> OnDragDropFinished;
    std::function<void(QObject* Sender)> OnDragStarting;
    std::function<void(QObject* Sender)> OnDragEnding;
    // The selected node changed (nullptr: none). Owners skip it while Pending.
    std::function<void(THySkinTreeView* Sender, THyTreeNode* Node)> OnChange;

public slots:
    // Signature of the table notifier's signal: category captions and counts,
    // and the counts of item tables whose rows come and go.
    void tableChanged(TDataTable* table, TDataTableChangeMode mode, TRow* row, TCell* cell, int data1,
                      int data2);

protected:
    void paintEvent(QPaintEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    QRect rowRect(const THyTreeNode* node) const;
    void setMark(THyTreeNode* node, int mode);
    void eraseMark();
    void onAutoExpand();
    void onDragTimer();
    void onEditTimer();

    CategoryTreeModel FModel;
    CategoryTreeDelegate FDelegate;
    THyTreeNode* FDragStartObject = nullptr;
    THyTreeNode* FDragOverObject = nullptr;
    int FDragOverItemIndex = -1;
    int FDragOverMode = -1;
    bool FDragAccept = false;
    THyTreeNode* FExpandNode = nullptr;
    THyTreeNode* FSelectNode = nullptr;
    int FSelectNodeIndex = -1;
    THyTreeNode* FDropTarget = nullptr;
    bool FPending = false;
    bool FReadOnly = true;
    QPointer<QMenu> FPopupMenu;
    QColor FDropMarkColor;
    QTimer FTimerDrag;
    QTimer FTimerAuto;
    QTimer FTimerEdit;
};
