#pragma once

#include <QList>
#include <QSet>

// Which numbers of another computer's log a round takes in: those that follow
// on from its cursor, one by one. A number missing from a listing (a lagging or
// hostile server) stops the log there; it is asked for again next round and
// never skipped, or its changes would be lost for good. This is the one place
// that decides how far a cursor may move.
struct SyncLogPlan {
    QList<qint64> take; // cursor + 1, cursor + 2, ... as far as they follow on
    qint64 missing = 0; // the first number not listed while a higher one is; 0: none

    // `snapshot`: the last number a whole snapshot of that computer covers, when
    // the round reads it first (0: none). The one exception to following on:
    // the cursor may jump there, the logs below it having been removed on purpose.
    static SyncLogPlan Of(qint64 cursor, const QSet<qint64>& listed, qint64 snapshot = 0);
};
