/*
 * Runs UpgradeJob against a local HttpTestServer and checks what it ends with: the message passed
 * to Ended, the offer it holds at that point, the statuses it reported and the requests the server
 * saw. The fixture shortens URL timeouts for each test and sets them back afterwards. It builds
 * job settings whose text lookup returns "t<group>/<number>". Each job is driven in a local event
 * loop until Ended arrives or a 20-second guard fires.
 */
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
    UpdateOffer offer;
    QStringList statuses;
};

class UpgradeJobTest : public ::testing::Test {
protected:
    // Short timeouts keep the failing and retried cases quick. TearDown sets 30 and 60 back for
    // later tests.
    void SetUp() override { SetUrlTimeouts(5, 2); }
    void TearDown() override { SetUrlTimeouts(30, 60); }

    UpgradeJob::Settings settings(const QString& server) const {
        UpgradeJob::Settings s;
        s.serverUrl = server;
        s.softName = "jotfolio";
        s.installId = "ID42";
        s.programVersion = "1.0.0.0";
        s.langText = [](TextId id) { return QStringLiteral("t%1/%2").arg(id.group).arg(id.number); };
        // With no delay before the query, a test does not wait before its single request.
        s.queryDelayMs = 0;
        return s;
    }

    // The answer of a server that offers `version`, with its list of changes as the
    // list's third property when there are any.
    static QByteArray answer(const QString& version, const QList<UpdateFile>& files, const QString& changes = {}) {
        auto list = MakeUpdateList(version, files);
        if (!changes.isEmpty()) {
            list->SetPropCount(3); // afresh: the version and its folder again
            list->Props(0)->SetText(version);
            list->Props(1)->SetText(QStringLiteral("v") + version);
            list->Props(2)->SetText(changes);
        }
        return MakeUpgradeAnswer(*list).toUtf8();
    }

    Outcome run(UpgradeJob& job, const std::function<void()>& whileRunning = {}) {
        Outcome o;
        QEventLoop loop;
        // Both handlers are connected before Start, so no status or end emitted from within Start
        // is lost.
        QObject::connect(&job, &UpgradeJob::StatusChanged, [&](const QString& s) { o.statuses << s; });
        QObject::connect(&job, &UpgradeJob::Ended, [&](const QString& message) {
            o.ended = true;
            o.message = message;
            // The offer is read inside the handler, while the job is certainly still there.
            o.offer = job.Offer();
            loop.quit();
        });
        // If Ended never comes, the guard ends the loop with o.ended still false, and the callers'
        // ASSERT_TRUE(o.ended) then fails.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        job.Start();
        if (whileRunning)
            QTimer::singleShot(0, whileRunning);
        loop.exec();
        return o;
    }
    Outcome run(const QString& server) {
        UpgradeJob job(settings(server));
        return run(job);
    }

    HttpTestServer server;
    QTemporaryDir userDir;
};

} // namespace

TEST_F(UpgradeJobTest, ANewerVersionIsOfferedWithTheServersChangesAndNothingIsDownloaded) {
    UpdateFile skin{"blue.skn", QByteArray(9000, 's') + "end"};
    skin.folder = QStringLiteral("Skin\\");
    const UpdateFile program{"jotfolio", "new program bytes"};
    server.serveBody("/upgrade/jotfolio/upgrade.php",
                     answer("1.2.0.0", {skin, program}, "Faster search."));

    Outcome o = run(server.base());
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(o.message, "");
    EXPECT_EQ(o.offer.version, "1.2.0.0");
    EXPECT_EQ(o.offer.changes, "Faster search.");
    EXPECT_EQ(o.statuses.first(), "t0/58");
    // One query, and not one request for a file.
    EXPECT_EQ(server.requests(), QList<QByteArray>{"/upgrade/jotfolio/upgrade.php?id=ID42&ver=1.0.0.0"});

    // A server that sends no changes: the offer has the version alone.
    server.serveBody("/upgrade/jotfolio/upgrade.php", answer("1.2.0.0", {program}));
    o = run(server.base());
    EXPECT_EQ(o.offer.version, "1.2.0.0");
    EXPECT_EQ(o.offer.changes, "");
    EXPECT_EQ(server.count("/upgrade/jotfolio/v"), 0);
}

TEST_F(UpgradeJobTest, AnswersWithoutANewerVersion) {
    struct Case {
        const char* what;
        QByteArray body;
        QByteArray status;
        QString message;
        int queries;
    };
    const UpdateFile file{"a.txt", "content"};
    UpdateFile unsigned_{"b.txt", "bytes"};
    unsigned_.digest = QString();
    // Answers that cannot be relied on (an error page, a cut-off answer, a list without digests)
    // lead to one more query, two in all. The other answers end after one query. The status "1003"
    // ends with an empty message.
    const Case cases[] = {
        {"same version", answer("1.0.0.0", {file}), "200 OK", "t0/60", 1},
        {"older version", answer("0.9.0.0", {file}), "200 OK", "t0/60", 1},
        {"error page", "<html>Internal error</html>", "500 Internal Server Error", "t0/63", 2},
        {"cut-off answer", "Version:ab", "200 OK", "t0/63", 2},
        {"a list that cannot be vouched for", answer("2.0.0.0", {unsigned_}), "200 OK", "t0/63", 2},
        {"server says 10..", "Version:1003}", "200 OK", "", 1},
        {"server status", "Version:busy}", "200 OK", "t0/63", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.serveBody("/upgrade/jotfolio/upgrade.php", c.body, c.status);
        // The one server counts requests across all cases, so each case measures only its own
        // requests.
        const int before = server.count("/upgrade/");
        const Outcome o = run(server.base());
        ASSERT_TRUE(o.ended);
        EXPECT_EQ(o.message, c.message);
        EXPECT_FALSE(o.offer.isNewer());
        EXPECT_EQ(server.count("/upgrade/") - before, c.queries);
    }
    // Plain http to anything but the loopback address is never asked.
    const Outcome o = run("http://update.example.invalid");
    EXPECT_EQ(o.message, "t0/63");
    // A refused address still ends with t0/63, and status t0/72 is reported on the way.
    EXPECT_TRUE(o.statuses.contains("t0/72"));
}

TEST_F(UpgradeJobTest, ACancelledQueryEndsSilently) {
    // The stalled answer keeps the job inside its query when Cancel comes.
    server.serveStall("/upgrade/jotfolio/upgrade.php", answer("2.0.0.0", {{"a.txt", "a"}}));
    UpgradeJob job(settings(server.base()));
    // The cancel is queued 200 ms after the loop starts and runs with the job as its context.
    const Outcome o = run(job, [&] { QTimer::singleShot(200, &job, [&] { job.Cancel(); }); });
    ASSERT_TRUE(o.ended);
    // A cancelled job ends with an empty message, without an offer, and no longer working.
    EXPECT_EQ(o.message, "");
    EXPECT_FALSE(o.offer.isNewer());
    EXPECT_FALSE(job.Working());
}
