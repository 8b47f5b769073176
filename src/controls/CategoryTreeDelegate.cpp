/*
 * Supplies each category node's icon at draw time from the delegate's picture list: the base class
 * first fills the option from the model, then the model's image index picks picture i for the
 * normal look and picture i+1, when it exists, for the selected look. An index outside the list
 * leaves the base class's result untouched.
 */
#include "controls/CategoryTreeDelegate.h"

#include "notes/CategoryTreeModel.h"

#include <QIcon>

void CategoryTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const int i = index.data(CategoryTreeModel::ImageIndexRole).toInt();
    if (i < 0 || i >= FImages.size())
        return;
    QIcon icon(FImages[i]);
    if (i + 1 < FImages.size())
        icon.addPixmap(FImages[i + 1], QIcon::Selected);
    // As the base class sets up a decoration the model gives.
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->icon = icon;
    const QIcon::Mode mode = !(option->state & QStyle::State_Enabled)   ? QIcon::Disabled
                             : (option->state & QStyle::State_Selected) ? QIcon::Selected
                                                                        : QIcon::Normal;
    const QIcon::State state = option->state & QStyle::State_Open ? QIcon::On : QIcon::Off;
    // The size is asked for in the same mode and state drawing will use, and the decoration only
    // ever shrinks to it.
    const QSize actual = icon.actualSize(option->decorationSize, mode, state);
    option->decorationSize = option->decorationSize.boundedTo(actual);
}
