/*
 * Keeps the notes list's column percents and the pixel widths derived from them. SetColumnCount
 * sizes both lists; Layout turns percents into widths; Resize turns a dragged width back into
 * percents. The last column's percent never sets a width, since that column takes whatever is
 * left.
 */
#include "controls/GridColumns.h"

#include <cmath>

QList<int> SplitColumnInts(const QString& s, QChar separator, int count) {
    // An empty string splits into one empty part that fails toInt, so it never matches; a count of
    // 0 never matches either.
    const QStringList parts = s.split(separator);
    if (parts.size() != count)
        return {};
    QList<int> out;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.trimmed().toInt(&ok);
        if (!ok)
            return {};
        out << v;
    }
    return out;
}

void GridColumns::SetColumnCount(int count, bool gridLine) {
    if (count < 0)
        return;
    FOffset = gridLine ? 1 : 0;
    // With grid lines, 3 columns give the last column 2 extra pixels, one per overlap.
    FLastOffset = gridLine ? qMax(count - 1, 0) : 0;
    FPercent = QList<int>(count, 0);
    FWidth = QList<int>(count, 0);
}

bool GridColumns::SetColumnPercent(const QString& s) {
    const QList<int> values = SplitColumnInts(s, u'.', ColumnCount());
    if (values.isEmpty())
        return false;
    FPercent = values;
    return true;
}

QString GridColumns::GetColumnPercent() const {
    QString out;
    for (int i = 0; i + 1 < FPercent.size(); ++i)
        out += QString::number(FPercent[i]) + u'.';
    return out + u'0';
}

void GridColumns::Layout(int boxWidth) {
    int used = 0;
    for (int i = 0; i + 1 < FWidth.size(); ++i) {
        // Percents 40 and 35 in a 500-pixel box give 200 and 175; the last column gets 125
        // whatever its own percent is.
        FWidth[i] = FPercent[i] * boxWidth / 100;
        used += FWidth[i];
    }
    if (!FWidth.isEmpty())
        FWidth.last() = boxWidth - used;
}

int GridColumns::Left(int column) const {
    int left = 0;
    for (int i = 0; i < column && i < FWidth.size(); ++i)
        left += FWidth[i] - FOffset;
    return left;
}

int GridColumns::CellWidth(int column) const {
    return Width(column) + (column == ColumnCount() - 1 ? FLastOffset : 0);
}

int GridColumns::ColumnAt(int x) const {
    if (x < 0)
        return -1;
    for (int i = 0; i < ColumnCount(); ++i)
        if (x < Left(i) + CellWidth(i))
            return i;
    return -1;
}

int GridColumns::Resize(int column, int newWidth, int headerWidth) {
    if (column < 0 || column >= ColumnCount() - 1 || headerWidth <= 0)
        return Width(column);
    if (newWidth < MinWidth) {
        newWidth = MinWidth;
    } else {
        int others = newWidth;
        for (int i = 0; i + 1 < ColumnCount(); ++i)
            if (i != column)
                others += FWidth[i];
        // Widths 200, 175 and 125 in 500 pixels, with column 0 dragged to 400: the others sum to
        // 575 against 470, so the width is cut to 295 and the last column keeps 30.
        if (others > headerWidth - MinWidth)
            newWidth -= others - (headerWidth - MinWidth);
    }
    FWidth[column] = newWidth;
    int used = 0;
    for (int i = 0; i + 1 < ColumnCount(); ++i) {
        // Halves go to the even neighbour, as the percent list has always been rounded.
        FPercent[i] = int(std::nearbyint(double(FWidth[i]) / headerWidth * 100.0));
        used += FWidth[i];
    }
    FWidth.last() = headerWidth - used;
    return newWidth;
}
