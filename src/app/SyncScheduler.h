#pragma once

#include "sync/SyncSummary.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

// When sync rounds run: every interval minutes after the last one, shortly after
// the notes changed (debounced, but never put off for long by steady typing), and
// at once on "Sync now". Never two at once, none while not configured or while
// paused (a dialog holds note rows), and after failed rounds the automatic ones
// back off. The rounds themselves are the hooks' business (SyncEngine in the
// program, a fake in tests); their end comes back through roundFinished().
//
// The UI thread only. Time is an injected monotonic clock in milliseconds; the
// scheduler arms one timer for the next due time and decides in poll(), which
// tests call after moving their clock.
class SyncScheduler : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> configured;
        std::function<int()> intervalMinutes; // 0: no automatic rounds
        // Starts a round; false when none was started.
        std::function<bool()> start;
        // True while rounds must wait (a dialog holds note rows); null: never.
        std::function<bool()> paused;
        // Monotonic milliseconds; null: a steady clock.
        std::function<qint64()> now;
    };
    using Done = std::function<void(const SyncSummary& summary)>;

    static constexpr qint64 ChangeDelayMs = 30 * 1000;     // quiet time after the last change
    static constexpr qint64 ChangeMaxDelayMs = 5 * 60 * 1000; // longest a change waits while edits go on
    static constexpr qint64 FirstRoundDelayMs = 10 * 1000; // after start-up, when automatic rounds are on
    static constexpr qint64 PausedRetryMs = 2 * 1000;
    static constexpr qint64 BackoffFirstMs = 60 * 1000;    // doubled per failure in a row
    static constexpr qint64 BackoffMaxMs = 60 * 60 * 1000;

    explicit SyncScheduler(Hooks hooks, QObject* parent = nullptr);

    // Begins automatic rounds (the first one shortly after); until then only syncNow() runs one.
    void begin();
    // A round now, or right after the running one; `done` gets that round's summary.
    // Not configured: `done` at once with the error, and false.
    bool syncNow(Done done = {});
    // The notes changed: an automatic round follows once they stay quiet.
    void noteChanged();
    // The running round ended (the engine's finished signal).
    void roundFinished(const SyncSummary& summary);
    // Settings changed (set up, forgotten, interval): the plan starts over.
    void settingsChanged();
    // Decides; the timer's handler.
    void poll();

    bool running() const { return FRunning; }
    bool configured() const { return !FHeld && FHooks.configured && FHooks.configured(); }
    // While the account is being set up on a worker it is not asked, and no round starts.
    void hold(bool on);
    // "Sync now" may be offered.
    bool canStart() const;
    int failuresInRow() const { return FFailures; }
    // When the next automatic round is due, -1: none planned.
    qint64 nextDue() const;

signals:
    void started();
    void finished(const SyncSummary& summary);
    void runningChanged(bool running);

private:
    qint64 now() const;
    bool startRound();
    void settle(QList<Done>& waiters, const SyncSummary& summary);
    void arm();
    static SyncSummary failure(const SyncError& error);

    Hooks FHooks;
    QTimer FTimer;
    bool FBegun = false;
    bool FHeld = false;
    bool FRunning = false;
    bool FAgain = false;         // a round was asked for while one ran
    qint64 FBegunAt = -1;
    qint64 FLastEnd = -1;        // -1: no round yet
    qint64 FFirstChange = -1;    // -1: no change waiting
    qint64 FLastChange = -1;
    int FFailures = 0;
    QList<Done> FWaiting;        // for the running round
    QList<Done> FWaitingNext;    // for the one after it
};
