// The notes list's columns, header sorting and size line, and the page's keys;
// kept apart from the page's layout and category handling.
#include "config/Configuration.h"
#include "config/Texts.h"
#include "controls/THyDataGrid.h"
#include "controls/THySkinTreeView.h"
#include "controls/THySpeedButton.h"
#include "notes/CategoryRow.h"
#include "notes/NoteDisplay.h"
#include "notes/NoteRow.h"
#include "notes/NotesEnvironment.h"
#include "notes/NotesStore.h"
#include "notes/ui/NotesPage.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>

using namespace NotesPageRules;

namespace {

// The in-place caption field: Escape is its own, before any shortcut of the window.
class CaptionField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Set by RenameNote. On Escape it runs instead of QLineEdit's own handling, so the typed
    // caption is dropped rather than kept.
    std::function<void()> OnCancel;

protected:
    // Accepting Escape at ShortcutOverride makes Qt deliver it to this field as a key press, so a
    // window shortcut bound to Escape cannot take it first.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }
    // Escape ends here only when a cancel handler is set. Without one, it falls through to
    // QLineEdit like any other key.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && OnCancel) {
            OnCancel();
            return;
        }
        QLineEdit::keyPressEvent(event);
        // QLineEdit lets Return go on to its parent, where the list would open the note.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->accept();
    }
};

} // namespace

// Both shortcuts use WidgetWithChildrenShortcut, so New and Find fire only while the focus is
// inside the page. Find toggles the query button instead of opening the search itself, so the
// button's toggle handling decides what happens.
void NotesPage::buildKeys() {
    auto key = [this](const QKeySequence& sequence, auto slot) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    key(QKeySequence::New, [this] { F.actions.CreateNewNote(); });
    key(QKeySequence::Find, [this] { FSbQuery->toggle(); });
}

// UpdateTextMenu runs first so the items match the current row. The menu drops from the
// bottom-left of the current row's caption cell. With no table or no valid current row, it drops
// from the viewport's bottom-left.
void NotesPage::showTextMenu() {
    UpdateTextMenu();
    const int row = FDT ? FDT->RowIndex() : -1;
    QRect area = FList->viewport()->rect();
    if (row >= 0 && row < FDT->ItemCount())
        area = FList->CellRect(row, colCaption);
    FPmText->popup(FList->viewport()->mapToGlobal(area.bottomLeft()));
}

// Sends a keyboard QContextMenuEvent to the tree's viewport so the tree's own context-menu
// handling opens the menu. The point is the centre of the current item, or (4,4) when there is no
// visible current item.
void NotesPage::showTypeMenu() {
    const QModelIndex current = FTree->currentIndex();
    const QRect area = FTree->visualRect(current);
    const QPoint at = area.isValid() ? area.center() : QPoint(4, 4);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, FTree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(FTree->viewport(), &menu);
}

// Returns true when the key was used. The context-menu key works even with nothing selected. F2
// and Delete need a selected node and no modifiers.
bool NotesPage::treeKey(const QKeyEvent* key) {
    THyTreeNode* node = FTree->Selected();
    if (IsContextMenuKey(key->key(), key->modifiers())) {
        showTypeMenu();
        return true;
    }
    if (!node || key->modifiers() != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_F2) {
        FTree->ModifyNodeName(false);
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        // Delete follows the menu's rule: a non-fixed leaf can be deleted in a tree of 3 nodes but
        // not in a tree of 2. The key counts as used even when refused, so the tree never sees it.
        const TypeMenu menu = TypeMenuFor(CategoryRow(node->Data()).fixed(), node->HasChildren(),
                                          int(FTree->Model().AllNodes().size()));
        if (menu.deleteEnabled)
            DeleteCategory(FTree->Model().CategoryId(node));
        return true;
    }
    return false;
}

// Prefers the body's character count over the stored size cell. A locked note's body is read only
// while an unlock key is set. Otherwise, and whenever the body does not read, the size cell is
// used.
int NotesPage::ShownSize(const TRow* row) const {
    if (!row)
        return -1;
    // Notes of older versions hold twice their count until first edited: the body says what it is.
    if (!IsLocked(row) || !F.unlockKey.UnlockKey().isEmpty()) {
        const BodyRead body = F.notes.ReadTextBody(row);
        if (body.readable())
            return NoteDisplay::TextSize(body.text);
    }
    return NoteRow(row).size();
}

void NotesPage::showSize() {
    F.host.DisplayStateInfo(
        RowStatusText(ShownSize(currentRow()), text(Texts::NoteSize), text(Texts::Characters), english()), 1);
}

// A count of 3 adds the modification-time column, and each layout string then carries one more
// entry. The column captions are the first `count` dot-separated names of ListColumnNames. The
// icon column is excluded from header sorting.
void NotesPage::setListColumns(int count) {
    FList->SetColumnCount(count);
    FList->SetColumnCaption(text(Texts::ListColumnNames).split(u'.').mid(0, count).join(u'.'));
    const bool modified = count > colModified;
    FList->SetListMarginLeft(modified ? QStringLiteral("0,12,6") : QStringLiteral("0,12"));
    FList->SetListMarginRight(modified ? QStringLiteral("0,20,6") : QStringLiteral("0,20"));
    FList->SetListAlignment(modified ? QStringLiteral("0,0,0") : QStringLiteral("0,0"));
    FList->SetListGlyphAlignment(modified ? QStringLiteral("2,1,0") : QStringLiteral("2,1"));
    FList->SetListCursor(modified ? QStringLiteral("-21,0,0") : QStringLiteral("-21,0"));
    FList->NotSortIndexSet() = {colIcon};
    FList->SetSortInfo(1, -1);
}

// The time column stays only while the caption keeps 160 pixels beside the 32-pixel icon and the
// time. With width 400 and a 120-pixel time, 248 remains, so three columns are shown. Columns are
// rebuilt only when their count changes, but the percents are set on every call.
void NotesPage::layoutListColumns() {
    const DateTimeFormat& format = F.config.ProgramFormat();
    // The widest time of the year, and room for the cell's margins.
    const QString widest = format.format(format.shortDateFormat() + QStringLiteral(" hh:nn"),
                                         QDateTime(QDate(2028, 12, 28), QTime(20, 58)));
    const int modifiedWidth = QFontMetrics(FList->font()).horizontalAdvance(widest) + 20;
    const ListColumns columns = ListColumnsFor(FList->viewport()->width(), 32, modifiedWidth, 160);
    const int count = columns.modifiedShown ? 3 : 2;
    if (FList->ColumnCount() != count)
        setListColumns(count);
    FList->SetColumnPercent(columns.percents);
}

// The direction comes from the header arrow: 1 sorts ascending and any other value descending. The
// list is refreshed afterwards because the table's rows changed order under it. The icon column
// never sorts.
void NotesPage::sortList(int column) {
    if (!FDT || column == colIcon)
        return;
    const bool ascending = FList->HeaderArrow(column) == 1;
    const DateTimeFormat format = F.config.ProgramFormat();
    FDT->Sort(smCustom, [&](TRow* a, TRow* b) {
        const int order = CompareNotes(a, b, column, format);
        return ascending ? order : -order;
    });
    FList->RefreshListAndData();
}

// Only one caption field exists at a time: while one named editNoteCaption is open, this does
// nothing. The note number is captured rather than the row, so the rename still finds its note if
// rows move before the field closes.
void NotesPage::RenameNote() {
    if (!FDT || FList->findChild<QLineEdit*>(QStringLiteral("editNoteCaption")))
        return;
    const int row = FDT->RowIndex();
    if (row < 0 || row >= FDT->ItemCount())
        return;
    const int number = NotesStore::NoteNumber(FDT->Items(row));
    auto* field = new CaptionField(FList->viewport());
    field->setObjectName(QStringLiteral("editNoteCaption"));
    field->setAccessibleName(text(Texts::Caption));
    field->setText(NoteRow(FDT->Items(row)).caption());
    field->setGeometry(FList->CellRect(row, colCaption));
    field->selectAll();
    field->show();
    field->setFocus();
    // Escape ends the rename through OnCancel without keeping the text. Return and focus loss end
    // it through editingFinished, which keeps it.
    field->OnCancel = [this, field, number] { finishRename(field, number, false); };
    connect(field, &QLineEdit::editingFinished, this, [this, field, number] { finishRename(field, number, true); });
}

// OnCancel and editingFinished can both reach this for one field. The "finished" property makes
// the second call do nothing.
void NotesPage::finishRename(QLineEdit* field, int number, bool keep) {
    if (field->property("finished").toBool())
        return;
    field->setProperty("finished", true);
    // Gone for RenameNote at once, though deleted only later.
    field->setObjectName(QString());
    const QString caption = field->text().trimmed();
    field->hide();
    field->deleteLater();
    FList->setFocus();
    // An empty or whitespace-only caption is dropped, the same as Escape.
    if (!keep || caption.isEmpty())
        return;
    // The note's own row, and the search results' copy of it when they are shown.
    TRow* note = F.notes.FindNote(number);
    TRow* shown = FDT ? (FDT->IndexOfValue(NotesStore::ncNumber, number) >= 0
                             ? FDT->Items(FDT->IndexOfValue(NotesStore::ncNumber, number))
                             : nullptr)
                      : nullptr;
    // A note no longer in the store, or an unchanged caption, leaves everything as it is.
    // Otherwise each row gets the new caption and the same modification time.
    if (!note || NoteRow(note).caption() == caption)
        return;
    const QString now = F.notes.Environment().dateTimeText(F.notes.Environment().now());
    // When the shown row is the note's own row, it is listed once, so the note is written once.
    for (TRow* row : {note, shown == note ? nullptr : shown}) {
        if (!row)
            continue;
        MutableNoteRow(row).setCaption(caption);
        MutableNoteRow(row).setModified(now);
    }
}

// Sorting uses the last column whose header shows an arrow. The row is then found again by note
// number, since sorting moves it. In search mode, with an invalid row or with no arrow, the row
// comes back unchanged.
int NotesPage::KeepSortOrder(int row) {
    if (!FDT || FSearchMode || row < 0 || row >= FDT->ItemCount())
        return row;
    int column = -1;
    for (int c = 0; c < FList->ColumnCount(); ++c)
        if (FList->HeaderArrow(c) != 0)
            column = c;
    if (column < 0)
        return row;
    const int number = NotesStore::NoteNumber(FDT->Items(row));
    sortList(column);
    return FDT->IndexOfValue(NotesStore::ncNumber, number);
}

void NotesPage::applyAccessibleTexts() {
    FList->setAccessibleName(text(Texts::NotesListName));
    FTree->setAccessibleName(text(Texts::Categories));
    // The buttons that show only a picture are named by their tips.
    for (THySpeedButton* button : {FSbQuery, FSbCreate, FSbWatch, FSbCreateFromClip})
        button->setAccessibleName(button->toolTip());
    // Caption, time and size: what the list shows of a note, and what the status line adds.
    const QStringList columns = text(Texts::ListColumnNames).split(u'.');
    // value() gives an empty name when ListColumnNames has fewer parts than the index.
    FList->AccessibleColumns = {columns.value(colCaption), columns.value(colModified), text(Texts::Size)};
    FList->AccessibleCellText = [this](int row, int column) { return accessibleCellText(row, column); };
}

// These columns are the accessible ones set in applyAccessibleTexts (0 caption, 1 time, 2 size),
// not the grid's. Out-of-range rows and unknown columns read as empty.
QString NotesPage::accessibleCellText(int row, int column) const {
    if (!FDT || row < 0 || row >= FDT->ItemCount())
        return QString();
    const TRow* note = FDT->Items(row);
    const NoteRow cells(note);
    switch (column) {
    case 0:
        return cells.caption();
    case 1: {
        const DateTimeFormat& format = F.config.ProgramFormat();
        // Uses the same format as the list's time cell, but an unreadable time reads as empty
        // instead of the raw cell.
        const QDateTime time = NoteDisplay::ModifiedTime(cells.created(), cells.modified(), format);
        return time.isValid() ? format.format(format.shortDateFormat() + QStringLiteral(" hh:nn"), time)
                              : QString();
    }
    case 2: {
        const int size = ShownSize(note);
        return size < 0 ? QString() : QString::number(size) + u' ' + text(Texts::Characters);
    }
    default:
        return QString();
    }
}
