/*
 * Implements string helpers for random text, display-width cutting, padding, list and version
 * text, byte sizes, key filtering and text decoding. DecodeText chooses an encoding in a fixed
 * order: a byte-order mark, then well-formed multi-byte UTF-8 tested by IsMultiByteUtf8, then a
 * binary test, and finally the code page named by CodePageName. SystemCodePage picks that page
 * from the system locale through IsSimplifiedChineseLocale.
 */
#include "util/StrUtils.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <algorithm>

namespace {

// The punctuation codes between the digit and letter ranges belong to no kind and are always
// rejected.
bool inKinds(int code, int kinds) {
    if (code >= '0' && code <= '9')
        return kinds & RandomDigits;
    if (code >= 'A' && code <= 'Z')
        return kinds & RandomUpper;
    if (code >= 'a' && code <= 'z')
        return kinds & RandomLower;
    return false;
}

// Width of one code point in display columns.
int columns(char32_t code) {
    return code > 0xFF ? 2 : 1;
}

// q + r / d (q, r the quotient and remainder of a division by d) rounded to the
// nearest integer, halves to even.
qint64 roundHalfEven(qint64 q, qint64 r, qint64 d) {
    // Compares 2r with d to avoid fractions. For example, q=2, r=5, d=10 is an exact half and q is
    // even, so the result stays 2; with q=3 it becomes 4.
    const qint64 twice = 2 * r;
    if (twice > d || (twice == d && (q & 1)))
        return q + 1;
    return q;
}

// bytes / unit rounded half-to-even to whole units or to tenths, exactly.
qint64 scaled(qint64 bytes, qint64 unit, bool tenths) {
    // For tenths the remainder is carried one decimal further. For example, 1536 bytes in KB gives
    // q=1 and r=512; r10=5120 gives 10+5=15 tenths with remainder 0, which is 1.5.
    const qint64 q = bytes / unit;
    const qint64 r = bytes % unit;
    if (!tenths)
        return roundHalfEven(q, r, unit);
    const qint64 r10 = r * 10;
    return roundHalfEven(q * 10 + r10 / unit, r10 % unit, unit);
}

} // namespace

QString RandomText(int count, int kinds) {
    if ((kinds & (RandomDigits | RandomUpper | RandomLower)) == 0)
        kinds = RandomDigits | RandomUpper | RandomLower;
    // 48 and 122 are the ASCII codes of '0' and 'z'. limit is the largest multiple of span that
    // fits, and draws at or above it are redrawn so that v % span favours no code.
    constexpr quint32 first = 48, span = 122 - 48 + 1;
    // Rejection keeps the draw uniform over the 75 codes.
    constexpr quint32 limit = 0xFFFFFFFFu - 0xFFFFFFFFu % span;
    QString out;
    out.reserve(std::max(count, 0));
    auto* rng = QRandomGenerator::system();
    // A zero or negative count returns empty text. Codes outside the chosen kinds are discarded,
    // so fewer kinds take more draws.
    while (out.size() < count) {
        const quint32 v = rng->generate();
        if (v >= limit)
            continue;
        const int code = int(first + v % span);
        if (inKinds(code, kinds))
            out.append(QChar(code));
    }
    return out;
}

int LastPos(const QString& text, const QString& sub) {
    // Gives the one-based position of the last match, or 0 when lastIndexOf finds none or `sub` is
    // empty. For example, "abcabc" with "bc" gives 5.
    if (sub.isEmpty())
        return 0;
    return int(text.lastIndexOf(sub)) + 1;
}

QString ReplaceFileNameChars(const QString& text, const QString& replacement) {
    static const QString bad = QStringLiteral("<>:\"|?\\/");
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Each listed character is replaced by `replacement`; an empty replacement deletes it.
        if (bad.contains(c))
            out += replacement;
        else
            out += c;
    }
    return out;
}

QString CutByWidth(const QString& text, int width, bool pad) {
    if (width <= 0)
        return QString();
    // Empty text yields `width` spaces even when pad is false.
    if (text.isEmpty())
        return QString(width, QLatin1Char(' '));
    // Each UTF-16 unit spans at most two columns, so text under half the width cannot overflow and
    // is returned without scanning.
    if (!pad && text.size() * 2 < width)
        return text;
    int sum = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t code = text[i].unicode();
        qsizetype len = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            len = 2;
        }
        sum += columns(code);
        if (sum == width)
            return text.left(i + len);
        // A two-column character that would cross the limit is dropped whole, and with pad one
        // space takes its place. For example, width 2 and "a中" gives "a" or "a ".
        if (sum > width) {
            QString out = text.left(i);
            if (pad)
                out += QLatin1Char(' ');
            return out;
        }
        i += len;
    }
    // Narrower text is padded to exactly `width` columns, or returned as it is.
    return pad ? text + QString(width - sum, QLatin1Char(' ')) : text;
}

QString TrimChar(const QString& text, QChar ch) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == ch)
        ++b;
    while (e > b && text[e - 1] == ch)
        --e;
    return text.mid(b, e - b);
}

QString PadText(const QString& text, int width, QChar ch, bool left) {
    if (width < 0)
        width = 0;
    // Longer text is cut to its first `width` characters. `left` puts the fill before the text, so
    // ("7", 3, '0', true) gives "007".
    if (text.size() >= width)
        return text.left(width);
    const QString fill(width - text.size(), ch);
    return left ? fill + text : text + fill;
}

QString NumberRangeText(int from, int to, const QString& separator) {
    QString out;
    // n is 64-bit so that `to` equal to INT_MAX ends the loop instead of overflowing. When from >
    // to the result is empty.
    for (qint64 n = from; n <= to; ++n) {
        if (n != from)
            out += separator;
        out += QString::number(n);
    }
    return out;
}

QString SetToText(const QSet<int>& set, const QString& separator, int highest) {
    QList<int> members;
    // Values outside 0..highest are dropped, and the sort gives ascending text whatever the set's
    // order.
    for (int n : set)
        if (n >= 0 && n <= highest)
            members.append(n);
    std::sort(members.begin(), members.end());
    QStringList parts;
    for (int n : members)
        parts.append(QString::number(n));
    return parts.join(separator);
}

QStringList SplitText(const QString& separator, const QString& text, bool perChar) {
    QStringList out;
    // perChar splits into UTF-16 units, so a surrogate pair becomes two entries.
    if (perChar) {
        for (QChar c : text)
            out.append(QString(c));
        return out;
    }
    if (separator.isEmpty())
        return QStringList{text};
    // split keeps empty parts, so "a,,b" with "," gives three items.
    return text.split(separator);
}

QString CompareVersion(const QString& v1, const QString& v2) {
    if (v1.isEmpty() || v2.isEmpty())
        return QString();
    // Components compare as numbers, so "1.10" > "1.9". When the shared components are equal, the
    // longer version is greater, so "1.0" > "1".
    const QStringList a = v1.split(QLatin1Char('.'));
    const QStringList b = v2.split(QLatin1Char('.'));
    const qsizetype shared = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < shared; ++i) {
        // A component that is not a number counts as 0 rather than failing.
        const qint64 x = a[i].trimmed().toLongLong();
        const qint64 y = b[i].trimmed().toLongLong();
        if (x != y)
            return x > y ? QStringLiteral(">") : QStringLiteral("<");
    }
    if (a.size() == b.size())
        return QStringLiteral("=");
    return a.size() > b.size() ? QStringLiteral(">") : QStringLiteral("<");
}

QString SizeText(qint64 bytes) {
    constexpr qint64 kb = 1024, mb = kb * 1024, gb = mb * 1024;
    if (bytes < kb)
        return QString::number(bytes) + QStringLiteral(" Bytes");
    // Rounding is half-to-even, so 1536 bytes gives "2 KB" (1.5 rounds up to even 2).
    if (bytes < mb)
        return QString::number(scaled(bytes, kb, false)) + QStringLiteral(" KB");
    const qint64 unit = bytes < gb ? mb : gb;
    const QString suffix = bytes < gb ? QStringLiteral(" MB") : QStringLiteral(" GB");
    // "Above 100" means the exact value, before rounding.
    if (bytes > 100 * unit)
        return QString::number(scaled(bytes, unit, false)) + suffix;
    const qint64 tenths = scaled(bytes, unit, true);
    return QString::number(tenths / 10) + QLocale().decimalPoint() + QString::number(tenths % 10) + suffix;
}

// A rejected key is cleared to QChar(0) in place. Code 8, backspace, stays allowed in modes 0 to
// 2, mode 3 blocks only ',' and '|', and other modes let every key through.
void KeyFilter(int mode, QChar& key) {
    const char16_t c = key.unicode();
    const bool digit = c >= '0' && c <= '9';
    bool allowed = true;
    switch (mode) {
    case 0:
        allowed = c == 8 || digit || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                  c == '.' || c == ';' || c == '=' || c == '[' || c == ']';
        break;
    case 1:
        allowed = c == 8 || digit;
        break;
    case 2:
        allowed = c == 8 || digit || c == '.';
        break;
    case 3:
        allowed = c != ',' && c != '|';
        break;
    default:
        break;
    }
    if (!allowed)
        key = QChar(0);
}

CodePage SystemCodePage() {
    return IsSimplifiedChineseLocale(QLocale::system()) ? CodePage::Chinese : CodePage::Western;
}

const char* CodePageName(CodePage codePage) {
    return codePage == CodePage::Chinese ? "GB18030" : "windows-1252";
}

bool IsSimplifiedChineseLocale(const QLocale& locale) {
    // Traditional-script Chinese, and territories other than China and Singapore, count as not
    // simplified.
    if (locale.language() != QLocale::Chinese || locale.script() == QLocale::TraditionalHanScript)
        return false;
    return locale.territory() == QLocale::China || locale.territory() == QLocale::Singapore;
}

QString DecodeSystemCodePage(const QByteArray& bytes, CodePage codePage) {
    QStringDecoder decoder(CodePageName(codePage));
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

// True only for well-formed UTF-8 holding at least one multi-byte sequence. Pure ASCII gives
// false, so DecodeText passes it on to the code page.
bool IsMultiByteUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    bool multi = false;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        char32_t cp, min;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (n - i < len)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong forms, values above 0x10FFFF and surrogates; for example, C0 80 decodes
        // to 0, which is below 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        multi = true;
        i += len;
    }
    return multi;
}

QString DecodeText(const QByteArray& bytes, bool rejectBinary, CodePage codePage) {
    // Byte-order marks are checked first and win over any later test; the mark itself is stripped.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(QByteArrayView(bytes).sliced(2));
    if (IsMultiByteUtf8(bytes))
        return QString::fromUtf8(bytes);
    // The binary test ignores the last two bytes, so input of two bytes or fewer is never
    // rejected.
    if (rejectBinary && bytes.size() > 2 && QByteArrayView(bytes).first(bytes.size() - 2).contains('\0'))
        return QString();
    return DecodeSystemCodePage(bytes, codePage);
}
