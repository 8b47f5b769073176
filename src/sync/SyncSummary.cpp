#include "sync/SyncSummary.h"

#include "config/Texts.h"

QString SyncSummary::Text(const std::function<QString(TextId)>& text) const {
    if (!ok)
        return text(Texts::SyncFailed).arg(error.text(text));
    return text(Texts::SyncResult).arg(uploaded).arg(applied).arg(conflicts);
}
