/*
 * Runs one update query with one retry. Start arms the single-shot timer, and onTimerQuery checks
 * the server and launches a TGetUrlStrThread whose Done reaches onAnswer. onAnswer either rearms
 * the timer for the retry or calls end. end runs only once, guarded by FEnded: it stops the timer,
 * asks any thread to stop and emits Ended, so late answers and later Start calls are ignored.
 */
#include "messages/core/UpgradeJob.h"

#include "config/Texts.h"
#include "messages/core/UpdateList.h"
#include "messages/core/UrlThreads.h"
#include "store/TDataTable.h"

UpgradeJob::UpgradeJob(Settings settings, QObject* parent) : QObject(parent), FSettings(std::move(settings)) {
    TimerQuery.setSingleShot(true);
    TimerQuery.setInterval(FSettings.queryDelayMs);
    connect(&TimerQuery, &QTimer::timeout, this, &UpgradeJob::onTimerQuery);
}

UpgradeJob::~UpgradeJob() {
    // The thread frees itself; it only must not report to us after we are gone.
    if (FThrGetUrlData)
        FThrGetUrlData->Stop();
}

QString UpgradeJob::lang(TextId id) const {
    // Without langText, every status and message is the empty string.
    return FSettings.langText ? FSettings.langText(id) : QString();
}

void UpgradeJob::Start() {
    if (FQuerying || FEnded)
        return;
    FQuerying = true;
    FQueryCount = 0;
    emit StatusChanged(lang(Texts::LookingForUpdates));
    TimerQuery.start();
}

void UpgradeJob::Cancel() {
    end(QString());
}

void UpgradeJob::onTimerQuery() {
    TimerQuery.stop();
    // FQueryCount counts launched queries. The retry test in onAnswer keeps it at two at most.
    if (FQueryCount > 2 || FEnded)
        return;
    if (!IsAllowedUpdateServer(FSettings.serverUrl)) {
        // An answer from a server nobody can vouch for is never believed.
        emit StatusChanged(lang(Texts::ServerUnreachable));
        end(lang(Texts::UpdateNotAvailable));
        return;
    }
    emit StatusChanged(lang(Texts::LookingForUpdates));
    auto* thread = new TGetUrlStrThread(UpgradeQueryUrl(FSettings.serverUrl, FSettings.softName,
                                                        FSettings.installId, FSettings.programVersion),
                                        QString(), FSettings.codePage);
    connect(thread, &TGetUrlStrThread::Done, this, &UpgradeJob::onAnswer);
    FThrGetUrlData = thread;
    ++FQueryCount;
    thread->Run();
}

void UpgradeJob::onAnswer(const QString& answer) {
    if (FEnded)
        return;
    UpgradeAnswer a = ParseUpgradeAnswer(answer, FSettings.programVersion);
    switch (a.result) {
    case UpgradeAnswer::Try:
        // Try shows text 61 or 62 of group 0. It rearms the timer only after the first query;
        // after the second it falls through to the not-available ending.
        emit StatusChanged(lang(TextId{0, a.statusText}));
        if (FQueryCount < 2) {
            TimerQuery.start();
            return;
        }
        break;
    case UpgradeAnswer::New:
        emit StatusChanged(lang(Texts::ServerUnreachable));
        end(lang(Texts::AlreadyLatestVersion));
        return;
    case UpgradeAnswer::Ok:
        FOffer.version = a.list->Props(0)->Text();
        // The changes come from property 2 only when the list has one. end gets no message, so the
        // owner tells of Offer().
        if (a.list->PropCount() > 2)
            FOffer.changes = a.list->Props(2)->Text();
        end(QString());
        return;
    case UpgradeAnswer::Status:
        // "10..." is the server's way of saying nothing at all.
        if (a.status.startsWith(QLatin1String("10"))) {
            emit StatusChanged(lang(Texts::ServerUnreachable));
            end(QString());
            return;
        }
        break;
    }
    // Reached by a second Try and by any status not beginning with "10".
    emit StatusChanged(lang(Texts::ServerUnreachable));
    end(lang(Texts::UpdateNotAvailable));
}

void UpgradeJob::end(const QString& message) {
    if (FEnded)
        return;
    FEnded = true;
    FQuerying = false;
    TimerQuery.stop();
    if (FThrGetUrlData)
        FThrGetUrlData->Stop();
    emit Ended(message);
}
