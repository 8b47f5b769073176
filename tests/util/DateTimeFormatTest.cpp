/*
 * Checks DateTimeFormat, which formats and parses dates and times from a short date pattern plus a
 * separator character, and the helpers that build such patterns from Qt or locale patterns or
 * widen them to four-digit years. Parsing takes a reference day that decides the century of a
 * two-digit year. Most tests round-trip: text written by a format must read back to the same
 * value.
 */
#include "util/DateTimeFormat.h"

#include "util/FourDigitYear.h"

#include <gtest/gtest.h>

namespace {

// A fixed reference day keeps the two-digit year window independent of the clock.
const QDate kToday(2026, 12, 13);

} // namespace

// A pattern with a month name gets a numeric month, and then its two-digit year becomes four
// digits; purely numeric patterns such as "dd.MM.yy" stay as they are. Lowercase "mmm" counts as a
// month name too.
TEST(DateTimeFormat, FirstStartNormalisation) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"dd-MMM-yy", "dd-MM-yyyy"},  {"M/d/yy", "M/d/yy"},        {"yyyy-MMM-dd", "yyyy-MM-dd"},
        {"d MMMM yyyy", "d MM yyyy"}, {"MMM d, yy", "MM d, yyyy"}, {"dd.MM.yy", "dd.MM.yy"},
        {"dd-mmm-yy", "dd-MM-yyyy"},  {"yyyy/M/d", "yyyy/M/d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeFormat::normaliseFirstStart(c.in), QString::fromUtf8(c.out)) << c.in;
}

// A format widened to four-digit years still reads the dates written with two.
TEST(DateTimeFormat, WidenedYearReadsOldDates) {
    // The "26" written by the old format must read back as the same year although the widened
    // format expects four digits. WithFourDigitYear leaves the quoted ' yy' literal and an
    // existing yyyy untouched.
    const DateTimeFormat old(QStringLiteral("M/d/yy"), QLatin1Char('/'));
    const DateTimeFormat wide(WithFourDigitYear(old.shortDateFormat()), QLatin1Char('/'));
    EXPECT_EQ(wide.shortDateFormat(), QStringLiteral("M/d/yyyy"));
    const QDateTime at(QDate(2026, 3, 5), QTime(9, 7, 0));
    const QString written = old.formatDateTime(at);
    EXPECT_EQ(written, QStringLiteral("3/5/26 09:07:00"));
    EXPECT_EQ(wide.parseDateTime(written, kToday), at);
    EXPECT_EQ(wide.formatDateTime(at), QStringLiteral("3/5/2026 09:07:00"));
    EXPECT_EQ(WithFourDigitYear(QStringLiteral("dd.MM.yy' yy'")), QStringLiteral("dd.MM.yyyy' yy'"));
    EXPECT_EQ(WithFourDigitYear(QStringLiteral("yyyy/M/d")), QStringLiteral("yyyy/M/d"));
    // First starts take four digits in the locale's order.
    for (const char* locale : {"en_US", "de_DE", "zh_CN", "en_GB"}) {
        const QString format = DateTimeFormat::fromLocale(QLocale(QLatin1String(locale))).shortDateFormat();
        EXPECT_TRUE(format.contains(QLatin1String("yyyy"))) << locale << " " << format.toStdString();
    }
}

// The first separator in a Qt pattern becomes the separator character, and every separator is
// written as '/'; a pattern split by spaces keeps quoted spaces and the default '/'. A Qt ''
// inside a quoted literal turns into an apostrophe inside a double-quoted literal.
TEST(DateTimeFormat, TranslatesQtLocalePatterns) {
    const struct {
        const char* qt;
        const char* ours;
        char16_t separator;
    } cases[] = {
        {"M/d/yy", "M/d/yy", u'/'},
        {"dd.MM.yy", "dd/MM/yy", u'.'},
        {"dd-MM-yyyy", "dd/MM/yyyy", u'-'},
        {"d MMM yyyy", "d' 'MMM' 'yyyy", u'/'},
        {"yyyy'年'M'月'd'日'", "yyyy'年'M'月'd'日'", u'/'},
        {"d.M.yyyy 'г'.", "d/M/yyyy' г'/", u'.'},
        {"dd/MM 'o''clock' yy", "dd/MM\" o'clock \"yy", u'/'},
    };
    for (const auto& c : cases) {
        QChar separator;
        EXPECT_EQ(DateTimeFormat::fromQtPattern(QString::fromUtf8(c.qt), &separator),
                  QString::fromUtf8(c.ours))
            << c.qt;
        EXPECT_EQ(separator, QChar(c.separator)) << c.qt;
    }
}

// No locale may give month names in its short date, and every date written across about a century
// in 97-day steps must parse back.
TEST(DateTimeFormat, LocaleFormatsReadBackWhatTheyWrite) {
    for (const char* name : {"en_US", "de_DE", "zh_CN", "fr_FR", "ja_JP", "ru_RU", "en_GB", "hu_HU", "C"}) {
        const DateTimeFormat f = DateTimeFormat::fromLocale(QLocale(QString::fromLatin1(name)));
        EXPECT_FALSE(f.shortDateFormat().contains(QLatin1String("MMM"), Qt::CaseInsensitive)) << name;
        for (QDate d(1977, 1, 1); d < QDate(2075, 12, 31); d = d.addDays(97)) {
            const QString text = f.formatDate(d);
            EXPECT_EQ(f.parseDate(text, kToday), d)
                << name << " " << qPrintable(f.shortDateFormat()) << " " << qPrintable(text);
        }
    }
}

// In format() each unquoted '/' becomes the separator while a quoted one stays. Year and day
// letters are read in either case, "mm" is the month, "nn" the minutes, and "zzz" the
// milliseconds, so 45 ms prints as 045.
TEST(DateTimeFormat, Formats) {
    const QDateTime t(QDate(2026, 3, 5), QTime(7, 8, 9, 45));
    const struct {
        const char* pattern;
        char16_t separator;
        const char* out;
    } cases[] = {
        {"yyyy/MM/dd", u'-', "2026-03-05"},
        {"d/M/yy", u'.', "5.3.26"},
        {"YYYY/mm/DD", u'-', "2026-03-05"},
        {"dd-MMM-yyyy", u'/', "05-Mar-2026"},
        {"dddd d MMMM", u'/', "Thursday 5 March"},
        {"yyyy'/'MM/dd", u'.', "2026/03.05"},
        {"hh:nn:ss", u'-', "07:08:09"},
        {"h:n:s.zzz", u'-', "7:8:9.045"},
        {"yyyymmdd", u'-', "20260305"},
    };
    for (const auto& c : cases) {
        const DateTimeFormat f(QStringLiteral("yyyy/MM/dd"), QChar(c.separator));
        EXPECT_EQ(f.format(QString::fromUtf8(c.pattern), t), QString::fromUtf8(c.out)) << c.pattern;
    }
    const DateTimeFormat f(QStringLiteral("dd/MM/yyyy"), QLatin1Char('.'));
    // formatDateTime puts the time after a space as hh:mm:ss on a 24-hour clock.
    EXPECT_EQ(f.formatDateTime(t), QStringLiteral("05.03.2026 07:08:09"));
    EXPECT_EQ(f.formatTime(QTime(23, 59, 0)), QStringLiteral("23:59:00"));
}

TEST(DateTimeFormat, EveryWrittenDateAndTimeReadsBack) {
    const struct {
        const char* format;
        char16_t separator;
    } formats[] = {
        {"yyyy/MM/dd", u'-'}, {"M/d/yy", u'/'},     {"d/M/yyyy", u'.'},         {"dd-MM-yyyy", u'/'},
        {"yyyyMMdd", u'/'},   {"d MMM yyyy", u'/'}, {"dddd, dd/MMMM/yy", u' '}, {"yyyy'年'M'月'd'日'", u'/'},
    };
    for (const auto& fmt : formats) {
        const DateTimeFormat f(QString::fromUtf8(fmt.format), QChar(fmt.separator));
        int seconds = 0;
        // The seconds grow by 4127 for each date and wrap at 86400, so many times of day are
        // covered across the century; ASSERT stops at the first mismatch.
        for (QDate d(1976, 1, 1); d <= QDate(2075, 12, 31); d = d.addDays(13)) {
            const QDateTime value(d, QTime(0, 0).addSecs(seconds));
            seconds = (seconds + 4127) % 86400;
            ASSERT_EQ(f.parseDate(f.formatDate(d), kToday), d)
                << fmt.format << " " << qPrintable(f.formatDate(d));
            ASSERT_EQ(f.parseDateTime(f.formatDateTime(value), kToday), value)
                << fmt.format << " " << qPrintable(f.formatDateTime(value));
        }
    }
}

// With the fixed reference day the window puts 76 in the 1900s and 75 in the 2000s, so two-digit
// years cover a hundred consecutive years.
TEST(DateTimeFormat, TwoDigitYearsFallInAHundredYearWindow) {
    const DateTimeFormat f(QStringLiteral("d/M/yy"), QLatin1Char('/'));
    EXPECT_EQ(f.parseDate(QStringLiteral("1/1/76"), kToday), QDate(1976, 1, 1));
    EXPECT_EQ(f.parseDate(QStringLiteral("1/1/75"), kToday), QDate(2075, 1, 1));
    EXPECT_EQ(f.parseDate(QStringLiteral("1/1/26"), kToday), QDate(2026, 1, 1));
    EXPECT_EQ(f.parseDate(QStringLiteral("1/1/1931"), kToday), QDate(1931, 1, 1)); // four digits stay
}

// Besides bad fields, a date-only parse rejects a trailing time; parseTime accepts hours and
// minutes without seconds, but not hours alone.
TEST(DateTimeFormat, RejectsWhatIsNotADate) {
    const DateTimeFormat f(QStringLiteral("yyyy/MM/dd"), QLatin1Char('-'));
    for (const char* bad : {"", "   ", "abc", "2026-13-01", "2026-02-30", "2026-02", "2026-02-03x", "2026--",
                            "20260203", "2026-02-03 25:00:00", "2026-02-03 12", "-2026-02-03 12:00:00x"}) {
        EXPECT_FALSE(f.parseDateTime(QString::fromUtf8(bad), kToday).isValid()) << bad;
        EXPECT_FALSE(f.parseDate(QString::fromUtf8(bad), kToday).isValid()) << bad;
    }
    EXPECT_FALSE(f.parseDate(QStringLiteral("2026-02-03 12:00:00"), kToday).isValid());
    EXPECT_FALSE(f.parseTime(QStringLiteral("12")).isValid());
    EXPECT_FALSE(f.parseTime(QStringLiteral("12:61:00")).isValid());
    EXPECT_EQ(f.parseTime(QStringLiteral("12:30")), QTime(12, 30));
}

TEST(DateTimeFormat, ReadsDatesWrittenWithAnotherSeparator) {
    // Property 46 may change while tables still hold dates written with the old one.
    const DateTimeFormat f(QStringLiteral("yyyy/MM/dd"), QLatin1Char('-'));
    EXPECT_EQ(f.parseDate(QStringLiteral("2026/02/03"), kToday), QDate(2026, 2, 3));
    EXPECT_EQ(f.parseDate(QStringLiteral(" 2026.2.3 "), kToday), QDate(2026, 2, 3));
    EXPECT_EQ(f.parseDateTime(QStringLiteral("2026-2-3  8:05:06"), kToday),
              QDateTime(QDate(2026, 2, 3), QTime(8, 5, 6)));
}
