#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class DateTimeFormat;
class THyCell;
class TRow;

// The decisions of the notes page, kept apart from its widgets so that tests
// drive them directly: what the menus offer, how a list cell looks, what a
// click does, which drags are accepted and when a category may go.
namespace NotesPageRules {

// The category panel's width is taken only strictly between these.
inline constexpr int MinPanelWidth = 100;
inline constexpr int MaxPanelWidth = 350;
bool AcceptPanelWidth(int width);

// Category tree menu, for the context node.
struct TypeMenu {
    bool newChildEnabled = true;
    bool deleteEnabled = true;
};
TypeMenu TypeMenuFor(bool contextFixed, bool contextHasChildren, int treeNodeCount);

// Notes list menu, for the current row (nullptr: none).
struct TextMenu {
    bool deleteEnabled = false;
    bool restoreVisible = false;
    bool restoreEnabled = false;
    bool pasteEnabled = false;
    bool copyCaptionEnabled = false;
    bool copyContentEnabled = false;
    bool highlightEnabled = false;
    bool highlightChecked = false;
    bool lockEnabled = false;
    bool unlockEnabled = false;
    bool saveAsEnabled = false;
};
TextMenu TextMenuFor(const TRow* current, bool recycleBinShown, bool searchMode, int recycleBinIndex);

// Header menu.
struct ClipperMenu {
    bool watchChecked = false;
    bool createFromFileEnabled = true;
    bool clearEnabled = false;
};
ClipperMenu ClipperMenuFor(bool watching, bool recycleBinShown, int listRows, bool searchMode);

// Caption of a hot-key item: the shortcut text when the key is on, else the
// caption with the "off" note and no shortcut.
struct HotKeyItem {
    QString caption;
    QString shortcut;
};
// `modifiers`: bits 2 Ctrl, 4 Shift, 1 Alt; `key` a Qt key code.
HotKeyItem HotKeyItemFor(const QString& caption, bool enabled, int modifiers, int key,
                         const QString& offText);

// Status line 1 after a row change: `size` characters; empty for a size below 0 (no current row).
QString RowStatusText(int size, const QString& sizeLabel, const QString& unit, bool english);

// Columns of the notes list: the icon, the caption and, where the list is wide
// enough to leave the caption `minCaption` pixels, the modification time.
enum { colIcon = 0, colCaption = 1, colModified = 2 };
struct ListColumns {
    bool modifiedShown = false;
    QString percents; // for the list's SetColumnPercent
};
ListColumns ListColumnsFor(int listWidth, int iconWidth, int modifiedWidth, int minCaption);

// Header sorting: the order of two note rows by caption (ignoring case, as the
// locale sorts) or by modification time; ties go by note number so that a
// sort gives the same order each time.
int CompareNotes(const TRow* a, const TRow* b, int column, const DateTimeFormat& format);
// The modification time a list cell shows: date and minutes in the program format.
QString ModifiedCellText(const TRow* row, const DateTimeFormat& format);

// Colours of the list from the current skin; invalid ones leave the list's palette.
struct ListColors {
    QColor background;
    QColor text;
    QColor selectedBackground;
    QColor selectedText;
};

struct CellPictures {
    QPixmap note;
    QPixmap lock;
};

// Fills a list cell (RowIndex and ColIndex already set) for the row it stands
// on: `row` is nullptr below the last row; `rowCount` the rows of the list;
// `categoryName` the name of the row's category, shown in search mode.
// `modified` is the text of the modification-time column.
void FillCell(THyCell& cell, const TRow* row, int rowCount, bool searchMode, const QString& categoryName,
              int selColIndex, const ListColors& colors, const CellPictures& pictures,
              const QString& modified = QString());

// What a list cell shows of its note, as the list model gives it.
struct ListCell {
    QString text;
    bool selected = false;
    QColor highlight; // invalid without one
    enum Image { None, Note, Lock } image = None;
};
// The same from the model's data; `data` is nullptr below the last row.
void FillCell(THyCell& cell, const ListCell* data, int rowCount, const ListColors& colors,
              const CellPictures& pictures);

bool IsLocked(const TRow* row);
// Cell 8 as a colour (0x00BBGGRR); invalid when 0 or not a number.
QColor HighlightColor(const TRow* row);

// What a click on a list cell does. A locked note's text is never copied by a
// mere click: its caption is, once the password was given.
enum class ClickAction { None, Open, Copy, CopyCaption };
// `unlockKeyEmpty`: no password given yet in this run.
ClickAction ClickActionFor(int column, bool doubleClick, const TRow* row, bool unlockKeyEmpty);
// Copy mode of a caption click: the caption with Ctrl or an empty content.
enum class CopyMode { Caption, Content, ContentOrCaption };

bool CanDragRow(int column, bool searchMode);

// Shift+F10 and the Menu key open a context menu where the keyboard is.
bool IsContextMenuKey(int key, Qt::KeyboardModifiers modifiers);

// A category dragged inside the tree: `mode` 1 before, 2 after, 3 into.
bool AcceptCategoryDrop(bool srcFixed, bool desFixed, int desLevel, int mode);

// Why a category may not be deleted.
enum class DeleteRefusal { None, LockedNotes, OpenInEditor };
DeleteRefusal DeleteRefusalFor(int typeIndex, bool hasLockedNotes, int editTypeIndex);
QString DeleteQuestion(const QString& before, const QString& name, const QString& after, bool hasNotes,
                       const QString& notesLine);

// A note dropped on category `target`.
enum class NoteDrop { Ignore, CategoryMoved, RefuseOpenNote, Move };
NoteDrop NoteDropFor(int target, int current, bool fromTree, int editTypeIndex, int editNumber,
                     int draggedNumber);

} // namespace NotesPageRules
