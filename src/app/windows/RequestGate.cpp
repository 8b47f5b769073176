#include "app/windows/RequestGate.h"

#include "controls/THyDataGrid.h"

#include <QApplication>

bool NoteRowsHeld(const QWidget* window) {
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return true;
    if (!window)
        return false;
    // A row drag runs its own loop and drops by row index.
    const QList<THyDataGrid*> grids = window->findChildren<THyDataGrid*>();
    for (const THyDataGrid* grid : grids) {
        if (grid->DragStartIndex() >= 0)
            return true;
    }
    return false;
}
