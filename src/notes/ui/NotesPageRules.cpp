/*
 * Decision and formatting functions behind the notes page: which menu items are enabled, what a
 * click, key, drop or delete does, how list columns are sized, how notes are ordered and how each
 * list cell is filled. They take rows, flags and sizes and return small results or fill a cell,
 * and hold no state of their own. The row form of FillCell reads the note's cells into a ListCell
 * and passes it to the data form, which sets the cell's text, colours and picture. CompareNotes
 * and ModifiedCellText read the modification time through the same helper, so sorting and display
 * agree on which times are unreadable.
 */
#include "notes/ui/NotesPageRules.h"

#include "controls/THyCell.h"
#include "notes/CategoryTreeModel.h"
#include "notes/NoteDisplay.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "notes/RowCells.h"
#include "store/TDataTable.h"
#include "util/DateTimeFormat.h"

#include <QKeySequence>

namespace NotesPageRules {

// Both bounds are exclusive, so a width equal to MinPanelWidth or MaxPanelWidth is refused.
bool AcceptPanelWidth(int width) {
    return width > MinPanelWidth && width < MaxPanelWidth;
}

// A fixed category can have no new child and can never be deleted. A category with children cannot
// be deleted either.
TypeMenu TypeMenuFor(bool contextFixed, bool contextHasChildren, int treeNodeCount) {
    TypeMenu menu;
    menu.newChildEnabled = !contextFixed;
    // The last two nodes are the recycle bin and the drafts at least: never empty the tree.
    menu.deleteEnabled = !contextFixed && !contextHasChildren && treeNodeCount > 2;
    return menu;
}

bool IsLocked(const TRow* row) {
    return NoteRow(row).locked();
}

// The highlight cell packs the colour with red in the low byte, green in the next byte and blue in
// the third, so 0x0000FF gives pure red. Zero or a negative value means no highlight and returns
// an invalid QColor, which FillCell treats as "none".
QColor HighlightColor(const TRow* row) {
    const int value = NoteRow(row).highlight();
    if (value <= 0)
        return QColor();
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Restore is shown for the whole recycle bin, or in search mode when the current note's first
// category is the recycle bin. Copying the content needs a non-zero size. Exactly one of lock and
// unlock is enabled for a note; with no current row, every item except Restore's visibility is
// off.
TextMenu TextMenuFor(const TRow* current, bool recycleBinShown, bool searchMode, int recycleBinIndex) {
    TextMenu menu;
    const bool has = current != nullptr;
    menu.deleteEnabled = has;
    menu.restoreVisible = recycleBinShown || (searchMode && has && recycleBinIndex >= 0 &&
                                              NoteRow(current).category(0) == recycleBinIndex);
    menu.restoreEnabled = has;
    menu.pasteEnabled = has;
    menu.copyCaptionEnabled = has;
    menu.copyContentEnabled = has && NoteRow(current).size() > 0;
    menu.highlightEnabled = has;
    menu.highlightChecked = has && NoteRow(current).highlight() > 0;
    menu.lockEnabled = has && !IsLocked(current);
    menu.unlockEnabled = has && IsLocked(current);
    menu.saveAsEnabled = has;
    return menu;
}

// Clearing is offered only for a non-empty category list and never for search results. Creating
// from a file is off while the recycle bin is shown.
ClipperMenu ClipperMenuFor(bool watching, bool recycleBinShown, int listRows, bool searchMode) {
    ClipperMenu menu;
    menu.watchChecked = watching;
    menu.createFromFileEnabled = !recycleBinShown;
    menu.clearEnabled = listRows > 0 && !searchMode;
    return menu;
}

// `modifiers` is a bit set mapped here as 2 to Ctrl, 4 to Shift and 1 to Alt. These are ORed into
// the key and shown in the platform's native text. A disabled hot key gets no shortcut text, only
// `offText` in brackets after its caption.
HotKeyItem HotKeyItemFor(const QString& caption, bool enabled, int modifiers, int key,
                         const QString& offText) {
    HotKeyItem item;
    if (!enabled) {
        item.caption = caption + QStringLiteral("    [") + offText + u']';
        return item;
    }
    item.caption = caption;
    int combined = key;
    if (modifiers & 2)
        combined |= Qt::CTRL;
    if (modifiers & 4)
        combined |= Qt::SHIFT;
    if (modifiers & 1)
        combined |= Qt::ALT;
    item.shortcut = QKeySequence(combined).toString(QKeySequence::NativeText);
    return item;
}

// A negative size, meaning no row, gives an empty line. For example, size 42 gives "<sizeLabel>:
// 42 <unit>", with a full stop added only for English.
QString RowStatusText(int size, const QString& sizeLabel, const QString& unit, bool english) {
    if (size < 0)
        return QString();
    QString text = sizeLabel + QStringLiteral(": ") + QString::number(size) + u' ' + unit;
    if (english)
        text += u'.';
    return text;
}

// Percents are rounded up from pixels, and the caption column takes what remains. Width 400, icon
// 32, time 120 and minimum 160 give 400-32-120=248≥160, icon (3200+399)/400=8, time
// (12000+399)/400=30, so the result is "8.62.0". At width 300, 148<160 drops the time column,
// giving "11.0". A zero or negative width gives "12.0" with no time column.
ListColumns ListColumnsFor(int listWidth, int iconWidth, int modifiedWidth, int minCaption) {
    ListColumns columns;
    if (listWidth <= 0)
        return {false, QStringLiteral("12.0")};
    const int icon = qBound(1, (iconWidth * 100 + listWidth - 1) / listWidth, 50);
    columns.modifiedShown = listWidth - iconWidth - modifiedWidth >= minCaption;
    if (!columns.modifiedShown) {
        columns.percents = QString::number(icon) + QStringLiteral(".0");
        return columns;
    }
    const int modified = (modifiedWidth * 100 + listWidth - 1) / listWidth;
    columns.percents =
        QString::number(icon) + u'.' + QString::number(qMax(1, 100 - icon - modified)) + QStringLiteral(".0");
    return columns;
}

namespace {

QDateTime modifiedTime(const TRow* row, const DateTimeFormat& format) {
    const NoteRow note(row);
    return NoteDisplay::ModifiedTime(note.created(), note.modified(), format);
}

} // namespace

// Captions compare case-folded with the locale's rules. Equal captions or times fall back to the
// note number, so the order of such notes does not depend on where the sort found them. The result
// is always -1, 0 or 1.
int CompareNotes(const TRow* a, const TRow* b, int column, const DateTimeFormat& format) {
    int order = 0;
    if (column == colModified) {
        const QDateTime ta = modifiedTime(a, format);
        const QDateTime tb = modifiedTime(b, format);
        // Times that do not read go first, as the oldest.
        order = ta == tb ? 0 : !ta.isValid() ? -1 : !tb.isValid() ? 1 : ta < tb ? -1 : 1;
    } else {
        order = QString::localeAwareCompare(NoteRow(a).caption().toCaseFolded(),
                                            NoteRow(b).caption().toCaseFolded());
    }
    if (order != 0)
        return order < 0 ? -1 : 1;
    const int na = NotesStore::NoteNumber(a);
    const int nb = NotesStore::NoteNumber(b);
    return na == nb ? 0 : na < nb ? -1 : 1;
}

// When the stored time does not parse, the raw modified cell is shown as it is instead of an empty
// cell.
QString ModifiedCellText(const TRow* row, const DateTimeFormat& format) {
    const QDateTime time = modifiedTime(row, format);
    if (!time.isValid())
        return NoteRow(row).modified();
    return format.format(format.shortDateFormat() + QStringLiteral(" hh:nn"), time);
}

// Search results prefix the caption with the note's category in brackets. The icon column gets the
// note picture, and the caption column gets the lock picture for a locked note. A null row is
// passed on as an empty cell.
void FillCell(THyCell& cell, const TRow* row, int rowCount, bool searchMode, const QString& categoryName,
              int selColIndex, const ListColors& colors, const CellPictures& pictures,
              const QString& modified) {
    if (!row) {
        FillCell(cell, nullptr, rowCount, colors, pictures);
        return;
    }
    ListCell data;
    data.selected = RowCells::flag(row, selColIndex);
    // The time text comes from the caller, already formatted, so the time is not parsed again for
    // each cell.
    if (cell.ColIndex == colModified) {
        data.text = modified;
    } else if (cell.ColIndex != colIcon) {
        const QString caption = NoteRow(row).caption();
        data.text = searchMode ? u'[' + categoryName + QStringLiteral("]  ") + caption : caption;
    }
    data.highlight = HighlightColor(row);
    if (cell.ColIndex == colIcon)
        data.image = ListCell::Note;
    else if (cell.ColIndex == colCaption && IsLocked(row))
        data.image = ListCell::Lock;
    FillCell(cell, &data, rowCount, colors, pictures);
}

// The data form sets every cell field in each branch, so a reused cell keeps nothing from the row
// it showed before.
void FillCell(THyCell& cell, const ListCell* data, int rowCount, const ListColors& colors,
              const CellPictures& pictures) {
    if (!data) {
        cell.Text.clear();
        cell.DrawBorder = false;
        cell.Color = colors.background;
        cell.FontColor = colors.text;
        cell.Cursor = 0;
        cell.Picture = QPixmap();
        // The line under the last row.
        cell.DrawTop = rowCount > 0 && cell.RowIndex == rowCount;
        return;
    }
    cell.Text = cell.ColIndex == colIcon ? QString() : data->text;
    cell.DrawBorder = true;
    cell.DrawTop = false;
    // A highlight colours the whole row; selected, the icon cell keeps it so it still shows.
    const QColor& highlight = data->highlight;
    if (data->selected && !(highlight.isValid() && cell.ColIndex == 0))
        cell.Color = colors.selectedBackground;
    else if (highlight.isValid())
        cell.Color = highlight;
    else
        cell.Color = colors.background;
    cell.FontColor = data->selected ? colors.selectedText : colors.text;
    cell.Cursor = cell.ColIndex == 0 ? -21 : 0;
    cell.Picture = data->image == ListCell::Note   ? pictures.note
                   : data->image == ListCell::Lock ? pictures.lock
                                                   : QPixmap();
}

// On the icon column a single click opens the note and a double click does nothing. On the time
// column only a double click opens it. On the caption column a double click opens it and a single
// click copies. For a locked note the single click gives CopyCaption, and only when an unlock key
// is set.
ClickAction ClickActionFor(int column, bool doubleClick, const TRow* row, bool unlockKeyEmpty) {
    if (!row)
        return ClickAction::None;
    if (column == 0)
        return doubleClick ? ClickAction::None : ClickAction::Open;
    if (column == colModified)
        return doubleClick ? ClickAction::Open : ClickAction::None;
    if (column != colCaption)
        return ClickAction::None;
    if (doubleClick)
        return ClickAction::Open;
    if (IsLocked(row))
        return unlockKeyEmpty ? ClickAction::None : ClickAction::CopyCaption;
    return ClickAction::Copy;
}

// The Menu key counts with any modifiers. Shift+F10 counts with the keypad flag but with no other
// modifier held.
bool IsContextMenuKey(int key, Qt::KeyboardModifiers modifiers) {
    return key == Qt::Key_Menu ||
           (key == Qt::Key_F10 && (modifiers & ~Qt::KeypadModifier) == Qt::ShiftModifier);
}

// Rows can be dragged only from column 1, and never from search results.
bool CanDragRow(int column, bool searchMode) {
    return column == 1 && !searchMode;
}

// Nothing drops into a fixed category. A fixed category can only be placed with a mode other than
// dmInto, and only at level 0.
bool AcceptCategoryDrop(bool srcFixed, bool desFixed, int desLevel, int mode) {
    if (desFixed && mode == CategoryTreeModel::dmInto)
        return false;
    if (srcFixed)
        return mode != CategoryTreeModel::dmInto && desLevel == 0;
    return true;
}

// Locked notes are checked first, so a category that has them and is also open in the editor
// reports LockedNotes. A negative `editTypeIndex` never refuses.
DeleteRefusal DeleteRefusalFor(int typeIndex, bool hasLockedNotes, int editTypeIndex) {
    if (hasLockedNotes)
        return DeleteRefusal::LockedNotes;
    if (editTypeIndex >= 0 && typeIndex == editTypeIndex)
        return DeleteRefusal::OpenInEditor;
    return DeleteRefusal::None;
}

// The name is quoted between the two texts, and `notesLine` follows on its own line only when the
// category holds notes.
QString DeleteQuestion(const QString& before, const QString& name, const QString& after, bool hasNotes,
                       const QString& notesLine) {
    QString text = before + QStringLiteral(" \"") + name + QStringLiteral("\" ") + after;
    if (hasNotes)
        text += u'\n' + notesLine;
    return text;
}

// Dropping on the category already shown is ignored. A drag from the tree reports a category move.
// A note that is open in the editor from the shown category is refused.
NoteDrop NoteDropFor(int target, int current, bool fromTree, int editTypeIndex, int editNumber,
                     int draggedNumber) {
    if (target == current)
        return NoteDrop::Ignore;
    if (fromTree)
        return NoteDrop::CategoryMoved;
    if (editTypeIndex >= 0 && editTypeIndex == current && editNumber == draggedNumber)
        return NoteDrop::RefuseOpenNote;
    return NoteDrop::Move;
}

} // namespace NotesPageRules
