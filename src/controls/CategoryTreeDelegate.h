#pragma once

#include <QList>
#include <QPixmap>
#include <QStyledItemDelegate>

// Draws a category node with the picture its model's image index names: two
// pictures per category kind, unselected and selected. The model gives indexes
// only, so that it stays free of pictures.
class CategoryTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void SetImages(const QList<QPixmap>& images) { FImages = images; }
    const QList<QPixmap>& Images() const { return FImages; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QList<QPixmap> FImages;
};
