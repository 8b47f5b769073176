/*
 * Shows the category model and delegate, owned as members, in a single-selection QTreeView with
 * its own drag and drop. A node drag runs through startDrag, which wraps QDrag::exec in
 * BeginNodeDrag and EndNodeDrag; DragOverAt decides acceptance and drop mode and keeps the mark
 * state (node, its absolute index, mode) that DropMarkRect and paintEvent read, and DropAt moves
 * the node or reports a foreign drop to the owner. Three timers work on this state: drag
 * scrolling, delayed auto-expand, and watching for the end of a rename. Raw node pointers held
 * between calls are cleared when the model removes rows or resets.
 */
#include "controls/THySkinTreeView.h"

#include "controls/DragMime.h"
#include "controls/THyDataGrid.h"
#include "notes/CategoryRow.h"
#include "store/TDataTable.h"
#include "store/TableNotifier.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

THySkinTreeView::THySkinTreeView(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("HySkinTreeView"));
    setModel(&FModel);
    setItemDelegate(&FDelegate);
    setHeaderHidden(true);
    setIndentation(19);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setAutoScroll(false); // the drag timer scrolls
    // -1 turns off the view's own expand-on-hover; onAutoExpand does it instead, driven by
    // FTimerAuto.
    setAutoExpandDelay(-1);
    // Drag ticks every 50 ms; the edit timer repeats every 300 ms until onEditTimer sees that
    // editing has ended.
    FTimerDrag.setInterval(50);
    FTimerAuto.setInterval(500);
    FTimerAuto.setSingleShot(true);
    FTimerEdit.setInterval(300);
    connect(&FTimerDrag, &QTimer::timeout, this, &THySkinTreeView::onDragTimer);
    connect(&FTimerAuto, &QTimer::timeout, this, &THySkinTreeView::onAutoExpand);
    connect(&FTimerEdit, &QTimer::timeout, this, &THySkinTreeView::onEditTimer);

    // Nodes about to go must not stay behind in the drag or menu state.
    auto forget = [this](THyTreeNode* gone) {
        // A pointer is cleared if it is the removed node or lies under it, since the node's
        // subtree goes with it.
        for (THyTreeNode** p :
             {&FDragStartObject, &FDragOverObject, &FExpandNode, &FSelectNode, &FDropTarget})
            if (*p && (*p == gone || (*p)->IsDescendantOf(gone)))
                *p = nullptr;
        // The absolute index only means something while there is an over-node; clearing it keeps
        // DragOverAt's same-place check from matching a stale value.
        if (!FDragOverObject)
            FDragOverItemIndex = -1;
    };
    connect(&FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, forget](const QModelIndex& parent, int first, int last) {
                // This runs before removal, so the indexes still resolve to live nodes.
                for (int i = first; i <= last; ++i)
                    forget(FModel.NodeOf(FModel.index(i, 0, parent)));
            });
    connect(&FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // A reset invalidates every node at once, so all held pointers are dropped without
        // checking.
        FDragStartObject = FDragOverObject = FExpandNode = FSelectNode = FDropTarget = nullptr;
        FDragOverItemIndex = -1;
    });
}

THySkinTreeView::~THySkinTreeView() {
    // The model is a member and goes first; nothing is reported while the view lets go of it.
    OnChange = nullptr;
    setModel(nullptr);
    setItemDelegate(nullptr);
}

void THySkinTreeView::InitData(TDataTable* DT, CategoryTreeModel::TableArray* DTArray) {
    FModel.InitData(DT, DTArray);
}

void THySkinTreeView::SetImages(const QList<QPixmap>& images) {
    FDelegate.SetImages(images);
    scheduleDelayedItemsLayout();
}

void THySkinTreeView::Follow(TableNotifier& notifier) {
    connect(&notifier, &TableNotifier::dataChanged, this, &THySkinTreeView::tableChanged);
}

void THySkinTreeView::RefreshDisplay(bool IsReLoadData) {
    if (IsReLoadData) {
        // Pending is true only while Clear runs, so an owner's OnChange can ignore the selection
        // changes that clearing causes.
        FPending = true;
        FModel.Clear();
        FPending = false;
        FModel.LoadData(-1, nullptr);
    }
    // Counts are refreshed even without a reload; then each row's stored expanded flag is applied,
    // skipping deleted rows, looked up by category id.
    FModel.RefreshCounts();
    for (THyTreeNode* node : FModel.AllNodes()) {
        const CategoryRow row(node->Data());
        if (row.expanded() && !row.deleted())
            ExpandByIndex(FModel.CategoryId(node));
    }
}

THyTreeNode* THySkinTreeView::CreateNode(THyTreeNode* ParentNode, const QString& NodeName, bool IsChild,
                                         int NodeType, int IMCount) {
    THyTreeNode* node = FModel.CreateNode(ParentNode, NodeName, IsChild, NodeType, IMCount);
    // Making the new node current fires OnChange through currentChanged.
    if (node)
        SetSelected(node);
    return node;
}

void THySkinTreeView::DeleteNode(int Index) {
    FModel.DeleteNode(Index);
}

THyTreeNode* THySkinTreeView::Selected() const {
    return FModel.NodeOf(currentIndex());
}

void THySkinTreeView::SetSelected(THyTreeNode* node) {
    setCurrentIndex(FModel.IndexOf(node));
}

bool THySkinTreeView::IsExpanded(const THyTreeNode* node) const {
    return node && isExpanded(FModel.IndexOf(node));
}

void THySkinTreeView::SetExpanded(THyTreeNode* node, bool value) {
    if (node)
        setExpanded(FModel.IndexOf(node), value);
}

bool THySkinTreeView::Navigate(int Index) {
    THyTreeNode* node = FModel.FindNodeByIndex(Index);
    // False for an unknown id and also for the node already current, so true means the selection
    // actually moved.
    if (!node || node == Selected())
        return false;
    SetSelected(node);
    return true;
}

bool THySkinTreeView::ExpandByIndex(int Index) {
    THyTreeNode* node = FModel.FindNodeByIndex(Index);
    if (!node)
        return false;
    expand(FModel.IndexOf(node));
    return true;
}

void THySkinTreeView::ModifyNodeName(bool IsSelectNode) {
    // The model is editable only for the length of a rename; onEditTimer turns it back off.
    FReadOnly = false;
    FModel.SetEditable(true);
    // With IsSelectNode, the context menu's node (set in contextMenuEvent) is made current first.
    if (IsSelectNode && FSelectNode)
        SetSelected(FSelectNode);
    THyTreeNode* node = Selected();
    if (!node)
        return;
    // The editor starts from the bare caption, so the count is never edited.
    FModel.SetNodeText(node, node->Data()->ItemCount() > 2 ? CategoryRow(node->Data()).name() : node->Text());
    edit(FModel.IndexOf(node));
    // The first tick after the editor closes restores the caption and read-only mode.
    FTimerEdit.start();
}

void THySkinTreeView::onEditTimer() {
    // While the editor is open, the timer keeps running and nothing changes.
    if (state() == QAbstractItemView::EditingState)
        return;
    FTimerEdit.stop();
    // Also puts the count back after a cancelled or refused edit.
    if (THyTreeNode* node = Selected())
        FModel.RefreshNodeText(FModel.CategoryId(node));
    FReadOnly = true;
    FModel.SetEditable(false);
}

void THySkinTreeView::SaveInfo() {
    for (THyTreeNode* node : FModel.AllNodes()) {
        // Every category row has the cell: the store fills short rows when it opens.
        MutableCategoryRow(node->Data()).setExpanded(IsExpanded(node));
    }
}

void THySkinTreeView::OpenTimer() {
    FTimerDrag.start();
}

void THySkinTreeView::CloseTimer() {
    FTimerDrag.stop();
    FTimerAuto.stop();
}

void THySkinTreeView::RefreshIdle() {
    if (!FDragOverObject)
        return;
    // A timer tick has no event, so the cursor's global position is mapped into the viewport.
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    // The mark goes when the last over-test refused or no node is under the cursor, as when it has
    // left the viewport and no move events arrive.
    if (!FDragAccept || !FModel.NodeOf(indexAt(pos)))
        eraseMark();
}

void THySkinTreeView::onDragTimer() {
    RefreshIdle();
    QScrollBar* bar = verticalScrollBar();
    // A hidden bar means every row fits, so there is nothing to scroll.
    if (!bar->isVisible())
        return;
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    // Above the viewport scrolls up one step per 50 ms tick, below it scrolls down, each kept
    // within the bar's range; inside the viewport nothing moves.
    if (pos.y() < 0 && bar->value() > 0)
        bar->setValue(bar->value() - 1);
    else if (pos.y() > viewport()->height() && bar->value() < bar->maximum())
        bar->setValue(bar->value() + 1);
}

void THySkinTreeView::onAutoExpand() {
    // The node may have been cleared by a removal; the pointer is dropped either way, so each
    // countdown expands at most once.
    if (FExpandNode)
        expand(FModel.IndexOf(FExpandNode));
    FExpandNode = nullptr;
    viewport()->update();
}

void THySkinTreeView::SetDropTarget(THyTreeNode* node) {
    // Only the old and new rows are repainted, so the highlight moves without a full repaint.
    if (FDropTarget)
        viewport()->update(rowRect(FDropTarget));
    FDropTarget = node;
    if (node)
        viewport()->update(rowRect(node));
}

QColor THySkinTreeView::DropMarkColor() const {
    return FDropMarkColor.isValid() ? FDropMarkColor : palette().color(QPalette::Highlight);
}

QRect THySkinTreeView::rowRect(const THyTreeNode* node) const {
    const QRect r = visualRect(FModel.IndexOf(node));
    // A null rect passes through, and updating with it repaints nothing.
    if (r.isNull())
        return r;
    // Widened to the full viewport width so the indentation and branch area are covered too.
    return QRect(0, r.top(), viewport()->width(), r.height());
}

QRect THySkinTreeView::DropMarkRect() const {
    // Mode values below 1, such as the -1 left by eraseMark, paint no mark.
    if (!FDragOverObject || FDragOverMode < 1)
        return QRect();
    const QModelIndex i = FModel.IndexOf(FDragOverObject);
    if (FDragOverMode == CategoryTreeModel::dmInto)
        return visualRect(i);
    QRect r = rowRect(FDragOverObject);
    // The line starts at the node's indentation: with indentation 19, Level 0 starts at x 19 and
    // Level 2 at x 57.
    r.setLeft(indentation() * (FDragOverObject->Level() + 1));
    const int edge = FDragOverMode == CategoryTreeModel::dmBefore ? r.top() : r.bottom() + 1;
    // A two-pixel bar on the row's edge: for a row spanning y 40 to 59, "before" covers y 39 to 40
    // and "after" y 59 to 60.
    return QRect(r.left(), edge - 1, r.width(), 2);
}

void THySkinTreeView::setMark(THyTreeNode* node, int mode) {
    // The old mark's area is queued for repaint before the fields change.
    eraseMark();
    FDragOverObject = node;
    FDragOverItemIndex = FModel.AbsoluteIndex(node);
    FDragOverMode = mode;
    // The repaint area reaches past the mark by 1 and 2 pixels; eraseMark uses the same margin, so
    // what is painted here is cleared there.
    viewport()->update(DropMarkRect().adjusted(-1, -2, 1, 2));
}

void THySkinTreeView::eraseMark() {
    // Read before the fields are cleared, since DropMarkRect depends on them.
    const QRect old = DropMarkRect();
    FDragOverObject = nullptr;
    FDragOverItemIndex = -1;
    FDragOverMode = -1;
    if (!old.isNull())
        viewport()->update(old.adjusted(-1, -2, 1, 2));
}

void THySkinTreeView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    QPainter p(viewport());
    QColor soft = DropMarkColor();
    // Alpha 70 of 255 gives a see-through wash, so text under the target highlight and the
    // into-mark stays readable.
    soft.setAlpha(70);
    if (FDropTarget) {
        const QRect r = visualRect(FModel.IndexOf(FDropTarget));
        p.fillRect(r, soft);
    }
    const QRect mark = DropMarkRect();
    if (mark.isNull())
        return;
    // Into draws an outlined translucent box over the node; before and after draw a solid bar.
    if (FDragOverMode == CategoryTreeModel::dmInto) {
        p.fillRect(mark, soft);
        p.setPen(DropMarkColor());
        // Shrunk by one pixel so the outline lies inside the rect.
        p.drawRect(mark.adjusted(0, 0, -1, -1));
    } else {
        p.fillRect(mark, DropMarkColor());
    }
}

void THySkinTreeView::BeginNodeDrag(THyTreeNode* node) {
    FDragStartObject = node;
    FDragOverObject = nullptr;
    FDragOverItemIndex = -1;
    FDragOverMode = -1;
    FDragAccept = false;
    // Started with the drag so scrolling at the edges works even when no move events arrive.
    FTimerDrag.start();
    if (OnDragStarting)
        OnDragStarting(this);
}

void THySkinTreeView::EndNodeDrag() {
    FTimerDrag.stop();
    FTimerAuto.stop();
    eraseMark();
    SetDropTarget(nullptr);
    FDragStartObject = nullptr;
    viewport()->update();
    if (OnDragEnding)
        OnDragEnding(this);
}

void THySkinTreeView::startDrag(Qt::DropActions) {
    THyTreeNode* node = Selected();
    if (!node)
        return;
    BeginNodeDrag(node);
    auto* drag = new QDrag(this);
    drag->setMimeData(new CategoryNodeMime(this, node));
    // exec blocks until drop or cancel; EndNodeDrag then clears mark, highlight and timers
    // whatever the outcome.
    drag->exec(Qt::MoveAction);
    EndNodeDrag();
}

bool THySkinTreeView::DragOverAt(const QMimeData* mime, QObject*, const QPoint& pos) {
    // Reset on every call and set again only on accepting paths; RefreshIdle erases the mark while
    // it is false.
    FDragAccept = false;
    THyTreeNode* node = FModel.NodeOf(indexAt(pos));
    if (!node) {
        eraseMark();
        SetDropTarget(nullptr);
        return false;
    }
    auto* own = qobject_cast<const CategoryNodeMime*>(mime);
    if (!own || own->Tree != this) {
        // Foreign data is shown with the drop-target highlight, not a between-rows mark.
        bool accept = !own; // a node of another tree is never moved here
        if (accept && OnDragOverIsAccept2)
            OnDragOverIsAccept2(this, node, accept);
        SetDropTarget(accept ? node : nullptr);
        if (!accept)
            return false;
        FDragAccept = true;
        // The countdown restarts only when the hovered node changes, so resting 500 ms on one
        // collapsed node opens it.
        if (node != FExpandNode)
            FTimerAuto.stop();
        if (node->HasChildren() && !IsExpanded(node) && !FTimerAuto.isActive()) {
            FExpandNode = node;
            FTimerAuto.start();
        }
        return true;
    }

    THyTreeNode* src = own->Node;
    // For own nodes, CanDrop rules first; then DropModeAt picks before, into or after from where
    // pos.y falls in the row.
    if (!CategoryTreeModel::CanDrop(src, node)) {
        eraseMark();
        return false;
    }
    const QRect r = rowRect(node);
    const int mode = CategoryTreeModel::DropModeAt(r.top(), r.bottom() + 1, pos.y());
    bool accept = true;
    if (OnDragOverIsAccept)
        OnDragOverIsAccept(this, src, CategoryTreeModel::ChildLevelCount(src), node, mode, accept);
    if (!accept) {
        eraseMark();
        return false;
    }
    FDragAccept = true;
    // Same node and mode as last time: no repaint, and the expand countdown is not reset by every
    // mouse move.
    if (FModel.AbsoluteIndex(node) == FDragOverItemIndex && mode == FDragOverMode)
        return true;
    FTimerAuto.stop();
    // Only an into-drop on a collapsed node with children arms auto-expand.
    if (mode == CategoryTreeModel::dmInto && node->HasChildren() && !IsExpanded(node)) {
        FExpandNode = node;
        FTimerAuto.start();
    }
    setMark(node, mode);
    return true;
}

bool THySkinTreeView::DropAt(const QMimeData* mime, QObject* source, const QPoint& pos) {
    // The drop reruns the over-test, so it is refused by the same rules and its mode comes from
    // the final position.
    if (!DragOverAt(mime, source, pos))
        return false;
    THyTreeNode* target = FModel.NodeOf(indexAt(pos));
    THyTreeNode* moved = nullptr;
    auto* own = qobject_cast<const CategoryNodeMime*>(mime);
    if (own && own->Tree == this) {
        // Read before eraseMark, which resets the mode to -1.
        const int mode = FDragOverMode;
        eraseMark();
        if (!FModel.MoveByDrop(own->Node, target, mode))
            return false;
        moved = own->Node;
        // Where it went stays in sight: a collapsed new parent opens, the moved one is selected.
        if (THyTreeNode* parent = moved->Parent())
            SetExpanded(parent, true);
        SetSelected(moved);
    } else if (auto* rows = qobject_cast<const GridRowsMime*>(mime); rows && rows->Grid) {
        source = rows->Grid;
    }
    SetDropTarget(nullptr);
    if (OnDragDropFinished)
        OnDragDropFinished(own ? static_cast<QObject*>(own->Tree) : source, moved, target);
    return true;
}

void THySkinTreeView::dragEnterEvent(QDragEnterEvent* event) {
    // Every drag is let in; dragMoveEvent decides place by place.
    event->acceptProposedAction();
}

void THySkinTreeView::dragMoveEvent(QDragMoveEvent* event) {
    if (DragOverAt(event->mimeData(), event->source(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void THySkinTreeView::dragLeaveEvent(QDragLeaveEvent*) {
    FDragAccept = false;
    FTimerAuto.stop();
    eraseMark();
    SetDropTarget(nullptr);
}

void THySkinTreeView::dropEvent(QDropEvent* event) {
    if (DropAt(event->mimeData(), event->source(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
    // Cleanup runs whether the drop was taken or refused, so no mark or highlight remains.
    FTimerAuto.stop();
    eraseMark();
    SetDropTarget(nullptr);
}

void THySkinTreeView::contextMenuEvent(QContextMenuEvent* event) {
    // No menu while a node drag is under way.
    if (!FPopupMenu || FDragStartObject)
        return;
    THyTreeNode* node = FModel.NodeOf(indexAt(event->pos()));
    // Set even when null, so a later ModifyNodeName(true) then keeps the current selection.
    FSelectNode = node;
    if (!node)
        return;
    FSelectNodeIndex = FModel.CategoryId(node);
    // The menu's node takes the drop-target highlight, which stays until SetDropTarget clears it.
    SetDropTarget(node);
    FPopupMenu->popup(event->globalPos());
}

void THySkinTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (OnChange)
        OnChange(this, FModel.NodeOf(current));
}

void THySkinTreeView::tableChanged(TDataTable* table, TDataTableChangeMode mode, TRow* row, TCell* cell, int,
                                   int) {
    if (!table)
        return;
    // For the category table, only edits of cells at index 2 or 5 rewrite a caption, and not while
    // an editor is open, so the text being edited is left alone.
    if (table == FModel.Table()) {
        if (mode != cmCellEdit || !row || !cell)
            return;
        const int column = cell->GetIndex();
        if (column != 2 && column != 5)
            return;
        for (THyTreeNode* node : FModel.AllNodes())
            if (node->Data() == row && state() != QAbstractItemView::EditingState)
                FModel.SetNodeText(node, FModel.CaptionWithCount(row));
        return;
    }
    // For other tables, a table's position i in the array is what RefreshNodeText receives, and
    // only changes that add, remove or reload rows refresh it.
    CategoryTreeModel::TableArray* tables = FModel.Tables();
    if (!tables)
        return;
    switch (mode) {
    case cmRowAdd:
    case cmRowBatchAdd:
    case cmRowDeleted:
    case cmRowBatchDeleted:
    case cmTableInit:
    case cmTableClear:
    case cmLoad:
        for (size_t i = 0; i < tables->size(); ++i)
            if ((*tables)[i].get() == table)
                FModel.RefreshNodeText(int(i));
        break;
    default:
        break;
    }
}
