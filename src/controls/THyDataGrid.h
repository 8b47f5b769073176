#pragma once

#include "controls/GridColumns.h"
#include "controls/GridSelection.h"
#include "controls/THyCell.h"
#include "store/TDataTable.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class DataTableModel;
class QAbstractButton;
class TableNotifier;
class THyCellDelegate;
class QToolButton;

// The notes list: a view of a table model, one line per row, in columns whose
// widths are percents of the list's width. It paints only the rows in view:
// each visible cell starts from its column's settings, the delegate fills it
// from the model, then OnListBeforePaint may change it. The selection and the
// current row live in the model's table (see GridSelection), so that they
// stay with the rows when the table is sorted or saved.
//
// The list owns neither model nor table. The model follows the table when it
// has the table's notifier; without one the owner calls RefreshListAndData
// after changes.
//
// Set DrawGridLine, CreateItemFully, SelColIndex, RowHeight and ColumnCount in
// this order: column count and row height read the grid-line setting.
class THyDataGrid : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QColor dropMarkColor READ DropMarkColor WRITE SetDropMarkColor)
    Q_PROPERTY(QColor lineColor READ LineColor WRITE SetLineColor)

public:
    explicit THyDataGrid(QWidget* parent = nullptr);
    ~THyDataGrid() override;

    TDataTable* DataTable() const { return FDT; }
    // Shows a table through a plain model of the list's own, with no content:
    // the owner fills the cells in OnListBeforePaint.
    void SetDataTable(TDataTable* table, TableNotifier* notifier = nullptr);
    DataTableModel* Model() const { return FModel; }
    // The list follows the model's signals; its table is the model's.
    void SetModel(DataTableModel* model);
    THyCellDelegate* ItemDelegate() const { return FDelegate; }
    // nullptr gives back the default delegate; the list does not own another.
    void SetItemDelegate(THyCellDelegate* delegate);

    int SelColIndex() const { return FSelColIndex; }
    void SetSelColIndex(int index) { FSelColIndex = index; }
    int ColumnCount() const { return FColumns.ColumnCount(); }
    void SetColumnCount(int count);
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int height);
    bool DrawGridLine() const { return FDrawGridLine; }
    void SetDrawGridLine(bool value) { FDrawGridLine = value; }
    bool CreateItemFully() const { return FCreateItemFully; }
    void SetCreateItemFully(bool value) { FCreateItemFully = value; }
    bool DrawRowLine() const { return FDrawRowLine; }
    void SetDrawRowLine(bool value) { FDrawRowLine = value; }
    bool AllowMultiSelect() const { return FAllowMultiSelect; }
    void SetAllowMultiSelect(bool value) { FAllowMultiSelect = value; }
    bool DisplayHeader() const { return FDisplayHeader; }
    void SetDisplayHeader(bool value);
    QColor LineColor() const;
    void SetLineColor(const QColor& color);
    QColor DropMarkColor() const;
    void SetDropMarkColor(const QColor& color);
    QString HeaderFontName() const { return FHeaderFont.family(); }
    void SetHeaderFontName(const QString& name);
    int HeaderFontSize() const { return FHeaderFont.pointSize(); }
    void SetHeaderFontSize(int size);

    void SetColumnCaption(const QString& s);
    void SetColumnPercent(const QString& s);
    QString GetColumnPercent() const { return FColumns.GetColumnPercent(); }
    int ColumnWidth(int column) const { return FColumns.Width(column); }
    int Offset() const { return FColumns.Offset(); }
    int LastOffset() const { return FColumns.LastOffset(); }
    void SetListMarginLeft(const QString& s);
    void SetListMarginRight(const QString& s);
    void SetListAlignment(const QString& s);
    void SetListGlyphAlignment(const QString& s);
    void SetListHint(const QString& s);
    void SetListCursor(const QString& s);
    QSet<int>& NotSortIndexSet() { return FNotSortIndexSet; }
    QSet<int>& UrlModeIndexSet() { return FUrlModeIndexSet; }
    QSet<int>& CustomHintIndexSet() { return FCustomHintIndexSet; }

    // Bit 0: the header sorts; bit 1: column SortIndex shows arrow 1, else 2.
    void SetSortInfo(int sortMode, int sortIndex);
    // 0 none, 1 and 2 the two arrows.
    int HeaderArrow(int column) const;
    QToolButton* HeaderButton(int column) const { return FHeader.value(column); }

    void RefreshList();
    void RefreshData(int index);
    void RefreshListAndData();
    void SelectItem(TSelectItemMode mode, int index, int endIndex = -1);
    void LocateItem(int index);
    void UpDown(bool isUp, bool& Handled);
    // The drop mark paints itself; kept so owners written for a canvas still call them.
    void CreateCanvas() {}
    void DestroyCanvas() {}
    void RefreshIdle() {}

    // Cell rows the list lays out: every table row, at least a box full.
    int CellRowCount() const { return FRowCount; }
    int ScrollPosition() const;
    void SetScrollPosition(int position);
    // Row and column under a point of the viewport; -1 outside.
    int RowAt(int y) const;
    int ColumnAt(int x) const { return FColumns.ColumnAt(x); }
    QRect CellRect(int row, int column) const;
    // A cell of the given place with its column's settings, filled by the owner.
    THyCell FilledCell(int row, int column);

    int DragStartIndex() const { return FDragStartIndex; }
    int DragOverIndex() const { return FDragOverIndex; }
    int DragOverMode() const { return FDragOverMode; }
    QRect DropMarkRect() const;

    // What assistive technology reads (see GridAccessible): the names of its columns
    // and the text of a row in each. Unset, the painted columns and their texts.
    QStringList AccessibleColumns;
    std::function<QString(int row, int column)> AccessibleCellText;
    int AccessibleColumnCount() const;
    QString AccessibleColumnName(int column) const;
    QString AccessibleText(int row, int column);
    // Rows of the table (not the empty lines that fill the box).
    int RowCount() const { return tableRows(); }
    // Tells a screen reader which row is current now.
    void announceCurrent();

    std::function<void(THyCell& cell)> OnListBeforePaint;
    std::function<void(const THyCell& cell)> OnListClick;
    std::function<void(const THyCell& cell)> OnListDblClick;
    std::function<void(const THyCell& cell, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                       QPoint global)>
        OnListMouseDown;
    std::function<void(const THyCell& cell, bool& AllowDrag)> OnListBeforeDrag;
    std::function<void(THyDataGrid* sender)> OnListSorted;
    std::function<void(QAbstractButton* sender, int column)> OnHeaderClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int rowStep() const { return FRowHeight - FColumns.Offset(); }
    int tableRows() const;
    void layoutColumns();
    void layoutHeader();
    void updateScrollRange();
    void updateRow(int row);
    THyCell templateCell(int row, int column) const;
    void setHover(int row, int column);
    void startRowDrag();
    void endRowDrag(bool dropped);
    void eraseDropMark();
    void onDragTimer();
    void onHeaderClicked(int column);
    bool headerMouse(QToolButton* button, QEvent* event);
    void modelChanged();
    void modelDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    TDataTable* FDT = nullptr;
    DataTableModel* FModel = nullptr;
    std::unique_ptr<DataTableModel> FOwnModel;
    THyCellDelegate* FDelegate = nullptr;
    THyCellDelegate* FOwnDelegate = nullptr;
    int FSelColIndex = 0;
    GridColumns FColumns;
    QList<int> FListMarginLeft, FListMarginRight, FListAlignment, FListGlyphAlignment, FListCursor;
    QStringList FListHint;
    QList<QToolButton*> FHeader;
    QList<int> FHeaderArrow;
    QWidget* FHeaderPanel = nullptr;
    QFont FHeaderFont;
    int FRowCount = 0;
    int FRowHeight = 16;
    bool FDrawGridLine = false;
    bool FCreateItemFully = true;
    bool FDrawRowLine = false;
    bool FDisplayHeader = false;
    bool FAllowMultiSelect = false;
    QColor FLineColor;
    QColor FDropMarkColor;
    int FSortMode = 0;
    QSet<int> FNotSortIndexSet, FUrlModeIndexSet, FCustomHintIndexSet;

    // Header resizing.
    int FDownIndex = -1;
    int FDownX = 0;
    int FDownWidth = 0;
    bool FDownLeft = false;
    bool FReInitValue = true;
    QHash<qint64, THyCell> FCellCache;
    QList<QMetaObject::Connection> FFollow;

    // Row drags.
    int FDragStartIndex = -1;
    int FDragOverIndex = -1;
    int FDragOverMode = -1;
    bool FDragAccept = false;
    bool FDropped = false;
    bool FPressPending = false;
    int FPressRow = -1;
    QPoint FPressPos;
    QTimer FDragTimer;

    int FHoverRow = -1;
    int FHoverCol = -1;
};
