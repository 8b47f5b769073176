#pragma once

#include "config/TextId.h"
#include "notes/ui/NotesPageRules.h"
#include "notes/ui/NotesPageServices.h"
#include "store/TDataTable.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class Configuration;
class InterfaceTexts;
class NotesListDelegate;
class NotesListModel;
class NotesStore;
class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QSplitter;
class TableNotifier;
class TDataTable;
class THyDataGrid;
class THyLabel;
class THySkinTreeView;
class THySpeedButton;
class THyTreeNode;
class UnlockKeyProvider;

// The parts the notes page works with; all outlive the page.
struct NotesPageParts {
    NotesStore& notes;
    Configuration& config;
    const InterfaceTexts& texts;
    UnlockKeyProvider& unlockKey;
    NotesPageHost& host;
    NotesPageActions& actions;
    NoteEditorLauncher& editor;
};

// Colours the page takes from the current skin.
struct NotesPageSkin {
    NotesPageRules::ListColors list;
    QColor line;
    QColor sortArrow;
};

// The notes page: the category tree on the left, the notes of one category
// (or the search results) on the right, the header bar with the page's
// buttons. It follows the store's tables, so notes and categories changed
// elsewhere show without a reload. The store belongs to the session; the page
// only binds its controls to it.
class NotesPage : public QWidget {
    Q_OBJECT
public:
    NotesPage(const NotesPageParts& parts, QWidget* parent = nullptr);
    ~NotesPage() override;

    // Entry points of the page module and the main window.
    void RefreshInteface();
    void RefreshSkin(const NotesPageSkin& skin);
    void RefreshIdle();
    void NavigateCurrent();
    // Writes the page settings and saves the store; false when a table could not be written.
    bool Save();
    void SetAutoCapture(bool watching);
    bool AutoCapture() const { return FWatching; }
    void LoadData(int typeIndex);
    // Search mode: the list shows `results` (nullptr leaves it); with the table's
    // notifier the list and the status line follow its changes.
    void SetSearchTable(TDataTable* results, TableNotifier* notifier = nullptr);
    bool SearchMode() const { return FSearchMode; }
    // The frame over the category panel that holds the search panel, and the
    // header parts search mode changes.
    QFrame& SearchFrame() const { return *FPnlSearch; }
    QLabel& TypeLabel() const { return *FLblType; }
    QLabel& PathLabel() const { return *FLblPath; }
    THySpeedButton& QueryButton() const { return *FSbQuery; }

    int TypeIndex() const;
    TDataTable* ShownTable() const { return FDT; }
    THyDataGrid& List() const { return *FList; }
    THySkinTreeView& Tree() const { return *FTree; }
    // The scroll bar the mouse wheel moves with the pointer at `globalPos`: the
    // tree's when the pointer is over the tree and its bar is shown, else the list's.
    QScrollBar* WheelScrollBar(const QPoint& globalPos) const;
    // Offered for a splitter move; refused widths leave the panel as it was.
    bool SetCategoryPanelWidth(int width);
    int CategoryPanelWidth() const;

    // The tree's menu actions, also for tests: the context node is the tree's SelectNode.
    void NewCategory(bool child);
    // Refusals and the question as the user sees them; true when deleted.
    bool DeleteCategory(int typeIndex);
    // A note row of the shown list dropped on a category.
    void DropNoteOnCategory(int row, int target);
    void UpdateTypeMenu();
    void UpdateTextMenu();
    void UpdateClipperMenu();

    // F2: the current note's caption in a field over its cell; Return or leaving the
    // field keeps what was typed, Escape drops it.
    void RenameNote();
    // A row just filed into the shown list goes where the header's sort order puts
    // it; its row then (the row as it is when no header sorts).
    int KeepSortOrder(int row);

    // The size status line 1 shows for a note row (-1 for none): its body's
    // characters when the body can be read, else its size cell.
    int ShownSize(const TRow* row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void rowIndexChanged(TDataTable* table, int index);
    void tableDataChanged(TDataTable* table, TDataTableChangeMode mode, TRow* row, TCell* cell, int data1,
                          int data2);

private:
    void buildHeader();
    void buildBody();
    void buildMenus();
    void buildKeys();
    void showTextMenu();
    void showTypeMenu();
    bool treeKey(const QKeyEvent* key);
    void follow(TableNotifier* notifier);
    void showSize();
    // Icon, caption and (where there is room) modification time.
    void setListColumns(int count);
    void layoutListColumns();
    void sortList(int column);
    // Names a screen reader gives the page's controls, and what it reads of a note row.
    void applyAccessibleTexts();
    QString accessibleCellText(int row, int column) const;
    void finishRename(QLineEdit* field, int number, bool keep);
    void bindTree();
    void placeHeader();
    void placeOverlays();
    void showCategory(int typeIndex, bool scrollToTop);
    void bindList(TDataTable* table);
    void listClick(const THyCell& cell, bool doubleClick);
    void openRow(int row, const QRect& cell = QRect());
    bool mayOpen(const TRow* row);
    void categoryChanged(THyTreeNode* node);
    void treeDropFinished(QObject* sender, THyTreeNode* src, THyTreeNode* des);
    void updatePath(const THyTreeNode* node);
    QString text(TextId id) const;
    bool english() const;
    TRow* currentRow() const;
    void writeSettings();

    NotesPageParts F;
    TDataTable* FDT = nullptr;
    TDataTable* FDTSearch = nullptr;
    bool FSearchMode = false;
    bool FWatching = false;
    int FPanelWidth = 150;
    THyTreeNode* FLastNode = nullptr;

    QFrame* FHeader = nullptr;
    QLabel* FLblType = nullptr;
    QLabel* FLblPath = nullptr;
    THySpeedButton* FSbMenu = nullptr;
    THySpeedButton* FSbCreateFromClip = nullptr;
    THySpeedButton* FSbCreate = nullptr;
    THySpeedButton* FSbQuery = nullptr;
    THySpeedButton* FSbWatch = nullptr;
    QSplitter* FSplitter = nullptr;
    QFrame* FPnlType = nullptr;
    QFrame* FPnlText = nullptr;
    THySkinTreeView* FTree = nullptr;
    THyDataGrid* FList = nullptr;
    NotesListModel* FListModel = nullptr;
    NotesListDelegate* FListDelegate = nullptr;
    QFrame* FPnlSearch = nullptr;
    QLabel* FPnlTextEditing = nullptr;

    QMenu* FPmType = nullptr;
    QMenu* FPmText = nullptr;
    QMenu* FPmClipper = nullptr;
};

// The name the page has in the window layouts.
using TfrmText = NotesPage;
