// The real jotfolio on a headless weston, a compositor without the clipboard access
// it needs (as GNOME): the notice about it is given once, and never holds requests.
#include "HeadlessSway.h"
#include "JotctlRunner.h"
#include "config/Config.h"
#include "store/TDataTable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class WestonRunTest : public HeadlessWestonTest {
protected:
    void SetUp() override {
        HeadlessWestonTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        const QString runtime = dir.path() + QStringLiteral("/run");
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        data = dir.path() + QStringLiteral("/appdata/Jotfolio/Data/");
        env = weston->clientEnvironment();
        env.insert(QStringLiteral("APPDATA"), dir.path() + QStringLiteral("/appdata"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("USER"), QStringLiteral("tester"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("JOTFOLIO_TRACE"), QStringLiteral("1"));
        env.remove(QStringLiteral("JOTFOLIO_PLATFORM"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    void startOnWeston() {
        trace.clear();
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QStringLiteral(JOT_BIN_DIR "/jotfolio"), QStringList());
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitForLine("jotfolio: ready after")) << trace.toStdString();
    }

    bool waitForLine(const QByteArray& line, int ms = 20000) {
        QDeadlineTimer deadline(ms);
        while (!trace.contains(line) && !deadline.hasExpired() && program.state() == QProcess::Running) {
            program.waitForReadyRead(100);
            trace += program.readAllStandardError();
        }
        trace += program.readAllStandardError();
        return trace.contains(line);
    }

    std::pair<int, QByteArray> runJotfolio(const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(JOT_BIN_DIR "/jotfolio"), arguments);
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), p.readAllStandardError()};
    }

    QString noticesShown() const {
        TDataTable config(QString(), ByteSet{});
        config.Load(data + QStringLiteral("Config.db"), 0, 0);
        return config.Props(cpNoticesShown)->Text();
    }

    void quit() {
        // The program's own way out, which saves the configuration.
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(15000));
    }

    QTemporaryDir dir;
    QString data;
    QProcessEnvironment env;
    QProcess program;
    QByteArray trace;
};

TEST_F(WestonRunTest, TheNoClipboardNoticeIsShownOnceAndHoldsNoRequest) {
    startOnWeston();
    EXPECT_TRUE(trace.contains("jotfolio: platform wayland")) << trace.toStdString();
    // Said in the log at every start, and once in a box that does not block.
    ASSERT_TRUE(waitForLine("jotfolio: notice desktop-gap-")) << trace.toStdString();

    // While the notice is up, requests that change notes are carried out at once.
    QElapsedTimer took;
    took.start();
    const Outcome added = jotctl({"notes", "add", "written while the notice is up"}, QByteArray(), env);
    EXPECT_EQ(added.code, 0) << added.err.toStdString();
    EXPECT_LT(took.elapsed(), 10000);
    // The one shortcut the notice says still works, and a plain second start.
    const auto [quickCode, quickErr] = runJotfolio({QStringLiteral("--quick-note")});
    EXPECT_EQ(quickCode, 0) << quickErr.toStdString();
    const auto [plainCode, plainErr] = runJotfolio({});
    EXPECT_EQ(plainCode, 0) << plainErr.toStdString();
    EXPECT_TRUE(plainErr.isEmpty()) << plainErr.toStdString();
    quit();
    const QString shown = noticesShown();
    EXPECT_TRUE(shown.contains("desktop-gap-")) << shown.toStdString();

    // The next start remembers it: the line in the log, no second box.
    startOnWeston();
    ASSERT_TRUE(waitForLine("clipboard")) << trace.toStdString();
    EXPECT_FALSE(trace.contains("jotfolio: notice desktop-gap-")) << trace.toStdString();
    const Outcome again = jotctl({"notes", "add", "and after a restart"}, QByteArray(), env);
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    quit();
    EXPECT_EQ(noticesShown(), shown);
}

} // namespace
