#include "notes/NoteMatcher.h"
#include "notes/UnitSearch.h"

#include <QRandomGenerator>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Of this thread: a machine that pauses the test between steps does not count.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Every start of `what` in `text`, overlapping ones too, the slow sure way.
std::vector<qsizetype> naiveStarts(const QString& text, const QString& what) {
    std::vector<qsizetype> starts;
    for (qsizetype at = 0; at + what.size() <= text.size(); ++at)
        if (QStringView(text).mid(at, what.size()) == what)
            starts.push_back(at);
    return starts;
}

std::vector<qsizetype> allStarts(const QString& text, const QString& what) {
    std::vector<qsizetype> starts;
    UnitSearch(what).ForEach(UnitSearch::View(text), [&](qsizetype at) {
        starts.push_back(at);
        return false;
    });
    return starts;
}

} // namespace

// Texts of two letters that make Horspool compare a lot, so the hand-over to the
// linear pass happens in the middle of matches, and units that share a low byte.
TEST(UnitSearchTest, EveryMatchAsANaiveSearchFindsThem) {
    QRandomGenerator random(7);
    const QString letters[] = {QStringLiteral("ab"), QStringLiteral("a\u0161"), QStringLiteral("aab\u0161")};
    for (int round = 0; round < 300; ++round) {
        const QString& alphabet = letters[round % 3];
        const auto pick = [&](double aShare) {
            return random.generateDouble() < aShare ? alphabet.at(0)
                                                    : alphabet.at(1 + int(random.bounded(int(alphabet.size()) - 1)));
        };
        QString text, what;
        const int length = 1 + int(random.bounded(4000));
        for (int i = 0; i < length; ++i)
            text += pick(0.97);
        const int size = 1 + int(random.bounded(round % 5 == 0 ? 3 : 60));
        for (int i = 0; i < size; ++i)
            what += pick(0.9);
        ASSERT_EQ(allStarts(text, what), naiveStarts(text, what)) << "round " << round;
        const std::vector<qsizetype> expected = naiveStarts(text, what);
        const qsizetype from = qsizetype(random.bounded(int(text.size()) + 2));
        const auto next = std::lower_bound(expected.begin(), expected.end(), from);
        EXPECT_EQ(UnitSearch(what).IndexIn(UnitSearch::View(text), from), next == expected.end() ? -1 : *next);
    }
    EXPECT_EQ(allStarts(QString(), QStringLiteral("a")), std::vector<qsizetype>());
    EXPECT_EQ(allStarts(QStringLiteral("a"), QString()), std::vector<qsizetype>());
    EXPECT_EQ(allStarts(QStringLiteral("ab"), QStringLiteral("abc")), std::vector<qsizetype>());
}

// A 30,000-letter near miss in a note of 3 million letters, in every shape that
// makes a naive search compare tens of thousands of units per position. Linear
// work is about a second of processor time sanitized; the bound only catches a
// return of the quadratic search (minutes a call), never the machine's load.
TEST(UnitSearchTest, ANearMissInAHugeNoteOfOneLetterIsLinear) {
    const QString body(3'000'000, u'a');
    const QString run(15'000, u'a');
    struct Shape {
        QString what;
        bool wholeWord;
    };
    const Shape shapes[] = {
        {run + u'b' + run.left(14'999), false},    // the miss in the middle
        {run + run.left(14'999) + u'b', false},    // at the end
        {u'b' + run + run.left(14'999), false},    // at the start
        {run + run, true},                         // matches everywhere, never a whole word
        {(run + run).toUpper(), true},             // the same once upper-cased
    };
    const double start = threadCpuSeconds();
    for (const Shape& shape : shapes) {
        const NoteMatcher matcher(shape.what, false, shape.wholeWord);
        EXPECT_FALSE(matcher.Matches(QStringLiteral("caption "), body));
    }
    EXPECT_FALSE(NoteMatcher(run + run.left(14'999) + u'A', true, false).Matches(body));
    // And the one that is there is still found, at the very end.
    EXPECT_TRUE(NoteMatcher(run + u'b', false, true).Matches(body.left(2'000'000) + u' ' + run + u'B'));
    EXPECT_LT(threadCpuSeconds() - start, 60.0) << "quadratic search";
}
