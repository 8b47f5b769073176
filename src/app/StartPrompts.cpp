/*
 * Decides the prompts after the first show from configuration settings, without writing any back.
 * An overdue backup reminder excludes all else; otherwise the donation or the hot-key conflict
 * prompt is chosen, and tray hiding separately.
 */
#include "app/StartPrompts.h"

#include "config/Config.h"
#include "store/TDataTable.h"
#include "util/DateTimeFormat.h"

namespace {

// Settings read here are never written back: a damaged cell reads as its default.
int intProp(TDataTable& config, int index) {
    int value = 0;
    // Text that does not read as an integer counts as 0, so a damaged setting means off.
    return ParseInteger(config.Props(index)->Text(), value) ? value : 0;
}

bool boolProp(TDataTable& config, int index) {
    return intProp(config, index) != 0;
}

} // namespace

StartPrompts PlanStartPrompts(TDataTable& config, const DateTimeFormat& format, const QDate& today,
                              const QStringList& arguments, bool webSiteKnown) {
    StartPrompts plan;
    const int interval = intProp(config, cpBackupInterval);
    if (interval >= 1) {
        const QDate last = format.parseDate(config.Props(cpLastBackup)->Text(), today);
        if (last.isValid()) {
            const qint64 days = last.daysTo(today);
            if (days >= interval) {
                // With interval 7 and a last backup 10 days ago, backupDays is 10, capped at
                // 99999, and nothing else is planned.
                plan.backupDays = int(qMin<qint64>(days, 99999));
                return plan;
            }
        }
    }

    const bool reportConflicts = boolProp(config, cpReportHotKeyConflicts);
    // Only language 0 can get the donation prompt; every other language goes straight to the
    // conflict setting.
    if (intProp(config, cpLanguage) != 0) {
        plan.hotKeyConflicts = reportConflicts;
    } else if (webSiteKnown && !boolProp(config, cpDonationShown)) {
        plan.donation = true;
    } else {
        plan.hotKeyConflicts = reportConflicts;
    }

    plan.hideToTray = !arguments.isEmpty() && arguments.first() == QLatin1String("ss") &&
                      boolProp(config, cpStartMinimised) && !boolProp(config, cpDockingMode);
    return plan;
}

QString BackupReminderText(const QString& before, int days, const QString& after) {
    return before + QLatin1Char(' ') + QString::number(days) + QLatin1Char(' ') + after;
}
