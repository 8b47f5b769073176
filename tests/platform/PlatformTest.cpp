/*
 * Tests SessionCommand and ClipboardWatcher against FakePlatform. SessionCommand must give a fixed
 * argument list per session action and refuse session ids that could pass as options. The watcher
 * tests set its IsWatching, IsLoaded and OnCapture hooks from fixture fields, drive copies through
 * the fake platform, and check which copies become captures. They also check how captureSelection
 * waits, skips its own copy and refuses secrets. DecideClipboardChange is checked on its own as
 * the bare rule behind those captures.
 */
#include "platform/ClipboardWatcher.h"
#include "FakePlatform.h"

#include <gtest/gtest.h>

using Action = Platform::SessionAction;

// Only LogOff takes the session id; every other action ignores it.
TEST(SessionCommand, FixedArgumentListsPerAction) {
    const struct {
        Action action;
        QStringList command;
    } cases[] = {
        {Action::LockScreen, {"loginctl", "lock-session"}},
        {Action::LogOff, {"loginctl", "terminate-session", "c2"}},
        {Action::Suspend, {"systemctl", "suspend"}},
        {Action::PowerOff, {"systemctl", "poweroff"}},
        {Action::Restart, {"systemctl", "reboot"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionCommand(c.action, QStringLiteral("c2")), c.command);
}

TEST(SessionCommand, SessionIdThatCouldActAsAnOptionIsRefused) {
    // Each id here, whether empty, option-like, containing spaces or containing shell syntax, must
    // give an empty list rather than a command.
    for (const char* id : {"", "--all", "-h", "3; reboot", "a b", "$(id)"})
        EXPECT_TRUE(SessionCommand(Action::LogOff, QString::fromLatin1(id)).isEmpty()) << id;
}

class ClipboardWatcherTest : public testing::Test {
protected:
    void SetUp() override {
        // The hooks read the fixture's fields, so each test can change watching or loaded between
        // copies.
        watcher.IsWatching = [this] { return watching; };
        watcher.IsLoaded = [this] { return loaded; };
        watcher.OnCapture = [this] { captured.append(platform.clipboardText()); };
        // The watcher joins before any test copies, so it receives the platform's change notices.
        watcher.join();
    }

    FakePlatform platform;
    ClipboardWatcher watcher{platform};
    bool watching = true;
    bool loaded = true;
    QStringList captured;
};

TEST_F(ClipboardWatcherTest, OutsideCopyIsCapturedOnlyWhenLoadedWatchingAndText) {
    const struct {
        bool loaded, watching;
        const char* text;
        bool captures;
    } cases[] = {
        {true, true, "note", true},
        {false, true, "note", false},
        {true, false, "note", false},
        {true, true, "", false},
    };
    // captured is cleared for each case, so every case counts only its own copy: one capture when
    // loaded, watching and non-empty text are all true, otherwise none.
    for (const auto& c : cases) {
        loaded = c.loaded;
        watching = c.watching;
        captured.clear();
        platform.copyFromOutside(QString::fromUtf8(c.text));
        EXPECT_EQ(captured.size(), c.captures ? 1 : 0) << c.loaded << c.watching << c.text;
    }
}

TEST_F(ClipboardWatcherTest, OwnCopyIsSkippedOnceThenOutsideCopiesCountAgain) {
    watcher.setText("mine");
    EXPECT_TRUE(captured.isEmpty());
    // The flag raised by setText is already down again: the change caused by the watcher's own
    // copy used it up and captured nothing.
    EXPECT_FALSE(watcher.IgnoreNextChange());
    EXPECT_EQ(platform.clipboardText(), "mine");
    platform.copyFromOutside("theirs");
    EXPECT_EQ(captured, QStringList{"theirs"});
}

TEST_F(ClipboardWatcherTest, OwnCopyWithWatchingOffLeavesTheFlagDown) {
    watching = false;
    // With the flag down and watching off, the watcher's own copy must not leave a skip pending,
    // so the next outside copy is still captured.
    watcher.SetIgnoreNextChange(false);
    watcher.setText("mine");
    EXPECT_FALSE(watcher.IgnoreNextChange());
    watching = true;
    platform.copyFromOutside("theirs");
    EXPECT_EQ(captured, QStringList{"theirs"});
}

TEST_F(ClipboardWatcherTest, LeavingStopsNoticesAndJoiningTwiceDoesNotDoubleThem) {
    // This is a second join after SetUp's. A single capture of "once" shows that notices are not
    // doubled.
    watcher.join();
    platform.copyFromOutside("once");
    EXPECT_EQ(captured.size(), 1);
    watcher.leave();
    platform.copyFromOutside("unseen");
    EXPECT_EQ(captured.size(), 1);
    EXPECT_FALSE(watcher.joined());
}

TEST_F(ClipboardWatcherTest, CaptureReturnsTheSelectionAndItsCopyMakesNoSecondNote) {
    platform.copyFromOutside("old");
    captured.clear();
    platform.setForegroundSelection("selected words");
    EXPECT_EQ(watcher.captureSelection(), "selected words");
    // captureSelection makes exactly one copy. The change that copy causes creates no note and
    // leaves the skip flag down.
    EXPECT_EQ(platform.copies(), 1);
    EXPECT_TRUE(captured.isEmpty());
    EXPECT_FALSE(watcher.IgnoreNextChange());
    // A program that copies at once is not waited for.
    EXPECT_EQ(platform.waitedMs(), 0);
}

TEST_F(ClipboardWatcherTest, CaptureWithNothingSelectedGivesUpAndSkipsTheNextChange) {
    platform.copyFromOutside("old");
    captured.clear();
    EXPECT_EQ(watcher.captureSelection(), "");
    // With nothing copied, the full kCopyTimeoutMs is waited and the flag stays up. So "skipped"
    // is dropped and only "kept" is captured.
    EXPECT_EQ(platform.waitedMs(), ClipboardWatcher::kCopyTimeoutMs);
    EXPECT_TRUE(watcher.IgnoreNextChange());
    platform.copyFromOutside("skipped");
    platform.copyFromOutside("kept");
    EXPECT_EQ(captured, QStringList{"kept"});
}

TEST_F(ClipboardWatcherTest, CaptureWaitsForASlowProgram) {
    int waits = 0;
    // OnWait runs once per wait step. On the tenth step the copy arrives, so the waited time is 10
    // steps of kWaitStepMs.
    platform.OnWait = [&](int) {
        if (++waits == 10)
            platform.copyFromOutside("late");
    };
    QString title;
    platform.setForegroundTitle("Slow editor");
    EXPECT_EQ(watcher.captureSelection(&title), "late");
    EXPECT_EQ(title, "Slow editor");
    EXPECT_EQ(platform.waitedMs(), 10 * FakePlatform::kWaitStepMs);
    EXPECT_TRUE(captured.isEmpty());
}

TEST_F(ClipboardWatcherTest, SecretsFromPasswordManagersAreSkippedUnlessAllowed) {
    // The second argument marks the copy as a secret. Without CaptureSecrets it is not captured.
    platform.copyFromOutside("hunter2", true);
    EXPECT_TRUE(captured.isEmpty());
    platform.copyFromOutside("plain");
    EXPECT_EQ(captured, QStringList{"plain"});
    watcher.CaptureSecrets = [] { return true; };
    platform.copyFromOutside("hunter3", true);
    EXPECT_EQ(captured, (QStringList{"plain", "hunter3"}));
}

TEST_F(ClipboardWatcherTest, CaptureFailsQuietlyWhenKeysCannotBeSent) {
    platform.setForegroundSelection("unreachable");
    // If keys cannot be sent, capture gives up at once with an empty result and no waiting.
    platform.setKeysWork(false);
    EXPECT_EQ(watcher.captureSelection(), "");
    EXPECT_EQ(platform.waitedMs(), 0);
}

TEST(ClipboardChangeRule, OwnMarkFirstThenLoadedWatchingAndText) {
    using C = ClipboardChange;
    const struct {
        bool ignoreNext, loaded, watching, hasText;
        C action;
    } cases[] = {
        {true, true, true, true, C::ClearOwnMark}, {true, false, false, false, C::ClearOwnMark},
        {false, true, true, true, C::Capture},     {false, false, true, true, C::Ignore},
        {false, true, false, true, C::Ignore},     {false, true, true, false, C::Ignore},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideClipboardChange(c.ignoreNext, c.loaded, c.watching, c.hasText), c.action)
            << c.ignoreNext << c.loaded << c.watching << c.hasText;
}

TEST_F(ClipboardWatcherTest, ASecretIsNeverTakenByCaptureOnAnyPath) {
    bool fromClipboard = true;
    bool secret = false;
    // The copy the program in front makes on Ctrl+C.
    platform.setForegroundSelection("hunter2");
    platform.setSelectionSecret(true);
    // The selection copied on Ctrl+C is marked secret, so it is refused and reported through the
    // secret flag.
    EXPECT_EQ(watcher.captureSelection(nullptr, &fromClipboard, &secret), "");
    EXPECT_TRUE(secret);

    // Where the selection is read directly: a marked selection, and with nothing
    // selected a marked clipboard, which the fallback used to take.
    platform.setDirectSelection(true);
    EXPECT_EQ(watcher.captureSelection(nullptr, &fromClipboard, &secret), "");
    EXPECT_TRUE(secret);
    platform.setForegroundSelection("");
    platform.copyFromOutside("hunter3", true);
    // With nothing selected, a marked clipboard is refused as well, and fromClipboard stays false.
    EXPECT_EQ(watcher.captureSelection(nullptr, &fromClipboard, &secret), "");
    EXPECT_TRUE(secret);
    EXPECT_FALSE(fromClipboard);
    EXPECT_TRUE(captured.isEmpty());

    // Allowed by the user: taken as any text.
    watcher.CaptureSecrets = [] { return true; };
    // Once secrets are allowed, the clipboard text is returned, with secret false and
    // fromClipboard true.
    EXPECT_EQ(watcher.captureSelection(nullptr, &fromClipboard, &secret), "hunter3");
    EXPECT_FALSE(secret);
    EXPECT_TRUE(fromClipboard);
}

TEST_F(ClipboardWatcherTest, ChangesArrivingDuringAReadAreOneMoreChangeNotARecursion) {
    // A client that sets thousands of selections while each read runs events: every
    // read sees the next notice. Handled inside the read, that nested without end.
    int depth = 0;
    int deepest = 0;
    int notices = 0;
    // Every read of the clipboard triggers another outside copy, up to 20000 of them.
    platform.OnRead = [&] {
        if (notices < 20000) {
            ++notices;
            platform.copyFromOutside(QStringLiteral("flood %1").arg(notices));
        }
    };
    watcher.OnCapture = [&] {
        // deepest records how far captures nest. A value of 1 means no capture ever ran inside
        // another.
        deepest = qMax(deepest, ++depth);
        captured.append(platform.clipboardText());
        --depth;
    };
    platform.copyFromOutside("first");
    EXPECT_EQ(notices, 20000);
    EXPECT_EQ(deepest, 1);
    EXPECT_FALSE(captured.isEmpty());
}

TEST_F(ClipboardWatcherTest, OneCopyAnnouncedSeveralTimesIsOneNote) {
    qint64 clock = 1000;
    // The watcher's clock is replaced by a counter that each step advances.
    watcher.Now = [&] { return clock; };
    const struct {
        qint64 later;
        const char* owner;
        const char* text;
        bool note;
    } steps[] = {
        {0, "gtk", "copied once", true},
        {5, "gtk", "copied once", false},   // the same copy announced again
        {10, "gtk", "copied once", false},
        {10, "gtk", "something else", true},
        {10, "gtk", "copied once", true},   // another text in between: a new copy
        {10, "editor", "copied once", true}, // another program
        {600, "editor", "copied once", true}, // copied again on purpose
    };
    int notes = 0;
    // A repeat of the same text from the same owner, 5 or 10 ticks later, is not a new note. A
    // different text or owner in between, or a repeat 600 ticks later, is.
    for (const auto& s : steps) {
        clock += s.later;
        platform.setOwner(s.owner);
        platform.copyFromOutside(QString::fromUtf8(s.text));
        notes += s.note ? 1 : 0;
        EXPECT_EQ(captured.size(), notes) << s.owner << " " << s.text << " +" << s.later;
    }
}
