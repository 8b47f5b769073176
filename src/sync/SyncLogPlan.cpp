#include "sync/SyncLogPlan.h"

SyncLogPlan SyncLogPlan::Of(qint64 cursor, const QSet<qint64>& listed) {
    SyncLogPlan plan;
    qint64 next = cursor + 1;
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
