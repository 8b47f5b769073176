/*
 * Plans which listed log numbers follow on from the cursor or snapshot, and where the first gap
 * stops them.
 */
#include "sync/SyncLogPlan.h"

#include <algorithm>

SyncLogPlan SyncLogPlan::Of(qint64 cursor, const QSet<qint64>& listed, qint64 snapshot) {
    SyncLogPlan plan;
    qint64 next = std::max(cursor, snapshot) + 1;
    while (listed.contains(next))
        plan.take.append(next++);
    for (qint64 n : listed) {
        if (n > next) {
            plan.missing = next;
            break;
        }
    }
    return plan;
}
