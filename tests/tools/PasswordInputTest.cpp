// How jotctl takes passwords: never from the command line.
#include "JotctlRunner.h"
#include "config/Config.h"
#include "store/TDataTable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

namespace {

// jotctl with a pseudo-terminal as its standard input: each answer is typed once
// the next password prompt shows. `typed` gets what the terminal showed back.
struct TerminalOutcome {
    Outcome outcome;
    QByteArray typed;
    bool echoRestored = false;
};

TerminalOutcome onTerminal(const QStringList& args, const QList<QByteArray>& answers) {
    TerminalOutcome result;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    const QString slavePath = QString::fromLocal8Bit(ptsname(master));
    // Held open by the test as well, so that the terminal outlives jotctl.
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    QProcess p;
    p.setStandardInputFile(slavePath);
    p.start(QStringLiteral(JOT_BIN_DIR "/jotctl"), args);
    EXPECT_TRUE(p.waitForStarted());
    QByteArray err;
    for (int i = 0; i < answers.size(); ++i) {
        QDeadlineTimer deadline(10000);
        while (err.count("password: ") <= i && !deadline.hasExpired() && p.state() == QProcess::Running) {
            p.waitForReadyRead(50);
            err += p.readAllStandardError();
        }
        EXPECT_GT(err.count("password: "), i) << err.toStdString();
        EXPECT_EQ(write(master, answers[i].constData(), size_t(answers[i].size())), answers[i].size());
    }
    EXPECT_TRUE(p.waitForFinished(30000));
    err += p.readAllStandardError();
    result.outcome = {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                      err};
    char buffer[256];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
        result.typed.append(buffer, n);
    termios mode{};
    result.echoRestored = tcgetattr(slave, &mode) == 0 && (mode.c_lflag & ECHO);
    close(slave);
    close(master);
    return result;
}

class JotctlPasswords : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.path() + "/Data";
        // A configuration with the installation key, which archives carry.
        TDataTable config(QString(), ByteSet{});
        config.SetPropCount(60);
        config.Init(20, 20);
        config.Props(cpInstallationKey)->SetText("Ab3dE6gH");
        QDir().mkpath(data);
        ASSERT_TRUE(config.SaveAs(data + "/Config.db"));
        archive = tmp.path() + "/a.bak";
    }
    QTemporaryDir tmp;
    QString data, archive;
};

TEST_F(JotctlPasswords, APasswordOnTheCommandLineIsRefusedWithThePointerToStdin) {
    for (const QStringList& args :
         {QStringList{"archive", "write", archive, data, "--password", "pw", "--key", "Ab3dE6gH"},
          QStringList{"archive", "write", archive, data, "--key", "Ab3dE6gH", "--password=pw"},
          QStringList{"archive", "list", archive, "--password", "pw"},
          QStringList{"notes", "show", "1", "--password", "pw", "--data", data}}) {
        const Outcome r = jotctl(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("--password-stdin")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(archive));
}

TEST_F(JotctlPasswords, AKeyOnTheCommandLineIsRefusedWithThePointerToStdin) {
    const QString table = tmp.path() + "/t.dat";
    for (const QStringList& args : {QStringList{"archive", "write", archive, data, "--key", "Ab3dE6gH"},
                                    QStringList{"table", "write", table, "--key=Ab3dE6gH"},
                                    QStringList{"encrypt-text", "--key", "k", "--cipher", "1", "--hash", "1", "x"},
                                    QStringList{"decrypt-stream", "--key", "k", archive, table}}) {
        const Outcome r = jotctl(args, "{}");
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("--key is refused")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("--key-stdin")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_FALSE(QFile::exists(table));
}

TEST_F(JotctlPasswords, AskedAtTheTerminalWithoutEcho) {
    // Protected at the terminal: typed twice, never shown.
    TerminalOutcome t = onTerminal({"archive", "write", archive, data, "--protect"},
                                   {"s3cret\n", "s3cret\n"});
    ASSERT_EQ(t.outcome.code, 0) << t.outcome.err.toStdString();
    EXPECT_FALSE(t.typed.contains("s3cret")) << t.typed.toStdString();
    EXPECT_FALSE(t.outcome.err.contains("s3cret"));
    EXPECT_TRUE(t.echoRestored);

    t = onTerminal({"archive", "list", archive}, {"s3cret\n"});
    ASSERT_EQ(t.outcome.code, 0) << t.outcome.err.toStdString();
    EXPECT_TRUE(t.outcome.out.startsWith("Config.db\t")) << t.outcome.out.toStdString();
    EXPECT_FALSE(t.typed.contains("s3cret"));
    EXPECT_TRUE(t.echoRestored);
    // The same password from standard input.
    EXPECT_EQ(jotctl({"archive", "list", archive, "--password-stdin"}, "s3cret\n").out, t.outcome.out);

    // Two different answers protect nothing.
    QFile::remove(archive);
    t = onTerminal({"archive", "write", archive, data, "--protect"}, {"one\n", "two\n"});
    EXPECT_EQ(t.outcome.code, 1);
    EXPECT_FALSE(QFile::exists(archive));
    // Without a terminal --protect cannot ask.
    EXPECT_EQ(jotctl({"archive", "write", archive, data, "--protect"}).code, 1);
    EXPECT_FALSE(QFile::exists(archive));
}

} // namespace
