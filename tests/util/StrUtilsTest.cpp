#include "util/StrUtils.h"
#include "util/LineEnds.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <map>

namespace {

struct DefaultLocale {
    explicit DefaultLocale(const QLocale& l) { QLocale::setDefault(l); }
    ~DefaultLocale() { QLocale::setDefault(QLocale::system()); }
};

QString repeated(const QString& s, int n) {
    return s.repeated(n);
}

} // namespace

TEST(RandomText, LengthAndAlphabetFollowKinds) {
    struct Case {
        int kinds;
        QString alphabet;
    };
    const QString digits = "0123456789", upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                  lower = "abcdefghijklmnopqrstuvwxyz";
    const Case cases[] = {
        {0, digits + upper + lower},
        {1, digits},
        {2, upper},
        {4, lower},
        {3, digits + upper},
        {6, upper + lower},
        {7, digits + upper + lower},
        // No known kind bit: all kinds rather than an endless loop.
        {8, digits + upper + lower},
    };
    for (const Case& c : cases) {
        const QString t = RandomText(500, c.kinds);
        ASSERT_EQ(t.size(), 500) << c.kinds;
        for (QChar ch : t)
            ASSERT_TRUE(c.alphabet.contains(ch)) << c.kinds << " gave " << QString(ch).toStdString();
    }
    EXPECT_EQ(RandomText(8, 0).size(), 8);
    EXPECT_EQ(RandomText(0, 0), QString());
    EXPECT_EQ(RandomText(-3, 0), QString());
}

TEST(RandomText, BackToBackCallsDiffer) {
    // A clock-seeded generator returns the same text for calls within one tick.
    for (int i = 0; i < 50; ++i)
        ASSERT_NE(RandomText(16, 0), RandomText(16, 0));
}

TEST(RandomText, DrawIsRoughlyUniform) {
    const int perChar = 2000;
    const QString t = RandomText(62 * perChar, 0);
    std::map<char16_t, int> counts;
    for (QChar ch : t)
        ++counts[ch.unicode()];
    ASSERT_EQ(counts.size(), 62u);
    // Six standard deviations either way; a biased draw falls far outside.
    for (auto [ch, n] : counts) {
        EXPECT_GT(n, perChar - 270) << char(ch);
        EXPECT_LT(n, perChar + 270) << char(ch);
    }
}

TEST(SizeText, UnitsAndRounding) {
    DefaultLocale c(QLocale::c());
    const qint64 mb = 1048576, gb = mb * 1024;
    struct Case {
        qint64 bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1 KB"},
        {1536, "2 KB"}, // 1.5 -> 2
        {2560, "2 KB"}, // 2.5 -> 2, halves to even
        {3584, "4 KB"}, // 3.5 -> 4
        {mb - 1, "1024 KB"},
        {mb, "1.0 MB"},
        {1572864, "1.5 MB"},
        {mb + 52428, "1.0 MB"},        // just below 1.05
        {mb + 52429, "1.1 MB"},        // just above 1.05
        {101 * mb + mb / 2, "102 MB"}, // 101.5 -> 102
        {100 * mb, "100.0 MB"},
        {100 * mb + 1, "100 MB"},
        {150 * mb, "150 MB"},
        {gb - 1, "1024 MB"},
        {gb + gb / 2, "1.5 GB"},
        {250 * gb + gb / 2, "250 GB"}, // 250.5 -> 250
        {std::numeric_limits<qint64>::max(), "8589934592 GB"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(SizeText(k.bytes), QString::fromLatin1(k.text)) << k.bytes;
}

TEST(SizeText, UsesLocaleDecimalSeparator) {
    DefaultLocale de(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(SizeText(1572864), "1,5 MB");
    EXPECT_EQ(SizeText(1536), "2 KB");
}

TEST(CompareVersion, ComponentsCompareAsIntegers) {
    struct Case {
        const char *a, *b, *result;
    };
    const Case cases[] = {
        {"2.5.8.0", "2.5.10", "<"},
        {"2.5.10", "2.5.8.0", ">"},
        {"2.5", "2.5.0", "<"},
        {"2.5.0", "2.5", ">"},
        {"2.5.8", "2.5.8", "="},
        {"10", "9", ">"},
        {"1.02", "1.2", "="},
        {"", "1.0", ""},
        {"1.0", "", ""},
        {"1.x", "1.0", "="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersion(c.a, c.b), QString::fromLatin1(c.result)) << c.a << " vs " << c.b;
}

TEST(CutByWidth, FitsDisplayColumns) {
    const QString han = QString::fromUtf8("中");
    const QString ascii150 = repeated("a", 150);
    struct Case {
        QString text;
        int width;
        bool pad;
        QString expected;
        const char* name;
    };
    const Case cases[] = {
        {ascii150, 100, false, repeated("a", 100), "ascii cut"},
        {repeated(han, 40), 100, false, repeated(han, 40), "40 wide kept"},
        {repeated(han, 60), 100, false, repeated(han, 50), "60 wide cut to 50"},
        {repeated("a", 99) + repeated(han, 5), 100, false, repeated("a", 99), "wide crossing the limit"},
        {repeated("a", 99) + repeated(han, 5), 100, true, repeated("a", 99) + " ", "crossing padded"},
        {"abc", 10, true, "abc       ", "short padded"},
        {"abc", 10, false, "abc", "short unpadded"},
        {repeated("a", 6), 10, false, repeated("a", 6), "under width by the walk"},
        {"", 4, false, "    ", "empty gives spaces"},
        {"abc", 0, false, "", "zero width"},
        {QString::fromUtf8("é") + "b", 2, false, QString::fromUtf8("é") + "b", "latin-1 counts one"},
        {QString::fromUtf8("a😀b"), 3, false, QString::fromUtf8("a😀"), "surrogate pair kept whole"},
        {QString::fromUtf8("😀😀"), 3, false, QString::fromUtf8("😀"), "pair not split at limit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutByWidth(c.text, c.width, c.pad), c.expected) << c.name;
}

TEST(ReplaceFileNameChars, ReplacesReservedButNotStar) {
    EXPECT_EQ(ReplaceFileNameChars("a/b:c", "_"), "a_b_c");
    EXPECT_EQ(ReplaceFileNameChars("<>:\"|?\\/*", "-"), "--------*");
    EXPECT_EQ(ReplaceFileNameChars("a?b", ""), "ab");
    EXPECT_EQ(ReplaceFileNameChars("plain name.txt", "_"), "plain name.txt");
}

TEST(KeyFilter, ModesAllowTheirCharacters) {
    const QString mode0 = "\b-.;=[]09AZaz";
    const QString mode1 = "\b0123456789";
    const QString mode2 = "\b.0123456789";
    struct Case {
        int mode;
        QString allowed, refused;
    };
    const Case cases[] = {
        {0, mode0, ",|/ _+:'\\`~@\t" + QString::fromUtf8("中é")}, {1, mode1, ".-aA ,"}, {2, mode2, "-aA ,;"},
        {3, "\b.-aA;:/ " + QString::fromUtf8("中"), ",|"},        {7, ",|a", ""},
    };
    for (const Case& c : cases) {
        for (QChar ch : c.allowed) {
            QChar k = ch;
            KeyFilter(c.mode, k);
            EXPECT_EQ(k, ch) << "mode " << c.mode << " refused " << int(ch.unicode());
        }
        for (QChar ch : c.refused) {
            QChar k = ch;
            KeyFilter(c.mode, k);
            EXPECT_EQ(k, QChar(0)) << "mode " << c.mode << " allowed " << int(ch.unicode());
        }
    }
}

TEST(SmallTextHelpers, EdgeCases) {
    EXPECT_EQ(LastPos("a.b.c", "."), 4);
    EXPECT_EQ(LastPos("abc", "x"), 0);
    EXPECT_EQ(LastPos("abc", ""), 0);

    EXPECT_EQ(TrimChar("--a-b--", '-'), "a-b");
    EXPECT_EQ(TrimChar("----", '-'), "");

    EXPECT_EQ(PadText("abc", 5, '.'), "abc..");
    EXPECT_EQ(PadText("abc", 5, '0', true), "00abc");
    EXPECT_EQ(PadText("abcdef", 4), "abcd");

    EXPECT_EQ(NumberRangeText(3, 6, ","), "3,4,5,6");
    EXPECT_EQ(NumberRangeText(4, 4, ","), "4");
    EXPECT_EQ(NumberRangeText(5, 4, ","), "");
    EXPECT_EQ(NumberRangeText(INT_MAX - 1, INT_MAX, ","), "2147483646,2147483647");

    EXPECT_EQ(SetToText({9, 2, 0, 5, 12}, ", ", 9), "0, 2, 5, 9");
    EXPECT_EQ(SetToText({}, ",", 9), "");

    EXPECT_EQ(SplitText("|", "a||b"), QStringList({"a", "", "b"}));
    EXPECT_EQ(SplitText("|", "abc"), QStringList({"abc"}));
    EXPECT_EQ(SplitText("", "ab", true), QStringList({"a", "b"}));
}

// Notes keep their own line ends; text for other programs uses "\n".
TEST(LineEnds, StyleConversionAndCount) {
    const struct {
        const char* text;
        LineEnd end;
        const char* lf;
        const char* crlf;
        qsizetype breaks;
    } cases[] = {
        {"", LineEnd::Lf, "", "", 0},
        {"one line", LineEnd::Lf, "one line", "one line", 0},
        {"a\nb\n", LineEnd::Lf, "a\nb\n", "a\r\nb\r\n", 2},
        {"a\r\nb", LineEnd::CrLf, "a\nb", "a\r\nb", 1},
        // Mixed: one "\r\n" makes the note a "\r\n" note; every break follows it.
        {"a\nb\r\nc", LineEnd::CrLf, "a\nb\nc", "a\r\nb\r\nc", 2},
        // A lone "\r" is no line end of either kind and stays.
        {"a\rb\n", LineEnd::Lf, "a\rb\n", "a\rb\r\n", 1},
        {"\r\n\r\n", LineEnd::CrLf, "\n\n", "\r\n\r\n", 2},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(LineEndOf(text), c.end) << c.text;
        EXPECT_EQ(WithLfLineEnds(text), QString::fromLatin1(c.lf)) << c.text;
        EXPECT_EQ(WithLineEnds(text, LineEnd::Lf), QString::fromLatin1(c.lf)) << c.text;
        EXPECT_EQ(WithLineEnds(text, LineEnd::CrLf), QString::fromLatin1(c.crlf)) << c.text;
        EXPECT_EQ(LineBreakCount(text), c.breaks) << c.text;
    }
}
