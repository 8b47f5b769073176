/*
 * Draws a scrolling list of rows and columns from a DataTableModel, with an optional row of header
 * buttons in the margin above the viewport. Each cell is built from the column settings
 * (templateCell), filled by the delegate and the OnListBeforePaint handler (FilledCell), and
 * painted by THyCell. Painted cells are kept in a cache keyed by row and column, which is reused
 * while a header edge is being dragged. Model signals lead to full refreshes or per-row repaints.
 * Mouse and key input act on the model's table through GridSelection, and rows can be reordered by
 * dragging them within the same list.
 */
#include "controls/THyDataGrid.h"

#include "controls/DragMime.h"
#include "controls/GridAccessible.h"
#include "controls/THyCellDelegate.h"
#include "store/DataTableModel.h"

#include <QAccessible>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>

namespace {

// Height of the header panel; SetDisplayHeader reserves this many pixels of viewport margin for
// it.
constexpr int HeaderHeight = 18;
// The edge of a header button that starts a resize, in pixels.
constexpr int SplitZone = 9;

// Only the low 8 bits of the column are kept. For example, row 3 and column 2 give (3 << 8) | 2 =
// 770.
qint64 cellKey(int row, int column) {
    return (qint64(row) << 8) | qint64(column & 0xff);
}

// Splits a comma-separated list into count integers. The setters below keep their previous values
// when the result is empty.
QList<int> perColumn(const QString& s, int count) {
    return SplitColumnInts(s, u',', count);
}

} // namespace

// The vertical scroll bar is always shown and there is no horizontal one. Mouse tracking on the
// viewport drives hover and cursor updates. The header panel stays hidden until SetDisplayHeader
// shows it.
THyDataGrid::THyDataGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    GridAccessible::installFactory();
    setObjectName(QStringLiteral("HyDataGrid"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setObjectName(QStringLiteral("ScrollBar1"));
    viewport()->setObjectName(QStringLiteral("HyDataGridBox"));
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    FHeaderPanel = new QWidget(this);
    FHeaderPanel->setObjectName(QStringLiteral("HyDataGridHeader"));
    FHeaderPanel->hide();
    FHeaderFont = font();
    // The drag timer ticks every 50 ms while a row drag runs.
    FDragTimer.setInterval(50);
    connect(&FDragTimer, &QTimer::timeout, this, &THyDataGrid::onDragTimer);
    // The own delegate is the fallback that SetItemDelegate returns to when it is given null.
    FOwnDelegate = new THyCellDelegate(this);
    FDelegate = FOwnDelegate;
    // Also sets the scroll bar steps and recounts the rows.
    SetRowHeight(16);
}

THyDataGrid::~THyDataGrid() {
    // The own model goes after the list's QObject part; nothing may reach back.
    for (const auto& c : FFollow)
        disconnect(c);
}

// Creates the owned model on first use and sizes it to the current column count. It switches to
// that model before the table is given, so the list already follows the model's signals when the
// table arrives.
void THyDataGrid::SetDataTable(TDataTable* table, TableNotifier* notifier) {
    if (!FOwnModel)
        FOwnModel = std::make_unique<DataTableModel>();
    FOwnModel->SetColumnCount(ColumnCount());
    if (FModel != FOwnModel.get())
        SetModel(FOwnModel.get());
    FOwnModel->SetTable(table, notifier);
}

// Cuts the connections to the previous model first; a null model leaves the list empty. Resets go
// to modelChanged, row-shape changes to a full refresh, and data changes to per-row repaints.
// Current-row changes repaint the viewport and inform the screen reader.
void THyDataGrid::SetModel(DataTableModel* model) {
    for (const auto& c : FFollow)
        disconnect(c);
    FFollow.clear();
    FModel = model;
    if (model) {
        auto rows = [this] { RefreshListAndData(); };
        FFollow << connect(model, &QAbstractItemModel::modelReset, this, &THyDataGrid::modelChanged)
                << connect(model, &QAbstractItemModel::layoutChanged, this, rows)
                << connect(model, &QAbstractItemModel::rowsInserted, this, rows)
                << connect(model, &QAbstractItemModel::rowsRemoved, this, rows)
                << connect(model, &QAbstractItemModel::rowsMoved, this, rows)
                << connect(model, &QAbstractItemModel::dataChanged, this, &THyDataGrid::modelDataChanged)
                << connect(model, &DataTableModel::currentRowChanged, viewport(),
                           qOverload<>(&QWidget::update))
                << connect(model, &DataTableModel::currentRowChanged, this, &THyDataGrid::announceCurrent)
                << connect(model, &QObject::destroyed, this, [this] {
                       // The model is going away, so the stored connections are just dropped and
                       // the list falls back to having no model.
                       FFollow.clear();
                       FModel = nullptr;
                       modelChanged();
                   });
    }
    modelChanged();
}

void THyDataGrid::SetItemDelegate(THyCellDelegate* delegate) {
    // Null restores the list's own delegate. Cached cells were filled by the old delegate, so they
    // are discarded.
    FDelegate = delegate ? delegate : FOwnDelegate;
    FCellCache.clear();
    viewport()->update();
}

int THyDataGrid::AccessibleColumnCount() const {
    // AccessibleColumns, when not empty, overrides the grid's column count and header captions for
    // screen readers.
    return AccessibleColumns.isEmpty() ? ColumnCount() : int(AccessibleColumns.size());
}

QString THyDataGrid::AccessibleColumnName(int column) const {
    if (!AccessibleColumns.isEmpty())
        return AccessibleColumns.value(column);
    const QToolButton* header = FHeader.value(column);
    return header ? header->text() : QString();
}

QString THyDataGrid::AccessibleText(int row, int column) {
    // Filler rows past the model's last row, and unknown columns, have no text.
    if (row < 0 || row >= tableRows() || column < 0 || column >= AccessibleColumnCount())
        return QString();
    if (AccessibleCellText)
        return AccessibleCellText(row, column);
    return FilledCell(row, column).Text;
}

// Tells a screen reader that focus and selection are on the first cell of the current row. The
// child index is the row times the column count, so row 3 with 4 columns gives child 12. Nothing
// is sent unless accessibility is active and the list has focus.
void THyDataGrid::announceCurrent() {
    if (!QAccessible::isActive() || !hasFocus() || !FDT)
        return;
    const int row = FDT->RowIndex();
    if (row < 0 || row >= tableRows())
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(row * AccessibleColumnCount());
    QAccessible::updateAccessibility(&focus);
    QAccessibleEvent selection(this, QAccessible::Selection);
    selection.setChild(row * AccessibleColumnCount());
    QAccessible::updateAccessibility(&selection);
}

// Full rebuild after a reset or a model switch. It fetches the table pointer, lays out the
// columns, counts the rows, then repaints.
void THyDataGrid::modelChanged() {
    FDT = FModel ? FModel->Table() : nullptr;
    FCellCache.clear();
    layoutColumns();
    RefreshList();
    RefreshData(-1);
}

void THyDataGrid::modelDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    // Only rows in view can need paint.
    const int first = qMax(topLeft.row(), ScrollPosition() / rowStep());
    // For example, scroll 45, step 15 and height 60 give view rows 3 to 7, which are then clipped
    // to the changed range.
    const int last = qMin(bottomRight.row(), (ScrollPosition() + viewport()->height()) / rowStep());
    for (int i = first; i <= last; ++i)
        updateRow(i);
}

int THyDataGrid::tableRows() const {
    return FModel ? FModel->rowCount() : 0;
}

// Rebuilds every per-column list at the new size, filled with zeros or empty hints, and recreates
// the header buttons. Captions, hints, margins and arrows set earlier are lost. Negative or
// unchanged counts are ignored.
void THyDataGrid::SetColumnCount(int count) {
    if (count < 0 || count == ColumnCount())
        return;
    FColumns.SetColumnCount(count, FDrawGridLine);
    FListMarginLeft = FListMarginRight = FListAlignment = FListGlyphAlignment = FListCursor =
        QList<int>(count, 0);
    FListHint = QStringList(count, QString());
    FHeaderArrow = QList<int>(count, 0);
    if (FOwnModel)
        FOwnModel->SetColumnCount(count);
    qDeleteAll(FHeader);
    FHeader.clear();
    for (int i = 0; i < count; ++i) {
        // Each button carries its column index and is filtered by the list, so its edges can
        // resize columns.
        auto* button = new QToolButton(FHeaderPanel);
        button->setObjectName(QStringLiteral("HyDataGridHeaderButton"));
        button->setProperty("column", i);
        button->setFont(FHeaderFont);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setMouseTracking(true);
        button->installEventFilter(this);
        connect(button, &QToolButton::clicked, this, [this, i] { onHeaderClicked(i); });
        FHeader << button;
        button->show();
    }
    // The rows first, then the header: Tab from the control before reaches the rows.
    QWidget* previous = this;
    for (QToolButton* button : std::as_const(FHeader)) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    layoutColumns();
    RefreshList();
}

// Heights below 2 are raised to 2. With grid lines, neighbouring rows share one line, so each row
// advances by height minus one. A height of 16 gives a step of 15 and a page step of 150.
void THyDataGrid::SetRowHeight(int height) {
    FRowHeight = qMax(height, 2);
    const int step = FDrawGridLine ? FRowHeight - 1 : FRowHeight;
    verticalScrollBar()->setSingleStep(step);
    verticalScrollBar()->setPageStep(10 * step);
    RefreshList();
}

void THyDataGrid::SetDisplayHeader(bool value) {
    FDisplayHeader = value;
    // The header lives in the viewport's top margin, so toggling it changes the viewport height.
    setViewportMargins(0, value ? HeaderHeight : 0, 0, 0);
    FHeaderPanel->setVisible(value);
    layoutHeader();
    viewport()->update();
}

QColor THyDataGrid::LineColor() const {
    return FLineColor.isValid() ? FLineColor : palette().color(QPalette::Button);
}

void THyDataGrid::SetLineColor(const QColor& color) {
    if (color == FLineColor)
        return;
    FLineColor = color;
    viewport()->update();
}

QColor THyDataGrid::DropMarkColor() const {
    return FDropMarkColor.isValid() ? FDropMarkColor : palette().color(QPalette::Highlight);
}

void THyDataGrid::SetDropMarkColor(const QColor& color) {
    // No repaint here; the new colour shows at the next paint of the drop mark.
    FDropMarkColor = color;
}

void THyDataGrid::SetHeaderFontName(const QString& name) {
    FHeaderFont.setFamily(name);
    for (QToolButton* b : FHeader)
        b->setFont(FHeaderFont);
}

// A non-positive size keeps the old size but still reapplies the font to every button.
void THyDataGrid::SetHeaderFontSize(int size) {
    if (size > 0)
        FHeaderFont.setPointSize(size);
    for (QToolButton* b : FHeader)
        b->setFont(FHeaderFont);
}

// Captions are dot-separated, one per column, so "Name.Date" fills two columns. A count mismatch
// changes nothing.
void THyDataGrid::SetColumnCaption(const QString& s) {
    const QStringList parts = s.split(u'.');
    if (parts.size() != ColumnCount())
        return;
    for (int i = 0; i < parts.size(); ++i)
        FHeader[i]->setText(parts[i]);
}

void THyDataGrid::SetColumnPercent(const QString& s) {
    if (FColumns.SetColumnPercent(s))
        layoutColumns();
}

void THyDataGrid::SetListMarginLeft(const QString& s) {
    if (auto v = perColumn(s, ColumnCount()); !v.isEmpty())
        FListMarginLeft = v;
}
void THyDataGrid::SetListMarginRight(const QString& s) {
    if (auto v = perColumn(s, ColumnCount()); !v.isEmpty())
        FListMarginRight = v;
}
void THyDataGrid::SetListAlignment(const QString& s) {
    if (auto v = perColumn(s, ColumnCount()); !v.isEmpty())
        FListAlignment = v;
}
void THyDataGrid::SetListGlyphAlignment(const QString& s) {
    if (auto v = perColumn(s, ColumnCount()); !v.isEmpty())
        FListGlyphAlignment = v;
}
void THyDataGrid::SetListCursor(const QString& s) {
    if (auto v = perColumn(s, ColumnCount()); !v.isEmpty())
        FListCursor = v;
}
// Hints are split on commas and must match the column count exactly.
void THyDataGrid::SetListHint(const QString& s) {
    const QStringList parts = s.split(u',');
    if (parts.size() == ColumnCount())
        FListHint = parts;
}

// Bit 0 of sortMode enables the arrow. Bit 1 set gives arrow 1 (up); clear gives arrow 2 (down).
// For example, sortMode 3 with sortIndex 1 puts an up arrow on column 1 only.
void THyDataGrid::SetSortInfo(int sortMode, int sortIndex) {
    FSortMode = sortMode;
    for (int i = 0; i < ColumnCount(); ++i) {
        int arrow = 0;
        if ((sortMode & 1) && i == sortIndex)
            arrow = (sortMode & 2) ? 1 : 2;
        FHeaderArrow[i] = arrow;
        FHeader[i]->setArrowType(arrow == 1 ? Qt::UpArrow : arrow == 2 ? Qt::DownArrow : Qt::NoArrow);
    }
}

int THyDataGrid::HeaderArrow(int column) const {
    return FHeaderArrow.value(column);
}

// Column widths follow the viewport width. Cached cells hold the old widths, so the cache is
// cleared.
void THyDataGrid::layoutColumns() {
    FColumns.Layout(viewport()->width());
    layoutHeader();
    FCellCache.clear();
    viewport()->update();
}

// Buttons overlap their neighbour by one pixel so their borders meet, and the last button is
// widened by count minus one to make up the overlap. Three columns of width 100 give buttons at 0,
// 99 and 198, with the last one 102 wide.
void THyDataGrid::layoutHeader() {
    if (!FDisplayHeader)
        return;
    const QRect vp = viewport()->geometry();
    FHeaderPanel->setGeometry(vp.left(), vp.top() - HeaderHeight, vp.width(), HeaderHeight);
    int left = 0;
    for (int i = 0; i < FHeader.size(); ++i) {
        int w = FColumns.Width(i);
        if (i == FHeader.size() - 1)
            w += FHeader.size() - 1;
        FHeader[i]->setGeometry(left, 0, w, HeaderHeight);
        left += w - 1;
    }
}

// Counts how many rows fit in the viewport, but never fewer than the model's rows, so empty filler
// rows pad the box. With grid lines and height 16 (step 15) in 100 pixels, (100 - 1) / 15 gives 6
// rows. FCreateItemFully adds a seventh, partial row because 99 % 15 is 9.
void THyDataGrid::RefreshList() {
    if (FModel)
        FModel->Sync(); // a reset comes back here through modelChanged
    const int h = viewport()->height();
    int rows = 0;
    if (FDrawGridLine) {
        const int step = qMax(FRowHeight - 1, 1);
        rows = (h - 1) / step;
        if (FCreateItemFully && (h - 1) % step != 0)
            ++rows;
    } else {
        rows = h / FRowHeight;
    }
    FRowCount = qMax(qMax(rows, 0), tableRows());
    updateScrollRange();
    viewport()->update();
    // A screen reader's cells name rows: they go when the rows change.
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent change(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&change);
    }
}

void THyDataGrid::updateScrollRange() {
    // The content height is rows times step plus the column offset. The bar's maximum is the part
    // that does not fit in the viewport.
    const int content = FRowCount * rowStep() + FColumns.Offset();
    verticalScrollBar()->setRange(0, qMax(0, content - viewport()->height()));
}

// A negative or out-of-range index repaints the whole viewport.
void THyDataGrid::RefreshData(int index) {
    if (index < 0 || index >= FRowCount)
        viewport()->update();
    else
        updateRow(index);
}

void THyDataGrid::RefreshListAndData() {
    RefreshList();
    RefreshData(-1);
}

void THyDataGrid::updateRow(int row) {
    const int top = row * rowStep() - ScrollPosition();
    // Rows lying wholly above or below the viewport are skipped.
    if (top + FRowHeight < 0 || top > viewport()->height())
        return;
    viewport()->update(0, top, viewport()->width(), FRowHeight);
}

void THyDataGrid::SelectItem(TSelectItemMode mode, int index, int endIndex) {
    if (!FDT)
        return;
    GridSelection(*FDT, FSelColIndex).SelectItem(mode, index, endIndex);
    viewport()->update();
}

int THyDataGrid::ScrollPosition() const {
    return verticalScrollBar()->value();
}

void THyDataGrid::SetScrollPosition(int position) {
    verticalScrollBar()->setValue(position);
}

void THyDataGrid::LocateItem(int index) {
    SetScrollPosition(LocateScroll(index, ScrollPosition(), viewport()->height(), rowStep()));
}

// Handled is set once the list has focus and a table, even if the selection did not move, so the
// key goes no further.
void THyDataGrid::UpDown(bool isUp, bool& Handled) {
    if (!hasFocus() || !FDT)
        return;
    Handled = true;
    const int scroll =
        GridSelection(*FDT, FSelColIndex)
            .UpDown(isUp, ScrollPosition(), viewport()->height(), FRowHeight, FColumns.Offset());
    SetScrollPosition(scroll);
    viewport()->update();
}

// Returns -1 outside the viewport or past FRowCount; filler rows still count as rows. For example,
// y 40 with scroll 20 and step 15 gives row 60 / 15 = 4.
int THyDataGrid::RowAt(int y) const {
    const int pos = y + ScrollPosition();
    if (pos < 0 || y < 0 || y >= viewport()->height())
        return -1;
    const int row = pos / rowStep();
    return row < FRowCount ? row : -1;
}

// Cells advance by the row step but are a full row height tall, so with grid lines neighbouring
// cells overlap by one pixel.
QRect THyDataGrid::CellRect(int row, int column) const {
    return QRect(FColumns.Left(column), row * rowStep() - ScrollPosition(), FColumns.CellWidth(column),
                 FRowHeight);
}

// The column's settings without any model data. It is used alone for cache misses while a header
// edge is dragged.
THyCell THyDataGrid::templateCell(int row, int column) const {
    THyCell c;
    c.RowIndex = row;
    c.ColIndex = column;
    c.DrawBorder = FDrawGridLine;
    c.DrawBottom = FDrawRowLine;
    c.MarginLeft = FListMarginLeft.value(column);
    c.MarginRight = FListMarginRight.value(column);
    c.Alignment = THyCell::TAlignment(qBound(0, FListAlignment.value(column), 2));
    c.GlyphAlignment = THyCell::TAlignment(qBound(0, FListGlyphAlignment.value(column), 2));
    c.Hint = FListHint.value(column);
    c.Cursor = FListCursor.value(column);
    c.ColorHighLight = c.ColorShadow = LineColor();
    // The header already draws this line, so the first row's top border is erased.
    c.EraseTopBorder = row == 0 && FDisplayHeader;
    c.Layout = THyCell::tlCenter;
    c.MouseIn = row == FHoverRow && column == FHoverCol;
    return c;
}

// Event handlers and the screen reader also go through here, so OnListBeforePaint sees cells
// outside of paint as well. Rows past the model get an invalid index.
THyCell THyDataGrid::FilledCell(int row, int column) {
    THyCell c = templateCell(row, column);
    const int rows = tableRows();
    if (FDelegate)
        FDelegate->FillCell(c, row < rows ? FModel->index(row, column) : QModelIndex(), rows);
    if (OnListBeforePaint)
        OnListBeforePaint(c);
    return c;
}

// Paints one extra row above and below the dirty area, so shared grid lines stay whole. Each
// painted cell is stored in the cache. While FReInitValue is false (during a header resize), cells
// come from the cache or the template instead of the delegate.
void THyDataGrid::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect area = event->rect();
    const int scroll = ScrollPosition();
    const int step = rowStep();
    const int first = qMax(0, (scroll + area.top()) / step - 1);
    const int last = qMin(FRowCount - 1, (scroll + area.bottom()) / step + 1);
    const QColor base = viewport()->palette().color(QPalette::Base);
    const QColor ink = viewport()->palette().color(QPalette::Text);
    p.setFont(font());
    if (FReInitValue)
        FCellCache.clear();
    for (int row = first; row <= last; ++row) {
        for (int col = 0; col < ColumnCount(); ++col) {
            const QRect r = CellRect(row, col);
            if (!r.intersects(area))
                continue;
            THyCell cell;
            if (FReInitValue) {
                cell = FilledCell(row, col);
            } else {
                // While a header edge is dragged the owner is not asked again.
                auto it = FCellCache.constFind(cellKey(row, col));
                cell = it != FCellCache.constEnd() ? *it : templateCell(row, col);
            }
            cell.Paint(p, r, base, ink);
            FCellCache.insert(cellKey(row, col), cell);
        }
    }
    // No drop mark is drawn at the row being dragged.
    if (FDragOverIndex >= 0 && FDragOverIndex != FDragStartIndex)
        p.fillRect(DropMarkRect(), DropMarkColor());
    if (hasFocus()) {
        // Where the keys act: the current row, or the whole list without one.
        const int current = FDT ? FDT->RowIndex() : -1;
        QRect focus = viewport()->rect();
        if (current >= 0 && current < tableRows())
            focus = QRect(0, current * step - scroll, viewport()->width(), FRowHeight);
        p.setPen(QPen(ink, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // Inset so the dotted frame lies inside the row.
        p.drawRect(focus.adjusted(1, 1, -2, -2));
    }
}

void THyDataGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    announceCurrent();
    viewport()->update();
}

void THyDataGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Mode 1 marks the row's top edge and mode 2 its bottom edge; the mark is 2 pixels tall and
// straddles the edge. Row 2, step 15, scroll 0 and mode 1 give pixels 29 to 30.
QRect THyDataGrid::DropMarkRect() const {
    if (FDragOverIndex < 0 || FDragOverMode < 1)
        return QRect();
    int edge = FDragOverIndex * rowStep() - ScrollPosition();
    if (FDragOverMode == 2)
        edge += FRowHeight - FColumns.Offset();
    return QRect(0, edge - 1, viewport()->width(), 2);
}

void THyDataGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Without a table only the header is repositioned; column widths are not recomputed.
    if (FDT)
        layoutColumns();
    else
        layoutHeader();
    RefreshList();
}

// Repaints instead of scrolling pixels, because cells are placed from the scroll value at paint
// time.
void THyDataGrid::scrollContentsBy(int, int) {
    viewport()->update();
}

// Takes focus and lets the selection react. A drag is armed only for a left press that the
// selection allows and OnListBeforeDrag does not veto. The drag itself starts in mouseMoveEvent.
// Presses outside any cell, or without a table, do nothing more.
void THyDataGrid::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    FPressPending = false;
    const int row = RowAt(event->position().toPoint().y());
    const int col = ColumnAt(event->position().toPoint().x());
    if (!FDT || row < 0 || col < 0)
        return;
    FPressRow = row;
    const bool mayDrag = GridSelection(*FDT, FSelColIndex)
                             .MouseDown(row, event->button(), event->modifiers(), FAllowMultiSelect);
    const THyCell cell = FilledCell(row, col);
    if (mayDrag && event->button() == Qt::LeftButton) {
        bool allow = true;
        if (OnListBeforeDrag)
            OnListBeforeDrag(cell, allow);
        if (allow) {
            FPressPending = true;
            FPressPos = event->position().toPoint();
        }
    }
    viewport()->update();
    if (OnListMouseDown)
        OnListMouseDown(cell, event->button(), event->modifiers(), event->globalPosition().toPoint());
}

void THyDataGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // A drag begins once the pointer has moved the platform's drag distance with the left button
    // held. Otherwise only hover is tracked.
    if (FPressPending && (event->buttons() & Qt::LeftButton) &&
        (pos - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        FPressPending = false;
        startRowDrag();
        return;
    }
    setHover(RowAt(pos.y()), ColumnAt(pos.x()));
}

void THyDataGrid::mouseReleaseEvent(QMouseEvent* event) {
    FPressPending = false;
    if (event->button() != Qt::LeftButton || !FDT)
        return;
    const int row = RowAt(event->position().toPoint().y());
    const int col = ColumnAt(event->position().toPoint().x());
    // A click fires only when the release lands on the same model row as the press; filler rows do
    // not count.
    if (row >= 0 && row == FPressRow && row < tableRows() && col >= 0 && OnListClick)
        OnListClick(FilledCell(row, col));
}

void THyDataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const int row = RowAt(event->position().toPoint().y());
    const int col = ColumnAt(event->position().toPoint().x());
    if (event->button() == Qt::LeftButton && row >= 0 && row < tableRows() && col >= 0 && OnListDblClick)
        OnListDblClick(FilledCell(row, col));
}

void THyDataGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        bool handled = false;
        UpDown(event->key() == Qt::Key_Up, handled);
        if (handled)
            return;
    }
    // Home and End select the first or last model row, make it current and scroll it into view.
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) && FDT && tableRows() > 0) {
        const int row = event->key() == Qt::Key_Home ? 0 : tableRows() - 1;
        GridSelection(*FDT, FSelColIndex).SelectItem(selRow, row);
        FDT->SetRowIndex(row);
        LocateItem(row);
        viewport()->update();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void THyDataGrid::leaveEvent(QEvent* event) {
    setHover(-1, -1);
    QAbstractScrollArea::leaveEvent(event);
}

// Only columns in FUrlModeIndexSet repaint when hover enters or leaves them. The cursor comes from
// the hovered cell, which is filled again on each change.
void THyDataGrid::setHover(int row, int column) {
    if (row == FHoverRow && column == FHoverCol)
        return;
    const int oldRow = FHoverRow;
    const int oldCol = FHoverCol;
    FHoverRow = row;
    FHoverCol = column;
    if (oldRow >= 0 && FUrlModeIndexSet.contains(oldCol))
        viewport()->update(CellRect(oldRow, oldCol));
    if (row >= 0 && FUrlModeIndexSet.contains(column))
        viewport()->update(CellRect(row, column));
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (row >= 0 && column >= 0)
        shape = CursorShapeOf(FilledCell(row, column).Cursor);
    viewport()->setCursor(shape);
}

bool THyDataGrid::viewportEvent(QEvent* event) {
    // Columns in FCustomHintIndexSet show the cell's hint. Other columns show the text only when
    // it is wider than the cell. The event is always consumed, so no default tip appears.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = RowAt(help->pos().y());
        const int col = ColumnAt(help->pos().x());
        QString tip;
        if (row >= 0 && col >= 0) {
            const THyCell cell = FilledCell(row, col);
            if (FCustomHintIndexSet.contains(col))
                tip = cell.Hint;
            else if (cell.TextWidth(font()) > FColumns.CellWidth(col))
                tip = cell.Text;
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), CellRect(row, col));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void THyDataGrid::startRowDrag() {
    if (!FDT || FPressRow < 0)
        return;
    FDragStartIndex = FPressRow;
    FDragOverIndex = -1;
    FDragOverMode = -1;
    FDragAccept = false;
    FDropped = false;
    // The timer scrolls the list while the pointer is dragged past its edges.
    FDragTimer.start();
    auto* drag = new QDrag(this);
    drag->setMimeData(new GridRowsMime(this));
    // exec blocks until the drag ends. dropEvent on this list sets FDropped, which decides the
    // clean-up in endRowDrag.
    drag->exec(Qt::MoveAction);
    endRowDrag(FDropped);
}

void THyDataGrid::endRowDrag(bool dropped) {
    FDragTimer.stop();
    if (!dropped && FDT) {
        // The rows went elsewhere (or nowhere): only the current row stays selected.
        const int current = FDT->RowIndex();
        if (current >= 0)
            GridSelection(*FDT, FSelColIndex).SelectItem(selRow, current);
    }
    eraseDropMark();
    FDragStartIndex = -1;
    FPressRow = -1;
    viewport()->update();
}

void THyDataGrid::eraseDropMark() {
    const QRect old = DropMarkRect();
    FDragOverIndex = -1;
    FDragOverMode = -1;
    // The update area is grown by one pixel on each side to cover the mark.
    if (!old.isNull())
        viewport()->update(old.adjusted(0, -1, 0, 1));
}

void THyDataGrid::dragEnterEvent(QDragEnterEvent* event) {
    auto* mime = qobject_cast<const GridRowsMime*>(event->mimeData());
    // Only drags started by this same list are accepted, so rows cannot move between lists.
    if (mime && mime->Grid == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void THyDataGrid::dragMoveEvent(QDragMoveEvent* event) {
    auto* mime = qobject_cast<const GridRowsMime*>(event->mimeData());
    const QPoint pos = event->position().toPoint();
    const int row = RowAt(pos.y());
    // Dropping is allowed only over model rows.
    FDragAccept = mime && mime->Grid == this && row >= 0 && row < tableRows();
    if (!FDragAccept) {
        eraseDropMark();
        event->ignore();
        return;
    }
    const int top = row * rowStep() - ScrollPosition();
    // The upper half of a row gives mode 1 and the lower half mode 2. With height 16, offsets 0 to
    // 7 are mode 1.
    const int mode = pos.y() - top < FRowHeight / 2 ? 1 : 2;
    // The mark is repainted only when its row or side changes.
    if (row != FDragOverIndex || mode != FDragOverMode) {
        eraseDropMark();
        FDragOverIndex = row;
        FDragOverMode = mode;
        viewport()->update(DropMarkRect().adjusted(0, -1, 0, 1));
    }
    event->acceptProposedAction();
}

void THyDataGrid::dragLeaveEvent(QDragLeaveEvent*) {
    FDragAccept = false;
    eraseDropMark();
}

void THyDataGrid::dropEvent(QDropEvent* event) {
    auto* mime = qobject_cast<const GridRowsMime*>(event->mimeData());
    if (!mime || mime->Grid != this || !FDT || FDragOverIndex < 0 || !FDragAccept) {
        event->ignore();
        return;
    }
    // Moves the selected rows to the marked row and side, then tells the owner through
    // OnListSorted.
    GridSelection(*FDT, FSelColIndex).MoveSelectedBlock(FDragOverIndex, FDragOverMode);
    FDropped = true;
    eraseDropMark();
    event->acceptProposedAction();
    viewport()->update();
    if (OnListSorted)
        OnListSorted(this);
}

// Scrolls one single step per tick while the pointer is above or below the viewport.
void THyDataGrid::onDragTimer() {
    if (!verticalScrollBar()->isVisible())
        return;
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    if (pos.y() < 0)
        SetScrollPosition(ScrollPosition() - verticalScrollBar()->singleStep());
    else if (pos.y() >= viewport()->height())
        SetScrollPosition(ScrollPosition() + verticalScrollBar()->singleStep());
}

void THyDataGrid::onHeaderClicked(int column) {
    // Ignored for columns in FNotSortIndexSet, during a column resize, when sorting is off, or
    // without a handler.
    if (FNotSortIndexSet.contains(column) || FDownIndex >= 0 || !(FSortMode & 1) || !OnHeaderClick)
        return;
    for (int i = 0; i < ColumnCount(); ++i) {
        // The clicked column flips between up and down, starting at up from none. Every other
        // column loses its arrow.
        const int arrow = i == column ? (FHeaderArrow[i] == 1 ? 2 : 1) : 0;
        FHeaderArrow[i] = arrow;
        FHeader[i]->setArrowType(arrow == 1 ? Qt::UpArrow : arrow == 2 ? Qt::DownArrow : Qt::NoArrow);
    }
    OnHeaderClick(FHeader[column], column);
    if (OnListSorted)
        OnListSorted(this);
    viewport()->update();
}

bool THyDataGrid::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QToolButton*>(watched);
    if (button && FHeader.contains(button))
        return headerMouse(button, event);
    return QAbstractScrollArea::eventFilter(watched, event);
}

// Hovering within SplitZone pixels of an inner edge shows a split cursor, but only when the header
// is wider than 160 pixels. A left press with that cursor starts a resize. Each move then sets the
// column's width to its starting width plus the pointer's travel.
bool THyDataGrid::headerMouse(QToolButton* button, QEvent* event) {
    const int column = FHeader.indexOf(button);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        const int x = int(me->position().x());
        if (FDownIndex < 0) {
            const bool split = FHeaderPanel->width() > 160 &&
                               ((x < SplitZone && column > 0) ||
                                (x > button->width() - SplitZone && column < ColumnCount() - 1));
            if (split)
                button->setCursor(Qt::SplitHCursor);
            else
                button->unsetCursor();
            return false;
        }
        // A press near a button's left edge resizes the column before it.
        const int resized = FDownLeft ? FDownIndex - 1 : FDownIndex;
        const int dx = int(me->globalPosition().x()) - FDownX;
        FColumns.Resize(resized, FDownWidth + dx, FHeaderPanel->width());
        layoutHeader();
        viewport()->update();
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Only a press made while the split cursor is set starts a resize; any other press reaches
        // the button as a click.
        if (me->button() != Qt::LeftButton || !button->testAttribute(Qt::WA_SetCursor) ||
            button->cursor().shape() != Qt::SplitHCursor)
            return false;
        FDownLeft = me->position().x() < SplitZone;
        FDownIndex = column;
        FDownX = int(me->globalPosition().x());
        FDownWidth = FColumns.Width(FDownLeft ? column - 1 : column);
        // Stops delegate filling during the resize, so paint reuses cached cells. Release turns
        // filling back on.
        FReInitValue = false;
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (FDownIndex < 0)
            return false;
        FDownIndex = -1;
        FReInitValue = true;
        viewport()->update();
        return true;
    case QEvent::Leave:
        if (FDownIndex < 0)
            button->unsetCursor();
        return false;
    default:
        return false;
    }
}
