/*
 * Turns dates and times into text and back using patterns of case-insensitive letters: d, m, y, h,
 * n for minutes, s, z. In these patterns "/" and ":" stand for the date and time separators, and
 * quotes enclose literal text. tokenize() turns a pattern into Field tokens. format() writes one
 * piece of text per token, and the parse functions walk the same tokens with parseTokens() into a
 * Parsed record, which is then checked and built into a QDate or QTime. fromQtPattern() and
 * fromLocale() turn a Qt locale pattern into this form, replacing the locale's separator with "/".
 */
#include "util/DateTimeFormat.h"

#include "util/FourDigitYear.h"

#include <utility>
#include <vector>

namespace {

// DateSep and TimeSep are placeholders: formatting writes the configured separator, and parsing
// accepts any punctuation.
enum class Field {
    Literal,
    DateSep,
    TimeSep,
    Day,
    DayName,
    Month,
    MonthName,
    Year,
    Hour,
    Minute,
    Second,
    Msec
};

struct Token {
    Field field;
    int width;    // digits, or 1 short / 2 long for names
    QString text; // literal text

    Token(Field f, int w = 0, QString t = QString()) : field(f), width(w), text(std::move(t)) {}
};

// Letter runs are counted case-insensitively, so "dd/mm/yyyy" becomes Day(2), DateSep, Month(2),
// DateSep, Year(4). Three d's give a short day name and four or more a long one; "m" is always the
// month, because minutes use "n".
std::vector<Token> tokenize(const QString& pattern) {
    std::vector<Token> tokens;
    // Joins neighbouring literal text into one token, so a quoted part next to other plain
    // characters is matched as one piece.
    auto literal = [&tokens](const QString& text) {
        if (!tokens.empty() && tokens.back().field == Field::Literal)
            tokens.back().text += text;
        else
            tokens.push_back({Field::Literal, 0, text});
    };
    int i = 0;
    const int n = pattern.size();
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = pattern.indexOf(c, i + 1);
            // A quote with no closing partner takes the rest of the pattern as literal text.
            const int stop = end < 0 ? n : end;
            literal(pattern.mid(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        if (c == QLatin1Char('/')) {
            tokens.push_back({Field::DateSep});
            ++i;
            continue;
        }
        if (c == QLatin1Char(':')) {
            tokens.push_back({Field::TimeSep});
            ++i;
            continue;
        }
        const QChar lower = c.toLower();
        int run = 1;
        while (i + run < n && pattern.at(i + run).toLower() == lower)
            ++run;
        switch (lower.unicode()) {
        case 'd':
            if (run <= 2)
                tokens.push_back({Field::Day, run});
            else
                tokens.push_back({Field::DayName, run == 3 ? 1 : 2});
            break;
        case 'm':
            if (run <= 2)
                tokens.push_back({Field::Month, run});
            else
                tokens.push_back({Field::MonthName, run == 3 ? 1 : 2});
            break;
        case 'y':
            // One or two y's mean two digits; any longer run, even "yyy", means four.
            tokens.push_back({Field::Year, run <= 2 ? 2 : 4});
            break;
        case 'h':
            tokens.push_back({Field::Hour, run >= 2 ? 2 : 1});
            break;
        case 'n':
            tokens.push_back({Field::Minute, run >= 2 ? 2 : 1});
            break;
        case 's':
            tokens.push_back({Field::Second, run >= 2 ? 2 : 1});
            break;
        case 'z':
            // "z" or "zz" writes the milliseconds unpadded and reads one digit; three or more z's
            // pad to three and read up to three.
            tokens.push_back({Field::Msec, run >= 3 ? 3 : 1});
            break;
        default:
            // Any other character run, such as "T" or "-", is kept as literal text.
            literal(pattern.mid(i, run));
            break;
        }
        i += run;
    }
    return tokens;
}

// The width is a minimum: number(5, 2) gives "05", but number(123, 1) gives "123" untouched.
QString number(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Parses `text` from `pos` against `tokens`; fills the fields it meets.
struct Parsed {
    // A value of -1 means the field was not in the text; msec starts at 0, so patterns without it
    // still build a time.
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1, msec = 0;
    bool twoDigitYear = false;
};

// Reads up to maxDigits ASCII digits and moves pos past them; returns -1 when none are found. The
// < 128 test turns away other scripts' digits, which isDigit accepts. Reading "2024-" with
// maxDigits 4 gives 2024 with pos advanced by 4.
int readNumber(const QString& text, int& pos, int maxDigits) {
    int value = 0;
    int digits = 0;
    while (pos < text.size() && digits < maxDigits && text.at(pos).isDigit() &&
           text.at(pos).unicode() < 128) {
        value = value * 10 + (text.at(pos).unicode() - '0');
        ++pos;
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

// Matches English names from the C locale case-insensitively and returns the 1-based number; for
// days that is Qt's order, Monday = 1.
int readName(const QString& text, int& pos, bool month) {
    const QLocale c = QLocale::c();
    const int count = month ? 12 : 7;
    // Long names first, so that "June" is not read as "Jun" + "e".
    for (const auto format : {QLocale::LongFormat, QLocale::ShortFormat}) {
        for (int k = 1; k <= count; ++k) {
            const QString name = month ? c.monthName(k, format) : c.dayName(k, format);
            if (text.mid(pos, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
                pos += name.size();
                return k;
            }
        }
    }
    return -1;
}

// Advances pos through text token by token and returns false at the first mismatch. With
// allowShortTime, text that ends once hour and minute are read ends the parse: "9:05" against
// "hh:nn:ss" succeeds and leaves second at -1.
bool parseTokens(const std::vector<Token>& tokens, const QString& text, int& pos, Parsed& out,
                 bool allowShortTime) {
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const Token& token = tokens[t];
        if (pos >= text.size() && allowShortTime && out.hour >= 0 && out.minute >= 0)
            return true; // "hh:nn" without seconds
        switch (token.field) {
        case Field::Literal:
        case Field::DateSep:
        case Field::TimeSep: {
            // Separators are matched loosely: any run of punctuation or spaces, so that a
            // date written before the separator setting changed still reads.
            const int start = pos;
            // For example, "12.03.2024" and "12 - 03 - 2024" both read against "dd/mm/yyyy".
            while (pos < text.size() && !text.at(pos).isLetterOrNumber())
                ++pos;
            // A separator must take at least one character, so "1203" does not read as day 12,
            // month 03.
            if (pos == start && token.field != Field::Literal)
                return false;
            if (token.field == Field::Literal) {
                // Letters in a literal ("年", "de") must be there as written.
                for (const QChar ch : token.text) {
                    if (!ch.isLetterOrNumber())
                        continue;
                    if (pos < text.size() && text.at(pos) == ch)
                        ++pos;
                    else
                        return false;
                    while (pos < text.size() && !text.at(pos).isLetterOrNumber())
                        ++pos;
                }
            }
            break;
        }
        case Field::Day:
            out.day = readNumber(text, pos, 2);
            if (out.day < 0)
                return false;
            break;
        case Field::DayName:
            if (readName(text, pos, false) < 0)
                return false;
            break;
        case Field::Month:
            out.month = readNumber(text, pos, 2);
            if (out.month < 0)
                return false;
            break;
        case Field::MonthName:
            out.month = readName(text, pos, true);
            if (out.month < 0)
                return false;
            break;
        case Field::Year: {
            const int start = pos;
            out.year = readNumber(text, pos, 4);
            if (out.year < 0)
                return false;
            // The digit count decides, not the value: "24" is expanded later, while "024" stays
            // the year 24.
            out.twoDigitYear = pos - start <= 2;
            break;
        }
        case Field::Hour:
            out.hour = readNumber(text, pos, 2);
            if (out.hour < 0)
                return false;
            break;
        case Field::Minute:
            out.minute = readNumber(text, pos, 2);
            if (out.minute < 0)
                return false;
            break;
        case Field::Second:
            out.second = readNumber(text, pos, 2);
            if (out.second < 0)
                return false;
            break;
        case Field::Msec:
            // With width 3, "5" reads as 5 milliseconds, not 500.
            out.msec = readNumber(text, pos, token.width);
            if (out.msec < 0)
                return false;
            break;
        }
    }
    return true;
}

// With today in 2025, threshold = 1975: "24" gives 1924, which is below it, so 2024; "80" gives
// 1980 and stays. The range is 1975 to 2074.
int expandYear(int year, const QDate& today) {
    // Two-digit years land in the hundred years starting 50 years before today.
    const int threshold = today.year() - 50;
    int full = threshold / 100 * 100 + year;
    if (full < threshold)
        full += 100;
    return full;
}

} // namespace

DateTimeFormat::DateTimeFormat(const QString& shortDateFormat, QChar dateSeparator)
    : FShortDateFormat(shortDateFormat), FDateSeparator(dateSeparator) {}

QString DateTimeFormat::format(const QString& pattern, const QDateTime& value) const {
    const QDate date = value.date();
    const QTime time = value.time();
    const QLocale c = QLocale::c();
    QString out;
    for (const Token& token : tokenize(pattern)) {
        switch (token.field) {
        case Field::Literal:
            out += token.text;
            break;
        case Field::DateSep:
            out += FDateSeparator;
            break;
        case Field::TimeSep:
            out += FTimeSeparator;
            break;
        case Field::Day:
            out += number(date.day(), token.width);
            break;
        case Field::DayName:
            out += c.dayName(date.dayOfWeek(), token.width == 1 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case Field::Month:
            out += number(date.month(), token.width);
            break;
        case Field::MonthName:
            out += c.monthName(date.month(), token.width == 1 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case Field::Year:
            // Two-digit years print year % 100, so 2007 gives "07".
            out += token.width == 2 ? number(date.year() % 100, 2) : number(date.year(), 4);
            break;
        case Field::Hour:
            out += number(time.hour(), token.width);
            break;
        case Field::Minute:
            out += number(time.minute(), token.width);
            break;
        case Field::Second:
            out += number(time.second(), token.width);
            break;
        case Field::Msec:
            out += number(time.msec(), token.width);
            break;
        }
    }
    return out;
}

QString DateTimeFormat::formatDate(const QDate& date) const {
    // Midnight is only there to build a QDateTime; time fields in the short date pattern would
    // print zeros.
    return format(FShortDateFormat, QDateTime(date, QTime(0, 0)));
}

QString DateTimeFormat::formatTime(const QTime& time) const {
    // The date 2000-01-01 only fills in the QDateTime; date fields in the time pattern would print
    // it.
    return format(FLongTimeFormat, QDateTime(QDate(2000, 1, 1), time));
}

QString DateTimeFormat::formatDateTime(const QDateTime& value) const {
    return formatDate(value.date()) + QLatin1Char(' ') + formatTime(value.time());
}

QDate DateTimeFormat::parseDate(const QString& text, const QDate& today) const {
    const QString trimmed = text.trimmed();
    int pos = 0;
    const QDate date = parseDatePart(trimmed, today, pos);
    // The whole trimmed text must be used up: "12/03/2024x" gives an invalid date.
    return pos == trimmed.size() ? date : QDate();
}

QTime DateTimeFormat::parseTime(const QString& text) const {
    const QString trimmed = text.trimmed();
    Parsed parsed;
    int pos = 0;
    if (!parseTokens(tokenize(FLongTimeFormat), trimmed, pos, parsed, true) || pos != trimmed.size())
        return QTime();
    // A time pattern without hour or minute never parses. Ranges are left to QTime, which is
    // invalid for hour 25.
    if (parsed.hour < 0 || parsed.minute < 0)
        return QTime();
    return QTime(parsed.hour, parsed.minute, parsed.second < 0 ? 0 : parsed.second, parsed.msec);
}

QDate DateTimeFormat::parseDatePart(const QString& text, const QDate& today, int& pos) const {
    Parsed parsed;
    pos = 0;
    // pos is left just after the date, so parseDateTime can carry on from there.
    if (!parseTokens(tokenize(FShortDateFormat), text, pos, parsed, false))
        return QDate();
    if (parsed.day < 0 || parsed.month < 0 || parsed.year < 0)
        return QDate();
    const int year = parsed.twoDigitYear ? expandYear(parsed.year, today) : parsed.year;
    // Day and month ranges are left to QDate: 31/02 gives an invalid date.
    return QDate(year, parsed.month, parsed.day);
}

QDateTime DateTimeFormat::parseDateTime(const QString& text, const QDate& today) const {
    const QString trimmed = text.trimmed();
    int pos = 0;
    const QDate date = parseDatePart(trimmed, today, pos);
    if (!date.isValid())
        return QDateTime();
    if (pos == trimmed.size())
        return QDateTime(date, QTime(0, 0));
    // Date and time must be split by whitespace, on either side of pos. In "12/03/20249:05" the
    // year reads "2024" and stops at "9", with no space around it, so the result is invalid. pos
    // is at least 1 here because a valid date took characters.
    if (!trimmed.at(pos - 1).isSpace() && !trimmed.at(pos).isSpace())
        return QDateTime();
    const QTime time = parseTime(trimmed.mid(pos));
    return time.isValid() ? QDateTime(date, time) : QDateTime();
}

// The separator is the first character outside quotes that is neither a letter, a digit nor a
// space: "dd.MM.yyyy" gives "." and "dd/MM/yyyy". Without one it is "/". Other characters are
// quoted, so "d MMM yyyy" becomes "d' 'MMM' 'yyyy".
QString DateTimeFormat::fromQtPattern(const QString& qtPattern, QChar* separator) {
    QChar sep;
    // The locale's separator is the first character outside quotes and fields.
    for (int i = 0; i < qtPattern.size() && sep.isNull(); ++i) {
        const QChar c = qtPattern.at(i);
        if (c == QLatin1Char('\'')) {
            const int end = qtPattern.indexOf(c, i + 1);
            i = end < 0 ? qtPattern.size() : end;
        } else if (!c.isLetterOrNumber() && !c.isSpace()) {
            sep = c;
        }
    }
    if (sep.isNull())
        sep = QLatin1Char('/');
    if (separator)
        *separator = sep;

    QString out;
    QString quoted;
    auto flush = [&]() {
        if (!quoted.isEmpty()) {
            // A single quote can only be written inside double quotes.
            const QChar q = quoted.contains(QLatin1Char('\'')) ? QLatin1Char('"') : QLatin1Char('\'');
            out += q + quoted + q;
            quoted.clear();
        }
    };
    for (int i = 0; i < qtPattern.size(); ++i) {
        const QChar c = qtPattern.at(i);
        if (c == QLatin1Char('\'')) {
            // Outside quotes, "''" is a literal quote.
            if (i + 1 < qtPattern.size() && qtPattern.at(i + 1) == QLatin1Char('\'')) {
                quoted += QLatin1Char('\'');
                ++i;
                continue;
            }
            // Inside quotes, two quotes stand for one.
            int j = i + 1;
            for (; j < qtPattern.size(); ++j) {
                if (qtPattern.at(j) != QLatin1Char('\'')) {
                    quoted += qtPattern.at(j);
                } else if (j + 1 < qtPattern.size() && qtPattern.at(j + 1) == QLatin1Char('\'')) {
                    quoted += QLatin1Char('\'');
                    ++j;
                } else {
                    break;
                }
            }
            // j stops on the closing quote, and the loop's ++i steps past it.
            i = j;
        } else if (c == sep) {
            // The locale's separator becomes the "/" placeholder, so the output follows the
            // configured separator.
            flush();
            out += QLatin1Char('/');
        } else if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
            flush();
            out += c;
        } else {
            // Anything our letters would misread is kept as quoted text.
            quoted += c;
        }
    }
    flush();
    return out;
}

// Patterns with a month name get the numeric month, and their years become four digits. "d' 'MMM'
// 'yy" becomes "d' 'MM' 'yyyy"; patterns without "MMM" come back unchanged.
QString DateTimeFormat::normaliseFirstStart(const QString& format) {
    if (!format.contains(QLatin1String("MMM"), Qt::CaseInsensitive))
        return format;
    QString out;
    // Every run of three or more M becomes MM, so that "MMMM" does not stay a month name.
    for (int i = 0; i < format.size();) {
        if (format.at(i).toLower() == QLatin1Char('m')) {
            int run = 1;
            while (i + run < format.size() && format.at(i + run).toLower() == QLatin1Char('m'))
                ++run;
            out += run >= 3 ? QStringLiteral("MM") : format.mid(i, run);
            i += run;
        } else {
            out += format.at(i++);
        }
    }
    return WithFourDigitYear(out);
}

// Text in quotes is copied as written, quotes included. Each y run outside quotes becomes "yyyy",
// so "dd/MM/yy" gives "dd/MM/yyyy".
QString WithFourDigitYear(const QString& format) {
    QString out;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = format.indexOf(c, i + 1);
            const int next = end < 0 ? int(format.size()) : end + 1;
            out += format.mid(i, next - i);
            i = next;
        } else if (c.toLower() == QLatin1Char('y')) {
            int run = 1;
            while (i + run < format.size() && format.at(i + run).toLower() == QLatin1Char('y'))
                ++run;
            out += QStringLiteral("yyyy");
            i += run;
        } else {
            out += format.at(i++);
        }
    }
    return out;
}

DateTimeFormat DateTimeFormat::fromLocale(const QLocale& locale) {
    QChar separator;
    const QString format = fromQtPattern(locale.dateFormat(QLocale::ShortFormat), &separator);
    // WithFourDigitYear runs here as well because normaliseFirstStart returns patterns without
    // "MMM" unchanged. A short pattern "dd.MM.yy" ends as "dd/MM/yyyy" with "." as the separator.
    return DateTimeFormat(WithFourDigitYear(normaliseFirstStart(format)), separator);
}
