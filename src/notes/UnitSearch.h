#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <string_view>
#include <vector>

// Exact search for a run of UTF-16 code units, linear in the worst case.
//
// Horspool's skips do the common case; it keeps count of the units it compares
// and, once that passes a few times the text it has walked, hands the rest of
// the text to Knuth-Morris-Pratt, so a near miss like "aaa...ab" in a megabyte
// of "a" costs a pass over the text instead of one per position.
//
// Immutable after construction: one searcher may serve several threads.
class UnitSearch {
public:
    explicit UnitSearch(const QString& needle);

    qsizetype Size() const { return qsizetype(FNeedle.size()); }

    // First match at or after `from`, -1 when none.
    qsizetype IndexIn(std::u16string_view text, qsizetype from = 0) const;

    // Calls found(start) for every match in ascending order (overlapping ones
    // too) until it returns true; true when it did.
    template <class Found>
    bool ForEach(std::u16string_view text, Found&& found) const;

    static std::u16string_view View(const QString& text) {
        return {reinterpret_cast<const char16_t*>(text.constData()), size_t(text.size())};
    }

private:
    // From `pos` on by KMP; `found` as above.
    template <class Found>
    bool kmp(std::u16string_view text, size_t pos, Found& found) const;

    std::u16string FNeedle;
    std::array<quint32, 256> FSkip{}; // by the low byte of the window's last unit
    std::vector<quint32> FFail;       // KMP border lengths
};

template <class Found>
bool UnitSearch::kmp(std::u16string_view text, size_t pos, Found& found) const {
    const size_t m = FNeedle.size();
    const char16_t* p = FNeedle.data();
    size_t q = 0;
    for (size_t i = pos; i < text.size(); ++i) {
        const char16_t c = text[i];
        while (q > 0 && p[q] != c)
            q = FFail[q - 1];
        if (p[q] == c)
            ++q;
        if (q == m) {
            if (found(qsizetype(i + 1 - m)))
                return true;
            q = FFail[q - 1];
        }
    }
    return false;
}

template <class Found>
bool UnitSearch::ForEach(std::u16string_view text, Found&& found) const {
    const size_t m = FNeedle.size();
    const size_t n = text.size();
    if (m == 0 || n < m)
        return false;
    const char16_t* s = text.data();
    const char16_t* p = FNeedle.data();
    if (m == 1) {
        for (const char16_t* at = s; (at = std::char_traits<char16_t>::find(at, size_t(s + n - at), p[0]));
             ++at) {
            if (found(qsizetype(at - s)))
                return true;
        }
        return false;
    }
    const char16_t last = p[m - 1];
    // Units compared beyond the skips; past the budget the text is a hostile one.
    quint64 work = 0;
    for (size_t pos = 0; pos + m <= n;) {
        const char16_t c = s[pos + m - 1];
        if (c == last) {
            size_t k = 0;
            while (k + 1 < m && s[pos + k] == p[k])
                ++k;
            work += k + 1;
            if (k + 1 == m && found(qsizetype(pos)))
                return true;
            if (work > 4 * (pos + m) + 256)
                return kmp(text, pos + 1, found);
        }
        pos += FSkip[c & 0xff];
    }
    return false;
}
