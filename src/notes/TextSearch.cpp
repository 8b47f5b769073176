/*
 * Implements plain-text find, replace-all, match listing and the selection test, the last three
 * built on FindText, which finds through QString::indexOf with the chosen case sensitivity and
 * applies the word-boundary check afterwards.
 */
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

} // namespace

int FindText(const QString& text, const QString& what, int from, FindOptions options) {
    if (what.isEmpty())
        return -1;
    const Qt::CaseSensitivity cs = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A negative start is clamped to 0; the loop condition ends the search once too little text
    // remains for a match.
    int at = qMax(0, from);
    while (at <= text.size() - what.size()) {
        at = text.indexOf(what, at, cs);
        if (at < 0)
            return -1;
        if (!options.wholeWord || isWholeWord(text, at, what.size()))
            return at;
        // A hit inside a word is skipped by one unit, so a later whole-word hit can still be
        // found.
        ++at;
    }
    return -1;
}

QString ReplaceAllText(const QString& text, const QString& what, const QString& with, FindOptions options,
                       int* count) {
    QString result = text;
    int replaced = 0;
    int at = 0;
    while ((at = FindText(result, what, at, options)) >= 0) {
        result.replace(at, what.size(), with);
        // Resumes after the inserted text: replacing "a" with "aa" in "aaa" gives "aaaaaa" with
        // count 3 instead of looping.
        at += with.size();
        ++replaced;
    }
    if (count)
        *count = replaced;
    return result;
}

QList<int> FindAll(const QString& text, const QString& what, FindOptions options) {
    QList<int> starts;
    int at = 0;
    while ((at = FindText(text, what, at, options)) >= 0) {
        starts << at;
        // Matches never overlap: "aa" in "aaaa" gives 0 and 2, not 0, 1 and 2.
        at += int(what.size());
    }
    return starts;
}

bool IsMatch(const QString& selection, const QString& what, FindOptions options) {
    // Whole word is dropped because the selection is judged on its own, with no surrounding text.
    return !what.isEmpty() && selection.size() == what.size() &&
           FindText(selection, what, 0, {options.matchCase, false}) == 0;
}
