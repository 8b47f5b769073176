/*
 * Window-free choices of the note editor: where it first opens, how temporary files of external
 * editing are named and recognised, the save-as names, whether a source file replaces the note,
 * and which selections open as web links. Each function works on its arguments alone and keeps no
 * state.
 */
#include "notes/NoteEditorRules.h"

#include "util/DateTimeFormat.h"

#include <QRegularExpression>

QPoint FirstEditorPosition(const QRect& cell, const QSize& window, const QRect& workArea) {
    // Without a cell, a place near the top left that a small screen still holds.
    int left = cell.isValid() ? cell.left() + 20 : 200;
    int top = cell.isValid() ? cell.top() + cell.height() + 8 : 50;
    // The right and bottom edges are clamped first, then qMax on return pins left and top to the
    // work area, so a window larger than the area still shows its top-left corner.
    if (top + window.height() > workArea.top() + workArea.height())
        top = workArea.top() + workArea.height() - window.height();
    if (left + window.width() > workArea.left() + workArea.width())
        left = workArea.left() + workArea.width() - window.width();
    return QPoint(qMax(left, workArea.left()), qMax(top, workArea.top()));
}

QString ExternalTempFilePrefix(int typeIndex, int number) {
    // A negative category index counts as 0 and becomes "00".
    QString category = QString::number(qMax(0, typeIndex));
    category = category.size() < 2 ? category.rightJustified(2, QLatin1Char('0')) : category.left(2);
    // The number part is 16 bits wide, as temporary-file names have always been.
    const QString unique = QString::number(uint(number) & 0xFFFFu, 16).toUpper();
    return QLatin1Char('~') + category + unique + QLatin1Char('-');
}

bool IsExternalTempFileName(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^~[0-9]{2}[0-9A-F]{1,4}-[A-Za-z0-9]{12}\\.txt$"));
    return pattern.match(fileName).hasMatch();
}

QString SaveAsDefaultName(const QString& caption) {
    QString name = caption;
    for (QChar c : QStringLiteral("<>:\"|?\\/"))
        name.replace(c, QLatin1Char('_'));
    return name;
}

QString SaveAsFileName(const QString& chosen) {
    if (chosen.isEmpty())
        return chosen;
    const QString last = chosen.mid(chosen.lastIndexOf(QLatin1Char('/')) + 1);
    return last.contains(QLatin1Char('.')) ? chosen : chosen + QStringLiteral(".txt");
}

bool SourceIsNewer(const QString& modifiedText, const DateTimeFormat& format, const QDateTime& fileTime) {
    if (!fileTime.isValid())
        return false;
    const QDateTime modified = format.parseDateTime(modifiedText.trimmed());
    if (!modified.isValid())
        return true;
    // The cell keeps whole seconds.
    return modified < fileTime.addMSecs(-fileTime.time().msec());
}

bool CanOpenLink(const QString& selection) {
    return !selection.isEmpty() && selection.size() <= 128 && selection.contains(QLatin1Char('.'));
}

QUrl LinkFromSelection(const QString& selection) {
    const QString link = selection.trimmed();
    if (link.isEmpty() || link.contains(QLatin1Char(' ')) || link.contains(QLatin1Char('\n')))
        return QUrl();
    QString address = link;
    if (link.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        address = QStringLiteral("http://") + link;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return QUrl();
    return url;
}
