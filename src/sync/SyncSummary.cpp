#include "sync/SyncSummary.h"

QString SyncSummary::Text() const {
    if (!ok)
        return QStringLiteral("Sync failed: %1").arg(error);
    return QStringLiteral("Sync: %1 sent, %2 received, %3 conflict copies.").arg(uploaded).arg(applied).arg(conflicts);
}
