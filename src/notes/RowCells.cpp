/*
 * Reads cells by index, giving an empty text or a fallback for a null row or an index out of
 * range, and pads a short row before writing to it.
 */
#include "notes/RowCells.h"

#include "store/TDataTable.h"

namespace RowCells {

QString text(const TRow* row, int index) {
    return row && index >= 0 && index < row->ItemCount() ? row->Items(index)->Text() : QString();
}

int integer(const TRow* row, int index, int fallback) {
    bool ok = false;
    const int value = text(row, index).toInt(&ok);
    return ok ? value : fallback;
}

bool flag(const TRow* row, int index) {
    const QString cell = text(row, index);
    bool ok = false;
    const int value = cell.toInt(&ok);
    if (ok)
        return value != 0;
    // Any text that is not an integer compares without case, so "True" or "TRUE" give true while
    // "yes" or "on" give false.
    return cell.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void setText(TRow* row, int index, const QString& value) {
    ensure(row, index + 1);
    row->Items(index)->SetText(value);
}

void ensure(TRow* row, int count) {
    while (row->ItemCount() < count)
        row->AddItem(QString());
}

} // namespace RowCells
