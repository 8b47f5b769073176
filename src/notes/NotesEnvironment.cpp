#include "notes/NotesEnvironment.h"

// Formats note times, dropping the time part at exactly midnight.
QString NoteTimeText(const DateTimeFormat& format, const QDateTime& time) {
    if (time.time() == QTime(0, 0))
        return format.formatDate(time.date());
    return format.formatDateTime(time);
}
