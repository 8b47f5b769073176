/*
 * Applies the notes list's mouse, keyboard and drag rules to the selection flags held in one
 * TDataTable column and to the table's current row. All other operations go through IsSelected and
 * SetSelected, which treat an out-of-range or short row as unselected and ignore writes to it.
 * MouseDown and UpDown change both the current row and the flags; MoveSelectedBlock reorders rows
 * through the table.
 */
#include "controls/GridSelection.h"

#include "store/TDataTable.h"

#include <vector>

bool GridSelection::IsSelected(int row) const {
    if (row < 0 || row >= FDT.ItemCount())
        return false;
    TRow* r = FDT.Items(row);
    if (FSelCol < 0 || FSelCol >= r->ItemCount())
        return false;
    try {
        // A cell whose text cannot convert throws ConvertError, which reads as unselected.
        return r->Items(FSelCol)->Value() == -1;
    } catch (const ConvertError&) {
        return false;
    }
}

void GridSelection::SetSelected(int row, bool value) {
    if (row < 0 || row >= FDT.ItemCount())
        return;
    TRow* r = FDT.Items(row);
    if (FSelCol < 0 || FSelCol >= r->ItemCount())
        return;
    // An empty cell is written even when false is asked for, so it ends up holding an explicit
    // value.
    if (IsSelected(row) != value || r->Items(FSelCol)->StoredText().isEmpty())
        r->Items(FSelCol)->SetAsBool(value);
}

int GridSelection::SelectedCount() const {
    int n = 0;
    for (int i = 0; i < FDT.ItemCount(); ++i)
        n += IsSelected(i) ? 1 : 0;
    return n;
}

void GridSelection::SelectItem(TSelectItemMode mode, int index, int endIndex) {
    int lo = qMin(index, endIndex);
    int hi = qMax(index, endIndex);
    for (int i = 0; i < FDT.ItemCount(); ++i) {
        switch (mode) {
        case selNone:
            SetSelected(i, false);
            break;
        case selAll:
            SetSelected(i, true);
            break;
        case selInvert:
            SetSelected(i, !IsSelected(i));
            break;
        case selRow:
            // selRow with index -1 clears every row, just as selNone does.
            SetSelected(i, i == index);
            break;
        case selMultiRow:
            SetSelected(i, i >= lo && i <= hi);
            break;
        }
    }
}

bool GridSelection::MouseDown(int row, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                              bool allowMultiSelect) {
    const bool real = row >= 0 && row < FDT.ItemCount();
    if (button == Qt::RightButton || button == Qt::MiddleButton) {
        if (!real) {
            SelectItem(selNone, -1);
            FDT.SetRowIndex(-1);
            return false;
        }
        FDT.SetRowIndex(row);
        // A right click inside a multiple selection keeps it for the menu.
        if (!IsSelected(row))
            SelectItem(selRow, row);
        return false;
    }
    if (button != Qt::LeftButton)
        return false;
    if (!real) {
        SelectItem(selNone, -1);
        FDT.SetRowIndex(-1);
        return false;
    }
    if ((modifiers & Qt::ControlModifier) && allowMultiSelect) {
        SetSelected(row, !IsSelected(row));
        // Ctrl toggles the row. It becomes current only when it is now selected; otherwise the
        // list has no current row.
        FDT.SetRowIndex(IsSelected(row) ? row : -1);
        return false;
    }
    if ((modifiers & Qt::ShiftModifier) && allowMultiSelect && FDT.RowIndex() >= 0) {
        // Shift selects from the current row to the clicked one and leaves the current row where
        // it was.
        SelectItem(selMultiRow, FDT.RowIndex(), row);
        return false;
    }
    FDT.SetRowIndex(row);
    // A plain click on an already selected row keeps the whole selection, so the returned true can
    // drag all of it.
    if (!IsSelected(row))
        SelectItem(selRow, row);
    return true;
}

int GridSelection::UpDown(bool isUp, int scrollPos, int boxHeight, int rowHeight, int offset) {
    const int h = rowHeight - offset;
    int row = FDT.RowIndex();
    if (isUp) {
        if (row < 1)
            return scrollPos;
        --row;
        FDT.SetRowIndex(row);
        SelectItem(selRow, row);
        if (row * h < scrollPos)
            return row * h;
        return scrollPos;
    }
    if (row >= FDT.ItemCount() - 1)
        return scrollPos;
    ++row;
    FDT.SetRowIndex(row);
    SelectItem(selRow, row);
    // With rowHeight 20 and offset 1 the step is 19. Moving down to row 10 in a 190-pixel box at
    // scroll 0 gives 190, which exceeds 171, so the result is 19*11-190+1 = 20.
    if (row * h > scrollPos + boxHeight + offset - rowHeight)
        return h * (row + 1) - boxHeight + 1;
    return scrollPos;
}

bool GridSelection::MoveSelectedBlock(int overRow, int mode) {
    const int count = FDT.ItemCount();
    if (overRow < 0 || overRow >= count || (mode != 1 && mode != 2))
        return false;
    // The gap between rows where the block lands, counted before anything moves.
    const int gap = overRow + (mode == 2 ? 1 : 0);
    std::vector<int> rows;
    for (int i = 0; i < count; ++i)
        if (IsSelected(i))
            rows.push_back(i);
    if (rows.empty())
        return false;
    int fromAbove = 0;
    int fromBelow = 0;
    for (int v : rows) {
        // With rows 1 and 2 selected and gap 4, MoveItem(1, 3) is called twice. With rows 4 and 5
        // selected and gap 1, the calls are MoveItem(4, 1) then MoveItem(5, 2).
        if (v < gap) {
            // Each earlier row from above has left a hole before v.
            FDT.MoveItem(v - fromAbove, gap - 1);
            ++fromAbove;
        } else {
            FDT.MoveItem(v, gap + fromBelow);
            ++fromBelow;
        }
    }
    return true;
}

int LocateScroll(int index, int scrollPos, int boxHeight, int rowStep) {
    // With step 19 and a 190-pixel box at 0, index 20 sits at 380, past 171, so the result is
    // 15*19 = 285. Indexes below 5 clamp to 0.
    if (index * rowStep < scrollPos || index * rowStep > scrollPos + boxHeight - rowStep)
        return qMax(0, (index - 5) * rowStep);
    return scrollPos;
}
