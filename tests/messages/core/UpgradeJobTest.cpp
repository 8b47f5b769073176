#include "messages/core/UpgradeJob.h"

#include "HttpTestServer.h"
#include "UpdateFixture.h"
#include "web/WebUtils.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    bool ended = false;
    QString message;
    bool restart = false;
    QStringList statuses;
    QList<int> allGauge;
};

class UpgradeJobTest : public ::testing::Test {
protected:
    void SetUp() override { SetUrlTimeouts(5, 2); }
    void TearDown() override { SetUrlTimeouts(30, 60); }

    QString program() const { return programDir.path() + u'/'; }
    QString user() const { return userDir.path() + u'/'; }
    QString updates() const { return user() + "Update/"; }

    UpgradeJob::Settings settings(const QString& server) const {
        UpgradeJob::Settings s;
        s.serverUrl = server;
        s.softName = "jotfolio";
        s.installId = "ID42";
        s.programVersion = "1.0.0.0";
        s.programFolder = program();
        s.userFolder = user();
        s.fileVersion = [](const QString&) { return QStringLiteral("1.0.0.0"); };
        s.langText = [](TextId id) { return QStringLiteral("t%1/%2").arg(id.group).arg(id.number); };
        s.queryDelayMs = 0;
        s.stepDelayMs = 0;
        return s;
    }

    // Serves the answer for `list` and every file of `files` at its address.
    void publish(const QString& version, const QList<UpdateFile>& files) {
        server.serveBody("/upgrade/jotfolio/upgrade.php",
                         MakeUpgradeAnswer(*MakeUpdateList(version, files)).toUtf8());
        for (const UpdateFile& f : files)
            server.serveBody(fileAddress(version, f), f.compressed());
    }
    static QByteArray fileAddress(const QString& version, const UpdateFile& f) {
        QString folder = f.folder;
        folder.replace(u'\\', u'/');
        return ("/upgrade/jotfolio/v" + version + "/" + (f.extra.isEmpty() ? "" : f.extra + "/") + folder +
                f.packed())
            .toUtf8();
    }

    Outcome run(UpgradeJob& job, const std::function<void()>& whileRunning = {}) {
        Outcome o;
        QEventLoop loop;
        QObject::connect(&job, &UpgradeJob::StatusChanged, [&](const QString& s) { o.statuses << s; });
        QObject::connect(&job, &UpgradeJob::GaugesChanged, [&](int, int all) { o.allGauge << all; });
        QObject::connect(&job, &UpgradeJob::Ended, [&](const QString& message, bool restart) {
            o.ended = true;
            o.message = message;
            o.restart = restart;
            loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        job.Start();
        if (whileRunning)
            QTimer::singleShot(0, whileRunning);
        loop.exec();
        return o;
    }
    Outcome run(const QString& server, const std::function<void(UpgradeJob&)>& whileRunning = {}) {
        UpgradeJob job(settings(server));
        return run(job, whileRunning ? std::function<void()>([&] { whileRunning(job); })
                                     : std::function<void()>());
    }

    HttpTestServer server;
    QTemporaryDir programDir;
    QTemporaryDir userDir;
};

} // namespace

TEST_F(UpgradeJobTest, FetchesWhatIsMissingAndListsEveryRowForInstallation) {
    const UpdateFile installed{"readme.txt", "already here"};
    UpdateFile skin{"blue.skn", QByteArray(9000, 's') + "end"};
    skin.folder = QStringLiteral("Skin\\");
    const UpdateFile tool{"Tool.exe", "tool bytes"}; // right size, other version: fetched
    UpdateFile mirrored{"extra.txt", "from the mirror"};
    mirrored.extra = QStringLiteral("mirror");
    WriteBytes(program() + "readme.txt", installed.content);
    WriteBytes(program() + "Tool.exe", "tool bytez");
    publish("1.2.0.0", {installed, skin, tool, mirrored});

    const Outcome o = run(server.base());
    ASSERT_TRUE(o.ended);
    EXPECT_TRUE(o.restart);
    EXPECT_EQ(o.message, "");
    EXPECT_EQ(o.statuses.first(), "t0/58");
    EXPECT_TRUE(o.statuses.contains("t0/59 1.2.0.0 ...")) << o.statuses.join('|').toStdString();
    EXPECT_EQ(o.allGauge.last(), 100);

    EXPECT_EQ(ReadBytes(updates() + "Skin/blue.skn"), skin.content);
    EXPECT_EQ(ReadBytes(updates() + "Tool.exe"), tool.content);
    EXPECT_EQ(ReadBytes(updates() + "extra.txt"), mirrored.content);
    EXPECT_FALSE(QFile::exists(updates() + "readme.txt"));
    EXPECT_FALSE(QFile::exists(updates() + "Skin/blue.skn.z")); // compressed copies go
    EXPECT_EQ(ReadBytes(updates() + "Update.dat"),
              QByteArray("readme.txt\r\nSkin\\blue.skn\r\nTool.exe\r\nextra.txt\r\n"));
    EXPECT_EQ(server.count("/upgrade/jotfolio/v1.2.0.0/readme.txt.z"), 0);
    EXPECT_EQ(server.requests().first(), "/upgrade/jotfolio/upgrade.php?id=ID42&ver=1.0.0.0");

    TDataTable down;
    ASSERT_TRUE(down.Load(updates() + "Down.dat"));
    EXPECT_EQ(down.ItemCount(), 3);
}

TEST_F(UpgradeJobTest, AFileUnpackedBeforeACancelIsNotFetchedAgain) {
    const UpdateFile first{"a.txt", "first file"};
    const UpdateFile second{"b.txt", QByteArray(50000, 'b')};
    server.serveBody("/upgrade/jotfolio/upgrade.php",
                     MakeUpgradeAnswer(*MakeUpdateList("2.0.0.0", {first, second})).toUtf8());
    server.serveBody(fileAddress("2.0.0.0", first), first.compressed());
    // The second file stalls; the user cancels while it hangs.
    QByteArray noise;
    for (int i = 0; noise.size() < 60000; ++i)
        noise += QByteArray::number(i * 7919);
    const QByteArray secondPacked = second.compressed();
    server.serveStall(fileAddress("2.0.0.0", second), noise.left(secondPacked.size()));

    UpgradeJob job(settings(server.base()));
    QObject::connect(&job, &UpgradeJob::FileChanged, &job, [&](const QString& text) {
        if (text.contains("b.txt"))
            QTimer::singleShot(300, &job, [&] { job.Cancel(); });
    });
    const Outcome cancelled = run(job);
    ASSERT_TRUE(cancelled.ended);
    EXPECT_EQ(cancelled.message, ""); // a stopped download ends silently
    EXPECT_FALSE(cancelled.restart);
    EXPECT_FALSE(QFile::exists(updates() + "Update.dat"));
    EXPECT_EQ(ReadBytes(updates() + "a.txt"), first.content);

    // Next time only the second file is fetched.
    server.serveBody(fileAddress("2.0.0.0", second), secondPacked);
    const Outcome again = run(server.base());
    EXPECT_EQ(again.message, "") << again.statuses.join(" / ").toStdString();
    EXPECT_TRUE(again.restart);
    EXPECT_EQ(server.count(fileAddress("2.0.0.0", first)), 1);
    EXPECT_EQ(server.count(fileAddress("2.0.0.0", second)), 2);
    EXPECT_EQ(ReadBytes(updates() + "Update.dat"), QByteArray("a.txt\r\nb.txt\r\n"));
}

TEST_F(UpgradeJobTest, RefusesFilesAndListsThatCannotBeVouchedFor) {
    // A file whose unpacked bytes do not match the list's digest.
    UpdateFile forged{"a.txt", "the real content"};
    publish("2.0.0.0", {forged});
    UpdateFile served = forged;
    served.content = "what the mirror sent";
    server.serveBody(fileAddress("2.0.0.0", forged), served.compressed());
    Outcome o = run(server.base());
    EXPECT_EQ(o.message, "t0/65");
    EXPECT_FALSE(o.restart);
    EXPECT_FALSE(QFile::exists(updates() + "a.txt"));
    EXPECT_FALSE(QFile::exists(updates() + "a.txt.z"));
    EXPECT_FALSE(QFile::exists(updates() + "Update.dat"));

    // A list with a row that carries no digest: incomplete, asked twice, then given up.
    UpdateFile unsigned_{"b.txt", "bytes"};
    unsigned_.digest = QString();
    publish("2.0.0.0", {unsigned_});
    const int before = server.count("/upgrade/jotfolio/upgrade.php");
    o = run(server.base());
    EXPECT_EQ(o.message, "t0/63");
    EXPECT_TRUE(o.statuses.contains("t0/61"));
    EXPECT_EQ(server.count("/upgrade/jotfolio/upgrade.php") - before, 2);
    EXPECT_EQ(server.count(fileAddress("2.0.0.0", unsigned_)), 0);

    // Plain http to anything but the loopback address is never asked.
    o = run("http://update.example.invalid");
    EXPECT_EQ(o.message, "t0/63");
    EXPECT_TRUE(o.statuses.contains("t0/72"));
}

TEST_F(UpgradeJobTest, AnswersThatEndTheRunEarly) {
    struct Case {
        const char* what;
        QByteArray body;
        QByteArray status;
        QString message;
        int queries;
    };
    const UpdateFile file{"a.txt", "content"};
    WriteBytes(program() + "a.txt", "content");
    const Case cases[] = {
        {"same version", MakeUpgradeAnswer(*MakeUpdateList("1.0.0.0", {file})).toUtf8(), "200 OK", "t0/60",
         1},
        {"error page", "<html>Internal error</html>", "500 Internal Server Error", "t0/63", 2},
        {"cut-off answer", "Version:ab", "200 OK", "t0/63", 2},
        {"server says 10..", "Version:1003}", "200 OK", "", 1},
        {"server status", "Version:busy}", "200 OK", "t0/63", 1},
        {"every file current", MakeUpgradeAnswer(*MakeUpdateList("1.5.0.0", {file})).toUtf8(), "200 OK",
         "t0/63", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.serveBody("/upgrade/jotfolio/upgrade.php", c.body, c.status);
        const int before = server.count("/upgrade/");
        const Outcome o = run(server.base());
        ASSERT_TRUE(o.ended);
        EXPECT_EQ(o.message, c.message);
        EXPECT_FALSE(o.restart);
        EXPECT_EQ(server.count("/upgrade/") - before, c.queries);
        EXPECT_FALSE(QFile::exists(updates() + "Update.dat"));
    }
}

TEST_F(UpgradeJobTest, ATruncatedOrMissingFileFailsTheRun) {
    const UpdateFile a{"a.txt", QByteArray(3000, 'a') + "tail"};
    const UpdateFile b{"b.txt", "bee"};
    server.serveBody("/upgrade/jotfolio/upgrade.php",
                     MakeUpgradeAnswer(*MakeUpdateList("2.0.0.0", {a, b})).toUtf8());
    server.serveTruncated(fileAddress("2.0.0.0", a), a.compressed());
    Outcome o = run(server.base());
    EXPECT_EQ(o.message, "t0/65");
    EXPECT_FALSE(QFile::exists(updates() + "a.txt"));
    EXPECT_FALSE(QFile::exists(updates() + "a.txt.z"));

    // The first arrives; the second is missing (an error page of another size).
    server.serveBody(fileAddress("2.0.0.0", a), a.compressed());
    o = run(server.base());
    EXPECT_EQ(o.message, "t0/65");
    EXPECT_TRUE(QFile::exists(updates() + "a.txt"));
    EXPECT_FALSE(QFile::exists(updates() + "Update.dat"));
    TDataTable down;
    down.Load(updates() + "Down.dat");
    EXPECT_EQ(down.ItemCount(), 1); // kept for the next run
}
