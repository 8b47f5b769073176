#pragma once

#include <QString>
#include <QStringList>

class TDataTable;

// The last search texts, newest first, in one row of "Search.dat".
namespace SearchHistory {

inline constexpr int Row = 7;
inline constexpr int MaxTexts = 10;

// The texts to offer, empty cells left out.
QStringList Texts(const TDataTable& table);
// Puts `text` in front: an earlier entry equal to it but for the case of A to Z
// moves up as it was written then; the oldest beyond ten drops out.
void Add(TDataTable& table, const QString& text);

} // namespace SearchHistory
