/*
 * Converts a sync round's SyncSummary into a request result and back. SyncSummaryResult builds the
 * reply the program sends for "sync", and SyncSummaryOf rebuilds a summary from such a reply on
 * the calling side. Counts are always written; the finish time, holes and set-aside lists are
 * written only when present. A failed round adds a code, a sentence, and the error's kind and
 * detail. The reading side does not rely on the sender and clamps counts and caps lists.
 */
#include "channel/SyncReply.h"

#include <QJsonArray>

RequestResult SyncSummaryResult(const SyncSummary& summary, const std::function<QString(TextId)>& text) {
    QJsonObject fields{{"uploaded", summary.uploaded}, {"applied", summary.applied}, {"conflicts", summary.conflicts}};
    if (summary.finishedAt.isValid())
        fields.insert(QStringLiteral("finished"), summary.finishedAt.toUTC().toString(Qt::ISODate));
    if (!summary.holes.isEmpty())
        fields.insert(QStringLiteral("holes"), QJsonArray::fromStringList(summary.holes));
    if (!summary.setAside.isEmpty())
        fields.insert(QStringLiteral("setAside"), QJsonArray::fromStringList(summary.setAside));
    // Counts and lists stay in the fields even when the round failed, so the reply shows how far
    // it got.
    RequestResult result = RequestResult::success(fields);
    if (!summary.ok) {
        result.code = RequestError::Failed;
        // A failed summary with a null error still gets a failure sentence, built as Other with
        // the detail "-".
        const SyncError error = summary.error.isNull() ? SyncError(SyncError::Other, QStringLiteral("-")) : summary.error;
        result.error = error.text(text);
        result.fields.insert(QStringLiteral("kind"), error.kindName());
        result.fields.insert(QStringLiteral("detail"), error.detail);
    }
    return result;
}

SyncSummary SyncSummaryOf(const RequestResult& result) {
    SyncSummary summary;
    summary.ok = result.ok();
    if (!summary.ok) {
        const SyncError::Kind kind = SyncError::kindFrom(result.fields.value(QLatin1String("kind")).toString());
        // Only a specific kind is rebuilt from kind and detail. For None or Other, the reply's
        // sentence becomes the detail of an Other error.
        if (kind == SyncError::None || kind == SyncError::Other)
            summary.error = SyncError(SyncError::Other, result.error);
        else
            summary.error = SyncError(kind, result.fields.value(QLatin1String("detail")).toString());
    }
    // Negative or missing counts from a stranger's reply count as none.
    auto count = [&](const char* key) { return qMax(0, result.fields.value(QLatin1String(key)).toInt()); };
    summary.uploaded = count("uploaded");
    summary.applied = count("applied");
    summary.conflicts = count("conflicts");
    // Object names only, and a few: a stranger's reply may say anything.
    auto names = [&](const char* key) {
        QStringList list;
        // Keeps at most 100 names of at most 200 characters each; items that are not text are
        // skipped.
        for (const QJsonValue& v : result.fields.value(QLatin1String(key)).toArray()) {
            if (v.isString() && list.size() < 100)
                list << v.toString().left(200);
        }
        return list;
    };
    summary.holes = names("holes");
    summary.setAside = names("setAside");
    // A missing or unreadable time gives an invalid QDateTime, the same as a summary that never
    // set one.
    summary.finishedAt =
        QDateTime::fromString(result.fields.value(QLatin1String("finished")).toString(), Qt::ISODate);
    return summary;
}
