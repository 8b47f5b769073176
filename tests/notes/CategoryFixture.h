#pragma once

#include "store/TDataTable.h"

#include <QString>

// A category table: top level Drafts, Notes, Recycle (by order cell, not table
// order); Notes holds Work (which holds Deep) and the deleted Old, whose child
// UnderOld must never show. Cells: order, parent, caption, kind, deleted,
// count, expanded, three spare cells.
inline void FillCategories(TDataTable& t) {
    t.AddItem(QStringLiteral("1,-1,Notes,0,0,3,-1,,,"));  // 0
    t.AddItem(QStringLiteral("0,-1,Drafts,2,0,0,0,,,"));  // 1
    t.AddItem(QStringLiteral("0,0,Work,0,0,12,0,,,"));    // 2
    t.AddItem(QStringLiteral("1,0,Old,0,-1,0,-1,,,"));    // 3
    t.AddItem(QStringLiteral("0,3,UnderOld,0,0,0,0,,,")); // 4
    t.AddItem(QStringLiteral("2,-1,Recycle,1,0,0,0,,,")); // 5
    t.AddItem(QStringLiteral("0,2,Deep,0,0,0,0,,,"));     // 6
}

inline QString CellText(TDataTable& t, int row, int cell) {
    return t.Items(row)->Items(cell)->Text();
}
