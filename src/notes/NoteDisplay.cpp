/*
 * Derives what a note shows from its cells: a caption cut from the text's start, a time cell shown
 * in the current format, and a last-change time never earlier than creation.
 */
#include "notes/NoteDisplay.h"

#include "notes/NotesEnvironment.h"
#include "util/DateTimeFormat.h"
#include "util/StrUtils.h"

namespace NoteDisplay {

namespace {

constexpr int kCaptionWidth = 100;

} // namespace

QString CaptionFromText(const QString& text) {
    const QString prefix = CutByWidth(text, kCaptionWidth);
    // Looking for "\r" first cuts a "\r\n" line before both characters; a lone "\n" is only the
    // fallback.
    qsizetype lineEnd = prefix.indexOf(u'\r');
    if (lineEnd < 0)
        lineEnd = prefix.indexOf(u'\n');
    return lineEnd >= 1 && !prefix.left(lineEnd).trimmed().isEmpty() ? prefix.left(lineEnd) : prefix;
}

QString TimeText(const QString& cell, const DateTimeFormat& format) {
    const QDateTime time = format.parseDateTime(cell);
    return time.isValid() ? NoteTimeText(format, time) : cell;
}

QDateTime ModifiedTime(const QString& created, const QString& modified, const DateTimeFormat& format) {
    const QDateTime made = format.parseDateTime(created);
    const QDateTime changed = format.parseDateTime(modified);
    if (!changed.isValid() || (made.isValid() && changed < made))
        return made;
    return changed;
}

} // namespace NoteDisplay
