#pragma once

#include "controls/THyCell.h"

#include <QStyledItemDelegate>

// Paints the notes list's cells: a cell starts from its column's settings
// (margins, alignment, grid line, set by the list), FillCell puts the model's
// data in it and THyCell paints it. The base class reads Qt's own roles
// (display, decoration, background, foreground, tool tip); a list whose model
// speaks in roles of its own derives and maps them to its skin.
class THyCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit THyCellDelegate(QObject* parent = nullptr);

    // `index` is invalid below the model's last row (the list fills its box
    // with empty cells); `rowCount` is the model's.
    virtual void FillCell(THyCell& cell, const QModelIndex& index, int rowCount) const;

    // For use in Qt's own views: the cell of `index` with default settings.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
