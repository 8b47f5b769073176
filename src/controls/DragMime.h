#pragma once

#include <QMimeData>
#include <QPointer>

class THyDataGrid;
class THySkinTreeView;
class THyTreeNode;

// Drags between the program's own controls stay inside the process: the data
// names the control it came from, never rows or notes themselves, so the drop
// target asks the source (or its owner) what is being moved.
class GridRowsMime : public QMimeData {
    Q_OBJECT
public:
    static QString Format() { return QStringLiteral("application/x-jotfolio-rows"); }
    explicit GridRowsMime(THyDataGrid* grid) : Grid(grid) { setData(Format(), QByteArray()); }
    THyDataGrid* Grid;
};

class CategoryNodeMime : public QMimeData {
    Q_OBJECT
public:
    static QString Format() { return QStringLiteral("application/x-jotfolio-category"); }
    CategoryNodeMime(THySkinTreeView* tree, THyTreeNode* node) : Tree(tree), Node(node) {
        setData(Format(), QByteArray());
    }
    THySkinTreeView* Tree;
    THyTreeNode* Node;
};
