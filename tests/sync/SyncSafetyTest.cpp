#include "HostileServer.h"
#include "SyncFixture.h"
#include "sync/SyncLogPlan.h"
#include "sync/SyncTransfer.h"
#include "web/WebDavClient.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QUrl>

namespace {

// A server reached through a proxy of the test's.
struct Proxied : DavServer {
    Proxied(const DavServer& real, int port) {
        FPort = port;
        FFolder = real.folder();
        FPath = QUrl(real.url()).path();
    }
};

void CopyFolder(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(path, target);
    }
}

QStringList SortedTexts(Computer& c) {
    QStringList texts = c.notes().values();
    texts.sort();
    return texts;
}

// The log files of one computer in the server's folder, by number.
QString LogFile(const DavServer& server, const QString& computer, qint64 seq) {
    return server.folder() + QUrl(server.url()).path() + QStringLiteral("log/%1/%2").arg(computer, SyncTransfer::LogName(seq));
}

TEST(SyncLogPlan, TakesOnlyNumbersThatFollowOn) {
    const struct {
        qint64 cursor;
        QList<qint64> listed;
        QList<qint64> take;
        qint64 missing;
    } cases[] = {
        {0, {}, {}, 0},
        {0, {1, 2, 3}, {1, 2, 3}, 0},
        {0, {1, 3}, {1}, 2},
        {2, {1, 2, 4, 5}, {}, 3},
        {3, {1, 2, 3}, {}, 0},
        {5, {6, 7, 9, 12}, {6, 7}, 8},
    };
    for (const auto& c : cases) {
        const SyncLogPlan plan = SyncLogPlan::Of(c.cursor, QSet<qint64>(c.listed.begin(), c.listed.end()));
        EXPECT_EQ(plan.take, c.take) << c.cursor;
        EXPECT_EQ(plan.missing, c.missing) << c.cursor;
    }
}

// A computer whose data folder is a copy of `from`'s, taken along as it is.
std::unique_ptr<Computer> CopyOf(Computer& from, const QString& name) {
    auto c = std::make_unique<Computer>(name, from.env.key);
    c->engine.reset();
    c->store.reset();
    c->account.reset();
    CopyFolder(from.data, c->data);
    c->open();
    return c;
}

// Both copies of a data folder write under one id: the second to write finds
// the first's batch at its number, takes a new id and sends its changes again;
// a copy with nothing to send finds numbers it never wrote and does the same.
void CopiedFolderLosesNothing(const DavServer& server, Computer* a, Computer* b) {
    ASSERT_TRUE(a->setup(server));
    ASSERT_TRUE(b->setup(server));
    a->create(QStringLiteral("Before"), QStringLiteral("written before the copy"));
    a->save();
    for (int i = 0; i < 3; ++i) {
        a->round();
        b->round();
    }
    std::unique_ptr<Computer> c = CopyOf(*a, QStringLiteral("gamma"));
    std::unique_ptr<Computer> d = CopyOf(*a, QStringLiteral("delta"));
    EXPECT_EQ(c->account->ComputerId(), a->account->ComputerId());

    a->create(QStringLiteral("On alpha"), QStringLiteral("alpha after the copy"));
    a->save();
    a->round();
    c->create(QStringLiteral("On gamma"), QStringLiteral("gamma after the copy"));
    c->save();
    c->round();
    EXPECT_NE(c->account->ComputerId(), a->account->ComputerId());

    a->create(QStringLiteral("Alpha again"), QStringLiteral("alpha's second"));
    a->save();
    const std::vector<Computer*> all = {a, b, c.get(), d.get()};
    for (int i = 0; i < 3; ++i) {
        for (Computer* x : all)
            x->round();
    }
    const QStringList texts = {QStringLiteral("alpha after the copy"), QStringLiteral("alpha's second"),
                               QStringLiteral("gamma after the copy"), QStringLiteral("written before the copy")};
    for (Computer* x : all)
        EXPECT_EQ(SortedTexts(*x), texts) << x->name.toStdString();
    EXPECT_NE(d->account->ComputerId(), a->account->ComputerId());
    EXPECT_NE(d->account->ComputerId(), c->account->ComputerId());

    // The new id survives a restart, and the copies go on in step.
    c->open();
    c->edit(QStringLiteral("Before"), QStringLiteral("gamma edits after a restart"));
    c->save();
    for (int i = 0; i < 2; ++i) {
        for (Computer* x : {c.get(), a, b, d.get()})
            x->round();
    }
    for (Computer* x : {a, b, d.get()})
        EXPECT_EQ(x->notes(), c->notes()) << x->name.toStdString();
    EXPECT_TRUE(b->notes().values().contains(QStringLiteral("gamma edits after a restart")));
}

using SyncSafety = TwoComputersTest;

TEST_F(SyncSafety, ACopiedDataFolderLosesNothing) {
    CopiedFolderLosesNothing(server, a.get(), b.get());
}

// Apache's create-only MOVE answers 412 as rclone's does.
TEST(SyncSafetyApache, ACopiedDataFolderLosesNothing) {
    ApacheServer server;
    if (server.problem().startsWith(QLatin1String("missing")))
        GTEST_SKIP() << server.problem().toStdString();
    ASSERT_TRUE(server.problem().isEmpty()) << server.problem().toStdString();
    Computer a(QStringLiteral("alpha"), QStringLiteral("KeyOfAlpha1"));
    Computer b(QStringLiteral("beta"), QStringLiteral("KeyOfBeta22"));
    CopiedFolderLosesNothing(server, &a, &b);
}

// A number left out of listings stops that computer's log there: later numbers
// wait, the hole is reported once it lasts, and nothing is skipped.
TEST_F(SyncSafety, AnObjectLeftOutOfListingsIsWaitedForAndReported) {
    HostileProxy proxy(server.port(), {});
    Proxied proxied(server, proxy.port());
    ASSERT_TRUE(a->setup(server));
    ASSERT_TRUE(b->setup(proxied));
    settle();
    const QString alpha = a->account->ComputerId();
    QStringList sent;
    for (const char* text : {"one", "two", "three"}) {
        a->create(QString::fromLatin1(text), QString::fromLatin1(text));
        a->save();
        a->round();
        sent << QString::fromLatin1(text);
    }
    // The batch of "two" is the one before the last of alpha's log.
    const QStringList numbers = QDir(QFileInfo(LogFile(server, alpha, 1)).path()).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(numbers.size(), 3);
    const QString hidden = numbers.at(numbers.size() - 2);
    proxy.SetHidden(QStringLiteral("/%1/%2$").arg(alpha, hidden));
    const QString name = QStringLiteral("log/%1/%2").arg(alpha, hidden);
    for (int round = 1; round <= 3; ++round) {
        const SyncSummary s = b->round();
        EXPECT_EQ(s.holes.isEmpty(), round < 3) << round;
        if (round == 3) {
            EXPECT_EQ(s.holes, QStringList{name});
            EXPECT_TRUE(s.Text([](TextId) { return QStringLiteral("%1 %2 %3"); }).contains(name));
        }
        EXPECT_TRUE(b->notes().values().contains(QStringLiteral("one")));
        EXPECT_FALSE(b->notes().values().contains(QStringLiteral("three"))) << "not past the hole";
    }
    EXPECT_EQ(b->account->LastSummary().holes, QStringList{name});
    proxy.SetHidden(QString());
    const SyncSummary s = b->round();
    EXPECT_TRUE(s.holes.isEmpty());
    for (const QString& text : sent)
        EXPECT_TRUE(b->notes().values().contains(text)) << text.toStdString();
}

// Objects that do not open are set aside and named; their computer's log waits
// there, and every other computer's changes still come in.
TEST_F(SyncSafety, ObjectsThatDoNotOpenAreSetAside) {
    ASSERT_TRUE(a->setup(server));
    ASSERT_TRUE(b->setup(server));
    Computer c(QStringLiteral("gamma"), QStringLiteral("KeyOfGamma3"));
    ASSERT_TRUE(c.setup(server));
    settle();
    c.round();
    c.create(QStringLiteral("Gamma 1"), QStringLiteral("gamma one"));
    c.save();
    c.round();
    c.create(QStringLiteral("Gamma 2"), QStringLiteral("gamma two"));
    c.save();
    c.round();
    const QString gammaLog = QFileInfo(LogFile(server, c.account->ComputerId(), 1)).path();
    const QStringList numbers = QDir(gammaLog).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(numbers.size(), 2);
    // Written as a server's user would: gamma's last batch cut short, garbage
    // in a folder of its own, a batch sealed with another passphrase's key.
    WebDavClient dav(server.url(), server.user(), SecretText(server.password()));
    DavError why;
    const QString gammaName = QStringLiteral("log/%1/%2").arg(c.account->ComputerId(), numbers.last());
    QByteArray whole;
    ASSERT_TRUE(dav.Get(gammaName, &whole, &why)) << why.detail.toStdString();
    ASSERT_TRUE(dav.Put(gammaName, whole.left(whole.size() / 2), false, &why)) << why.detail.toStdString();
    QByteArray raw(kSyncKeyBytes, 's');
    const SyncKey other = SyncKey::take(raw);
    SyncBatch batch;
    batch.by = QStringLiteral("stranger");
    batch.seq = 1;
    ASSERT_TRUE(dav.MakeFolder(QStringLiteral("log/planted/"), &why));
    ASSERT_TRUE(dav.Put(QStringLiteral("log/planted/0000000001"), QByteArray(300, 'g'), false, &why));
    ASSERT_TRUE(dav.MakeFolder(QStringLiteral("log/stranger/"), &why));
    ASSERT_TRUE(dav.Put(QStringLiteral("log/stranger/0000000001"),
                        SealObject(other, SyncTransfer::Associated(batch.by, 1), batch.toJson()), false, &why));

    a->create(QStringLiteral("Alpha"), QStringLiteral("alpha still arrives"));
    a->save();
    a->round();
    const SyncSummary s = b->round();
    EXPECT_TRUE(s.ok);
    QStringList setAside = s.setAside;
    setAside.sort();
    QStringList expected = {gammaName, QStringLiteral("log/planted/0000000001"), QStringLiteral("log/stranger/0000000001")};
    expected.sort();
    EXPECT_EQ(setAside, expected);
    EXPECT_TRUE(b->notes().values().contains(QStringLiteral("alpha still arrives")));
    EXPECT_TRUE(b->notes().values().contains(QStringLiteral("gamma one")));
    EXPECT_FALSE(b->notes().values().contains(QStringLiteral("gamma two")));
    EXPECT_EQ(b->account->LastSummary().setAside, s.setAside);

    // Mended on the server, it comes in; the cursor waited for it.
    ASSERT_TRUE(dav.Put(gammaName, whole, false, &why));
    const SyncSummary mended = b->round();
    EXPECT_FALSE(mended.setAside.contains(gammaName));
    EXPECT_TRUE(b->notes().values().contains(QStringLiteral("gamma two")));
}

// A listing naming every object many times costs no more requests, and the
// server's vault is taken only within fixed key-derivation limits.
TEST_F(SyncSafety, DoubledListingsAreTakenOnce) {
    HostileProxy proxy(server.port(), {});
    Proxied proxied(server, proxy.port());
    ASSERT_TRUE(a->setup(server));
    ASSERT_TRUE(b->setup(proxied));
    settle();
    for (int i = 0; i < 4; ++i) {
        a->create(QStringLiteral("Note %1").arg(i), QStringLiteral("text %1").arg(i));
        a->save();
        a->round();
    }
    HostileProxy::Odds odds;
    odds.doubled = 1;
    proxy.SetOdds(odds);
    const int before = proxy.requests();
    const SyncSummary s = b->round();
    EXPECT_GE(s.applied, 4);
    // Own log, computers, each computer's log, and one GET per batch.
    EXPECT_LE(proxy.requests() - before, 3 + 2 + 4);
    EXPECT_EQ(b->notes(), a->notes());
}

// A round against a server that stalls ends within two seconds of a cancel,
// a Stop (as Forget does) or the engine's end (quitting).
TEST_F(SyncSafety, AStalledRoundEndsWithinTwoSeconds) {
    HostileProxy proxy(server.port(), {});
    Proxied proxied(server, proxy.port());
    ASSERT_TRUE(a->setup(proxied));
    a->round();
    HostileProxy::Odds odds;
    odds.stall = 1;
    proxy.SetOdds(odds);
    auto waitForStall = [&](int requestsBefore) {
        QElapsedTimer timer;
        timer.start();
        while (proxy.requests() == requestsBefore && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(300);
    };
    for (int how = 0; how < 2; ++how) {
        a->create(QStringLiteral("Stalled %1").arg(how), QStringLiteral("waits"));
        a->save();
        SyncSummary result;
        QObject::connect(a->engine.get(), &SyncEngine::finished, [&](const SyncSummary& s) { result = s; });
        const int before = proxy.requests();
        ASSERT_TRUE(a->engine->Start());
        waitForStall(before);
        QElapsedTimer timer;
        timer.start();
        if (how == 0) {
            a->engine->Stop();
            EXPECT_LT(timer.elapsed(), 2000);
            EXPECT_FALSE(a->engine->Running());
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error.kind, SyncError::Unreachable) << Said(result.error);
        } else {
            a->engine.reset();
            EXPECT_LT(timer.elapsed(), 2000);
            a->open();
        }
    }
    proxy.SetOdds({});
    a->round();
}

} // namespace
