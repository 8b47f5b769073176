#pragma once

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

class DateTimeFormat;

// Small decisions of the note editor that need no window.

// Where the editor first opens: 20 pixels right of and 8 below the list cell it
// was opened from (screen coordinates), kept inside the work area; (200, 50)
// without a cell.
QPoint FirstEditorPosition(const QRect& cell, const QSize& window, const QRect& workArea);

// The temporary file of external editing is named by this prefix, twelve random
// letters and digits and ExternalTempSuffix: a name nobody can guess and plant a
// link under. The prefix is "~", the category in exactly two characters
// (left-padded with "0", else its first two digits), the note number in
// upper-case hexadecimal and "-". Category 3, note 57: "~0339-".
QString ExternalTempFilePrefix(int typeIndex, int number);
inline const QString ExternalTempSuffix = QStringLiteral(".txt");
// Whether a file name is one of those (for clearing them after a crash).
bool IsExternalTempFileName(const QString& fileName);

// The save-as name offered for a caption: characters a file name cannot hold
// on the systems the file may travel to become "_".
QString SaveAsDefaultName(const QString& caption);
// The chosen name with ".txt" appended when its last part has no ".".
QString SaveAsFileName(const QString& chosen);

// Whether the source file is to be read into the note: its time is later than the
// note's modification time (cell 5). A cell that does not read back with the
// current date format (the format was changed since) counts as older: the file
// wins rather than being ignored for good.
bool SourceIsNewer(const QString& modifiedText, const DateTimeFormat& format, const QDateTime& fileTime);

// Open link: offered for a selection of 1 to 128 characters that holds a ".".
bool CanOpenLink(const QString& selection);
// The address to open for a selection: http, https and "www." links only (a
// "www." link becomes http); invalid for anything else, so that a selection
// never starts a program or opens a local file.
QUrl LinkFromSelection(const QString& selection);
