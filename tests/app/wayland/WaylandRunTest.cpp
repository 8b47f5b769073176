// The real jotfolio on a headless sway: it picks Wayland by itself, watches the
// clipboard and captures the primary selection of native clients without the focus.
#include "HeadlessSway.h"
#include "JotctlRunner.h"
#include "app/Session.h"
#include "platform/wayland/WaylandDesktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class WaylandRunTest : public HeadlessSwayTest {
protected:
    void SetUp() override {
        HeadlessSwayTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        const QString runtime = dir.path() + QStringLiteral("/run");
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        user = dir.path() + QStringLiteral("/appdata/Jotfolio/");
        env = sway->clientEnvironment();
        env.insert(QStringLiteral("APPDATA"), dir.path() + QStringLiteral("/appdata"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("USER"), QStringLiteral("tester"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("JOTFOLIO_TRACE"), QStringLiteral("1"));
        env.remove(QStringLiteral("JOTFOLIO_PLATFORM"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        wlCopy({QStringLiteral("--clear")});
        wlCopy({QStringLiteral("--primary"), QStringLiteral("--clear")});
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(15000))
                program.kill();
            program.waitForFinished(5000);
        }
    }

    // A configuration as a first start writes it, with clipboard watching on.
    void watchTheClipboard() {
        Session::Options options = Session::Options::inFolder(user);
        options.configuration->SetWatchClipboard(true);
        QString error;
        ASSERT_TRUE(options.configuration->Save(&error)) << error.toStdString();
    }

    void start() {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QStringLiteral(JOT_BIN_DIR "/jotfolio"), QStringList());
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitForTrace("jotfolio: ready after")) << trace.toStdString();
    }

    bool waitForTrace(const QByteArray& line, int ms = 20000) {
        QDeadlineTimer deadline(ms);
        while (!trace.contains(line) && !deadline.hasExpired() && program.state() == QProcess::Running) {
            program.waitForReadyRead(100);
            trace += program.readAllStandardError();
        }
        trace += program.readAllStandardError();
        return trace.contains(line);
    }

    void wlCopy(const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(sway->clientEnvironment());
        p.start(QStringLiteral("wl-copy"), arguments);
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // The body of note `number` once the running program has it; empty when it never came.
    QByteArray waitForNote(int number, int ms = 10000) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            const Outcome shown = jotctl({"notes", "show", QString::number(number)}, QByteArray(), env);
            if (shown.code == 0)
                return shown.out;
            QThread::msleep(100);
        }
        return {};
    }

    QTemporaryDir dir;
    QString user;
    QProcessEnvironment env;
    QProcess program;
    QByteArray trace;
};

TEST_F(WaylandRunTest, CaptureCommandFilesThePrimarySelectionWhileItRuns) {
    start();
    EXPECT_TRUE(trace.contains("jotfolio: platform wayland")) << trace.toStdString();

    wlCopy({QStringLiteral("--primary"), QStringLiteral("words selected in a Wayland program")});
    QProcess shortcut;
    shortcut.setProcessEnvironment(env);
    shortcut.start(QStringLiteral(JOT_BIN_DIR "/jotfolio"), {QStringLiteral("--capture")});
    ASSERT_TRUE(shortcut.waitForFinished(10000));
    EXPECT_EQ(shortcut.exitCode(), 0);
    ASSERT_TRUE(waitForTrace("jotfolio: shortcut capture")) << trace.toStdString();
    EXPECT_EQ(waitForNote(1), "words selected in a Wayland program");

    // Append adds the next selection to it.
    wlCopy({QStringLiteral("--primary"), QStringLiteral("and more")});
    shortcut.start(QStringLiteral(JOT_BIN_DIR "/jotfolio"), {QStringLiteral("--append")});
    ASSERT_TRUE(shortcut.waitForFinished(10000));
    ASSERT_TRUE(waitForTrace("jotfolio: shortcut append")) << trace.toStdString();
    QDeadlineTimer deadline(10000);
    QByteArray body;
    while (!body.contains("and more") && !deadline.hasExpired()) {
        body = waitForNote(1);
        QThread::msleep(100);
    }
    EXPECT_EQ(body, "words selected in a Wayland program\nand more"); // shown with Linux line ends
}

TEST_F(WaylandRunTest, WatchingFilesWhatANativeClientCopies) {
    watchTheClipboard();
    start();
    // Watching starts once the window has loaded, a moment after it is ready for
    // requests; a copy made before that is not watched, so it is made again.
    QByteArray note;
    for (int attempt = 0; attempt < 3 && note.isEmpty(); ++attempt) {
        wlCopy({QStringLiteral("copied by wl-copy")});
        note = waitForNote(1, 4000);
    }
    EXPECT_EQ(note, "copied by wl-copy");
    // Filed once: neither the compositor's echo nor a second notice makes another.
    QTest::qWait(500);
    EXPECT_NE(jotctl({"notes", "show", "2"}, QByteArray(), env).code, 0);
}

TEST_F(WaylandRunTest, ASecretOnTheClipboardIsNotCapturedWhenNothingIsSelected) {
    start();
    // A password manager's copy; nothing selected, so capture falls back to the clipboard.
    WaylandDesktop manager(sway->socket().toLocal8Bit());
    ASSERT_TRUE(manager.write(WaylandDesktop::Clipboard, {{"text/plain;charset=utf-8", "hunter2"},
                                                          {"x-kde-passwordManagerHint", "secret"}}));
    QTest::qWait(300);
    QProcess shortcut;
    shortcut.setProcessEnvironment(env);
    shortcut.start(QStringLiteral(JOT_BIN_DIR "/jotfolio"), {QStringLiteral("--capture")});
    // The manager serves its data from its own thread while the shortcut waits.
    QDeadlineTimer deadline(15000);
    while (shortcut.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    EXPECT_EQ(shortcut.exitCode(), 1) << "nothing was captured";
    EXPECT_EQ(shortcut.readAllStandardError().count('\n'), 1);
    QTest::qWait(300);
    EXPECT_NE(jotctl({"notes", "show", "1"}, QByteArray(), env).code, 0) << "no note was made";
}

// The compositor ends under the running program: it goes, and leaves neither its
// lock nor its socket behind.
TEST_F(WaylandRunTest, WhenTheCompositorEndsTheLockAndSocketGoToo) {
    auto own = std::make_unique<HeadlessSway>();
    ASSERT_TRUE(own->running()) << own->reason().toStdString();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), own->socket());
    start();
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString socket = runtime + QStringLiteral("/Jotfolio-tester.sock");
    ASSERT_TRUE(QFile::exists(socket));
    const QStringList before = QDir(runtime).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    own.reset();
    ASSERT_TRUE(program.waitForFinished(15000));
    trace += program.readAllStandardError();
    EXPECT_FALSE(QFile::exists(socket)) << trace.toStdString();
    const QStringList after = QDir(runtime).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_TRUE(after.filter(QStringLiteral("Jotfolio")).isEmpty())
        << before.join(' ').toStdString() << " -> " << after.join(' ').toStdString();
}

} // namespace
