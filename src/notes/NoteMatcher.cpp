#include "notes/NoteMatcher.h"

namespace {

bool isWordChar(char32_t c) {
    return QChar::isLetter(c) || QChar::isDigit(c);
}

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
    : FWhat(matchCase ? what : UpperEach(what)), FMatchCase(matchCase), FWholeWord(wholeWord) {}

QString NoteMatcher::UpperEach(const QString& text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i].unicode();
        if (c < 0x80) {
            out += QChar(char16_t(c >= 'a' && c <= 'z' ? c - 32 : c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        }
        const char32_t upper = QChar::toUpper(c);
        if (QChar::requiresSurrogates(upper)) {
            out += QChar(QChar::highSurrogate(upper));
            out += QChar(QChar::lowSurrogate(upper));
        } else {
            out += QChar(char16_t(upper));
        }
    }
    return out;
}

bool NoteMatcher::Matches(const QString& text) const {
    if (FWhat.isEmpty() || text.isEmpty())
        return false;
    const QString haystack = FMatchCase ? text : UpperEach(text);
    qsizetype at = 0;
    while ((at = haystack.indexOf(FWhat, at, Qt::CaseSensitive)) >= 0) {
        if (!FWholeWord)
            return true;
        const qsizetype end = at + FWhat.size();
        const bool starts = at == 0 || !isWordChar(codePointBefore(haystack, at));
        const bool ends = end >= haystack.size() || !isWordChar(codePointAt(haystack, end));
        if (starts && ends)
            return true;
        ++at;
    }
    return false;
}
