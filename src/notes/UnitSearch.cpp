/*
 * Builds the needle's skip and border tables once; IndexIn takes the first match that ForEach
 * reports.
 */
#include "notes/UnitSearch.h"

UnitSearch::UnitSearch(const QString& needle) : FNeedle(View(needle)) {
    const size_t m = FNeedle.size();
    // Slots start at the needle's length, or one when it is empty; for "abc", 'a' gets 2, 'b' gets
    // 1, 'c' keeps 3.
    FSkip.fill(quint32(qMax<size_t>(m, 1)));
    // Units that share a low byte share a slot: the shortest of their skips is safe.
    for (size_t i = 0; i + 1 < m; ++i)
        FSkip[FNeedle[i] & 0xff] = quint32(m - 1 - i);
    FFail.assign(m, 0);
    // FFail[i] is the longest proper border of the first i+1 units; "abab" gives 0,0,1,2.
    for (size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && FNeedle[i] != FNeedle[k])
            k = FFail[k - 1];
        if (FNeedle[i] == FNeedle[k])
            ++k;
        FFail[i] = quint32(k);
    }
}

qsizetype UnitSearch::IndexIn(std::u16string_view text, qsizetype from) const {
    from = qMax<qsizetype>(0, from);
    if (size_t(from) > text.size())
        return -1;
    qsizetype hit = -1;
    // ForEach counts from the start of the substring, so `from` is added back.
    ForEach(text.substr(size_t(from)), [&](qsizetype at) {
        hit = at + from;
        return true;
    });
    return hit;
}
