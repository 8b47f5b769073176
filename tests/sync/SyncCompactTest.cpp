#include "SyncFixture.h"

#include "sync/SyncSnapshot.h"
#include "sync/SyncTransfer.h"

#include <QElapsedTimer>
#include <sys/wait.h>

namespace {

// Compaction: snapshots of the notes replace the logs they cover, the server
// stays near the size of the notes, and a computer joining late or back after
// long reads snapshots and loses nothing.
class SyncCompact : public TwoComputersTest {
protected:
    qint64 serverBytes() const {
        qint64 total = 0;
        QDirIterator it(server.folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            total += it.fileInfo().size();
        }
        return total;
    }
    // Names in a computer's log folder on the server.
    QStringList logFolder(const Computer& c) const {
        return QDir(server.folder() + QStringLiteral("/log/") + c.account->ComputerId()).entryList(QDir::Files, QDir::Name);
    }
    static qint64 liveBytes(Computer& c) {
        qint64 total = 0;
        const auto notes = c.notes();
        for (auto it = notes.begin(); it != notes.end(); ++it)
            total += it.key().toUtf8().size() + it.value().toUtf8().size();
        return total;
    }
    static void append(Computer& c, const QString& caption, const QString& line) {
        TRow* row = c.find(caption);
        ASSERT_NE(row, nullptr);
        const BodyRead body = c.store->ReadTextBody(row);
        ASSERT_TRUE(body.readable());
        ASSERT_EQ(c.store->WriteTextBody(row, body.text + u'\n' + line), BodyStatus::Ok);
        c.save();
    }
    // One round of `c` in a child process that ends at `step`, as a kill there would.
    static bool killedAt(Computer& c, const char* step) {
        fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            c.open();
            c.engine->SetStepHook([step](const char* at) {
                if (qstrcmp(at, step) == 0)
                    _exit(3);
            });
            _exit(c.engine->RunRound().ok ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        c.open();
        return WIFEXITED(status) && WEXITSTATUS(status) == 3;
    }
    static QString line(int round) {
        return QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog and keeps on running.").arg(round);
    }
};

TEST(SyncSnapshotRules, NamesFoldersAndWhatAReaderTakes) {
    SyncSnapshot::Part part;
    ASSERT_TRUE(SyncSnapshot::ParseName(QStringLiteral("s0000000040.ab12.2.3"), &part));
    EXPECT_EQ(part.seq, 40);
    EXPECT_EQ(part.id, QStringLiteral("ab12"));
    EXPECT_EQ(part.part, 2);
    EXPECT_EQ(part.parts, 3);
    EXPECT_EQ(SyncSnapshot::Name(part), QStringLiteral("s0000000040.ab12.2.3"));
    for (const char* bad : {"0000000040", "s40.ab12.4.3", "s40.ab12.0.3", "s40.AB12.1.1", "s-4.ab.1.1", "s40.ab.1",
                            "tab12", "s0.ab.1.1", "s40.ab.1.1.1"})
        EXPECT_FALSE(SyncSnapshot::ParseName(QString::fromLatin1(bad), &part)) << bad;

    const auto entry = [](const char* name, qint64 size) { return DavEntry{QString::fromLatin1(name), false, size}; };
    // Logs 21 to 25 beside a whole snapshot at 20, one never finished at 24 and an older one.
    const QList<DavEntry> listing = {
        entry("0000000021", 100), entry("0000000022", 100), entry("0000000023", 100), entry("0000000025", 100),
        entry("0000000024", 100), entry("s0000000020.aa.1.2", 5000), entry("s0000000020.aa.2.2", 3000),
        entry("s0000000024.bb.1.2", 5000), entry("s0000000010.cc.1.1", 9000), entry("tab12", 7),
        DavEntry{QStringLiteral("sub"), true, -1}};
    const SyncSnapshot::Folder f = SyncSnapshot::Read(listing);
    EXPECT_EQ(f.logs, (QList<qint64>{21, 22, 23, 24, 25}));
    EXPECT_EQ(f.seq, 20);
    EXPECT_EQ(f.parts, QStringList({"s0000000020.aa.1.2", "s0000000020.aa.2.2"}));
    EXPECT_EQ(f.bytes, 8000);
    EXPECT_EQ(f.stale, QStringList({"s0000000010.cc.1.1", "s0000000024.bb.1.2"}));

    struct Case {
        qint64 cursor;
        bool snapshot;
    };
    // Far behind, or behind into removed logs: the snapshot; at or past it: the logs.
    for (const Case& c : {Case{0, true}, Case{14, true}, Case{15, true}, Case{20, false}, Case{23, false}})
        EXPECT_EQ(!SyncSnapshot::PartsToRead(f, c.cursor).isEmpty(), c.snapshot) << c.cursor;
    SyncSnapshot::Folder allLogs;
    for (qint64 s = 1; s <= 20; ++s) {
        allLogs.logs << s;
        allLogs.logSizes.insert(s, 10);
    }
    allLogs.seq = 20;
    allLogs.parts = {QStringLiteral("s0000000020.aa.1.1")};
    EXPECT_TRUE(SyncSnapshot::PartsToRead(allLogs, 18).isEmpty()) << "two logs are cheaper";
    EXPECT_FALSE(SyncSnapshot::PartsToRead(allLogs, 10).isEmpty());

    // Due after many logs, or logs larger than the snapshot and some room.
    SyncSnapshot::Folder own;
    own.seq = 20;
    own.bytes = 1000000;
    EXPECT_FALSE(SyncSnapshot::Due(own, 1, 500));
    EXPECT_TRUE(SyncSnapshot::Due(own, SyncSnapshot::kMaxLogs, 500));
    EXPECT_TRUE(SyncSnapshot::Due(own, 2, 1000000 + SyncSnapshot::kSlackBytes + 1));
    EXPECT_FALSE(SyncSnapshot::Due(SyncSnapshot::Folder(), 0, 0)) << "nothing new: nothing due";
}

// One note appended to in 200 rounds: the server holds at most four times the
// notes plus 256 KB, and a computer joining then needs few requests.
TEST_F(SyncCompact, TheServerStaysNearTheSizeOfTheNotesAndAJoinerReadsSnapshots) {
    ASSERT_TRUE(a->setup(server));
    a->create(QStringLiteral("Journal"), QStringLiteral("Begun"));
    a->save();
    a->round();
    for (int r = 1; r <= 200; ++r) {
        append(*a, QStringLiteral("Journal"), line(r));
        a->round();
    }
    const qint64 live = liveBytes(*a);
    const qint64 stored = serverBytes();
    RecordProperty("server_bytes", int(stored));
    RecordProperty("live_bytes", int(live));
    EXPECT_LE(stored, 4 * live + 256 * 1024) << "live " << live;
    // Small notes: well under the slack; the logs went all the same.
    EXPECT_LT(logFolder(*a).size(), SyncSnapshot::kMaxLogs + 2) << logFolder(*a).join(u' ').toStdString();

    ASSERT_TRUE(b->setup(server));
    QElapsedTimer joining;
    joining.start();
    b->round();
    RecordProperty("join_requests", b->engine->LastRequests());
    RecordProperty("join_ms", int(joining.elapsed()));
    EXPECT_LE(b->engine->LastRequests(), 20) << "one computer on the server, and beta's own first batch";
    EXPECT_EQ(b->notes(), a->notes());
    EXPECT_TRUE(b->notes().value(QStringLiteral("T51/Journal")).endsWith(line(200)));
}

// Away while the other wrote snapshots and removed the logs it was at, with a
// change of its own unsent: it reads the snapshot, and its change arrives.
TEST_F(SyncCompact, AComputerBackAfterLongReadsTheSnapshotAndLosesNothing) {
    ASSERT_TRUE(a->setup(server));
    ASSERT_TRUE(b->setup(server));
    a->create(QStringLiteral("Shared"), QStringLiteral("from alpha"));
    a->save();
    settle();
    b->create(QStringLiteral("Unsent"), QStringLiteral("written on beta while away"));
    b->save();
    for (int r = 1; r <= 3 * SyncSnapshot::kMaxLogs; ++r) {
        a->create(QStringLiteral("Note %1").arg(r), line(r));
        if (r % 5 == 0)
            append(*a, QStringLiteral("Shared"), line(r));
        a->save();
        a->round();
    }
    // The logs beta was at are gone from the server.
    const QStringList left = logFolder(*a);
    EXPECT_FALSE(left.contains(SyncTransfer::LogName(2))) << left.join(u' ').toStdString();
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](const QString& n) { return n.startsWith(u's'); }));

    settle();
    EXPECT_EQ(a->notes(), b->notes());
    EXPECT_EQ(a->notes().value(QStringLiteral("T51/Unsent")), QStringLiteral("written on beta while away"));
    EXPECT_EQ(b->notes().value(QStringLiteral("T51/Note 36")), line(36));
    EXPECT_TRUE(b->notes().value(QStringLiteral("T51/Shared")).endsWith(line(35)));
}

// Killed with the snapshot on the server and the logs it covers not yet
// removed: nothing is lost, and a later round removes them.
TEST_F(SyncCompact, ARoundKilledAroundItsSnapshotLosesNothing) {
    ASSERT_TRUE(a->setup(server));
    ASSERT_TRUE(b->setup(server));
    // Rounds until one is due and cut at the step; every round adds a note.
    int r = 0;
    bool cut = false;
    while (r < 2 * SyncSnapshot::kMaxLogs && !cut) {
        ++r;
        a->create(QStringLiteral("Note %1").arg(r), line(r));
        a->save();
        cut = killedAt(*a, "snapshot");
    }
    ASSERT_TRUE(cut);
    // Both the snapshot and the logs it covers are there; a reader takes either.
    const QStringList killed = logFolder(*a);
    EXPECT_TRUE(killed.contains(SyncTransfer::LogName(r))) << killed.join(u' ').toStdString();
    b->round();
    for (int i = 0; i < SyncSnapshot::kMaxLogs; ++i) {
        ++r;
        a->create(QStringLiteral("Note %1").arg(r), line(r));
        a->save();
        a->round();
    }
    settle();
    const auto onB = b->notes();
    for (int n = 1; n <= r; ++n)
        EXPECT_EQ(onB.value(QStringLiteral("T51/Note %1").arg(n)), line(n)) << n;
    EXPECT_EQ(a->notes(), onB);
    // The covered logs went with a later round; only one whole snapshot is left.
    const QStringList names = logFolder(*a);
    EXPECT_FALSE(names.contains(SyncTransfer::LogName(1))) << names.join(u' ').toStdString();
    QSet<QString> snapshots;
    for (const QString& n : names) {
        SyncSnapshot::Part p;
        if (SyncSnapshot::ParseName(n, &p))
            snapshots.insert(p.id);
    }
    EXPECT_EQ(snapshots.size(), 1) << names.join(u' ').toStdString();
}

} // namespace
