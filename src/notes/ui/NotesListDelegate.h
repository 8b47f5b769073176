#pragma once

#include "controls/THyCellDelegate.h"
#include "notes/ui/NotesPageRules.h"

// Paints the notes list from a NotesListModel: maps its image numbers and
// highlight values to the page's pictures and skin colours.
class NotesListDelegate : public THyCellDelegate {
    Q_OBJECT
public:
    explicit NotesListDelegate(QObject* parent = nullptr);

    void SetColors(const NotesPageRules::ListColors& colors) { FColors = colors; }
    void SetPictures(const NotesPageRules::CellPictures& pictures) { FPictures = pictures; }

    void FillCell(THyCell& cell, const QModelIndex& index, int rowCount) const override;

private:
    NotesPageRules::ListColors FColors;
    NotesPageRules::CellPictures FPictures;
};
