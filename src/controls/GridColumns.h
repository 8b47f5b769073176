#pragma once

#include <QList>
#include <QString>

// Column widths of the notes list: percents of the box width, the last column
// taking the rest. With grid lines neighbouring cells overlap by one pixel and
// the last column's cells grow by the overlaps so the row still ends at the
// box's right edge.
class GridColumns {
public:
    static constexpr int MinWidth = 30;

    // Resets every per-column value; negative counts are ignored.
    void SetColumnCount(int count, bool gridLine);
    int ColumnCount() const { return int(FPercent.size()); }
    int Offset() const { return FOffset; }
    int LastOffset() const { return FLastOffset; }

    // "40.35.25": applied only when it holds one integer per column.
    bool SetColumnPercent(const QString& s);
    // Every percent but the last, each followed by ".", then "0".
    QString GetColumnPercent() const;
    int Percent(int column) const { return FPercent.value(column); }

    void Layout(int boxWidth);
    int Width(int column) const { return FWidth.value(column); }
    int Left(int column) const;
    int CellWidth(int column) const;
    // Column under x in the box, -1 outside every column.
    int ColumnAt(int x) const;

    // A header drag sets `column` (never the last) to `newWidth`: at least
    // MinWidth, and never so wide that the last column drops below MinWidth.
    // The percents follow the new widths. Returns the width applied.
    int Resize(int column, int newWidth, int headerWidth);

private:
    QList<int> FPercent;
    QList<int> FWidth;
    int FOffset = 0;
    int FLastOffset = 0;
};

// Splits a per-column list; empty when the count differs from `count` or an
// item is not an integer.
QList<int> SplitColumnInts(const QString& s, QChar separator, int count);
