/*
 * Decides whether a search text occurs in a note's caption and body: without match case both are
 * upper-cased code point by code point into one buffer, UnitSearch looks for the text, and for
 * whole words each hit is checked for letters or digits on either side.
 */
#include "notes/NoteMatcher.h"

namespace {

bool isWordChar(char32_t c) {
    return QChar::isLetter(c) || QChar::isDigit(c);
}

// Reads the code point ending just before `at`, joining a surrogate pair; callers pass `at` of at
// least 1.
char32_t codePointBefore(const QString& text, qsizetype at) {
    const QChar low = text.at(at - 1);
    if (low.isLowSurrogate() && at >= 2 && text.at(at - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(at - 2), low);
    return low.unicode();
}

char32_t codePointAt(const QString& text, qsizetype at) {
    const QChar high = text.at(at);
    if (high.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(high, text.at(at + 1));
    return high.unicode();
}

} // namespace

NoteMatcher::NoteMatcher(const QString& what, bool matchCase, bool wholeWord)
    : FWhat(matchCase ? what : UpperEach(what)), FSearch(FWhat), FMatchCase(matchCase), FWholeWord(wholeWord) {}

namespace {

// Appends `text` upper-cased to `out` from `at`; returns the new end. `out` has
// room for twice the text, the most a mapping out of the basic plane can take.
qsizetype appendUpper(QChar* out, qsizetype at, const QString& text) {
    const qsizetype n = text.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    char16_t* d = reinterpret_cast<char16_t*>(out);
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i];
        // ASCII fast path: only a to z change, by subtracting 32.
        if (c < 0x80) {
            d[at++] = char16_t(c >= 'a' && c <= 'z' ? c - 32 : c);
            continue;
        }
        // A lone surrogate is mapped as its own unit and written back unchanged.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1]);
            ++i;
        }
        const char32_t upper = QChar::toUpper(c);
        if (QChar::requiresSurrogates(upper)) {
            d[at++] = QChar::highSurrogate(upper);
            d[at++] = QChar::lowSurrogate(upper);
        } else {
            d[at++] = char16_t(upper);
        }
    }
    return at;
}

QString joinedUpper(const QString& first, const QString& second) {
    // Two units per input unit bound the output; truncate then cuts to what was written. For "ab"
    // and "c" the buffer holds 6 and is cut to 3.
    QString out(2 * (first.size() + second.size()), Qt::Uninitialized);
    qsizetype end = appendUpper(out.data(), 0, first);
    end = appendUpper(out.data(), end, second);
    out.truncate(end);
    return out;
}

} // namespace

QString NoteMatcher::UpperEach(const QString& text) {
    return joinedUpper(text, QString());
}

QString NoteMatcher::Folded(const QString& caption, const QString& body) {
    return joinedUpper(caption, body);
}

bool NoteMatcher::Matches(const QString& caption, const QString& body) const {
    if (FWhat.isEmpty() || (caption.isEmpty() && body.isEmpty()))
        return false;
    // With match case the texts are simply concatenated; otherwise joinedUpper folds and joins
    // them in one pass.
    return find(FMatchCase ? caption + body : joinedUpper(caption, body));
}

bool NoteMatcher::Matches(const QString& text) const {
    return Matches(text, QString());
}

bool NoteMatcher::find(const QString& haystack) const {
    if (!FWholeWord)
        return FSearch.IndexIn(UnitSearch::View(haystack)) >= 0;
    const qsizetype size = FWhat.size();
    // A hit passes when no letter or digit precedes it and none follows its end; the text's start
    // and end count as boundaries.
    return FSearch.ForEach(UnitSearch::View(haystack), [&](qsizetype at) {
        const qsizetype end = at + size;
        const bool starts = at == 0 || !isWordChar(codePointBefore(haystack, at));
        return starts && (end >= haystack.size() || !isWordChar(codePointAt(haystack, end)));
    });
}
