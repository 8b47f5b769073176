/*
 * Drives InterfaceLock through a Session's UnlockKeyHolder with a hand-driven clock and a scripted
 * prompt. The fixture gives the lock a ManualClock whose ticks the tests fire by hand. It records
 * each PasswordRequest the lock passes to Prompt, answers it from answer, and lets LockMayCount
 * report whether a locked note is open. Tests cover the first unlock, a refused nested request,
 * cancelling, the lock delay and locking by hand.
 */
#include "app/InterfaceLock.h"

#include "app/Session.h"
#include "app/UnlockKeyHolder.h"
#include "crypto/CrypUtils.h"
#include "notes/Passwords.h"
#include "FakePlatform.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stands in for the lock's timer: start stores the callback, stop only clears the active flag, and
// nothing ticks until advance is called.
class ManualClock : public LockClock {
public:
    void start(std::function<void()> tick) override {
        FTick = std::move(tick);
        FActive = true;
    }
    void stop() override { FActive = false; }
    bool isActive() const override { return FActive; }
    // Seconds pass; ticks arrive only while the timer runs.
    void advance(int seconds) {
        // Checking FActive on every pass lets a tick that stops the clock end the loop at once, so
        // the remaining seconds are dropped.
        for (int i = 0; i < seconds && FActive; ++i)
            FTick();
    }

private:
    std::function<void()> FTick;
    bool FActive = false;
};

struct InterfaceLockTest : testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Session> session;
    // Borrowed pointer into the clock that lock owns; it is valid only while lock lives.
    ManualClock* clock = nullptr;
    std::unique_ptr<InterfaceLock> lock;
    QList<PasswordRequest> requests;
    // The answer given to every prompt; tests replace it, and the prompt clones its text on each
    // call.
    PasswordResult answer{SecretText(u"970153"), false};
    bool noteOpen = false;

    void SetUp() override {
        Session::Options options = Session::Options::inFolder(dir.path());
        options.platform = std::make_unique<FakePlatform>();
        session = std::make_unique<Session>(std::move(options));
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        lock = std::make_unique<InterfaceLock>(session->unlockKey(), session->config(), std::move(manual));
        lock->PromptCaption = [] { return QStringLiteral("Enter the password"); };
        lock->Prompt = [this](const PasswordRequest& request) {
            requests.append(request);
            return PasswordResult{answer.text.clone(), answer.cancelled};
        };
        // While a locked note is open the lock delay does not count down.
        lock->LockMayCount = [this] { return !noteOpen; };
    }
    UnlockKeyHolder& holder() { return session->unlockKey(); }
};

TEST_F(InterfaceLockTest, FactoryPasswordUnlocksAndTheKeyIsTheUnsaltedDigest) {
    // The store asks through the holder; the holder asks through the lock.
    EXPECT_TRUE(holder().RequestUnlockKey());
    ASSERT_EQ(requests.size(), 1);
    const PasswordRequest& request = requests.first();
    EXPECT_EQ(request.caption, "Enter the password");
    EXPECT_EQ(request.expectedDigest, session->config().PasswordDigest());
    EXPECT_EQ(request.prefix, session->config().InstallationKey());
    EXPECT_TRUE(request.plain);
    EXPECT_EQ(request.count, 0);
    EXPECT_EQ(request.mode, 0);
    EXPECT_TRUE(PasswordMatches(request.expectedDigest, request.prefix, QStringLiteral("970153"), 0));

    // The held unlock key decrypts an empty string to the hex of the password hashed with argument
    // 2, with no installation key mixed in.
    EXPECT_EQ(DecryptText(holder().UnlockKey().borrow(), QString()), HashToHex(QStringLiteral("970153"), 2));
    EXPECT_TRUE(lock->TimerActive());
    EXPECT_EQ(lock->EffectTime(), 0);
}

TEST_F(InterfaceLockTest, RequestWhileThePromptIsUpIsTurnedDown) {
    bool nested = true;
    lock->Prompt = [this, &nested](const PasswordRequest& request) {
        requests.append(request);
        // A CancelPassword made from inside the prompt must return true at once without a second
        // prompt, while the outer call still unlocks.
        nested = lock->CancelPassword();
        return PasswordResult{answer.text.clone(), answer.cancelled};
    };
    EXPECT_FALSE(lock->CancelPassword());
    EXPECT_TRUE(nested);
    EXPECT_EQ(requests.size(), 1);
    EXPECT_TRUE(holder().HasKey());
}

TEST_F(InterfaceLockTest, CancelledPromptLeavesItLocked) {
    answer = PasswordResult{};
    // CancelPassword returns true when the prompt is cancelled; no key is held, the timer stays
    // stopped and a following RequestUnlockKey also fails.
    EXPECT_TRUE(lock->CancelPassword());
    EXPECT_FALSE(holder().HasKey());
    EXPECT_FALSE(lock->TimerActive());
    EXPECT_FALSE(holder().RequestUnlockKey());
}

TEST_F(InterfaceLockTest, ForgetsTheKeyAfterTheDelayButNotWhileALockedNoteIsOpen) {
    // A lock delay of 2 works out to 120 counted ticks here: 60, then a pause while the note is
    // open, 59 more still unlocked, and the 120th locks.
    session->config().SetValue(cpLockDelay, 2);
    ASSERT_FALSE(lock->CancelPassword());
    clock->advance(60);
    noteOpen = true;
    clock->advance(600);
    EXPECT_TRUE(lock->IsUnlocked()) << "the count waits while the note is open";
    // EffectTime stays at 60 because the 600 ticks while the note was open did not count.
    EXPECT_EQ(lock->EffectTime(), 60);
    noteOpen = false;
    clock->advance(59);
    EXPECT_TRUE(lock->IsUnlocked());
    clock->advance(1);
    EXPECT_FALSE(lock->IsUnlocked());
    EXPECT_FALSE(lock->TimerActive());

    // Asking again starts the count afresh.
    ASSERT_FALSE(lock->CancelPassword());
    EXPECT_EQ(lock->EffectTime(), 0);
    clock->advance(119);
    EXPECT_TRUE(lock->IsUnlocked());
}

TEST_F(InterfaceLockTest, LockInterfaceAndTheHolderAfterTheLockIsGone) {
    ASSERT_FALSE(lock->CancelPassword());
    lock->LockInterface();
    EXPECT_FALSE(holder().HasKey());
    EXPECT_FALSE(lock->TimerActive());
    lock->LockInterface(); // locked already: nothing happens

    // Once the lock is destroyed the holder has no way to prompt, so requests keeps its single
    // entry.
    lock.reset();
    EXPECT_FALSE(holder().RequestUnlockKey()) << "no prompt once the lock is gone";
    EXPECT_EQ(requests.size(), 1);
}

} // namespace
