#include "notes/TextSearch.h"

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isWholeWord(const QString& text, int at, int length) {
    if (at > 0 && isWordChar(text.at(at - 1)))
        return false;
    const int end = at + length;
    return end >= text.size() || !isWordChar(text.at(end));
}

QChar foldAscii(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
}

} // namespace

int FindText(const QString& text, const QString& what, int from, FindOptions options) {
    if (what.isEmpty())
        return -1;
    const Qt::CaseSensitivity cs = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int at = qMax(0, from);
    while (at <= text.size() - what.size()) {
        at = text.indexOf(what, at, cs);
        if (at < 0)
            return -1;
        if (!options.wholeWord || isWholeWord(text, at, what.size()))
            return at;
        ++at;
    }
    return -1;
}

bool SelectionMatches(const QString& selection, const QString& what) {
    if (selection.isEmpty() || selection.size() != what.size())
        return false;
    for (int i = 0; i < selection.size(); ++i)
        if (foldAscii(selection.at(i)) != foldAscii(what.at(i)))
            return false;
    return true;
}

QString ReplaceAllText(const QString& text, const QString& what, const QString& with, FindOptions options,
                       int* count) {
    QString result = text;
    int replaced = 0;
    int at = 0;
    while ((at = FindText(result, what, at, options)) >= 0) {
        result.replace(at, what.size(), with);
        at += with.size();
        ++replaced;
    }
    if (count)
        *count = replaced;
    return result;
}
