#include "app/SyncScheduler.h"

#include <QElapsedTimer>
#include <algorithm>
#include <limits>
#include <utility>

namespace {

qint64 steadyNow() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

SyncScheduler::SyncScheduler(Hooks hooks, QObject* parent) : QObject(parent), FHooks(std::move(hooks)) {
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &SyncScheduler::poll);
}

qint64 SyncScheduler::now() const {
    return FHooks.now ? FHooks.now() : steadyNow();
}

SyncSummary SyncScheduler::failure(const SyncError& error) {
    SyncSummary summary;
    summary.error = error;
    summary.finishedAt = QDateTime::currentDateTime();
    return summary;
}

void SyncScheduler::begin() {
    if (FBegun)
        return;
    FBegun = true;
    FBegunAt = now();
    arm();
}

bool SyncScheduler::canStart() const {
    return !FRunning && configured();
}

void SyncScheduler::hold(bool on) {
    if (FHeld == on)
        return;
    FHeld = on;
    arm();
}

qint64 SyncScheduler::nextDue() const {
    if (!FBegun || !configured())
        return -1;
    const int minutes = FHooks.intervalMinutes ? FHooks.intervalMinutes() : 0;
    if (minutes <= 0)
        return -1;
    qint64 due = FLastEnd >= 0 ? FLastEnd + qint64(minutes) * 60 * 1000 : FBegunAt + FirstRoundDelayMs;
    if (FFirstChange >= 0)
        due = std::min(due, std::min(FLastChange + ChangeDelayMs, FFirstChange + ChangeMaxDelayMs));
    if (FFailures > 0 && FLastEnd >= 0) {
        // Doubling from the first step, without overflowing the shift.
        const int doublings = std::min(FFailures - 1, 20);
        const qint64 backoff = std::min(BackoffFirstMs << doublings, BackoffMaxMs);
        due = std::max(due, FLastEnd + backoff);
    }
    return due;
}

void SyncScheduler::noteChanged() {
    const qint64 t = now();
    if (FFirstChange < 0)
        FFirstChange = t;
    FLastChange = t;
    if (!FRunning)
        arm();
}

void SyncScheduler::settingsChanged() {
    FFailures = 0;
    arm();
}

void SyncScheduler::poll() {
    if (FRunning)
        return;
    const qint64 due = nextDue();
    if (due < 0) {
        FTimer.stop();
        return;
    }
    if (now() < due) {
        arm();
        return;
    }
    if (FHooks.paused && FHooks.paused()) {
        FTimer.start(int(PausedRetryMs));
        return;
    }
    startRound();
}

bool SyncScheduler::syncNow(Done done) {
    if (!configured()) {
        if (done)
            done(failure(SyncError(SyncError::NotSetUp)));
        return false;
    }
    if (FRunning) {
        // The running round may have read the notes before the caller's last change.
        FAgain = true;
        if (done)
            FWaitingNext.append(std::move(done));
        return true;
    }
    if (done)
        FWaiting.append(std::move(done));
    return startRound();
}

bool SyncScheduler::startRound() {
    FTimer.stop();
    // The round reads the notes as they are now; later changes plan the next one.
    const qint64 firstChange = std::exchange(FFirstChange, -1);
    const qint64 lastChange = std::exchange(FLastChange, -1);
    FRunning = true;
    if (FHooks.start && FHooks.start()) {
        // An engine may end a round inside start(); then it has been reported already.
        if (FRunning) {
            emit started();
            emit runningChanged(true);
        }
        return true;
    }
    FRunning = false;
    FFirstChange = firstChange;
    FLastChange = lastChange;
    // Counted as a failed round, so that automatic ones back off rather than spin.
    FLastEnd = now();
    ++FFailures;
    // The engine starts none while one of its own runs (jotctl's, a test's).
    const SyncSummary summary = failure(SyncError(SyncError::Running));
    emit finished(summary);
    settle(FWaiting, summary);
    arm();
    return false;
}

void SyncScheduler::roundFinished(const SyncSummary& summary) {
    if (!FRunning)
        return;
    FRunning = false;
    FLastEnd = now();
    FFailures = summary.ok ? 0 : FFailures + 1;
    emit runningChanged(false);
    emit finished(summary);
    settle(FWaiting, summary);
    if (std::exchange(FAgain, false)) {
        FWaiting = std::exchange(FWaitingNext, {});
        if (canStart()) {
            startRound();
            return;
        }
        settle(FWaiting, failure(SyncError(SyncError::NotSetUp)));
    }
    arm();
}

void SyncScheduler::settle(QList<Done>& waiters, const SyncSummary& summary) {
    // A waiter may ask for the next round; it lands in a fresh list.
    const QList<Done> now = std::exchange(waiters, {});
    for (const Done& done : now)
        done(summary);
}

void SyncScheduler::arm() {
    if (FRunning) {
        FTimer.stop();
        return;
    }
    const qint64 due = nextDue();
    if (due < 0) {
        FTimer.stop();
        return;
    }
    const qint64 wait = std::clamp<qint64>(due - now(), 0, std::numeric_limits<int>::max());
    FTimer.start(int(wait));
}
