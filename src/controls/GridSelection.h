#pragma once

#include <Qt>

class TDataTable;

enum TSelectItemMode { selNone, selAll, selInvert, selRow, selMultiRow };

// The selection rules of the notes list. The selection lives in the table:
// one boolean cell per row (a selected row holds -1 there). The current row
// is the table's RowIndex. A row too short for the selection cell, or holding
// text that is no boolean, counts as not selected; writes only touch rows whose
// flag really changes, so a click on a long list raises few notices.
class GridSelection {
public:
    GridSelection(TDataTable& table, int selColIndex) : FDT(table), FSelCol(selColIndex) {}

    bool IsSelected(int row) const;
    void SetSelected(int row, bool value);
    int SelectedCount() const;

    // selMultiRow selects exactly index..endIndex (either order).
    void SelectItem(TSelectItemMode mode, int index, int endIndex = -1);

    // A press on row `row` (any index; rows past the end are empty space).
    // True when the press may start dragging the selected rows.
    bool MouseDown(int row, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool allowMultiSelect);

    // The keyboard step: moves and selects the current row, and returns the
    // scroll position that keeps it in view (unchanged when it already is).
    // Rows are `rowHeight` high and overlap by `offset` pixels.
    int UpDown(bool isUp, int scrollPos, int boxHeight, int rowHeight, int offset);

    // Moves the selected rows, in their order, to one block before (mode 1)
    // or after (mode 2) row `overRow`; the row the drag started on makes no
    // difference. False when nothing moved.
    bool MoveSelectedBlock(int overRow, int mode);

private:
    TDataTable& FDT;
    int FSelCol;
};

// The scroll position that shows `index` as the sixth visible row when it is
// out of view, else `scrollPos`.
int LocateScroll(int index, int scrollPos, int boxHeight, int rowStep);
