#pragma once

#include <QString>

class TRow;

// Tolerant cell access for note and category rows. Damaged files hold anything,
// so a read never raises and never writes: a missing or unreadable cell gives
// the fallback. Writes add the cells a short row lacks.
namespace RowCells {

QString text(const TRow* row, int index);
// A number as QString::toInt reads it; the fallback otherwise (also when empty).
int integer(const TRow* row, int index, int fallback);
// A number other than 0, or "true" in any case; everything else is false.
bool flag(const TRow* row, int index);

void setText(TRow* row, int index, const QString& text);
// Pads the row with empty cells up to `count`.
void ensure(TRow* row, int count);

} // namespace RowCells
