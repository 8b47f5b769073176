#pragma once

#include <QDateTime>
#include <QString>

class DateTimeFormat;

// What a note shows beyond the raw text of its cells; shared by the store, the
// list, the editor and jotctl so that each shows the same.
namespace NoteDisplay {

// The caption a text gives itself: its first line when the text does not start
// with a line break and that line is not blank, else the text's beginning; cut
// to a display width of 100 either way. Blank when the text is.
QString CaptionFromText(const QString& text);

// The size a note shows: its characters (UTF-16 units, as the editor counts).
inline int TextSize(const QString& text) {
    return int(text.size());
}

// A time cell in the program format of today (four-digit years); the cell as
// it is when it does not read back.
QString TimeText(const QString& cell, const DateTimeFormat& format);

// When a note last changed: its modification time, never before its creation
// (an imported note holds the older time of its file), and the creation time
// while it has none. Invalid when neither cell reads.
QDateTime ModifiedTime(const QString& created, const QString& modified, const DateTimeFormat& format);

} // namespace NoteDisplay
