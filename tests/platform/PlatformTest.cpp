#include "platform/ClipboardWatcher.h"
#include "platform/FakePlatform.h"

#include <gtest/gtest.h>

using Action = Platform::SessionAction;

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
    for (const char* id : {"", "--all", "-h", "3; reboot", "a b", "$(id)"})
        EXPECT_TRUE(SessionCommand(Action::LogOff, QString::fromLatin1(id)).isEmpty()) << id;
}

TEST(AutostartEntry, ProgramAndArgumentsAreQuotedForTheExecLine) {
    const struct {
        const char* program;
        QStringList arguments;
        const char* exec;
    } cases[] = {
        {"/opt/jot/jotfolio", {"ss"}, "Exec=/opt/jot/jotfolio ss\n"},
        {"/home/a b/jotfolio", {"ss"}, "Exec=\"/home/a b/jotfolio\" ss\n"},
        // Inside quotes $ and " are escaped once, backslash twice (once more for the value).
        {"/x/$HOME\"q/jot", {}, "Exec=\"/x/\\\\$HOME\\\\\"q/jot\"\n"},
        {"/x/back\\slash", {}, "Exec=\"/x/back\\\\\\\\slash\"\n"},
        // A percent sign would be taken for a field code.
        {"/x/100%/jot", {"ss"}, "Exec=/x/100%%/jot ss\n"},
        {"/x/jot", {"a b", ""}, "Exec=/x/jot \"a b\" \"\"\n"},
    };
    for (const auto& c : cases) {
        const QByteArray entry = AutostartEntry("Jotfolio", QString::fromUtf8(c.program), c.arguments);
        EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << c.program;
        EXPECT_TRUE(entry.contains(c.exec)) << entry.constData();
    }
    EXPECT_TRUE(AutostartEntry("Jotfolio", "/opt/jot/jotfolio", {"ss"}).contains("Path=/opt/jot\n"));
}

TEST(AutostartEntry, LineBreaksCannotInjectKeys) {
    EXPECT_TRUE(AutostartEntry("Jot\nExec=evil", "/x/jot", {}).isEmpty());
    EXPECT_TRUE(AutostartEntry("Jot", "/x/jot\nExec=evil", {}).isEmpty());
    EXPECT_TRUE(AutostartEntry("Jot", "/x/jot", {"ss\rExec=evil"}).isEmpty());
    EXPECT_TRUE(AutostartEntry("", "/x/jot", {}).isEmpty());
}

class ClipboardWatcherTest : public testing::Test {
protected:
    void SetUp() override {
        watcher.IsWatching = [this] { return watching; };
        watcher.IsLoaded = [this] { return loaded; };
        watcher.OnCapture = [this] { captured.append(platform.clipboardText()); };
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
    EXPECT_FALSE(watcher.IgnoreNextChange());
    EXPECT_EQ(platform.clipboardText(), "mine");
    platform.copyFromOutside("theirs");
    EXPECT_EQ(captured, QStringList{"theirs"});
}

TEST_F(ClipboardWatcherTest, OwnCopyWithWatchingOffLeavesTheFlagDown) {
    watching = false;
    watcher.SetIgnoreNextChange(false);
    watcher.setText("mine");
    EXPECT_FALSE(watcher.IgnoreNextChange());
    watching = true;
    platform.copyFromOutside("theirs");
    EXPECT_EQ(captured, QStringList{"theirs"});
}

TEST_F(ClipboardWatcherTest, LeavingStopsNoticesAndJoiningTwiceDoesNotDoubleThem) {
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
    EXPECT_EQ(platform.copies(), 1);
    EXPECT_TRUE(captured.isEmpty());
    EXPECT_FALSE(watcher.IgnoreNextChange());
    EXPECT_EQ(platform.waitedMs(), ClipboardWatcher::kCopyWaitMs);
}

TEST_F(ClipboardWatcherTest, CaptureWithNothingSelectedGivesUpAndSkipsTheNextChange) {
    platform.copyFromOutside("old");
    captured.clear();
    EXPECT_EQ(watcher.captureSelection(), "");
    EXPECT_EQ(platform.waitedMs(), ClipboardWatcher::kCopyWaitMs + 40 * ClipboardWatcher::kRetryIntervalMs);
    EXPECT_TRUE(watcher.IgnoreNextChange());
    platform.copyFromOutside("skipped");
    platform.copyFromOutside("kept");
    EXPECT_EQ(captured, QStringList{"kept"});
}

TEST_F(ClipboardWatcherTest, CaptureWaitsForASlowProgram) {
    int waits = 0;
    platform.OnWait = [&](int) {
        if (++waits == 10)
            platform.copyFromOutside("late");
    };
    EXPECT_EQ(watcher.captureSelection(), "late");
    EXPECT_TRUE(captured.isEmpty());
}

TEST_F(ClipboardWatcherTest, CaptureFailsQuietlyWhenKeysCannotBeSent) {
    platform.setForegroundSelection("unreachable");
    platform.setKeysWork(false);
    EXPECT_EQ(watcher.captureSelection(), "");
    EXPECT_EQ(platform.waitedMs(), 0);
}
