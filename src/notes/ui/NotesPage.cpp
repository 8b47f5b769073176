/*
 * Builds and runs the notes page: a hand-placed header strip above a splitter that holds the
 * category tree on the left and the notes grid on the right, plus two overlay panels on top. The
 * constructor creates widgets, then menus that attach to them, then binds the tree to the store
 * and shows the store's current category. Notes flow from NotesStore tables through NotesListModel
 * into the grid, and table notifiers report row and data changes back to the page's slots. FDT is
 * the table the list shows, either one category's notes or search results, and FSearchMode tells
 * which. Menu states and click outcomes are decided by NotesPageRules functions; the page applies
 * them and forwards the work to F.actions, F.host and F.editor.
 */
#include "notes/ui/NotesPage.h"

#include "config/Config.h"
#include "config/Configuration.h"
#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "config/Texts.h"
#include "controls/DragMime.h"
#include "controls/THyDataGrid.h"
#include "controls/THySkinTreeView.h"
#include "controls/THySpeedButton.h"
#include "notes/CategoryRow.h"
#include "notes/NoteRow.h"
#include "notes/NotesListModel.h"
#include "notes/NotesStore.h"
#include "notes/ui/NotesListDelegate.h"
#include "notes/ui/PageIcons.h"
#include "store/TableNotifier.h"

#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

using namespace NotesPageRules;

namespace {

// Height of the header strip; the splitter starts right below it, and header buttons are one pixel
// shorter.
constexpr int HeaderHeight = 26;
// Category panel width used when the configured one is refused by AcceptPanelWidth.
constexpr int DefaultPanelWidth = 150;

// Draws the 16x16 note picture: a pale page with ruled lines at y 4, 7 and 10 (the loop stops at
// 13).
QPixmap notePicture() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(QColor(255, 255, 240));
    p.drawRect(2, 1, 11, 13);
    for (int y = 4; y <= 11; y += 3)
        p.drawLine(4, y, 11, y);
    return pixmap;
}

// Draws the 16x16 padlock picture: an arc for the shackle, spanning 180 degrees given in Qt's
// sixteenths (2880), over a filled body.
QPixmap lockPicture() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 90, 20), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(4, 1, 8, 10, 0, 180 * 16);
    p.setBrush(QColor(220, 170, 40));
    p.drawRect(3, 7, 10, 7);
    return pixmap;
}

} // namespace

// A stored panel width the rules refuse is replaced by the default of 150.
NotesPage::NotesPage(const NotesPageParts& parts, QWidget* parent) : QWidget(parent), F(parts) {
    setObjectName(QStringLiteral("frmText"));
    const int width = F.config.ModuleValue(mnText, tcCategoryWidth, DefaultPanelWidth);
    FPanelWidth = AcceptPanelWidth(width) ? width : DefaultPanelWidth;

    // The order matters: buildMenus hands the tree its popup and adds shortcut actions to the
    // grid, so the tree and grid from buildBody must exist first.
    buildHeader();
    buildBody();
    buildMenus();
    buildKeys();

    // Notice covering the whole page while the note is edited elsewhere; it stays hidden until
    // RefreshIdle sees external editing.
    FPnlTextEditing = new QLabel(this);
    FPnlTextEditing->setObjectName(QStringLiteral("pnlTextEditing"));
    FPnlTextEditing->setAlignment(Qt::AlignCenter);
    FPnlTextEditing->setAutoFillBackground(true);
    FPnlTextEditing->setText(text(Texts::NoteEditedElsewhere));
    FPnlTextEditing->hide();
    // Raised because it is created after the header and splitter and must sit above them.
    FPnlTextEditing->raise();

    // RefreshInteface finds actions by object name, so it runs after the menus exist; the category
    // is shown only once the tree is bound.
    bindTree();
    RefreshInteface();
    SetAutoCapture(F.config.ModuleBool(mnText, tcWatchClipboard));
    // A non-negative index is set again on the store, and true scrolls the list to the top.
    showCategory(F.notes.TypeIndex(), true);
}

NotesPage::~NotesPage() {
    // The session writes the store and reports failures; here only the page's own settings.
    writeSettings();
    // Leaves the model bound to no table while the page goes away.
    FListModel->SetNotes(nullptr, nullptr);
}

QString NotesPage::text(TextId id) const {
    return F.texts.GetLangText(id);
}

// LangEnglish is also the value used when no language is set.
bool NotesPage::english() const {
    return F.config.Value(cpLanguage, LangEnglish) == LangEnglish;
}

void NotesPage::buildHeader() {
    FHeader = new QFrame(this);
    FHeader->setObjectName(QStringLiteral("pnlHeader"));
    FHeader->installEventFilter(this);
    FLblType = new QLabel(FHeader);
    FLblType->setObjectName(QStringLiteral("lblType"));
    FLblPath = new QLabel(FHeader);
    FLblPath->setObjectName(QStringLiteral("lblPath"));

    // Makes a flat header button one pixel shorter than the header; an empty caption leaves its
    // text unset.
    auto button = [this](const char* name, int width, const QString& caption = QString()) {
        auto* b = new THySpeedButton(FHeader);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(width, HeaderHeight - 1);
        b->setAutoRaise(true);
        // Tab reaches them, Space presses them.
        b->setFocusPolicy(Qt::TabFocus);
        if (!caption.isEmpty())
            b->setText(caption);
        return b;
    };
    // placeHeader lays these out from the right edge by these widths, so a change here shifts the
    // path label too.
    FSbMenu = button("sbMenu", 53);
    FSbCreateFromClip = button("sbCreateFromClip", 32);
    FSbCreate = button("sbCreate", 32);
    FSbQuery = button("sbQuery", 34);
    FSbWatch = button("sbWatch", 32);
    FSbQuery->setCheckable(true);
    FSbCreateFromClip->setIcon(ClipboardIcon(ClipboardMark::Add));
    FSbCreate->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    FSbQuery->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    FSbWatch->setIcon(ClipboardIcon(ClipboardMark::Watching));
    // Shown only while the clipboard is watched; SetAutoCapture toggles it.
    FSbWatch->hide();

    // The tooltip is rebuilt on each hover, so it tells whether the clipboard holds text at that
    // moment.
    FSbCreateFromClip->OnMouseEnter = [this](THySpeedButton* sender) {
        sender->setToolTip(F.host.ClipboardHasText()
                               ? text(Texts::NewFromClipboard)
                               : text(Texts::NewFromClipboard) + u' ' + text(Texts::ClipboardHoldsNoText));
    };
    connect(FSbCreate, &QToolButton::clicked, this, [this] { F.actions.CreateNewNote(); });
    connect(FSbCreateFromClip, &QToolButton::clicked, this, [this] { F.actions.CreateFromClipboard(); });
    connect(FSbQuery, &QToolButton::toggled, this, [this](bool on) { F.actions.ShowSearch(on); });
    connect(FSbWatch, &QToolButton::clicked, this, [this] { SetAutoCapture(false); });
    // The menu's check and hotkey captions are refreshed just before it pops up under the button.
    connect(FSbMenu, &QToolButton::clicked, this, [this] {
        UpdateClipperMenu();
        FPmClipper->popup(FSbMenu->mapToGlobal(QPoint(0, FSbMenu->height())));
    });
}

void NotesPage::buildBody() {
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setObjectName(QStringLiteral("Splitter1"));
    FSplitter->setHandleWidth(5);
    // Neither pane can be dragged down to nothing.
    FSplitter->setChildrenCollapsible(false);

    FPnlType = new QFrame(FSplitter);
    FPnlType->setObjectName(QStringLiteral("pnlType"));
    auto* typeLayout = new QVBoxLayout(FPnlType);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    FTree = new THySkinTreeView(FPnlType);
    FTree->setObjectName(QStringLiteral("tvType"));
    FTree->setIndentation(19);
    FTree->setHeaderHidden(true);
    FTree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A name too long for the panel loses its middle, so that the count at its end shows.
    FTree->setTextElideMode(Qt::ElideMiddle);
    typeLayout->addWidget(FTree);

    FPnlText = new QFrame(FSplitter);
    FPnlText->setObjectName(QStringLiteral("pnlText"));
    auto* textLayout = new QVBoxLayout(FPnlText);
    textLayout->setContentsMargins(0, 0, 0, 0);
    FList = new THyDataGrid(FPnlText);
    FList->setObjectName(QStringLiteral("FList"));
    FList->setFont(QFont(QStringLiteral("Tahoma"), 9));
    FList->SetDrawGridLine(true);
    FList->SetCreateItemFully(false);
    FList->SetSelColIndex(NotesStore::ncSelected);
    FList->SetRowHeight(29);
    setListColumns(3);
    FList->SetDisplayHeader(true);
    FListModel = new NotesListModel(this);
    // The date format is read on each call, so a changed program format shows without rebinding.
    FListModel->SetModifiedText(
        [this](const TRow* row) { return ModifiedCellText(row, F.config.ProgramFormat()); });
    FList->SetModel(FListModel);
    FListDelegate = new NotesListDelegate(this);
    FListDelegate->SetPictures({notePicture(), lockPicture()});
    FList->SetItemDelegate(FListDelegate);
    FList->CreateCanvas();
    // The grid's filter catches its keys and the viewport's filter catches resizes for the column
    // layout.
    FList->installEventFilter(this);
    FList->viewport()->installEventFilter(this);
    textLayout->addWidget(FList);

    FList->OnListClick = [this](const THyCell& cell) { listClick(cell, false); };
    FList->OnListDblClick = [this](const THyCell& cell) { listClick(cell, true); };
    FList->OnHeaderClick = [this](QAbstractButton*, int column) { sortList(column); };
    // Whether a drag starts depends on the column and on search mode, as CanDragRow decides.
    FList->OnListBeforeDrag = [this](const THyCell& cell, bool& allow) {
        allow = CanDragRow(cell.ColIndex, FSearchMode);
    };
    // Right and middle buttons both open the note menu; the clicked row becomes current first, so
    // the menu's states describe that row. A click outside the rows keeps the current row.
    FList->OnListMouseDown = [this](const THyCell& cell, Qt::MouseButton button, Qt::KeyboardModifiers,
                                    QPoint global) {
        if (button != Qt::RightButton && button != Qt::MiddleButton)
            return;
        if (FDT && cell.RowIndex >= 0 && cell.RowIndex < FDT->ItemCount())
            FDT->SetRowIndex(cell.RowIndex);
        UpdateTextMenu();
        FPmText->popup(global);
    };
    FTree->installEventFilter(this);

    FSplitter->addWidget(FPnlType);
    FSplitter->addWidget(FPnlText);
    // Only the note pane grows with the page; the category panel keeps its width.
    FSplitter->setStretchFactor(0, 0);
    FSplitter->setStretchFactor(1, 1);
    // A drag to a width the rules refuse snaps the splitter back to the last accepted width.
    connect(FSplitter, &QSplitter::splitterMoved, this, [this](int pos, int) {
        if (!SetCategoryPanelWidth(pos))
            SetCategoryPanelWidth(FPanelWidth);
    });

    // A child of the page, not of the splitter; placeOverlays lays it over the category panel.
    FPnlSearch = new QFrame(this);
    FPnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    FPnlSearch->setAutoFillBackground(true);
    FPnlSearch->hide();
}

void NotesPage::buildMenus() {
    // Captions start empty; RefreshInteface fills them by object name, so the names here must
    // match its table.
    auto add = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    FPmType = new QMenu(this);
    FPmType->setObjectName(QStringLiteral("pmType"));
    connect(add(FPmType, "muTypeNew", QString()), &QAction::triggered, this, [this] { NewCategory(false); });
    connect(add(FPmType, "muTypeNewChild", QString()), &QAction::triggered, this,
            [this] { NewCategory(true); });
    connect(add(FPmType, "muTypeModifyName", QString()), &QAction::triggered, this,
            [this] { FTree->ModifyNodeName(true); });
    add(FPmType, "muTypeAlignCenter", QString())->setVisible(false);
    connect(add(FPmType, "muTypeDelete", QString()), &QAction::triggered, this,
            [this] { DeleteCategory(FTree->SelectNodeIndex()); });
    connect(FPmType, &QMenu::aboutToShow, this, &NotesPage::UpdateTypeMenu);
    // Clears the tree's drop target once the menu closes.
    connect(FPmType, &QMenu::aboutToHide, this, [this] { FTree->SetDropTarget(nullptr); });
    FTree->SetPopupMenu(FPmType);

    FPmText = new QMenu(this);
    FPmText->setObjectName(QStringLiteral("pmText"));
    connect(add(FPmText, "muTextDelete", QString()), &QAction::triggered, this,
            [this] { F.actions.DeleteNote(); });
    connect(add(FPmText, "muTextRestore", QString()), &QAction::triggered, this,
            [this] { F.actions.RestoreNote(); });
    FPmText->addSeparator();
    connect(add(FPmText, "muTextPaste", QString()), &QAction::triggered, this,
            [this] { F.actions.PasteNote(); });
    connect(add(FPmText, "muTextCopyCaption", QString()), &QAction::triggered, this,
            [this] { F.actions.CopyNote(CopyMode::Caption, true); });
    connect(add(FPmText, "muTextCopyContent", QString()), &QAction::triggered, this,
            [this] { F.actions.CopyNote(CopyMode::Content, true); });
    FPmText->addSeparator();
    // The list's keys, shown in its menu; they follow the menu's enabled states.
    const std::pair<const char*, QKeySequence> keys[] = {
        {"muTextDelete", QKeySequence(Qt::Key_Delete)},
        {"muTextCopyContent", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"muTextCopyCaption", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
    };
    // Each action joins the grid with a widget shortcut context, so the key works only while the
    // grid has focus, and a menu item that UpdateTextMenu disables also stops its key.
    for (const auto& [name, key] : keys) {
        QAction* action = FPmText->findChild<QAction*>(QLatin1String(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
        FList->addAction(action);
    }
    // Checkable, so triggered carries the new state, passed on as highlight on or off.
    QAction* highlight = add(FPmText, "muTextBGColor", QString());
    highlight->setCheckable(true);
    connect(highlight, &QAction::triggered, this, [this](bool on) { F.actions.SetHighlight(on); });
    connect(add(FPmText, "muTextLock", QString()), &QAction::triggered, this,
            [this] { F.actions.LockNote(); });
    connect(add(FPmText, "muTextUnlock", QString()), &QAction::triggered, this,
            [this] { F.actions.UnlockNote(); });
    FPmText->addSeparator();
    connect(add(FPmText, "muTextSaveAs", QString()), &QAction::triggered, this,
            [this] { F.actions.SaveNoteAs(); });

    FPmClipper = new QMenu(this);
    FPmClipper->setObjectName(QStringLiteral("pmClipper"));
    // The check is the new watch state; UpdateClipperMenu resets it from FWatching before each
    // popup.
    QAction* watch = add(FPmClipper, "muWatchClipboard", QString());
    watch->setCheckable(true);
    connect(watch, &QAction::triggered, this, [this](bool on) { SetAutoCapture(on); });
    add(FPmClipper, "muClipperNew", QString())->setVisible(false);
    add(FPmClipper, "muCreateFromClipboard", QString())->setVisible(false);
    connect(add(FPmClipper, "muCreateFromTextFile", QString()), &QAction::triggered, this,
            [this] { F.actions.CreateFromTextFiles(); });
    connect(add(FPmClipper, "muClear", QString()), &QAction::triggered, this,
            [this] { F.actions.ClearCategory(); });
    FPmClipper->addSeparator();
    // Tags 0 and 1 match the hotkeys UpdateClipperMenu reads through HotKeyOf.
    connect(add(FPmClipper, "muPickByHK", QString()), &QAction::triggered, this,
            [this] { F.actions.ExplainHotKey(0); });
    connect(add(FPmClipper, "muAppendByHK", QString()), &QAction::triggered, this,
            [this] { F.actions.ExplainHotKey(1); });
    add(FPmClipper, "muSaveDAT", QString())->setVisible(false);
    // The host's auto-hide is held off for as long as this menu is open.
    connect(FPmClipper, &QMenu::aboutToShow, this, [this] { F.host.SetAutoHideBlocked(true); });
    connect(FPmClipper, &QMenu::aboutToHide, this, [this] { F.host.SetAutoHideBlocked(false); });
}

// Gives the tree the category table and the notes tables, makes it follow each table's notifier,
// and wires store signals to refresh tree, path and list.
void NotesPage::bindTree() {
    NotesStore& store = F.notes;
    FTree->InitData(&store.TypeDT(), &store.DTArray());
    QList<QPixmap> images;
    // Each picture goes in twice, giving six images, two per kind: folder, bin and detailed view.
    const QStyle::StandardPixmap kinds[] = {QStyle::SP_DirIcon, QStyle::SP_TrashIcon,
                                            QStyle::SP_FileDialogDetailedView};
    for (QStyle::StandardPixmap kind : kinds) {
        const QPixmap picture = style()->standardIcon(kind).pixmap(16, 16);
        images << picture << picture;
    }
    FTree->SetImages(images);
    if (TableNotifier* notifier = store.notifier(store.TypeDT()))
        FTree->Follow(*notifier);
    // Null entries are skipped; tables made later are followed through notesTableCreated.
    for (const auto& table : store.DTArray()) {
        if (table)
            if (TableNotifier* notifier = store.notifier(*table))
                FTree->Follow(*notifier);
    }
    connect(&store, &NotesStore::notesTableCreated, this, [this](TDataTable* table, int) {
        if (TableNotifier* notifier = F.notes.notifier(*table))
            FTree->Follow(*notifier);
    });
    // After categories are reset, the tree is redrawn and the store's current category loaded
    // again.
    connect(&store, &NotesStore::categoriesReset, this, [this] {
        FTree->RefreshDisplay(true);
        LoadData(F.notes.TypeIndex());
    });
    // A rename or move anywhere above the shown category changes its path.
    auto refreshPath = [this](int) { updatePath(FTree->FindNodeByIndex(TypeIndex())); };
    connect(&store, &NotesStore::categoryRenamed, this, refreshPath);
    connect(&store, &NotesStore::categoryMoved, this, refreshPath);
    // Refreshes the list only when it shows that category; in search mode it holds results and is
    // left as is.
    connect(&store, &NotesStore::notesReset, this, [this](int typeIndex) {
        if (!FSearchMode && typeIndex == TypeIndex())
            FList->RefreshListAndData();
    });
    FTree->RefreshDisplay(true);

    FTree->OnChange = [this](THySkinTreeView*, THyTreeNode* node) { categoryChanged(node); };
    FTree->OnDragDropFinished = [this](QObject* sender, THyTreeNode* src, THyTreeNode* des) {
        treeDropFinished(sender, src, des);
    };
    // A drop is judged from whether source and target are fixed categories, the target's level and
    // the drop mode.
    FTree->OnDragOverIsAccept = [this](THySkinTreeView*, THyTreeNode* src, int, THyTreeNode* des, int mode,
                                       bool& accept) {
        accept = AcceptCategoryDrop(CategoryRow(src->Data()).fixed(), CategoryRow(des->Data()).fixed(),
                                    des->Level(), mode);
    };
}

// ---- Layout -------------------------------------------------------------

void NotesPage::placeHeader() {
    // Lays the header out by hand: the type label at the left, centred vertically, then the
    // buttons from the right edge leftward, and the path label in the space between.
    const int w = FHeader->width();
    FLblType->move(6, (HeaderHeight - FLblType->sizeHint().height()) / 2);
    FLblType->resize(FLblType->sizeHint());
    // Right-hand buttons with their spacers and dividers, from the right edge.
    int x = w - 13; // Bevel1
    auto place = [&x](QWidget* widget, int gap) {
        x -= widget->width();
        widget->move(x, 0);
        x -= gap;
    };
    place(FSbMenu, 20);          // spSkinBevel1
    place(FSbCreateFromClip, 0); //
    place(FSbCreate, 0);         //
    place(FSbQuery, 20 + 12);    // spSkinBevel2, Bevel2
    // isVisibleTo counts the button as shown even while the page itself is hidden.
    if (FSbWatch->isVisibleTo(this))
        place(FSbWatch, 0);
    // The path starts 6 pixels into the note pane; its width is clamped at zero when the buttons
    // leave no room.
    const int pathLeft = FPnlText->geometry().left() + 6;
    FLblPath->setGeometry(pathLeft, 0, qMax(0, x - pathLeft - 4), HeaderHeight);
}

// The notice fills the page; the search panel takes the category panel's rectangle, moved from
// splitter to page coordinates by the splitter's position.
void NotesPage::placeOverlays() {
    FPnlTextEditing->setGeometry(rect());
    FPnlTextEditing->raise();
    FPnlSearch->setGeometry(FPnlType->geometry().translated(FSplitter->pos()));
    FPnlSearch->raise();
}

// The header and splitter are placed by hand. The category panel keeps FPanelWidth and the note
// pane gets the rest after the handle: 800 wide, 150 and a handle of 5 give 645.
void NotesPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FHeader->setGeometry(0, 0, width(), HeaderHeight);
    FSplitter->setGeometry(0, HeaderHeight, width(), qMax(0, height() - HeaderHeight));
    QList<int> sizes{FPanelWidth, qMax(0, width() - FPanelWidth - FSplitter->handleWidth())};
    FSplitter->setSizes(sizes);
    placeHeader();
    placeOverlays();
}

// Each show redraws the tree and loads the current category again, so changes made while hidden
// appear.
void NotesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeHeader();
    FTree->RefreshDisplay(false);
    LoadData(TypeIndex());
}

// A refused width leaves the splitter untouched and returns false, which the splitterMoved handler
// uses to snap back.
bool NotesPage::SetCategoryPanelWidth(int width) {
    if (!AcceptPanelWidth(width))
        return false;
    FPanelWidth = width;
    FSplitter->setSizes({width, qMax(0, FSplitter->width() - width - FSplitter->handleWidth())});
    placeHeader();
    placeOverlays();
    return true;
}

int NotesPage::CategoryPanelWidth() const {
    return FPanelWidth;
}

// On the grid, Return or Enter opens the current note, the context-menu key shows the note menu
// and a bare F2 renames; these are consumed.
bool NotesPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            NavigateCurrent();
            return true;
        }
        if (IsContextMenuKey(key->key(), key->modifiers())) {
            showTextMenu();
            return true;
        }
        if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
            RenameNote();
            return true;
        }
    }
    // The viewport's width is the one the columns share, known only once it has its size.
    if (FList && watched == FList->viewport() && event->type() == QEvent::Resize)
        layoutListColumns();
    // The tree's keys go to treeKey, and only those it reports as handled are consumed.
    if (watched == FTree && event->type() == QEvent::KeyPress && treeKey(static_cast<QKeyEvent*>(event)))
        return true;
    // A click on the header while the search panel shows gives it focus; the click is still passed
    // on.
    if (watched == FHeader && event->type() == QEvent::MouseButtonPress && FPnlSearch->isVisible())
        FPnlSearch->setFocus();
    return QWidget::eventFilter(watched, event);
}

// ---- Categories ---------------------------------------------------------

int NotesPage::TypeIndex() const {
    return F.notes.TypeIndex();
}

// When the tree does not navigate to the category, it is shown directly without scrolling to the
// top.
void NotesPage::LoadData(int typeIndex) {
    if (!FTree->Navigate(typeIndex))
        showCategory(typeIndex, false);
}

// A negative index keeps the store's current category, which SetSearchTable uses to leave search.
// Every call leaves search mode, resets the sort, binds the list anew and clears the selection and
// both status fields.
void NotesPage::showCategory(int typeIndex, bool scrollToTop) {
    if (typeIndex >= 0)
        F.notes.SetTypeIndex(typeIndex);
    TDataTable* table = F.notes.CreateFileDT(F.notes.TypeIndex());
    FSearchMode = false;
    FList->SetSortInfo(1, -1);
    bindList(table);
    if (scrollToTop)
        FList->SetScrollPosition(0);
    FTree->RefreshNodeText(F.notes.TypeIndex());
    // No row starts selected: the grid's selection and the table's row index are both cleared.
    if (FDT) {
        FList->SelectItem(selNone, -1);
        FDT->SetRowIndex(-1);
    }
    F.host.DisplayStateInfo(QString(), 1);
    F.host.DisplayStateInfo(QString(), 2);
}

// A null table binds the model to nothing and follows no notifier.
void NotesPage::bindList(TDataTable* table) {
    FDT = table;
    TableNotifier* notifier = table ? F.notes.notifier(*table) : nullptr;
    FListModel->SetNotes(table, notifier);
    follow(notifier);
    FList->RefreshListAndData();
}

// UniqueConnection lets a notifier be followed again on each bind without doubling the slots;
// notifiers of tables shown earlier stay connected, which is why the slots check the table against
// FDT.
void NotesPage::follow(TableNotifier* notifier) {
    if (!notifier)
        return;
    connect(notifier, &TableNotifier::rowIndexChanged, this, &NotesPage::rowIndexChanged,
            Qt::UniqueConnection);
    connect(notifier, &TableNotifier::dataChanged, this, &NotesPage::tableDataChanged, Qt::UniqueConnection);
}

// Null results leave search and show the current category from the top. Otherwise the results
// become FDT and the model also gets the category table.
void NotesPage::SetSearchTable(TDataTable* results, TableNotifier* notifier) {
    if (!results) {
        showCategory(-1, true);
        return;
    }
    FDTSearch = results;
    FSearchMode = true;
    FDT = results;
    FList->SetSortInfo(1, -1);
    FListModel->SetSearchResults(results, notifier, &F.notes.TypeDT());
    follow(notifier);
    FList->RefreshListAndData();
}

// The tree's bar is chosen only for a point over the visible tree while that bar shows; any other
// point scrolls the list.
QScrollBar* NotesPage::WheelScrollBar(const QPoint& globalPos) const {
    QScrollBar* treeBar = FTree->verticalScrollBar();
    const bool overTree = FTree->isVisible() && FTree->rect().contains(FTree->mapFromGlobal(globalPos));
    if (overTree && treeBar->isVisible())
        return treeBar;
    return FList->verticalScrollBar();
}

// Notifications from a table other than the shown one are ignored.
void NotesPage::rowIndexChanged(TDataTable* table, int) {
    if (table != FDT)
        return;
    showSize();
    F.host.DisplayStateInfo(QString(), 2);
    // The list's keys go by the menu's states.
    UpdateTextMenu();
}

void NotesPage::tableDataChanged(TDataTable* table, TDataTableChangeMode mode, TRow* row, TCell*, int, int) {
    // The editor writes the size when it saves: the line follows.
    if (table == FDT && mode == cmCellEdit && row && row == currentRow())
        showSize();
}

// Ignored while the tree has a change pending or when no node is given.
void NotesPage::categoryChanged(THyTreeNode* node) {
    if (FTree->Pending() || !node)
        return;
    showCategory(FTree->Model().CategoryId(node), true);
    FLastNode = node;
    updatePath(node);
}

void NotesPage::updatePath(const THyTreeNode* node) {
    FLblPath->setText(node ? FTree->GetNodePathString(node) : QString());
}

// The new category goes next to, or under, the node the popup was opened on, or the selected node
// when there is none; on success the name is edited in place.
void NotesPage::NewCategory(bool child) {
    THyTreeNode* context = FTree->SelectNode();
    if (!context)
        context = FTree->Selected();
    if (FTree->CreateNode(context, text(Texts::NewCategory), child, NotesStore::kindOrdinary, 0))
        FTree->ModifyNodeName(false);
}

// Refuses in order: a missing table or negative index, a fixed category, locked notes or a note
// open in the editor (DeleteRefusalFor), then a declined confirmation. Returns true only once the
// category is gone.
bool NotesPage::DeleteCategory(int typeIndex) {
    NotesStore& store = F.notes;
    TDataTable* notes = store.CreateFileDT(typeIndex);
    if (!notes || typeIndex < 0)
        return false;
    // The menu never offers it; the recycle bin and the drafts stay whatever the caller asks.
    const CategoryRow category(store.TypeDT().Items(typeIndex));
    if (category.fixed())
        return false;
    bool locked = false;
    // Stops at the first locked note.
    for (int i = 0; i < notes->ItemCount() && !locked; ++i)
        locked = IsLocked(notes->Items(i));
    switch (DeleteRefusalFor(typeIndex, locked, F.editor.EditTypeIndex())) {
    case DeleteRefusal::LockedNotes:
        F.host.ShowMessage(text(Texts::CategoryHoldsLockedNotes));
        return false;
    case DeleteRefusal::OpenInEditor:
        F.host.ShowMessage(text(Texts::CategoryNoteBeingEdited));
        return false;
    case DeleteRefusal::None:
        break;
    }
    // The question includes the final warning only when the category holds notes.
    if (!F.host.Confirm(DeleteQuestion(text(Texts::AskDeleteCategory), category.name(),
                                       text(Texts::AskDeleteCategoryEnd), notes->ItemCount() > 0,
                                       text(Texts::EveryNoteDeletedForGood))))
        return false;
    const bool shown = typeIndex == TypeIndex();
    // The list is unbound from the table before the store deletes the category, so the model is
    // not left on it.
    if (FDT == notes) {
        FDT = nullptr;
        FListModel->SetNotes(nullptr, nullptr);
    }
    store.DeleteCategory(typeIndex);
    FTree->DeleteNode(typeIndex);
    // When the shown category went or the list was unbound, the page follows the tree's new
    // selection, or the drafts category when nothing is selected.
    if (shown || !FDT) {
        // The tree selected a neighbour (or nothing); show what it shows.
        THyTreeNode* node = FTree->Selected();
        const int next = node ? FTree->Model().CategoryId(node) : store.DraftsIndex();
        showCategory(next, true);
        updatePath(node);
    }
    return true;
}

// A category dragged in the tree sets the path from the moved node, unless it landed on the shown
// category. A note dragged from the list moves from the row where the drag started, or else the
// current row.
void NotesPage::treeDropFinished(QObject* sender, THyTreeNode* src, THyTreeNode* des) {
    if (!des)
        return;
    if (sender == FTree && src) {
        if (FTree->Model().CategoryId(des) != TypeIndex())
            updatePath(src);
        return;
    }
    if (sender != FList || !FDT)
        return;
    const int row = FList->DragStartIndex() >= 0 ? FList->DragStartIndex() : FDT->RowIndex();
    DropNoteOnCategory(row, FTree->Model().CategoryId(des));
}

// Nothing moves in search mode or for a row outside the table. After a move both categories' tree
// texts are refreshed, since the names carry their counts.
void NotesPage::DropNoteOnCategory(int row, int target) {
    if (!FDT || FSearchMode || row < 0 || row >= FDT->ItemCount())
        return;
    TRow* dragged = FDT->Items(row);
    switch (NoteDropFor(target, TypeIndex(), false, F.editor.EditTypeIndex(), F.editor.EditNumber(),
                        NotesStore::NoteNumber(dragged))) {
    case NoteDrop::Ignore:
    case NoteDrop::CategoryMoved:
        return;
    case NoteDrop::RefuseOpenNote:
        F.host.ShowMessage(text(Texts::OpenNoteCannotMove));
        return;
    case NoteDrop::Move:
        break;
    }
    if (!F.notes.MoveText(TypeIndex(), row, target))
        return;
    FList->RefreshListAndData();
    FTree->RefreshNodeText(TypeIndex());
    FTree->RefreshNodeText(target);
}

// ---- The list -------------------------------------------------------------

TRow* NotesPage::currentRow() const {
    if (!FDT)
        return nullptr;
    const int index = FDT->RowIndex();
    return index >= 0 && index < FDT->ItemCount() ? FDT->Items(index) : nullptr;
}

// Unlocked notes, and any note once the unlock key is held, open at once; otherwise the user is
// asked for the key and the answer decides.
bool NotesPage::mayOpen(const TRow* row) {
    if (!IsLocked(row) || F.unlockKey.HasUnlockKey())
        return true;
    return F.unlockKey.RequestUnlockKey();
}

void NotesPage::openRow(int row, const QRect& cell) {
    if (!FDT || row < 0 || row >= FDT->ItemCount())
        return;
    const int number = NotesStore::NoteNumber(FDT->Items(row));
    if (!mayOpen(FDT->Items(row)))
        return;
    // The prompt runs the event loop, where the list may have changed: the note is
    // found again by its number.
    if (!FDT)
        return;
    // Example: note 42 was at row 3 and a row above it went during the prompt, so row 3 now holds
    // another number and row becomes the index of 42; the check below drops it if that index is
    // outside the table. A negative number skips the lookup.
    if (number >= 0 && (row >= FDT->ItemCount() || NotesStore::NoteNumber(FDT->Items(row)) != number))
        row = FDT->IndexOfValue(NotesStore::ncNumber, number);
    if (row < 0 || row >= FDT->ItemCount())
        return;
    int typeIndex = TypeIndex();
    // A search result takes the category read from its own row, with the current category passed
    // in.
    if (FSearchMode)
        typeIndex = NoteRow(FDT->Items(row)).category(typeIndex);
    F.editor.OpenNote(typeIndex, row, cell);
}

// ClickActionFor decides from the column, the double click, the row and whether the unlock key is
// missing.
void NotesPage::listClick(const THyCell& cell, bool doubleClick) {
    if (!FDT || cell.RowIndex < 0 || cell.RowIndex >= FDT->ItemCount())
        return;
    TRow* row = FDT->Items(cell.RowIndex);
    switch (ClickActionFor(cell.ColIndex, doubleClick, row, !F.unlockKey.HasUnlockKey())) {
    case ClickAction::None:
        break;
    case ClickAction::Open: {
        // The editor's first placement goes by the cell on the screen.
        const QRect area = FList->CellRect(cell.RowIndex, cell.ColIndex);
        openRow(cell.RowIndex, QRect(FList->viewport()->mapToGlobal(area.topLeft()), area.size()));
        break;
    }
    case ClickAction::Copy: {
        // Ctrl held at the time of the click copies the caption alone.
        const bool ctrl = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
        F.actions.CopyNote(ctrl ? CopyMode::Caption : CopyMode::ContentOrCaption, true);
        break;
    }
    case ClickAction::CopyCaption:
        F.actions.CopyNote(CopyMode::Caption, true);
        break;
    }
}

// A row index of -1 (no selection) is dropped by openRow's range check.
void NotesPage::NavigateCurrent() {
    if (FDT)
        openRow(FDT->RowIndex());
}

// ---- Menus ----------------------------------------------------------------

void NotesPage::UpdateTypeMenu() {
    // Runs just before the popup; only new subcategory and delete change state.
    THyTreeNode* node = FTree->SelectNode();
    const TypeMenu menu = TypeMenuFor(node && CategoryRow(node->Data()).fixed(), node && node->HasChildren(),
                                      int(FTree->Model().AllNodes().size()));
    FPmType->findChild<QAction*>(QStringLiteral("muTypeNewChild"))->setEnabled(menu.newChildEnabled);
    FPmType->findChild<QAction*>(QStringLiteral("muTypeDelete"))->setEnabled(menu.deleteEnabled);
}

// The recycle-bin flag counts only outside search. Also run on row changes, so the grid's shortcut
// keys follow the menu's enabled states.
void NotesPage::UpdateTextMenu() {
    const TextMenu menu = TextMenuFor(currentRow(), !FSearchMode && TypeIndex() == F.notes.RecycleBinIndex(),
                                      FSearchMode, F.notes.RecycleBinIndex());
    auto item = [this](const char* name) { return FPmText->findChild<QAction*>(QLatin1String(name)); };
    item("muTextDelete")->setEnabled(menu.deleteEnabled);
    item("muTextRestore")->setVisible(menu.restoreVisible);
    item("muTextRestore")->setEnabled(menu.restoreEnabled);
    item("muTextPaste")->setEnabled(menu.pasteEnabled);
    item("muTextCopyCaption")->setEnabled(menu.copyCaptionEnabled);
    item("muTextCopyContent")->setEnabled(menu.copyContentEnabled);
    item("muTextBGColor")->setEnabled(menu.highlightEnabled);
    item("muTextBGColor")->setChecked(menu.highlightChecked);
    item("muTextLock")->setEnabled(menu.lockEnabled);
    item("muTextUnlock")->setEnabled(menu.unlockEnabled);
    item("muTextSaveAs")->setEnabled(menu.saveAsEnabled);
}

void NotesPage::UpdateClipperMenu() {
    const ClipperMenu menu =
        ClipperMenuFor(FWatching, !FSearchMode && TypeIndex() == F.notes.RecycleBinIndex(),
                       FDT ? FDT->ItemCount() : 0, FSearchMode);
    auto item = [this](const char* name) { return FPmClipper->findChild<QAction*>(QLatin1String(name)); };
    item("muWatchClipboard")->setChecked(menu.watchChecked);
    item("muCreateFromTextFile")->setEnabled(menu.createFromFileEnabled);
    item("muClear")->setEnabled(menu.clearEnabled);
    const char* names[] = {"muPickByHK", "muAppendByHK"};
    const TextId captions[] = {Texts::OneKeyCapture, Texts::OneKeyAppend};
    for (int tag = 0; tag < 2; ++tag) {
        const NotesPageHost::HotKey key = F.host.HotKeyOf(tag);
        const HotKeyItem hk = HotKeyItemFor(text(captions[tag]), key.enabled, key.modifiers, key.key,
                                            text(Texts::HotKeyDisabled));
        QAction* action = item(names[tag]);
        // A tab before the shortcut makes QMenu show it as a right-aligned key column; with no
        // shortcut only the caption shows.
        action->setText(hk.shortcut.isEmpty() ? hk.caption : hk.caption + u'\t' + hk.shortcut);
    }
}

// ---- Entry points -----------------------------------------------------------

void NotesPage::RefreshInteface() {
    // Re-applies every language text. findChild on the page also finds menu actions, since the
    // menus are the page's children.
    FLblType->setText(text(Texts::Categories));
    FSbQuery->setToolTip(text(Texts::Search));
    FSbCreate->setToolTip(text(Texts::NewNote));
    FSbWatch->setToolTip(text(Texts::WatchClipboard));
    FSbCreateFromClip->setToolTip(text(Texts::NewFromClipboard));
    FSbMenu->setText(text(Texts::Menu));
    const std::pair<const char*, TextId> captions[] = {
        {"muTypeNew", Texts::NewCategoryMenu},
        {"muTypeNewChild", Texts::NewSubcategory},
        {"muTypeModifyName", Texts::Rename},
        {"muTypeDelete", Texts::DeleteCategory},
        {"muWatchClipboard", Texts::WatchClipboardMenu},
        {"muCreateFromTextFile", Texts::ImportTextFiles},
        {"muClear", Texts::Empty},
        {"muTextDelete", Texts::Delete},
        {"muTextPaste", Texts::Paste},
        {"muTextRestore", Texts::RestoreNote},
        {"muTextSaveAs", Texts::SaveAs},
        {"muTextCopyContent", Texts::CopyText},
        {"muTextCopyCaption", Texts::CopyCaption},
        {"muTextLock", Texts::Lock},
        {"muTextUnlock", Texts::Unlock},
        {"muTextBGColor", Texts::Highlight},
    };
    for (const auto& [name, id] : captions) {
        if (auto* action = findChild<QAction*>(QLatin1String(name)))
            action->setText(text(id));
    }
    // Column captions come as one dot-separated string, cut to the grid's column count: "A.B.C.D"
    // with 3 columns becomes "A.B.C".
    FList->SetColumnCaption(text(Texts::ListColumnNames).split(u'.').mid(0, FList->ColumnCount()).join(u'.'));
    applyAccessibleTexts();
    UpdateClipperMenu();
    placeHeader();
}

void NotesPage::RefreshSkin(const NotesPageSkin& skin) {
    FListDelegate->SetColors(skin.list);
    if (F.config.Language() == LangChinese) {
        // Tahoma has no Chinese glyphs; the whole page, list included, takes the Chinese UI font.
        const QFont chinese(QStringLiteral("微软雅黑"), 9);
        for (QWidget* widget : std::initializer_list<QWidget*>{this, FPmType, FPmText, FPmClipper, FList})
            widget->setFont(chinese);
        FList->SetHeaderFontName(chinese.family());
        FList->SetHeaderFontSize(9);
    }
    // An invalid line colour keeps the grid's current one.
    if (skin.line.isValid())
        FList->SetLineColor(skin.line);
    FList->setProperty("sortArrowColor", skin.sortArrow);
    FList->viewport()->update();
    placeHeader();
}

// Polled. The notice is shown or hidden only on a change, and placed when shown, since the page
// may have been resized while it was hidden.
void NotesPage::RefreshIdle() {
    const bool editing = F.editor.ExternalEditing();
    if (editing != FPnlTextEditing->isVisible()) {
        FPnlTextEditing->setVisible(editing);
        if (editing)
            placeOverlays();
    }
    F.editor.RefreshIdle();
    FList->RefreshIdle();
}

// The setting and the button are always updated, but F.actions hears only of a real change.
void NotesPage::SetAutoCapture(bool watching) {
    const bool changed = watching != FWatching;
    FWatching = watching;
    F.config.SetModuleBool(mnText, tcWatchClipboard, watching);
    FSbWatch->setVisible(watching);
    placeHeader();
    if (changed)
        F.actions.AutoCaptureChanged(watching);
}

// Writes into the config table's mnText row and does nothing when that row does not exist. The row
// is padded with empty cells until index tcColumnWidths exists.
void NotesPage::writeSettings() {
    TDataTable& table = F.config.Table();
    if (table.ItemCount() <= mnText)
        return;
    TRow* row = table.Items(mnText);
    while (row->ItemCount() <= tcColumnWidths)
        row->AddItem(QString());
    row->Items(tcCategoryWidth)->SetValue(FPanelWidth);
    row->Items(tcColumnWidths)->SetText(FList->GetColumnPercent());
}

// The page's settings go into the config table first; the result is the store's save result.
bool NotesPage::Save() {
    writeSettings();
    return F.notes.Save();
}
