/*
 * Turns one row of the notes list model into a painted cell. It reads the text, the selection
 * flag, an optional highlight colour and an image number from the model's roles, then hands them,
 * with the delegate's colours and pictures, to NotesPageRules::FillCell.
 */
#include "notes/ui/NotesListDelegate.h"

#include "notes/NotesListModel.h"

NotesListDelegate::NotesListDelegate(QObject* parent) : THyCellDelegate(parent) {}

void NotesListDelegate::FillCell(THyCell& cell, const QModelIndex& index, int rowCount) const {
    // An invalid index still goes through FillCell, with no row data.
    if (!index.isValid()) {
        NotesPageRules::FillCell(cell, nullptr, rowCount, FColors, FPictures);
        return;
    }
    NotesPageRules::ListCell data;
    data.text = index.data(Qt::DisplayRole).toString();
    data.selected = index.data(NotesListModel::SelectedRole).toBool();
    if (const QVariant rgb = index.data(NotesListModel::HighlightRole); rgb.isValid())
        data.highlight = QColor::fromRgb(QRgb(rgb.toUInt()));
    switch (index.data(NotesListModel::ImageRole).toInt()) {
    case NotesListModel::NoteImage:
        data.image = NotesPageRules::ListCell::Note;
        break;
    case NotesListModel::LockImage:
        data.image = NotesPageRules::ListCell::Lock;
        break;
    default:
        break;
    }
    NotesPageRules::FillCell(cell, &data, rowCount, FColors, FPictures);
}
