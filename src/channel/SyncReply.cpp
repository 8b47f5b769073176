#include "channel/SyncReply.h"

RequestResult SyncSummaryResult(const SyncSummary& summary) {
    QJsonObject fields{{"uploaded", summary.uploaded}, {"applied", summary.applied}, {"conflicts", summary.conflicts}};
    if (summary.finishedAt.isValid())
        fields.insert(QStringLiteral("finished"), summary.finishedAt.toUTC().toString(Qt::ISODate));
    RequestResult result = RequestResult::success(fields);
    if (!summary.ok) {
        result.code = RequestError::Failed;
        result.error = summary.error.isEmpty() ? QStringLiteral("the round failed") : summary.error;
    }
    return result;
}

SyncSummary SyncSummaryOf(const RequestResult& result) {
    SyncSummary summary;
    summary.ok = result.ok();
    summary.error = result.error;
    // Negative or missing counts from a stranger's reply count as none.
    auto count = [&](const char* key) { return qMax(0, result.fields.value(QLatin1String(key)).toInt()); };
    summary.uploaded = count("uploaded");
    summary.applied = count("applied");
    summary.conflicts = count("conflicts");
    summary.finishedAt =
        QDateTime::fromString(result.fields.value(QLatin1String("finished")).toString(), Qt::ISODate);
    return summary;
}
