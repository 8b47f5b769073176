// The Wayland platform against a real compositor (headless sway) and native
// clients: wl-copy, wl-paste and a Qt line edit running on Wayland.
#include "HeadlessSway.h"
#include "platform/ClipboardWatcher.h"
#include "platform/wayland/PortalShortcuts.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/wayland/WaylandPlatform.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class WaylandPlatformTest : public HeadlessSwayTest {
protected:
    void SetUp() override {
        HeadlessSwayTest::SetUp();
        if (IsSkipped())
            return;
        platform = makePlatform();
        ASSERT_TRUE(platform->desktop().connected());
        ASSERT_TRUE(platform->desktop().canWatch()) << "sway offers data-control";
        // Whatever an earlier test left on the selections goes.
        run({"wl-copy", "--clear"});
        run({"wl-copy", "--primary", "--clear"});
        QTest::qWait(100);
    }

    void TearDown() override {
        if (helper.state() != QProcess::NotRunning) {
            helper.kill();
            helper.waitForFinished(5000);
        }
    }

    static std::unique_ptr<WaylandPlatform> makePlatform() {
        // No portal in tests: a bus that is not connected.
        return std::make_unique<WaylandPlatform>(
            std::make_unique<WaylandDesktop>(sway->socket().toLocal8Bit()),
            std::make_unique<PortalShortcuts>(QDBusConnection(QStringLiteral("none"))));
    }

    // Runs a native client to its end; returns its standard output.
    QByteArray run(const QStringList& command) {
        QProcess p;
        p.setProcessEnvironment(sway->clientEnvironment());
        p.start(command.first(), command.mid(1));
        // Keeps handling events: the client may be reading from us.
        QDeadlineTimer deadline(10000);
        while (p.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(10);
        EXPECT_EQ(p.exitCode(), 0) << command.join(u' ').toStdString() << ": " << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }

    // wl-copy stays behind to serve what it copied; it ends when another client copies.
    void copy(const QStringList& arguments) {
        run(QStringList{QStringLiteral("wl-copy")} + arguments);
    }

    static bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
        QDeadlineTimer deadline(ms);
        while (!condition() && !deadline.hasExpired())
            QTest::qWait(20);
        return condition();
    }

    // The helper's line edit on Wayland, focused by sway as new windows are.
    void startTextField() {
        QProcessEnvironment env = sway->clientEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(JOT_TEST_HELPER), {QStringLiteral("receive")});
        ASSERT_TRUE(helper.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return helperOutput().contains("READY"); }, 15000)) << helperText.toStdString();
    }

    QByteArray helperOutput() {
        helperText += helper.readAllStandardOutput();
        return helperText;
    }

    std::unique_ptr<WaylandPlatform> platform;
    QProcess helper;
    QByteArray helperText;
};

TEST_F(WaylandPlatformTest, WatchingSeesOtherClientsCopiesAndOnlyOnceOurOwn) {
    QSignalSpy changes(platform.get(), &Platform::clipboardChanged);
    copy({QStringLiteral("copied outside")});
    ASSERT_TRUE(waitFor([&] { return changes.count() >= 1; })) << "no notice without the focus";
    EXPECT_TRUE(platform->clipboardOwnedByOther());
    EXPECT_TRUE(platform->clipboardHasText());
    EXPECT_FALSE(platform->clipboardIsSecret());
    EXPECT_EQ(platform->clipboardText(), QStringLiteral("copied outside"));

    // Our own copy: announced inside the call, and the compositor's echo is not
    // announced again (it would come back as a capture).
    changes.clear();
    platform->setClipboardText(QStringLiteral("ours, with ünïcode"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(platform->clipboardOwnedByOther());
    QTest::qWait(300);
    EXPECT_EQ(changes.count(), 1);
    // Served to other clients, and read back without a round trip through them.
    EXPECT_EQ(QString::fromUtf8(run({"wl-paste", "--no-newline"})), QStringLiteral("ours, with ünïcode"));
    EXPECT_EQ(platform->clipboardText(), QStringLiteral("ours, with ünïcode"));

    // Emptied by us: no text, not another client's.
    platform->clearClipboard();
    EXPECT_FALSE(platform->clipboardOwnedByOther());
    EXPECT_FALSE(platform->clipboardHasText());
}

TEST_F(WaylandPlatformTest, ASecretCopyIsMarkedForOthersAndTakenOffAgain) {
    platform->setClipboardSecretText(QStringLiteral("the locked note"), 1500);
    EXPECT_EQ(run({"wl-paste", "--no-newline"}), "the locked note");
    EXPECT_TRUE(run({"wl-paste", "--list-types"}).contains("x-kde-passwordManagerHint"));
    EXPECT_EQ(run({"wl-paste", "--no-newline", "--type", "x-kde-passwordManagerHint"}), "secret");
    EXPECT_TRUE(waitFor([&] { return !platform->clipboardHasText(); }, 5000));
}

TEST_F(WaylandPlatformTest, TheWatcherCapturesCopiesButSkipsSecretsAndItsOwn) {
    ClipboardWatcher watcher(*platform);
    int captures = 0;
    bool secrets = false;
    watcher.IsLoaded = [] { return true; };
    watcher.IsWatching = [] { return true; };
    watcher.CaptureSecrets = [&] { return secrets; };
    watcher.OnCapture = [&] { ++captures; };
    watcher.join();

    watcher.setText(QStringLiteral("the program's own copy"));
    QTest::qWait(300);
    EXPECT_EQ(captures, 0);

    copy({QStringLiteral("a copy to keep")});
    ASSERT_TRUE(waitFor([&] { return captures == 1; }));

    // A password manager's copy, from a client offering the hint beside the text.
    WaylandDesktop manager(sway->socket().toLocal8Bit());
    const WaylandDesktop::Contents secret{{"text/plain;charset=utf-8", "hunter2"},
                                          {"x-kde-passwordManagerHint", "secret"}};
    ASSERT_TRUE(manager.write(WaylandDesktop::Clipboard, secret));
    ASSERT_TRUE(waitFor([&] { return platform->clipboardOwnedByOther() && platform->clipboardIsSecret(); }));
    QTest::qWait(200);
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(platform->clipboardText(), QStringLiteral("hunter2"));

    // Taken when the user asked for secrets too.
    secrets = true;
    ASSERT_TRUE(manager.write(WaylandDesktop::Clipboard, secret));
    EXPECT_TRUE(waitFor([&] { return captures == 2; }));
}

TEST_F(WaylandPlatformTest, CaptureReadsThePrimarySelectionElseTheClipboard) {
    ClipboardWatcher watcher(*platform);
    ASSERT_TRUE(platform->readsSelectionDirectly());

    copy({QStringLiteral("--primary"), QStringLiteral("selected in a native program")});
    ASSERT_TRUE(waitFor([&] { return !platform->selectionText().isEmpty(); }));
    bool fromClipboard = true;
    EXPECT_EQ(watcher.captureSelection(nullptr, &fromClipboard), QStringLiteral("selected in a native program"));
    EXPECT_FALSE(fromClipboard);

    // Nothing selected: the clipboard stands in, and the caller hears so.
    run({"wl-copy", "--primary", "--clear"});
    copy({QStringLiteral("on the clipboard")});
    ASSERT_TRUE(waitFor([&] { return platform->clipboardOwnedByOther() && platform->selectionText().isEmpty(); }));
    EXPECT_EQ(watcher.captureSelection(nullptr, &fromClipboard), QStringLiteral("on the clipboard"));
    EXPECT_TRUE(fromClipboard);

    // Neither: nothing, and no claim about where it came from.
    run({"wl-copy", "--clear"});
    ASSERT_TRUE(waitFor([&] { return !platform->clipboardOwnedByOther(); }));
    EXPECT_EQ(watcher.captureSelection(nullptr, &fromClipboard), QString());
    EXPECT_FALSE(fromClipboard);
}

TEST_F(WaylandPlatformTest, PasteTypesCtrlVIntoANativeTextField) {
    ASSERT_TRUE(platform->canSimulatePaste());
    startTextField();
    platform->setClipboardText(QStringLiteral("a note's text"));
    ASSERT_TRUE(platform->simulatePaste());
    EXPECT_TRUE(waitFor([&] { return helperOutput().contains("TEXT a note's text"); }, 10000))
        << helperText.toStdString();
}

TEST_F(WaylandPlatformTest, WithNothingSelectedASecretOnTheClipboardIsNotTaken) {
    ClipboardWatcher watcher(*platform);
    WaylandDesktop manager(sway->socket().toLocal8Bit());
    ASSERT_TRUE(manager.write(WaylandDesktop::Clipboard, {{"text/plain;charset=utf-8", "hunter2"},
                                                          {"x-kde-passwordManagerHint", "secret"}}));
    ASSERT_TRUE(waitFor([&] { return platform->clipboardOwnedByOther() && platform->clipboardIsSecret(); }));
    ASSERT_TRUE(platform->selectionText().isEmpty());
    bool fromClipboard = true;
    bool secret = false;
    EXPECT_EQ(watcher.captureSelection(nullptr, &fromClipboard, &secret), QString());
    EXPECT_TRUE(secret);
    EXPECT_FALSE(fromClipboard);

    // A selection marked the same way is not taken either.
    ASSERT_TRUE(manager.write(WaylandDesktop::Primary, {{"text/plain;charset=utf-8", "hunter3"},
                                                        {"x-kde-passwordManagerHint", "secret"}}));
    ASSERT_TRUE(waitFor([&] { return platform->selectionIsSecret(); }));
    EXPECT_EQ(watcher.captureSelection(nullptr, &fromClipboard, &secret), QString());
    EXPECT_TRUE(secret);
}

// A client that sets 20,000 selections and never writes their data: each read waited
// in an event loop that ran the next change's read, ~30,000 frames deep, then SIGSEGV.
TEST_F(WaylandPlatformTest, AClientFloodingTheClipboardWithoutDataIsReadOneAtATime) {
    ClipboardWatcher watcher(*platform);
    int depth = 0;
    int deepest = 0;
    int captures = 0;
    watcher.IsLoaded = [] { return true; };
    watcher.IsWatching = [] { return true; };
    watcher.OnCapture = [&] {
        deepest = qMax(deepest, ++depth);
        ++captures;
        platform->clipboardText(); // as the capture does: the owner never answers
        --depth;
    };
    watcher.join();

    QProcess flooder;
    flooder.setProcessEnvironment(sway->clientEnvironment());
    flooder.start(QStringLiteral(JOT_TEST_HELPER), {QStringLiteral("flood"), QStringLiteral("20000")});
    ASSERT_TRUE(flooder.waitForStarted(5000));
    QByteArray said;
    ASSERT_TRUE(waitFor(
        [&] {
            said += flooder.readAllStandardOutput();
            return said.contains("FLOODED") || flooder.state() == QProcess::NotRunning;
        },
        60000))
        << said.toStdString();
    ASSERT_TRUE(said.contains("FLOODED")) << flooder.readAllStandardError().toStdString();
    // Every change has reached us, and the reads they started have given up.
    QTest::qWait(4 * 1500);
    EXPECT_EQ(deepest, 1);
    EXPECT_GE(captures, 1);
    EXPECT_LE(captures, 10) << "the changes arriving during a read are one";
    flooder.kill();
    flooder.waitForFinished(5000);

    // Still watching afterwards.
    const int before = captures;
    copy({QStringLiteral("after the flood")});
    EXPECT_TRUE(waitFor([&] { return captures > before; }, 15000));
}

// Terminals are told by the app id of the toplevel that has the focus, where the
// compositor says which it is (sway does).
TEST_F(WaylandPlatformTest, TheFocusedProgramIsKnownByItsAppIdAndShiftInsertPastesThere) {
    startTextField();
    EXPECT_TRUE(waitFor([&] { return platform->foregroundAppId().contains("platform_test_helper"); }))
        << platform->foregroundAppId().toStdString();
    platform->setClipboardText(QStringLiteral("pasted with shift insert"));
    ASSERT_TRUE(platform->sendPaste(Platform::PasteKeys::ShiftInsert));
    EXPECT_TRUE(waitFor([&] { return helperOutput().contains("TEXT pasted with shift insert"); }, 10000))
        << helperText.toStdString();
}

} // namespace
