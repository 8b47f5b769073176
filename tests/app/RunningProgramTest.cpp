// The real jotfolio, offscreen, with jotctl talking to it while it runs.
#include "JotctlRunner.h"
#include "channel/net/ChannelClient.h"
#include "config/Config.h"
#include "notes/NotesStore.h"
#include "store/DataTable.h"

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

    // Starts the program and waits until it answers requests.
    void start() {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(JOT_BIN_DIR "/jotfolio"), QStringList());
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
};

TEST_F(RunningProgramTest, NotesAddedWhileItRunsAreOnDiskAfterItCloses) {
    start();
    EXPECT_EQ(added({"add", "first note"}), "1\n");
    EXPECT_EQ(added({"add", "--category", "3", "--caption", "Piped", "-"}, "from stdin"), "2\n");
    EXPECT_EQ(added({"append", "more"}), "1\n");
    EXPECT_EQ(added({"append", "--category", "4", "-"}, "append makes one"), "3\n");
    // Read back from the program's memory, in the shapes of the offline commands.
    EXPECT_EQ(notes({"show", "1"}).out, "first note\r\nmore");
    const Outcome running = notes({"list", "--category", "3"});
    EXPECT_TRUE(running.out.startsWith("2\tPiped\t20\t")) << running.out.toStdString();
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
    EXPECT_EQ(notes({"show", "1"}).out, "first note\r\nmore");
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

} // namespace
