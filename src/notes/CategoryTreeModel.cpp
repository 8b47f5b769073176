/*
 * Builds a Qt item model tree over the category table and writes the tree's edits back into the
 * rows. THyTreeNode children are held by unique_ptr under an invisible root, and each node points
 * at its TRow. A node's category id is found by searching the table for that row pointer. LoadData
 * recurses down from a parent id, and CreateNode, DeleteNode, Rename and MoveByDrop change the
 * rows and then the nodes. Node insertions, removals and moves pass through addNode, removeNode
 * and moveNode, which wrap each change in the matching view notifications. InitData must come
 * before any loading or editing.
 */
#include "notes/CategoryTreeModel.h"

#include "notes/CategoryRow.h"
#include "notes/NotesStore.h"
#include "notes/RowCells.h"
#include "store/TDataTable.h"

#include <algorithm>

int THyTreeNode::Level() const {
    int level = 0;
    for (const THyTreeNode* p = Parent(); p; p = p->Parent())
        ++level;
    return level;
}

// Linear scan of FParent's children. It gives -1 for the root, or when the node is not among its
// parent's children.
int THyTreeNode::Index() const {
    if (!FParent)
        return -1;
    for (int i = 0; i < FParent->Count(); ++i)
        if (FParent->Item(i) == this)
            return i;
    return -1;
}

// Only ancestors are walked, so a node is never its own descendant; CanDrop therefore checks Src
// != Des on its own.
bool THyTreeNode::IsDescendantOf(const THyTreeNode* ancestor) const {
    for (const THyTreeNode* p = Parent(); p; p = p->Parent())
        if (p == ancestor)
            return true;
    return false;
}

CategoryTreeModel::CategoryTreeModel(QObject* parent)
    : QAbstractItemModel(parent), FRoot(std::make_unique<THyTreeNode>()) {}

CategoryTreeModel::~CategoryTreeModel() = default;

void CategoryTreeModel::InitData(TDataTable* DT, TableArray* DTArray) {
    FDT = DT;
    FDTArray = DTArray;
}

// The fast path sorts a derived table and takes the last cell of each derived row as the category
// id, or -1 when it is unreadable; LoadData then skips that id. A ConvertError drops to the manual
// scan below.
std::vector<int> CategoryTreeModel::childIds(int ParentId) const {
    std::vector<int> ids;
    try {
        int srcIndexCol = -1;
        std::unique_ptr<TDataTable> children = FDT->MakeDT(1, ParentId, 4, 0, srcIndexCol);
        children->Sort(smValueInc);
        for (int i = 0; i < children->ItemCount(); ++i) {
            TRow* derived = children->Items(i);
            ids.push_back(RowCells::integer(derived, derived->ItemCount() - 1, -1));
        }
        return ids;
    } catch (const ConvertError&) {
        // Some cell is not a number: read each one on its own, unreadable ones as 0.
    }
    ids.clear();
    for (int i = 0; i < FDT->ItemCount(); ++i) {
        TRow* r = FDT->Items(i);
        // A fallback of -2 makes an unreadable parent cell match no id, since -1 already means the
        // top level. Deleted rows are left out.
        if (CategoryRow(r).parent(-2) == ParentId && !CategoryRow(r).deleted())
            ids.push_back(i);
    }
    // A stable sort keeps table order among equal orders, so two siblings both at order 0 stay in
    // id order. Unreadable orders count as 0.
    std::stable_sort(ids.begin(), ids.end(), [this](int a, int b) {
        return CategoryRow(FDT->Items(a)).order() < CategoryRow(FDT->Items(b)).order();
    });
    return ids;
}

// Depth-first and recursive: each child node is added and then filled in before the next sibling.
// A null ParentNode adds the nodes at the top level under the root.
void CategoryTreeModel::LoadData(int ParentId, THyTreeNode* ParentNode) {
    if (!FDT)
        return;
    for (int id : childIds(ParentId)) {
        // Skips ids outside the table, such as -1 from an unreadable derived cell, and rows that
        // name themselves as parent.
        if (id < 0 || id >= FDT->ItemCount() || id == ParentId)
            continue;
        TRow* row = FDT->Items(id);
        // A parent cell that points back into its own branch would never end.
        bool loop = false;
        // Compares the row with the row of every ancestor node, so a cycle in the parent cells
        // stops where it would repeat.
        for (THyTreeNode* p = ParentNode; p; p = p->Parent())
            loop = loop || p->Data() == row;
        if (loop)
            continue;
        THyTreeNode* node =
            addNode(ParentNode, -1, row->ItemCount() > 2 ? row->Items(2)->Text() : QString(), row);
        LoadData(id, node);
    }
}

// One model reset drops every node; the table rows are untouched.
void CategoryTreeModel::Clear() {
    beginResetModel();
    FRoot->FChildren.clear();
    endResetModel();
}

// Example: caption "Work" with count 3 gives "Work(3)", with no space. A count of 0, or an
// unreadable one, gives "Work".
QString CategoryTreeModel::CaptionWithCount(TRow* row) const {
    const QString caption = row && row->ItemCount() > 2 ? row->Items(2)->Text() : QString();
    const int count = CategoryRow(row).count();
    return count > 0 ? caption + u'(' + QString::number(count) + u')' : caption;
}

// Nodes whose count is 0 or unreadable keep whatever text they already have.
void CategoryTreeModel::RefreshCounts() {
    for (THyTreeNode* node : AllNodes())
        if (CategoryRow(node->Data()).count() > 0)
            SetNodeText(node, CaptionWithCount(node->Data()));
}

// When the per-category table for Index exists, its item count is first copied into cell 5, so the
// caption shows the current number.
void CategoryTreeModel::RefreshNodeText(int Index) {
    THyTreeNode* node = FindNodeByIndex(Index);
    if (!node)
        return;
    TRow* row = node->Data();
    if (FDTArray && Index < int(FDTArray->size()) && (*FDTArray)[size_t(Index)] && row->ItemCount() > 5)
        row->Items(5)->SetValue((*FDTArray)[size_t(Index)]->ItemCount());
    SetNodeText(node, CaptionWithCount(row));
}

THyTreeNode* CategoryTreeModel::CreateNode(THyTreeNode* ParentNode, const QString& NodeName, bool IsChild,
                                           int NodeType, int IMCount) {
    if (!FDT)
        return nullptr;
    // IsChild adds under ParentNode. Otherwise the new category becomes a sibling of ParentNode,
    // taking its parent id from ParentNode's parent cell.
    THyTreeNode* parent = IsChild ? ParentNode : (ParentNode ? ParentNode->Parent() : nullptr);
    const int parentId =
        IsChild ? CategoryId(ParentNode) : (ParentNode ? CategoryRow(ParentNode->Data()).parent(-1) : -1);
    // The recycle bin stays the last of its siblings: a new category goes above it.
    int position = owner(parent)->Count();
    if (position > 0) {
        const TRow* last = owner(parent)->Item(position - 1)->Data();
        if (last && CategoryRow(last).kind(-1) == NotesStore::kindRecycleBin)
            --position;
    }

    auto fresh = std::make_unique<TRow>();
    // Ten cells: order, parent id, empty caption, kind, deleted "0", then five empty cells.
    fresh->Init(QStringList{QString::number(position), QString::number(parentId), QString(),
                            QString::number(NodeType), QStringLiteral("0"), QString(), QString(), QString(),
                            QString(), QString()});
    if (IMCount > 0) {
        while (fresh->ItemCount() < IMCount)
            fresh->AddItem(QString());
    }
    TRow* row = FDT->AddItem(fresh.release(), false);
    // Through the table, so the caption is stored escaped like every other.
    row->Items(2)->SetText(NodeName);
    // Init gives ten cells, so cell 10 exists only when IMCount is at least 11, for example
    // IMCount 11.
    if (IMCount > 0 && row->ItemCount() > 10)
        row->Items(10)->SetText(NodeName);
    // Keeps one slot per row; the slot for the new row starts empty.
    if (FDTArray)
        FDTArray->resize(size_t(FDT->ItemCount()));

    THyTreeNode* node = addNode(parent, position, NodeName, row);
    // Rewrites the order cells that no longer match their position, so siblings after the
    // insertion shift up by one.
    for (int i = 0; i < owner(parent)->Count(); ++i)
        if (owner(parent)->Item(i)->Data()->Items(0)->Text() != QString::number(i))
            owner(parent)->Item(i)->Data()->Items(0)->SetValue(i);
    return node;
}

// The row stays in the table so that ids, which are row indexes, stay stable. Only its
// per-category table is released and its deleted cell set.
void CategoryTreeModel::DeleteNode(int Index) {
    if (!FDT || Index < 0 || Index >= FDT->ItemCount())
        return;
    if (FDTArray && Index < int(FDTArray->size()))
        (*FDTArray)[size_t(Index)].reset();
    TRow* row = FDT->Items(Index);
    if (row->ItemCount() > 4)
        row->Items(4)->SetAsBool(true);
    if (THyTreeNode* node = FindNodeByIndex(Index))
        removeNode(node);
}

// Example: Tax under Work under Home gives "Home >> Work >> Tax".
QString CategoryTreeModel::GetNodePathString(const THyTreeNode* Node) const {
    if (!Node)
        return QString();
    auto caption = [](const THyTreeNode* n) {
        TRow* r = n->Data();
        return r && r->ItemCount() > 2 ? r->Items(2)->Text() : QString();
    };
    QString path = caption(Node);
    for (const THyTreeNode* p = Node->Parent(); p; p = p->Parent())
        path = caption(p) + QStringLiteral(" >> ") + path;
    return path;
}

int CategoryTreeModel::GetRootNodeIndex(const THyTreeNode* Node) const {
    if (!Node)
        return -1;
    while (Node->Parent())
        Node = Node->Parent();
    return CategoryId(Node);
}

// The length is counted in UTF-16 code units against MaxNameLength.
bool CategoryTreeModel::Rename(THyTreeNode* Node, const QString& S) {
    if (!Node || S.isEmpty() || S.size() > MaxNameLength)
        return false;
    TRow* row = Node->Data();
    if (row->ItemCount() > 2)
        row->Items(2)->SetText(S);
    SetNodeText(Node, CaptionWithCount(row));
    return true;
}

// Unchanged text returns early, so no needless dataChanged reaches the view.
void CategoryTreeModel::SetNodeText(THyTreeNode* Node, const QString& text) {
    if (!Node || Node->FText == text)
        return;
    Node->FText = text;
    const QModelIndex i = IndexOf(Node);
    emit dataChanged(i, i);
}

// Example: top 0 and bottom 30 give third 10. y 5 gives before, y 25 gives after, and y 10 to 20
// gives into. A height under 3 gives a third of 0, so only exact edges yield into.
int CategoryTreeModel::DropModeAt(int top, int bottom, int y) {
    const int third = (bottom - top) / 3;
    if (y < top + third)
        return dmBefore;
    if (y > bottom - third)
        return dmAfter;
    return dmInto;
}

bool CategoryTreeModel::CanDrop(const THyTreeNode* Src, const THyTreeNode* Des) {
    return Src && Des && Src != Des && !Des->IsDescendantOf(Src);
}

// Iterative depth-first walk with an explicit stack. Src with one child that has a child gives 2.
int CategoryTreeModel::ChildLevelCount(const THyTreeNode* Src) {
    if (!Src)
        return 0;
    int deepest = 0;
    std::vector<std::pair<const THyTreeNode*, int>> stack{{Src, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = qMax(deepest, depth);
        for (int i = 0; i < node->Count(); ++i)
            stack.push_back({node->Item(i), depth + 1});
    }
    return deepest;
}

bool CategoryTreeModel::MoveByDrop(THyTreeNode* Src, THyTreeNode* Des, int Mode) {
    if (!CanDrop(Src, Des) || Mode < dmBefore || Mode > dmInto)
        return false;
    THyTreeNode* newParent = Mode == dmInto ? Des : Des->Parent();
    int position = 0;
    if (Mode == dmInto) {
        // When Src is already a child of Des, its removal shortens the list by one, so Count - 1
        // is still the last place.
        position = Des->Count() - (Src->FParent == Des ? 1 : 0);
    } else {
        position = Des->Index() + (Mode == dmAfter ? 1 : 0);
        // Example: siblings A, B, C, D with A dropped after C. The position is 3, less 1 for A's
        // gap, so 2, giving B, C, A, D. owner() makes this comparison work at the top level too.
        if (Src->FParent == owner(newParent) && Src->Index() < Des->Index())
            --position; // Src leaves a gap above Des first
    }
    moveNode(Src, newParent, position);
    TRow* row = Src->Data();
    // A move into Des writes Des's id as the parent. A move before or after copies Des's own
    // parent text, top level included.
    if (row->ItemCount() > 1) {
        if (Mode == dmInto)
            row->Items(1)->SetValue(CategoryId(Des));
        else if (Des->Data()->ItemCount() > 1)
            row->Items(1)->SetText(Des->Data()->Items(1)->Text());
    }
    // The old siblings keep their gap: ordering compares values only.
    renumber(newParent);
    return true;
}

// Writes order 0..n-1 in the current child order of the given parent, or of the root.
void CategoryTreeModel::renumber(THyTreeNode* parent) {
    THyTreeNode* p = owner(parent);
    for (int i = 0; i < p->Count(); ++i) {
        TRow* r = p->Item(i)->Data();
        if (r->ItemCount() > 0)
            r->Items(0)->SetValue(i);
    }
}

// Linear search of the table for the node's row pointer; -1 when the row is not in the table.
int CategoryTreeModel::CategoryId(const THyTreeNode* Node) const {
    if (!Node || !FDT)
        return -1;
    for (int i = 0; i < FDT->ItemCount(); ++i)
        if (FDT->Items(i) == Node->Data())
            return i;
    return -1;
}

// Null when the row has no node, for example a deleted row or one skipped while loading.
THyTreeNode* CategoryTreeModel::FindNodeByIndex(int Index) const {
    if (!FDT || Index < 0 || Index >= FDT->ItemCount())
        return nullptr;
    TRow* row = FDT->Items(Index);
    for (THyTreeNode* node : AllNodes())
        if (node->Data() == row)
            return node;
    return nullptr;
}

THyTreeNode* CategoryTreeModel::TopNode(int index) const {
    return index >= 0 && index < FRoot->Count() ? FRoot->Item(index) : nullptr;
}

// Pre-order: each node is pushed before its children.
void CategoryTreeModel::walk(THyTreeNode* node, std::vector<THyTreeNode*>& out) const {
    for (int i = 0; i < node->Count(); ++i) {
        out.push_back(node->Item(i));
        walk(node->Item(i), out);
    }
}

std::vector<THyTreeNode*> CategoryTreeModel::AllNodes() const {
    std::vector<THyTreeNode*> out;
    walk(FRoot.get(), out);
    return out;
}

// Position in the pre-order list, rebuilt on each call.
int CategoryTreeModel::AbsoluteIndex(const THyTreeNode* Node) const {
    const auto all = AllNodes();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == Node)
            return int(i);
    return -1;
}

THyTreeNode* CategoryTreeModel::NodeAtAbsolute(int index) const {
    const auto all = AllNodes();
    return index >= 0 && index < int(all.size()) ? all[size_t(index)] : nullptr;
}

// A position of -1, or one past the end, appends. Top-level nodes get the root as FParent.
THyTreeNode* CategoryTreeModel::addNode(THyTreeNode* parent, int position, const QString& text, TRow* row) {
    THyTreeNode* p = owner(parent);
    if (position < 0 || position > p->Count())
        position = p->Count();
    beginInsertRows(IndexOf(parent), position, position);
    auto node = std::make_unique<THyTreeNode>();
    node->FRow = row;
    node->FParent = p;
    node->FText = text;
    THyTreeNode* raw = node.get();
    p->FChildren.insert(p->FChildren.begin() + position, std::move(node));
    endInsertRows();
    return raw;
}

// Erasing the unique_ptr destroys the node and its whole subtree between the begin and end
// notifications.
void CategoryTreeModel::removeNode(THyTreeNode* node) {
    THyTreeNode* p = node->FParent;
    const int i = node->Index();
    beginRemoveRows(IndexOf(node->Parent()), i, i);
    p->FChildren.erase(p->FChildren.begin() + i);
    endRemoveRows();
}

void CategoryTreeModel::moveNode(THyTreeNode* node, THyTreeNode* newParent, int position) {
    THyTreeNode* from = node->FParent;
    THyTreeNode* to = owner(newParent);
    const int oldRow = node->Index();
    if (from == to && oldRow == position)
        return;
    // beginMoveRows counts the destination before the row leaves.
    const int dest = from == to && position > oldRow ? position + 1 : position;
    const bool announced = beginMoveRows(IndexOf(node->Parent()), oldRow, oldRow, IndexOf(newParent), dest);
    auto owned = std::move(from->FChildren[size_t(oldRow)]);
    from->FChildren.erase(from->FChildren.begin() + oldRow);
    owned->FParent = to;
    // Inserts after the erase, clamped to the new child count.
    to->FChildren.insert(to->FChildren.begin() + qBound(0, position, to->Count()), std::move(owned));
    // Qt's beginMoveRows returns false for moves it rejects. The tree has still changed, so a
    // layoutChanged lets the view catch up.
    if (announced)
        endMoveRows();
    else
        emit layoutChanged();
}

// The root and null map to the invalid index, which Qt uses for the top level.
QModelIndex CategoryTreeModel::IndexOf(const THyTreeNode* Node) const {
    if (!Node || Node == FRoot.get())
        return QModelIndex();
    return createIndex(Node->Index(), 0, const_cast<THyTreeNode*>(Node));
}

THyTreeNode* CategoryTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<THyTreeNode*>(index.internalPointer()) : nullptr;
}

// Each index carries its child node as the internal pointer, which NodeOf reads back.
QModelIndex CategoryTreeModel::index(int row, int column, const QModelIndex& parent) const {
    THyTreeNode* p = parent.isValid() ? NodeOf(parent) : FRoot.get();
    if (column != 0 || row < 0 || row >= p->Count())
        return QModelIndex();
    return createIndex(row, 0, p->Item(row));
}

QModelIndex CategoryTreeModel::parent(const QModelIndex& child) const {
    THyTreeNode* node = NodeOf(child);
    return node ? IndexOf(node->Parent()) : QModelIndex();
}

int CategoryTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    return parent.isValid() ? NodeOf(parent)->Count() : FRoot->Count();
}

int CategoryTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant CategoryTreeModel::data(const QModelIndex& index, int role) const {
    THyTreeNode* node = NodeOf(index);
    if (!node)
        return QVariant();
    // An unreadable kind counts as 0, so images 0 and 1 are used.
    const int kind = CategoryRow(node->Data()).kind();
    switch (role) {
    case Qt::DisplayRole:
        return node->Text();
    // The editor gets the bare caption, without the "(n)" count that the display text carries.
    case Qt::EditRole:
        return node->Data()->ItemCount() > 2 ? node->Data()->Items(2)->Text() : QString();
    // Two images per kind: kind 1 uses 2, and 3 when selected.
    case ImageIndexRole:
        return 2 * kind;
    case SelectedIndexRole:
        return 2 * kind + 1;
    case CategoryIdRole:
        return CategoryId(node);
    default:
        return QVariant();
    }
}

bool CategoryTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole)
        return false;
    return Rename(NodeOf(index), value.toString());
}

Qt::ItemFlags CategoryTreeModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the area below all items; allowing drops there lets the view
    // accept them.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (FEditable)
        f |= Qt::ItemIsEditable;
    return f;
}
