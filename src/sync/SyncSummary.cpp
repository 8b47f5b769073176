/*
 * Builds the one-line result of a round: the counts or the error, then any holes and set-aside
 * objects, each list cut to three names plus its total, so five holes show as "a, b, c, ... (5)".
 */
#include "sync/SyncSummary.h"

#include "config/Texts.h"

QString SyncSummary::Text(const std::function<QString(TextId)>& text) const {
    QString line = ok ? text(Texts::SyncResult).arg(uploaded).arg(applied).arg(conflicts)
                      : text(Texts::SyncFailed).arg(error.text(text));
    auto named = [](const QStringList& objects) {
        // A hostile server may plant many: the first few name the problem.
        QString list = objects.mid(0, 3).join(QStringLiteral(", "));
        if (objects.size() > 3)
            list += QStringLiteral(", ... (%1)").arg(objects.size());
        return list;
    };
    if (!holes.isEmpty())
        line += u' ' + text(Texts::SyncHoles).arg(named(holes));
    if (!setAside.isEmpty())
        line += u' ' + text(Texts::SyncSetAside).arg(named(setAside));
    return line;
}
