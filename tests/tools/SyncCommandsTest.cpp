// jotctl sync and sync setup, run as a separate program over a temporary data folder.
#include "JotctlRunner.h"
#include "channel/SyncReply.h"
#include "channel/net/ChannelServer.h"
#include "store/TDataTable.h"
#include "util/DataFolderLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The running program's side, as far as jotctl sees it: rounds answered later.
class ProgramHandler : public RequestHandler {
public:
    RequestResult handle(const Request& request) override {
        if (otherData)
            return RequestResult::failure(RequestError::OtherData, "Jotfolio works on another data folder");
        return request.command == RequestCommand::NotesList ? RequestResult::success()
                                                            : RequestResult::failure(RequestError::UnknownCommand, "no");
    }
    bool handleLater(const Request& request, const LaterReply& reply) override {
        if (otherData || request.command != RequestCommand::Sync)
            return false;
        folder = request.dataFolder;
        // Longer than a plain request may take: the caller must wait for the round.
        // The program words the error in its language; jotctl in the folder's.
        QTimer::singleShot(600, [reply, summary = summary] {
            reply(SyncSummaryResult(summary, [](TextId) { return QStringLiteral("in the program's language"); }));
        });
        return true;
    }
    bool otherData = false;
    SyncSummary summary;
    QString folder;
};

class SyncCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        data = dir.path() + "/Data/";
        QDir().mkpath(data);
        writeConfig("");
        TDataTable types("K3yK3yK3", ByteSet{2});
        for (const char* row : {"0,-1,Drafts,2,0,0,0,0,0,-1", "1,-1,Bin,1,0,0,0,0,0,-1"})
            types.AddItem(QString::fromLatin1(row));
        ASSERT_TRUE(types.SaveAs(data + "Text.dat"));
        runtime = dir.path() + "/run";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // `language`: the interface language's id, empty for none.
    void writeConfig(const char* language) {
        TDataTable config(QString(), ByteSet{});
        config.SetPropCount(60);
        config.Init(20, 20);
        config.Props(1)->SetText(language);
        config.Props(32)->SetText("K3yK3yK3");
        config.Props(45)->SetText("yyyy/MM/dd");
        config.Props(46)->SetText("-");
        ASSERT_TRUE(config.SaveAs(data + "Config.db"));
    }

    void TearDown() override {
        if (server) {
            QMetaObject::invokeMethod(
                &context, [this] { delete server; }, Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
        }
    }

    // A program of this user listening on the request socket, on its own thread.
    void startProgram() {
        // The suite runs without an application; the server's thread needs one.
        static int argc = 1;
        static char name[] = "tools_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        thread.start();
        context.moveToThread(&thread);
        QMetaObject::invokeMethod(
            &context,
            [this] {
                server = new ChannelServer;
                server->setHandler(&program);
                listening = server->listen(runtime + "/Jotfolio-tester.sock");
            },
            Qt::BlockingQueuedConnection);
        ASSERT_TRUE(listening);
        // As the program does: the data folder's lock tells where it listens.
        held = std::make_unique<DataFolderLock>(data);
        ASSERT_EQ(held->tryTake(DataFolderLock::Holder::self(DataFolderLock::Program, runtime + "/Jotfolio-tester.sock")),
                  DataFolderLock::State::Taken);
    }

    Outcome jotctl(QStringList args, const QByteArray& input = QByteArray(), bool withData = true) {
        // Before the arguments under test, so that a missing option value stays missing.
        if (withData) {
            const int at = args.value(0) == "setup" ? 1 : 0;
            args.insert(at, data);
            args.insert(at, "--data");
        }
        args.prepend("sync");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("USER", "tester");
        return ::jotctl(args, input, env);
    }

    QTemporaryDir dir;
    QString data, runtime;
    ProgramHandler program;
    QThread thread;
    QObject context;
    ChannelServer* server = nullptr;
    bool listening = false;
    std::unique_ptr<DataFolderLock> held;
};

TEST_F(SyncCommandsTest, BadArgumentsAndFailuresExitWithOneLine) {
    struct Case {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{"extra"}, 2, "unexpected argument extra"},
        {{"setup"}, 2, "expects the folder URL"},
        {{"setup", "https://a/", "https://b/"}, 2, "expects the folder URL"},
        {{"setup", "https://a/", "--user"}, 2, "needs a value"},
        {{"--password", "x"}, 2, "--password is refused"},
        {{}, 1, "jotctl sync: Sync is not set up. (jotctl sync setup URL)"},
        {{"setup", "https://me:hunter2@dav.example.org/J/"}, 1, "carries a password"},
    };
    for (const Case& c : cases) {
        const Outcome r = jotctl(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        if (c.code == 1) {
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        }
    }
    const Outcome none = jotctl({"--data", dir.path() + "/Nothing"}, {}, false);
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.err.contains("no Jotfolio data")) << none.err.toStdString();
}

TEST_F(SyncCommandsTest, SetupReadsThePasswordThenThePassphraseAndNeverShowsThem) {
    struct Case {
        QByteArray input;
        const char* says;
    } cases[] = {
        {"", "holds no server password"},
        {"pw-secret\n", "holds no sync passphrase"},
        {"pw-secret\n\n", "Fill in the folder on the server and the sync passphrase."},
        // Read in full; the server (none listens there) or the account says why it is not set up.
        {"pw-secret\nphrase-secret\n", ""},
    };
    for (const Case& c : cases) {
        const Outcome r = jotctl({"setup", "https://127.0.0.1:1/J/", "--user", "me"}, c.input);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.startsWith("jotctl sync setup: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.contains("secret"));
    }
    // Nothing stored: a round still finds no setup.
    EXPECT_TRUE(jotctl({}).err.contains("not set up"));
}

TEST_F(SyncCommandsTest, ARoundGoesThroughTheProgramRunningOnTheFolder) {
    program.summary = {true, {}, 3, 5, 1, QDateTime::currentDateTimeUtc()};
    startProgram();
    Outcome r = jotctl({});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Sync: 3 sent, 5 received, 1 conflict copies.\n");
    EXPECT_EQ(QDir(program.folder).absolutePath(), QDir(data).absolutePath());

    program.summary = {false, SyncError(SyncError::LoginRefused, "GET vault: 401 Unauthorized"), 0, 0, 0, {}};
    r = jotctl({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "jotctl sync: The server refused the user or the server password (GET vault: 401 Unauthorized).\n");
    // In the folder's interface language, as the program shows it.
    writeConfig("0");
    r = jotctl({});
    EXPECT_EQ(r.err, "jotctl sync: 服务器拒绝了用户名或服务器密码（GET vault: 401 Unauthorized）。\n");
    program.summary = {true, {}, 3, 5, 1, QDateTime::currentDateTimeUtc()};
    r = jotctl({});
    EXPECT_EQ(r.out, "同步：发送 3 项，接收 5 项，冲突副本 1 个。\n");
    writeConfig("");
    // Its account lives in the program: setup is refused rather than written behind it.
    r = jotctl({"setup", "https://127.0.0.1:1/J/"}, "pw\nphrase\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("running on")) << r.err.toStdString();

    // A program on another folder does not hold this one's lock: jotctl works on the files.
    program.otherData = true;
    held.reset();
    r = jotctl({});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("not set up")) << r.err.toStdString();
}

} // namespace
