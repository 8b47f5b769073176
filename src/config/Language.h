#pragma once

#include <QString>
#include <memory>

class TDataTable;

// Interface texts: one table per interface language, each text cell 0 of the row
// (first row of its group) + its number. Language ids: 0 simplified Chinese, 2 English.

enum LanguageId { LangChinese = 0, LangEnglish = 2 };

// Row of text 0 of a group; the group number is masked to its low 7 bits, and a group
// without a block of its own starts at row 0.
int LangGroupFirstRow(int group);
inline int LangRow(int group, int number) {
    return LangGroupFirstRow(group) + number;
}
// Rows every language table has: up to the last text of the settings group.
inline constexpr int LangRowCount = 1187;

// An empty language table: empty key, column 0 escaped and keeping line breaks.
std::unique_ptr<TDataTable> NewLangTable();

// Fills `table` (from NewLangTable) from the readable source: one text per line,
// "group number text", "\n" standing for a line break and "\\" for a backslash; blank
// lines and lines starting with "#" are skipped. Returns an error naming the line, or
// an empty text on success.
QString LoadLangSource(const QString& source, TDataTable& table);
