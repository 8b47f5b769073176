#pragma once

#include <QString>
#include <memory>
#include <vector>

class TRow;

// One node of the category tree. Its data is the category row itself (owned
// by the category table, never by the node); its text is the caption as
// shown, with the item count when the tree added one.
class THyTreeNode {
public:
    TRow* Data() const { return FRow; }
    // nullptr at the top level.
    THyTreeNode* Parent() const { return FParent && FParent->FParent ? FParent : nullptr; }
    // 0 at the top level.
    int Level() const;
    const QString& Text() const { return FText; }
    int Count() const { return int(FChildren.size()); }
    bool HasChildren() const { return !FChildren.empty(); }
    THyTreeNode* Item(int index) const { return FChildren.at(size_t(index)).get(); }
    // Position among its siblings.
    int Index() const;
    bool IsDescendantOf(const THyTreeNode* ancestor) const;

private:
    friend class CategoryTreeModel;
    TRow* FRow = nullptr;
    THyTreeNode* FParent = nullptr; // the hidden root above the top level
    std::vector<std::unique_ptr<THyTreeNode>> FChildren;
    QString FText;
};
