// The real jotfolio, offscreen, with jotctl talking to it while it runs.
#include "JotctlRunner.h"
#include "channel/net/ChannelClient.h"
#include "config/Config.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class RunningProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString runtime = dir.path() + QStringLiteral("/run");
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        socket = runtime + QStringLiteral("/Jotfolio-tester.sock");
        data = dir.path() + QStringLiteral("/appdata/Jotfolio/Data/");
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("APPDATA"), dir.path() + QStringLiteral("/appdata"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("USER"), QStringLiteral("tester"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    // Starts the program and waits until it answers requests. `traced`: its standard
    // error is kept for waitForTrace instead of passed on.
    void start(const QStringList& arguments = {}, bool traced = false) {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(traced ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(JOT_BIN_DIR "/jotfolio"), arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
        Request list;
        list.command = RequestCommand::NotesList;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && program.state() == QProcess::Running) {
            ChannelClient client(socket);
            if (client.call(list, 1000).ok())
                return;
            QThread::msleep(50);
        }
        FAIL() << "jotfolio did not come up";
    }

    // Waits for a line the program prints under JOTFOLIO_TRACE.
    bool waitForTrace(const QByteArray& line) {
        QDeadlineTimer deadline(15000);
        while (!trace.contains(line) && !deadline.hasExpired()) {
            program.waitForReadyRead(100);
            trace += program.readAllStandardError();
        }
        return trace.contains(line);
    }

    Outcome notes(const QStringList& args, const QByteArray& input = QByteArray()) {
        return jotctl(QStringList{QStringLiteral("notes")} << args, input, env);
    }

    QString added(const QStringList& args, const QByteArray& input = QByteArray()) {
        const Outcome r = notes(args, input);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out);
    }

    // The note count of a category as "Text.dat" on disk holds it.
    QString categoryCount(int category) const {
        TDataTable config(QString(), ByteSet{});
        config.Load(data + QStringLiteral("Config.db"), 0, 0);
        TDataTable types(config.Props(cpInstallationKey)->Text(), ByteSet{2});
        types.Load(data + QStringLiteral("Text.dat"), 0, 0);
        if (category >= types.ItemCount())
            return QStringLiteral("<no row>");
        return types.Items(category)->Items(NotesStore::tcCount)->Text();
    }

    QTemporaryDir dir;
    QString socket;
    QString data;
    QProcessEnvironment env;
    QProcess program;
    QByteArray trace;
};

TEST_F(RunningProgramTest, NotesAddedWhileItRunsAreOnDiskAfterItCloses) {
    start();
    EXPECT_EQ(added({"add", "first note"}), "1\n");
    EXPECT_EQ(added({"add", "--category", "3", "--caption", "Piped", "-"}, "from stdin"), "2\n");
    EXPECT_EQ(added({"append", "more"}), "1\n");
    EXPECT_EQ(added({"append", "--category", "4", "-"}, "append makes one"), "3\n");
    // Read back from the program's memory, in the shapes of the offline commands.
    EXPECT_EQ(notes({"show", "1"}).out, "first note\nmore") << "shown with Linux line ends";
    const Outcome running = notes({"list", "--category", "3"});
    EXPECT_TRUE(running.out.startsWith("2\tPiped\t10\t")) << running.out.toStdString();
    // Errors come back as one line, as offline.
    const Outcome missing = notes({"show", "99"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "jotctl notes show: no note 99\n");

    // Closed as the user closes it.
    Request quit;
    quit.command = RequestCommand::Quit;
    ChannelClient client(socket);
    ASSERT_TRUE(client.call(quit, 5000).ok());
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(socket));

    // Now jotctl reads the files, and finds everything.
    EXPECT_EQ(notes({"show", "1"}).out, "first note\nmore") << "shown with Linux line ends";
    EXPECT_EQ(notes({"show", "2"}).out, "from stdin");
    EXPECT_EQ(notes({"show", "3"}).out, "append makes one");
    EXPECT_EQ(notes({"list", "--category", "3"}).out, running.out);
    // The category counts are kept only in memory until the program saves on closing.
    EXPECT_EQ(categoryCount(3), "1");
    EXPECT_EQ(categoryCount(4), "1");
}

TEST_F(RunningProgramTest, ANoteAddedSurvivesAKillRightAfter) {
    start();
    EXPECT_EQ(added({"add", "before the crash"}), "1\n");
    program.kill(); // SIGKILL: nothing runs after this
    ASSERT_TRUE(program.waitForFinished(5000));
    const Outcome list = notes({"list", "--json", "--category", "0"});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(list.out).array();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["number"].toInt(), 1);
    EXPECT_EQ(notes({"show", "1"}).out, "before the crash");
    // The lock of the killed copy does not keep the next one out.
    start();
    EXPECT_EQ(added({"add", "after"}), "2\n");
    // SIGTERM closes it as the user would: what it held in memory is saved.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(categoryCount(0), "2");
}

TEST_F(RunningProgramTest, DesktopShortcutsReachTheRunningCopyOrStartIt) {
    env.insert(QStringLiteral("JOTFOLIO_TRACE"), QStringLiteral("1"));
    start({}, true);
    ASSERT_TRUE(waitForTrace("jotfolio: ready after")) << trace.toStdString();
    const auto run = [&](const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(JOT_BIN_DIR "/jotfolio"), arguments);
        EXPECT_TRUE(p.waitForFinished(15000)) << arguments.join(' ').toStdString();
        return std::make_pair(p.exitCode(), p.readAllStandardError());
    };
    // The shortcut's own process hands the request over and ends, without a notice box,
    // saying whether anything came of it: offscreen nothing is selected to capture.
    const struct {
        const char* option;
        QByteArray request;
        int code;
    } cases[] = {{"--capture", "capture", 1}, {"--append", "append", 1}, {"--quick-note", "quicknote", 0}};
    for (const auto& c : cases) {
        const auto [code, err] = run({QString::fromLatin1(c.option)});
        EXPECT_EQ(code, c.code) << c.option;
        if (c.code == 0) {
            EXPECT_TRUE(err.isEmpty()) << c.option << err.toStdString();
        } else {
            EXPECT_TRUE(err.startsWith("jotfolio: nothing was captured")) << c.option << err.toStdString();
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        }
        EXPECT_TRUE(waitForTrace("jotfolio: shortcut " + c.request)) << c.option << trace.toStdString();
    }
    // A plain second start brings the window forward and ends quietly with 0; no
    // box waits for anyone.
    const auto [plainCode, plainErr] = run({});
    EXPECT_EQ(plainCode, 0) << plainErr.toStdString();
    EXPECT_TRUE(plainErr.isEmpty()) << plainErr.toStdString();
    // An option it does not know: the usage and 2, and the running copy hears nothing.
    const auto [badCode, badErr] = run({QStringLiteral("--capture-all")});
    EXPECT_EQ(badCode, 2);
    EXPECT_TRUE(badErr.startsWith("jotfolio: unknown option --capture-all\nusage: jotfolio")) << badErr.toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));

    // With no copy running, the shortcut starts one and then does its work.
    trace.clear();
    start({QStringLiteral("--quick-note")}, true);
    ASSERT_TRUE(waitForTrace("jotfolio: shortcut quicknote")) << trace.toStdString();
    EXPECT_LT(trace.indexOf("jotfolio: ready after"), trace.indexOf("jotfolio: shortcut quicknote"));
}

// cron, sudo -u or an ssh session: another runtime folder, user name and home. jotctl
// finds the program through the data folder's lock and goes through it, so the
// program's next save keeps the note; twelve at once all get in.
TEST_F(RunningProgramTest, JotctlFromAnotherEnvironmentGoesThroughTheRunningProgram) {
    start();
    EXPECT_EQ(added({"add", "from the desktop"}), "1\n");
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment cron = QProcessEnvironment::systemEnvironment();
    cron.insert(QStringLiteral("XDG_RUNTIME_DIR"), elsewhere);
    cron.insert(QStringLiteral("USER"), QStringLiteral("cron"));
    cron.insert(QStringLiteral("HOME"), elsewhere);
    cron.remove(QStringLiteral("APPDATA"));
    const Outcome fromCron =
        jotctl({QStringLiteral("notes"), QStringLiteral("add"), QStringLiteral("--data"), data, QStringLiteral("from cron")},
               QByteArray(), cron);
    ASSERT_EQ(fromCron.code, 0) << fromCron.err.toStdString();
    EXPECT_EQ(fromCron.out, "2\n");
    // In the program's memory: it answers for it.
    EXPECT_EQ(notes({"show", "2"}).out, "from cron");

    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 12; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(i % 2 ? cron : env);
        p->start(QStringLiteral(JOT_BIN_DIR "/jotctl"),
                 {QStringLiteral("notes"), QStringLiteral("add"), QStringLiteral("--data"), data,
                  QStringLiteral("at once %1").arg(i)});
        runs.push_back(std::move(p));
    }
    for (auto& p : runs) {
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }

    Request quit;
    quit.command = RequestCommand::Quit;
    ChannelClient client(socket);
    ASSERT_TRUE(client.call(quit, 5000).ok());
    ASSERT_TRUE(program.waitForFinished(15000));
    // Its save on closing kept every one of them, with its body.
    const Outcome list = notes({"list", "--json", "--category", "0"});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(list.out).array().size(), 14);
    EXPECT_EQ(notes({"show", "2"}).out, "from cron");
    EXPECT_EQ(categoryCount(0), "14");
}

} // namespace
