/*
 * Converts between "\n" and "\r\n" by always normalising to "\n" first, so WithLineEnds never
 * doubles an existing "\r\n". A lone "\r" passes through every function untouched.
 */
#include "util/LineEnds.h"

LineEnd LineEndOf(const QString& text) {
    return text.contains(QLatin1String("\r\n")) ? LineEnd::CrLf : LineEnd::Lf;
}

QString WithLfLineEnds(const QString& text) {
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return out;
}

QString WithLineEnds(const QString& text, LineEnd end) {
    QString out = WithLfLineEnds(text);
    if (end == LineEnd::CrLf && out.contains(QLatin1Char('\n')))
        out.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return out;
}

qsizetype LineBreakCount(const QString& text) {
    // Counting '\n' alone counts each "\r\n" once; a lone "\r" is not counted.
    return text.count(QLatin1Char('\n'));
}
