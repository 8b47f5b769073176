/*
 * Implements the cell delegate. FillCell copies a model index's display text, decoration picture,
 * background and foreground colours and tool tip into a cell. paint builds a cell for Qt's own
 * views from the index, fills it, and lets the cell paint itself against the option's palette.
 */
#include "controls/THyCellDelegate.h"

#include <QBrush>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

// A brush-typed value gives its brush colour. Anything else is read as a colour, which is invalid
// when the value holds none, so callers leave the cell's colour unset.
QColor colorOf(const QVariant& value) {
    if (value.canConvert<QBrush>() && value.metaType().id() == QMetaType::QBrush)
        return value.value<QBrush>().color();
    return value.value<QColor>();
}

} // namespace

THyCellDelegate::THyCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void THyCellDelegate::FillCell(THyCell& cell, const QModelIndex& index, int) const {
    if (!index.isValid())
        return;
    cell.Text = index.data(Qt::DisplayRole).toString();
    const QVariant decoration = index.data(Qt::DecorationRole);
    // Icons are rendered at 16 by 16 pixels. Any other decoration type leaves the picture empty.
    if (decoration.metaType().id() == QMetaType::QPixmap)
        cell.Picture = decoration.value<QPixmap>();
    else if (decoration.metaType().id() == QMetaType::QIcon)
        cell.Picture = decoration.value<QIcon>().pixmap(16, 16);
    if (const QColor c = colorOf(index.data(Qt::BackgroundRole)); c.isValid())
        cell.Color = c;
    if (const QColor c = colorOf(index.data(Qt::ForegroundRole)); c.isValid())
        cell.FontColor = c;
    if (const QString hint = index.data(Qt::ToolTipRole).toString(); !hint.isEmpty())
        cell.Hint = hint;
}

void THyCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    THyCell cell;
    cell.RowIndex = index.row();
    cell.ColIndex = index.column();
    // The row count is taken under the index's parent, or is 0 when the index has no model.
    FillCell(cell, index, index.model() ? index.model()->rowCount(index.parent()) : 0);
    cell.Paint(*painter, option.rect, option.palette.color(QPalette::Base),
               option.palette.color(QPalette::Text));
}
