// Runs against a real X server (xvfb-run) with real clients: xdotool, xclip and
// our helper program standing in for "the program in front".
#include "app/CaptureService.h"
#include "app/HotKeyTable.h"
#include "app/NoteActions.h"
#include "app/NotesActionsView.h"
#include "app/Session.h"
#include "platform/ClipboardWatcher.h"
#include "platform/Platform.h"
#include "store/TDataTable.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Checks done over and over, running Qt events in 20 ms slices with a 5 ms sleep in between, so
// signals, clipboard requests and process state changes get delivered; gives false once ms
// milliseconds pass without done becoming true.
bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Lets events flow for a while (the X server answers asynchronously).
void settle(int ms = 300) {
    // The condition never holds, so this just runs events for the full time.
    waitUntil([] { return false; }, ms);
}

// Gives the exit code, or -1 if the program failed to start or was still running after 10 s.
// Closing the write channel after the input lets a reader such as xclip -i see the end of its
// input.
int run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted())
        return -1;
    p.write(input);
    p.closeWriteChannel();
    // Keep our own event loop going: a client may ask us for the clipboard meanwhile.
    if (!waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000))
        return -1;
    return p.exitCode();
}

int xdotool(const QStringList& args) {
    return run(QStringLiteral("xdotool"), args);
}

// Copies text as another client would; xclip keeps serving it from the background.
// Its background child takes the clipboard after the parent has ended: wait for that.
void xclipCopy(Platform& platform, const QByteArray& text) {
    // Checking the text as well as the owner tells this copy apart from an earlier outside copy
    // that is still being served.
    ASSERT_EQ(run(QStringLiteral("xclip"), {"-selection", "clipboard", "-i"}, text), 0);
    ASSERT_TRUE(waitUntil([&] {
        return platform.clipboardOwnedByOther() && platform.clipboardText() == text;
    })) << text.constData()
        << " / " << platform.clipboardOwnedByOther() << " / " << platform.clipboardText().toStdString();
}

// Runs the helper program named by JOT_TEST_HELPER; the destructor kills it and waits up to 3 s,
// so its window and grabs are gone before the next test starts.
class Helper {
public:
    ~Helper() {
        FProcess.kill();
        FProcess.waitForFinished(3000);
    }
    // Starts the helper and waits for its first line (READY ..., GRABBED, REFUSED).
    QString start(const QStringList& args) {
        FProcess.start(QStringLiteral(JOT_TEST_HELPER), args);
        if (!FProcess.waitForStarted())
            return {};
        const QString first = nextLine();
        // The text after the six characters of "READY " is passed to windowfocus as the window id.
        if (first.startsWith(QLatin1String("READY "))) {
            // No window manager: make sure the X focus is on the helper's window.
            xdotool({"windowfocus", first.mid(6)});
            settle(200);
        }
        return first;
    }
    QString nextLine(int ms = 8000) {
        // Returns once a full line is there or the helper has ended; on timeout readLine finds
        // nothing and the result is "".
        waitUntil([&] { return FProcess.canReadLine() || FProcess.state() == QProcess::NotRunning; }, ms);
        return QString::fromUtf8(FProcess.readLine()).trimmed();
    }

private:
    QProcess FProcess;
};

// Sets an environment variable for the life of the object.
class EnvOverride {
public:
    // qgetenv gives a null array for an unset variable, and the destructor uses that to decide
    // between unsetting and restoring.
    EnvOverride(const char* name, const QString& value) : FName(name), FSaved(qgetenv(name)) {
        qputenv(name, QFile::encodeName(value));
    }
    ~EnvOverride() {
        if (FSaved.isNull())
            qunsetenv(FName);
        else
            qputenv(FName, FSaved);
    }

private:
    const char* FName;
    QByteArray FSaved;
};

void writeFile(const QString& path, const QByteArray& text) {
    // Creates the parent folders first; the file is closed when f goes out of scope.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A missing file gives an empty array, so the tests use QFile::exists when they need to tell
    // absence apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh platform and the id for the same name; TearDown unregisters it whether or
// not the test registered it, so a failed test does not leave the key grabbed.
class X11PlatformTest : public testing::Test {
protected:
    void SetUp() override {
        platform = CreatePlatform();
        ASSERT_TRUE(platform);
        id = platform->hotKeyId(QStringLiteral("Tablora_HK_0"));
        ASSERT_NE(id, 0u);
    }
    void TearDown() override { platform->unregisterHotKey(id); }

    std::unique_ptr<Platform> platform;
    quint32 id = 0;
};

TEST_F(X11PlatformTest, HotKeyIdIsStablePerName) {
    EXPECT_EQ(platform->hotKeyId(QStringLiteral("Tablora_HK_0")), id);
    EXPECT_NE(platform->hotKeyId(QStringLiteral("Tablora_HK_1")), id);
    // An empty name gives id 0, which registerHotKey refuses further down.
    EXPECT_EQ(platform->hotKeyId(QString()), 0u);
}

TEST_F(X11PlatformTest, RegisteredHotKeyArrivesAlsoWithNumLockAndCapsLockOn) {
    ASSERT_TRUE(platform->registerHotKey(id, Platform::ModCtrl, '1'));
    QSignalSpy spy(platform.get(), &Platform::hotKeyPressed);

    // Each lock key is pressed once to turn it on and again after the check to turn it off, so
    // every round starts with both locks off.
    const QStringList locks[] = {{}, {"Num_Lock"}, {"Caps_Lock"}, {"Num_Lock", "Caps_Lock"}};
    for (const QStringList& lock : locks) {
        for (const QString& key : lock)
            xdotool({"key", key});
        spy.clear();
        xdotool({"key", "ctrl+1"});
        // Exactly one signal per press is expected; a second signal for the same press would make
        // the size 2.
        EXPECT_TRUE(waitUntil([&] { return spy.size() == 1; })) << lock.join('+').toStdString();
        if (!spy.isEmpty()) {
            EXPECT_EQ(spy.first().value(0).value<quint32>(), id);
        }
        for (const QString& key : lock)
            xdotool({"key", key});
    }

    // Another chord on the same key is not ours.
    spy.clear();
    // Adding Alt changes the modifier set, so the Ctrl-only grab must not fire.
    xdotool({"key", "ctrl+alt+1"});
    settle();
    EXPECT_EQ(spy.size(), 0);
}

TEST_F(X11PlatformTest, UnregisteredHotKeyIsSilentAndFreeForOthers) {
    ASSERT_TRUE(platform->registerHotKey(id, Platform::ModCtrl, '1'));
    platform->unregisterHotKey(id);
    QSignalSpy spy(platform.get(), &Platform::hotKeyPressed);
    xdotool({"key", "ctrl+1"});
    settle();
    EXPECT_EQ(spy.size(), 0);

    Helper other;
    // The helper's grab succeeds only if Ctrl+1 is free at the X server, which shows that
    // unregistering released it.
    EXPECT_EQ(other.start({"grab", "1"}), "GRABBED");
}

TEST_F(X11PlatformTest, KeyHeldByAnotherClientFailsToRegister) {
    {
        Helper other;
        ASSERT_EQ(other.start({"grab", "1"}), "GRABBED");
        EXPECT_FALSE(platform->registerHotKey(id, Platform::ModCtrl, '1'));
        // A different chord is still ours to take.
        const quint32 second = platform->hotKeyId(QStringLiteral("Tablora_HK_1"));
        EXPECT_TRUE(platform->registerHotKey(second, Platform::ModCtrl, '2'));
        platform->unregisterHotKey(second);
    }
    // Once the other client is gone, nothing of the failed attempt is in the way.
    settle();
    EXPECT_TRUE(platform->registerHotKey(id, Platform::ModCtrl, '1'));
}

TEST_F(X11PlatformTest, HotKeyTableReportsTheKeyAnotherClientHolds) {
    Helper other;
    // The first-start keys are Ctrl+Alt ones.
    ASSERT_EQ(other.start({"grab", "1", QString::number(Platform::ModCtrl | Platform::ModAlt)}), "GRABBED");
    HotKeyTable table(*platform, QString());
    // Every language text becomes "--", so the report shows only its framing lines and the key
    // that conflicts.
    table.LangText = [](TextId) { return QStringLiteral("--"); };
    table.registerAll();
    EXPECT_EQ(table.conflictReport(), "--\nCtrl+Alt+1\n--");
    int captures = 0;
    table.OnCapture = [&](int) { ++captures; };
    // Ctrl+Alt+2 was still registered by the table, so its OnCapture runs once.
    xdotool({"key", "ctrl+alt+2"});
    EXPECT_TRUE(waitUntil([&] { return captures == 1; }));
    table.unregisterAll();
}

TEST_F(X11PlatformTest, RegistrationRefusesDuplicatesAndKeysOutsideTheSet) {
    ASSERT_TRUE(platform->registerHotKey(id, Platform::ModCtrl, 'Q'));
    const quint32 second = platform->hotKeyId(QStringLiteral("Tablora_HK_1"));
    EXPECT_FALSE(platform->registerHotKey(second, Platform::ModCtrl, 'Q'));
    // Zero, a lower-case letter, punctuation, space and a CJK code point all fall outside the
    // accepted keys; id 0 is refused as well, while '[' with Ctrl+Shift is accepted.
    for (int key : {0, int('q'), int('!'), int(' '), 0x4E2D})
        EXPECT_FALSE(platform->registerHotKey(second, Platform::ModCtrl, key)) << key;
    EXPECT_FALSE(platform->registerHotKey(0, Platform::ModCtrl, 'W'));
    EXPECT_TRUE(platform->registerHotKey(second, Platform::ModCtrl | Platform::ModShift, '['));
    platform->unregisterHotKey(second);
}

TEST_F(X11PlatformTest, CaptureReturnsTheSelectionOfTheProgramInFront) {
    Helper front;
    ASSERT_TRUE(front.start({"select", "Grüße from the helper"}).startsWith("READY"));
    ClipboardWatcher watcher(*platform);
    int notes = 0;
    // The callbacks report watching and loaded, so join connects the watcher; captureSelection
    // then copies in the helper and reads the result.
    watcher.IsWatching = [] { return true; };
    watcher.IsLoaded = [] { return true; };
    watcher.OnCapture = [&] { ++notes; };
    watcher.join();

    EXPECT_EQ(watcher.captureSelection(), "Grüße from the helper");
    settle();
    // The notice of the simulated copy only cleared the flag.
    EXPECT_EQ(notes, 0);
    EXPECT_FALSE(watcher.IgnoreNextChange());
}

TEST_F(X11PlatformTest, CaptureWithNothingSelectedIsEmpty) {
    Helper front;
    ASSERT_TRUE(front.start({"unselected"}).startsWith("READY"));
    // The clipboard already holds older text from xclip; with nothing selected, the capture must
    // give "" rather than that stale text.
    xclipCopy(*platform, "stale text");
    ClipboardWatcher watcher(*platform);
    EXPECT_EQ(watcher.captureSelection(), "");
}

TEST_F(X11PlatformTest, WatchingSeesOutsideCopiesAndSkipsOurOwnOnce) {
    ClipboardWatcher watcher(*platform);
    QStringList notes;
    watcher.IsWatching = [] { return true; };
    watcher.IsLoaded = [] { return true; };
    watcher.OnCapture = [&] { notes << platform->clipboardText(); };
    watcher.join();

    xclipCopy(*platform, "from xclip");
    EXPECT_TRUE(waitUntil([&] { return notes.size() == 1; }));
    EXPECT_EQ(notes.value(0), "from xclip");
    EXPECT_TRUE(platform->clipboardHasText());

    // A copy made through the watcher is skipped once, so it adds no note, while the next outside
    // copy counts again.
    watcher.setText("our own copy");
    settle();
    EXPECT_EQ(notes.size(), 1);
    EXPECT_EQ(platform->clipboardText(), "our own copy");

    xclipCopy(*platform, "second outside copy");
    EXPECT_TRUE(waitUntil([&] { return notes.size() == 2; }));
    EXPECT_EQ(notes.value(1), "second outside copy");

    // After leave, clipboard changes no longer reach OnCapture.
    watcher.leave();
    xclipCopy(*platform, "unwatched");
    settle();
    EXPECT_EQ(notes.size(), 2);
}

TEST_F(X11PlatformTest, ASecretCopyIsMarkedForOthersAndTakenOffAgain) {
    // Reads the clipboard through xclip -o, with the extra arguments choosing a target; gives
    // whatever stdout held, which is empty if xclip failed.
    auto paste = [](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("xclip"), QStringList{"-selection", "clipboard", "-o"} + args);
        waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
        return p.readAllStandardOutput();
    };
    // With a 2000 ms lifetime the text must be gone within the 8 s wait below.
    platform->setClipboardSecretText("the locked note", 2000);
    EXPECT_EQ(paste({}), "the locked note");
    // The hint target is offered next to the text, and its content is "secret".
    EXPECT_TRUE(paste({"-t", "TARGETS"}).contains("x-kde-passwordManagerHint"));
    EXPECT_EQ(paste({"-t", "x-kde-passwordManagerHint"}), "secret");
    EXPECT_TRUE(waitUntil([&] { return paste({}).isEmpty(); }, 8000));

    // Copied elsewhere meanwhile: that copy stays.
    platform->setClipboardSecretText("again", 1000);
    xclipCopy(*platform, "copied elsewhere");
    // 1500 ms outlasts the 1000 ms lifetime, but xclip now owns the clipboard, so its text must
    // survive the clearing.
    settle(1500);
    EXPECT_EQ(paste({}), "copied elsewhere");
}

TEST_F(X11PlatformTest, PasteTypesIntoTheProgramInFront) {
    Helper front;
    ASSERT_TRUE(front.start({"receive"}).startsWith("READY"));
    platform->setClipboardText("pasted by Jotfolio");
    // The helper prints its field's whole text as a "TEXT ..." line after each change.
    ASSERT_TRUE(platform->simulatePaste());
    EXPECT_EQ(front.nextLine(), "TEXT pasted by Jotfolio");
    // Every key we pressed is up again: typing goes on unmodified.
    xdotool({"type", "x"});
    EXPECT_EQ(front.nextLine(), "TEXT pasted by Jotfoliox");
}

// Terminals are told by the class of the window in front; their paste keys are sent
// with every modifier released again afterwards.
TEST_F(X11PlatformTest, TheProgramInFrontIsKnownByItsClassAndGetsItsPasteKeys) {
    Helper front;
    ASSERT_TRUE(front.start({"receive"}).startsWith("READY"));
    // The app id comes from the window class, compared here without regard to case.
    EXPECT_TRUE(platform->foregroundAppId().contains("platform_test_helper", Qt::CaseInsensitive))
        << platform->foregroundAppId().toStdString();
    platform->setClipboardText("by shift insert");
    ASSERT_TRUE(platform->sendPaste(Platform::PasteKeys::ShiftInsert));
    EXPECT_EQ(front.nextLine(), "TEXT by shift insert");
    xdotool({"type", "x"});
    EXPECT_EQ(front.nextLine(), "TEXT by shift insertx") << "Shift is up again";
}

TEST_F(X11PlatformTest, AutostartEntryIsCreatedFoundAndRemoved) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const EnvOverride home("XDG_CONFIG_HOME", config.path());
    // XDG_CONFIG_DIRS points at a folder that does not exist, so no system entry on the test
    // machine is counted.
    const EnvOverride system("XDG_CONFIG_DIRS", config.path() + "/none");

    const QString file = config.path() + "/autostart/Jotfolio.desktop";
    EXPECT_FALSE(platform->autostartExists("Jotfolio"));
    EXPECT_TRUE(platform->createAutostart("Jotfolio", "/opt/jot/jotfolio", {"ss"}));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(platform->autostartExists("Jotfolio"));
    // Only the exact title matches.
    EXPECT_FALSE(platform->autostartExists("Ostrand Jotfolio"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A plain path and argument are written without quotes.
    EXPECT_TRUE(f.readAll().contains("Exec=/opt/jot/jotfolio ss\n"));
    // A title with a slash stays inside the folder.
    EXPECT_TRUE(platform->createAutostart("a/b", "/opt/jot/jotfolio", {"ss"}));
    // The slash becomes "_", so the file stays directly in autostart.
    EXPECT_TRUE(QFile::exists(config.path() + "/autostart/a_b.desktop"));

    EXPECT_TRUE(platform->removeAutostart("Jotfolio"));
    EXPECT_FALSE(platform->autostartExists("Jotfolio"));
    // Removing a second time fails because nothing is left; ".." is refused as a title.
    EXPECT_FALSE(platform->removeAutostart("Jotfolio"));
    EXPECT_FALSE(platform->createAutostart("..", "/opt/jot/jotfolio", {}));
}

// A system-wide entry (as the package installs) cannot be deleted; a user entry of
// the same file name overrides it, and Hidden=true in that one switches it off.
TEST_F(X11PlatformTest, AutostartFollowsSystemEntriesAndUserOverrides) {
    const QByteArray launcher = "[Desktop Entry]\nType=Application\nName=jotfolio\nExec=jotfolio ss\n";
    const QByteArray hidden = "[Desktop Entry]\nType=Application\nName=jotfolio\nHidden=true\n";
    const QByteArray gnomeOff = launcher + "X-GNOME-Autostart-enabled=false\n";
    const QByteArray actionHidden = launcher + "\n[Desktop Action x]\nHidden=true\n";
    enum Action { None, Create, Remove };
    enum UserFile { Absent, Launcher, Hidden };
    // Each case lists the files present, whether the entry counts before, the action and its
    // result, whether it counts after, and what the user file must then hold. An entry in the
    // first system folder hides one of the same name in the second; Hidden=true counts only in the
    // Desktop Entry group, and the GNOME enabled=false key also switches an entry off.
    const struct {
        const char* name;
        QByteArray firstSystem, secondSystem, user; // empty: no such file
        bool before;
        Action action;
        bool result;
        bool after;
        UserFile userAfter;
    } cases[] = {
        {"Nothing", {}, {}, {}, false, Remove, false, false, Absent},
        {"UserOnlyIsDeleted", {}, {}, launcher, true, Remove, true, false, Absent},
        {"SystemIsHidden", {}, launcher, {}, true, Remove, true, false, Hidden},
        {"SystemAndUserIsHiddenNotDeleted", {}, launcher, launcher, true, Remove, true, false, Hidden},
        {"HiddenStaysHidden", {}, launcher, hidden, false, Remove, false, false, Hidden},
        {"CreateReplacesOverride", {}, launcher, hidden, false, Create, true, true, Launcher},
        {"CreateOverSystem", {}, launcher, {}, true, Create, true, true, Launcher},
        {"SystemOffItself", {}, hidden, {}, false, None, false, false, Absent},
        {"UserOverSystemOffIsDeleted", {}, hidden, launcher, true, Remove, true, false, Absent},
        {"FirstSystemFolderWins", hidden, launcher, {}, false, None, false, false, Absent},
        {"GnomeSwitchOff", {}, launcher, gnomeOff, false, None, false, false, Launcher},
        {"HiddenInAnotherGroupDoesNotCount", {}, actionHidden, {}, true, None, false, true, Absent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const EnvOverride home("XDG_CONFIG_HOME", dir.path() + "/home");
        // Relative folders are to be ignored.
        const EnvOverride system("XDG_CONFIG_DIRS",
                                 "relative:" + dir.path() + "/first:" + dir.path() + "/second");
        const QString userFile = dir.path() + "/home/autostart/jotfolio.desktop";
        const QString systemFile = dir.path() + "/second/autostart/jotfolio.desktop";
        if (!c.firstSystem.isEmpty())
            writeFile(dir.path() + "/first/autostart/jotfolio.desktop", c.firstSystem);
        if (!c.secondSystem.isEmpty())
            writeFile(systemFile, c.secondSystem);
        if (!c.user.isEmpty())
            writeFile(userFile, c.user);

        EXPECT_EQ(platform->autostartExists("jotfolio"), c.before);
        if (c.action == Create) {
            EXPECT_EQ(platform->createAutostart("jotfolio", "/opt/jot/jotfolio", {"ss"}), c.result);
        } else if (c.action == Remove) {
            EXPECT_EQ(platform->removeAutostart("jotfolio"), c.result);
        }
        EXPECT_EQ(platform->autostartExists("jotfolio"), c.after);

        const QByteArray user = readFile(userFile);
        switch (c.userAfter) {
        case Absent:
            EXPECT_FALSE(QFile::exists(userFile));
            break;
        case Launcher:
            EXPECT_TRUE(user.contains("\nExec=")) << user.constData();
            EXPECT_FALSE(user.contains("Hidden=true")) << user.constData();
            break;
        case Hidden:
            EXPECT_TRUE(user.contains("\nHidden=true\n")) << user.constData();
            break;
        }
        // With no second system file both sides are empty, so the check also holds when the remove
        // would have had to create one.
        EXPECT_EQ(readFile(systemFile), c.secondSystem) << "the system entry is never touched";
    }
}

TEST_F(X11PlatformTest, RunningProgramIsFoundByItsFileName) {
    // The test binary's own file name is found in any letter case; an empty name never matches.
    EXPECT_TRUE(platform->isProgramRunning("platform_tests"));
    EXPECT_TRUE(platform->isProgramRunning("PLATFORM_TESTS"));
    EXPECT_FALSE(platform->isProgramRunning("no_such_program_here"));
    EXPECT_FALSE(platform->isProgramRunning(""));
}

TEST_F(X11PlatformTest, DesktopQueriesDoNotFailWithoutTrayOrSound) {
    // The tests run without a tray; playSound on a missing file just has to return.
    EXPECT_FALSE(platform->hasSystemTray());
    platform->playSound("/no/such/file.wav");
    QTemporaryDir dir;
    const QString wav = dir.filePath("ok.wav");
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 0.1 s of 8-bit mono silence at 8 kHz.
    QByteArray data(800, char(0x80));
    QByteArray header("RIFF....WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0data....",
                      44);
    // The RIFF size at offset 4 is 36 + 800 = 836, and the data size at offset 40 is 800.
    qToLittleEndian<quint32>(36 + data.size(), header.data() + 4);
    qToLittleEndian<quint32>(data.size(), header.data() + 40);
    file.write(header + data);
    file.close();
    // Played twice in a row; settle then gives any asynchronous playback time before the temporary
    // folder is removed.
    platform->playSound(wav);
    platform->playSound(wav);
    settle(200);
    // A javascript URL and an empty URL are both refused.
    EXPECT_FALSE(platform->openOnDesktop(QUrl("javascript:alert(1)")));
    EXPECT_FALSE(platform->openOnDesktop(QUrl()));
}

} // namespace

// The whole path on a real desktop: the hot keys of the session capture from and
// append to another program's selection, and a note is pasted into another program.
TEST(X11CaptureTest, HotKeysCaptureAndAppendTheSelectionOfAnotherProgramAndPasteGoesBack) {
    QTemporaryDir dir;
    Session::Options options = Session::Options::inFolder(dir.path());
    options.platform = CreatePlatform();
    Session session(std::move(options));
    session.Open();
    // An empty report means every session hot key was registered, so the chords below reach the
    // session.
    ASSERT_TRUE(session.hotKeys().conflictReport().isEmpty());
    NotesActionsView view;
    CaptureService capture(session, view);
    int captured = 0;
    // Only captures that CaptureByHK reports as done are counted.
    session.hotKeys().OnCapture = [&](int mode) { captured += capture.CaptureByHK(mode) ? 1 : 0; };
    // Without a window manager the helper now and then misses the keys sent right
    // after the hot key's grab ends (it is given the focus back late); the press
    // is repeated then, at most three times.
    auto press = [&](const char* chord) {
        const int before = captured;
        // Up to 3 attempts, each waiting up to 4 s, stopping as soon as the count grows; an
        // xdotool failure ends it with false.
        for (int attempt = 0; attempt < 3 && captured == before; ++attempt) {
            if (xdotool({"key", chord}) != 0)
                return false;
            waitUntil([&] { return captured > before; }, 4000);
        }
        return captured > before;
    };
    NotesStore& notes = session.notes();
    TDataTable* drafts = notes.CreateFileDT(notes.DraftsIndex());

    {
        Helper front;
        ASSERT_TRUE(front.start({"select", "Grüße from another program"}).startsWith("READY"));
        // Ctrl+Alt+1 creates a new draft from the selection, and its source column holds the
        // helper's name.
        ASSERT_TRUE(press("ctrl+alt+1"));
        ASSERT_EQ(drafts->ItemCount(), 1);
        EXPECT_EQ(notes.TypeIndex(), notes.DraftsIndex());
        EXPECT_EQ(notes.ReadTextBody(drafts->Items(0)).text, "Grüße from another program");
        EXPECT_EQ(drafts->Items(0)->Items(NotesStore::ncSource)->Text(), "platform test helper");
    }
    {
        Helper front;
        ASSERT_TRUE(front.start({"select", "and more"}).startsWith("READY"));
        // Ctrl+Alt+2 appends to the same draft with a CRLF in between, so the count stays at 1.
        ASSERT_TRUE(press("ctrl+alt+2"));
        EXPECT_EQ(notes.ReadTextBody(drafts->Items(0)).text, "Grüße from another program\r\nand more");
        EXPECT_EQ(drafts->ItemCount(), 1);
    }
    {
        Helper front;
        ASSERT_TRUE(front.start({"receive"}).startsWith("READY"));
        // Presents the drafts table with row 0 as the current row, so PasteNote pastes the
        // captured draft.
        struct CurrentFirst : NotesActionsView {
            TDataTable* table;
            explicit CurrentFirst(TDataTable* t) : table(t) {}
            TDataTable* ShownTable() override { return table; }
            int CurrentRow() const override { return 0; }
        } list(drafts);
        NoteActions actions(session, capture, list);
        actions.PasteNote();
        EXPECT_EQ(front.nextLine(), "TEXT Grüße from another program");
    }
}
