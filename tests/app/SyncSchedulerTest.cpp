#include "app/SyncScheduler.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A round engine and a clock the test moves by hand.
struct FakeRounds {
    qint64 nowMs = 0;
    bool configured = true;
    int interval = 15;
    bool startWorks = true;
    bool paused = false;
    std::vector<qint64> starts; // seconds

    SyncScheduler::Hooks hooks() {
        SyncScheduler::Hooks h;
        h.configured = [this] { return configured; };
        h.intervalMinutes = [this] { return interval; };
        h.start = [this] {
            if (startWorks)
                starts.push_back(nowMs / 1000);
            return startWorks;
        };
        h.paused = [this] { return paused; };
        h.now = [this] { return nowMs; };
        return h;
    }
};

SyncSummary result(bool ok, int uploaded = 0) {
    SyncSummary s;
    s.ok = ok;
    s.uploaded = uploaded;
    if (!ok)
        s.error = SyncError(SyncError::Unreachable, QStringLiteral("GET log/: Timeout was reached"));
    return s;
}

struct Timing {
    const char* name;
    int interval;              // minutes
    std::vector<int> changes;  // seconds at which the notes change
    std::vector<bool> results; // of the rounds in turn; later ones succeed
    int roundSeconds;
    int pausedUntil;
    int horizon;
    std::vector<qint64> starts; // seconds at which rounds start
};

// Steps through time a second at a time as the program's timer would, ending each
// round after its length with the next result.
std::vector<qint64> simulate(const Timing& t) {
    FakeRounds fake;
    fake.interval = t.interval;
    SyncScheduler scheduler(fake.hooks());
    scheduler.begin();
    size_t round = 0;
    qint64 endsAt = -1;
    for (int s = 0; s <= t.horizon; ++s) {
        fake.nowMs = qint64(s) * 1000;
        fake.paused = s < t.pausedUntil;
        if (scheduler.running() && s == endsAt) {
            scheduler.roundFinished(result(round >= t.results.size() || t.results[round]));
            ++round;
        }
        for (int c : t.changes)
            if (c == s)
                scheduler.noteChanged();
        const size_t before = fake.starts.size();
        scheduler.poll();
        if (fake.starts.size() > before)
            endsAt = s + t.roundSeconds;
    }
    return fake.starts;
}

std::vector<int> every(int from, int to, int step) {
    std::vector<int> out;
    for (int s = from; s <= to; s += step)
        out.push_back(s);
    return out;
}

TEST(SyncScheduler, AutomaticRoundsFollowTheIntervalTheChangesAndTheFailures) {
    const Timing cases[] = {
        {"interval from the end of the last round", 15, {}, {}, 2, 0, 2000, {10, 912, 1814}},
        {"interval 0 runs nothing, changes neither", 0, {100, 200}, {}, 2, 0, 2000, {}},
        {"changes wait for 30 quiet seconds", 60, {100, 110, 120}, {}, 2, 0, 300, {10, 150}},
        {"steady typing waits at most 5 minutes", 60, every(100, 1000, 10), {}, 2, 0, 1100, {10, 400, 710, 1020}},
        {"a change during a round plans the next", 60, {15}, {}, 20, 0, 200, {10, 45}},
        {"failures back off, doubling", 1, {}, {false, false, false, false, false}, 2, 0, 1000,
         {10, 72, 194, 436, 918}},
        {"a success ends the back-off", 1, {}, {false, false, true}, 2, 0, 400, {10, 72, 194, 256, 318, 380}},
        {"back-off holds changes back too", 60, {20, 40}, {false}, 2, 0, 200, {10, 72}},
        {"a dialog holds rounds back until it closes", 15, {}, {}, 2, 50, 100, {50}},
    };
    for (const Timing& t : cases)
        EXPECT_EQ(simulate(t), t.starts) << t.name;
}

TEST(SyncScheduler, SyncNowRunsAtOnceAndAgainAfterARunningRound) {
    FakeRounds fake;
    fake.interval = 0;
    SyncScheduler scheduler(fake.hooks());
    scheduler.begin();
    std::vector<QString> seen;
    auto note = [&](const char* who) {
        return [&seen, who](const SyncSummary& s) { seen.push_back(QStringLiteral("%1:%2").arg(who).arg(s.uploaded)); };
    };

    EXPECT_TRUE(scheduler.canStart());
    EXPECT_TRUE(scheduler.syncNow(note("first")));
    EXPECT_EQ(fake.starts.size(), 1u);
    EXPECT_FALSE(scheduler.canStart());
    // Asked for during the round: one more round after it, never two at once, and
    // each caller gets the summary of a round that began after it asked.
    EXPECT_TRUE(scheduler.syncNow(note("second")));
    EXPECT_TRUE(scheduler.syncNow(note("third")));
    EXPECT_EQ(fake.starts.size(), 1u);
    scheduler.roundFinished(result(true, 1));
    EXPECT_EQ(fake.starts.size(), 2u);
    EXPECT_TRUE(scheduler.running());
    scheduler.roundFinished(result(true, 2));
    EXPECT_EQ(seen, (std::vector<QString>{"first:1", "second:2", "third:2"}));
    EXPECT_FALSE(scheduler.running());
    // A stray end (no round running) changes nothing.
    scheduler.roundFinished(result(false));
    EXPECT_EQ(scheduler.failuresInRow(), 0);
}

TEST(SyncScheduler, SyncNowIgnoresTheBackOffButNotASetupThatIsMissingOrAnEngineThatRefuses) {
    FakeRounds fake;
    fake.interval = 1;
    SyncScheduler scheduler(fake.hooks());
    scheduler.begin();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(scheduler.syncNow());
        scheduler.roundFinished(result(false));
    }
    EXPECT_EQ(scheduler.failuresInRow(), 3);
    EXPECT_TRUE(scheduler.syncNow());
    EXPECT_EQ(fake.starts.size(), 4u);
    scheduler.roundFinished(result(true));

    QStringList errors;
    auto keep = [&errors](const SyncSummary& s) {
        EXPECT_FALSE(s.ok);
        errors << s.error.kindName();
    };
    fake.startWorks = false;
    EXPECT_FALSE(scheduler.syncNow(keep));
    EXPECT_FALSE(scheduler.running());
    // Counted as a failure, so the timer does not spin on an engine that refuses.
    EXPECT_EQ(scheduler.failuresInRow(), 1);
    EXPECT_GT(scheduler.nextDue(), fake.nowMs);

    fake.configured = false;
    EXPECT_FALSE(scheduler.canStart());
    EXPECT_FALSE(scheduler.syncNow(keep));
    EXPECT_EQ(scheduler.nextDue(), -1);
    EXPECT_EQ(errors, QStringList({"running", "not-set-up"}));
}

TEST(SyncScheduler, NothingRunsBeforeBeginOrForAnAccountSetUpLater) {
    FakeRounds fake;
    fake.configured = false;
    SyncScheduler scheduler(fake.hooks());
    scheduler.noteChanged();
    scheduler.poll();
    EXPECT_EQ(scheduler.nextDue(), -1);
    scheduler.begin();
    fake.nowMs = 60 * 1000;
    scheduler.poll();
    EXPECT_TRUE(fake.starts.empty());
    // Set up while running: nothing is asked of the account while the setup's
    // worker has it, and the first round is due at once after.
    fake.configured = true;
    scheduler.hold(true);
    EXPECT_FALSE(scheduler.canStart());
    EXPECT_FALSE(scheduler.syncNow());
    EXPECT_EQ(scheduler.nextDue(), -1);
    scheduler.hold(false);
    scheduler.settingsChanged();
    EXPECT_LE(scheduler.nextDue(), fake.nowMs);
    scheduler.poll();
    EXPECT_EQ(fake.starts, std::vector<qint64>({60}));
}

} // namespace
