// Figures of sync against `rclone serve webdav` on the loopback address:
//   first round: 10,000 notes of 1 KB uploaded by one computer, then taken in
//                by a second one;
//   idle round:  a round with nothing to do, beside those 10,000 notes (goal: at most 100 ms);
//   soak:        rounds of random changes (new notes, lines added, moves, deletes
//                and restores) on two computers, the other one's left unsent
//                until its own round so that edits cross; two rounds in three
//                cut short at a named step (also between the saves of the sync
//                state and the notes, and just after a conflict copy) or killed
//                at a random time. At the end every line ever saved on either is on
//                both, and the two hold the same notes, note by note (category,
//                caption, highlight, text; none twice): any difference fails it.
//                JOT_SYNC_SOAK_ROUNDS sets how many rounds (200 by default).
//   hostile soak: three computers, one of them a copy of another's data folder
//                taken along mid-way, behind a server that leaves objects out of
//                listings, names others many times, answers 412, 500 and 507 and
//                stalls mid-answer, all at random; then every line saved on every
//                computer, and the three alike (JOT_SYNC_HOSTILE_ROUNDS, 200).
//   round memory: the peak memory of a round taking in a 3.7 MB note listed
//                300 times, above the memory before it (goal: under 100 MB plus
//                the largest note).
//   SIGTERM:     a program in a round stalled by its server, from SIGTERM to its
//                exit (goal: under 2 s).
//   compaction:  two computers take turns appending a line to one of a few
//                notes (a new note every tenth round), one round each; the
//                server's bytes against the notes' after 200 and after 10,000
//                rounds (JOT_SYNC_LONG_ROUNDS), then a third computer joins:
//                its requests and the time until it holds the same notes.
#include "BenchSupport.h"
#include "DavServers.h"
#include "HostileServer.h"
#include "app/TerminationSignals.h"
#include "notes/CategoryRow.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"
#include "sync/SyncAccount.h"
#include "sync/SyncEngine.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kNotes = 10000;

// Filling a data folder need not wait for the disk; the rounds measured do.
class NoSyncFiles : public FileEnv {
public:
    // Returns success without touching the descriptor, so saves made through this layer do not
    // wait for the disk; it is in force only while `quick` is set.
    int fsync(int) const override { return 0; }
};

// A BenchEnvironment whose file layer can be switched while the program runs. Fixture sets `quick`
// while it fills alpha's folder, clears it, and then reopens alpha before any measured round.
class SwitchableEnvironment : public BenchEnvironment {
public:
    using BenchEnvironment::BenchEnvironment;
    // The cast gives both branches of the conditional the same type, const FileEnv&, so the
    // conditional can return either one by reference.
    const FileEnv& files() const override { return quick ? static_cast<const FileEnv&>(noSync) : FileEnv::Default(); }
    bool quick = false;
    NoSyncFiles noSync;
};

// One simulated computer: its own temporary data folder, key, store, account and engine. Members
// are destroyed in reverse order, so the engine, declared last, goes before the store and account
// it was built on. The temporary folder, declared first, goes last.
struct Computer {
    // The folder path ends in a slash, and the folder is made before open(), which opens the store
    // and the account on it.
    Computer(const QString& name, const QString& key) : environment(key) {
        data = dir.path() + QStringLiteral("/Data/");
        QDir().mkpath(data);
        this->name = name;
        open();
    }
    // Rebuilds store, account and engine from what is on disk. The soak calls it after each forked
    // round so that the parent sees what the child saved.
    void open() {
        // The engine was built from *store and *account, so it is dropped first. The old store is
        // then dropped before a new one opens the same folder.
        engine.reset();
        store.reset();
        account.reset();
        store = std::make_unique<NotesStore>(data, environment, unlock);
        store->Open();
        account = std::make_unique<SyncAccount>(data, environment.installationKey());
        account->SetKdfLimits(SyncKdfLimits::Cheap());
        account->SetComputerName(name);
        account->Load();
        engine = std::make_unique<SyncEngine>(*store, *account);
    }
    // Points the account at the server's URL, user and password, with one passphrase that is the
    // same for every computer. Each bench skips when any computer's setup fails.
    bool setup(const DavServer& server) {
        SyncSettings settings;
        settings.url = server.url();
        settings.user = server.user();
        SyncError error;
        if (!account->Setup(settings, SecretText(server.password()), SecretText(u"bench passphrase"), &error)) {
            std::fprintf(stderr, "setup: %s %s\n", qPrintable(error.kindName()), qPrintable(error.detail));
            return false;
        }
        return true;
    }
    // Runs one round in this process. A failure is only printed with the computer's name; the
    // caller decides whether it counts.
    bool round() {
        const SyncSummary s = engine->RunRound();
        if (!s.ok)
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(s.error.detail));
        return s.ok;
    }
    // Every note as "category | caption | highlight | body" (in the recycle bin
    // with the category it came from), sorted: two computers with nothing left
    // to do hold the same list.
    QStringList notes() {
        QStringList all;
        TDataTable& types = store->TypeDT();
        // Gives "parent/name" when the category has a parent inside the table, the bare name when
        // it has none, and "?" for an index outside the table. For example, "Ideas" under "Work"
        // gives "Work/Ideas".
        auto place = [&](int t) {
            if (t < 0 || t >= types.ItemCount())
                return QStringLiteral("?");
            const CategoryRow c(types.Items(t));
            // Any negative or out-of-range parent is treated as no parent.
            const int parent = c.parent(-1);
            return (parent >= 0 && parent < types.ItemCount() ? CategoryRow(types.Items(parent)).name() + u'/'
                                                               : QString()) +
                   c.name();
        };
        // Deleted categories are skipped, so their notes take no part in the comparison.
        for (int t = 0; t < types.ItemCount(); ++t) {
            if (CategoryRow(types.Items(t)).deleted())
                continue;
            TDataTable* dt = store->CreateFileDT(t);
            for (int i = 0; dt && i < dt->ItemCount(); ++i) {
                const NoteRow note(dt->Items(i));
                QString where = place(t);
                // Recycle-bin notes also carry the category they came from. The same note recycled
                // from different categories on two computers therefore shows as a difference.
                if (t == store->RecycleBinIndex())
                    where += QStringLiteral(" from ") + place(note.origin(-1));
                // The two-argument arg() fills %1 and %2, and the next two calls fill %3 and %4.
                all << QStringLiteral("%1 | %2 | %3 | %4")
                           .arg(where, note.caption())
                           .arg(note.highlight())
                           .arg(store->ReadTextBody(dt->Items(i)).text);
            }
        }
        // Sorting makes the comparison independent of table order. It also puts equal entries next
        // to each other, which the soak's check for doubled notes relies on.
        all.sort();
        return all;
    }
    // Every body in every category, deleted ones and the recycle bin included, in table order.
    // These are used for substring searches for saved lines and for byte counts; a null table is
    // skipped by the `dt &&` test.
    QStringList bodies() {
        QStringList all;
        TDataTable& types = store->TypeDT();
        for (int t = 0; t < types.ItemCount(); ++t) {
            TDataTable* dt = store->CreateFileDT(t);
            for (int i = 0; dt && i < dt->ItemCount(); ++i)
                all << store->ReadTextBody(dt->Items(i)).text;
        }
        return all;
    }

    QTemporaryDir dir;
    QString data;
    QString name;
    SwitchableEnvironment environment;
    FixedUnlockKey unlock;
    std::unique_ptr<NotesStore> store;
    std::unique_ptr<SyncAccount> account;
    std::unique_ptr<SyncEngine> engine;
};

// Always exactly 1024 ASCII characters, so 1 KB in UTF-8. For example, n = 7 gives "Note 7: the
// quick brown fox…", repeated and then cut by left(1024).
QString noteText(int n) {
    QString text = QStringLiteral("Note %1: ").arg(n);
    while (text.size() < 1024)
        text += QStringLiteral("the quick brown fox jumps over the lazy dog, ");
    return text.left(1024);
}

// One server and two computers for the first-round and idle figures.
struct Fixture {
    RcloneServer server;
    std::unique_ptr<Computer> a, b;
    // True only when both first rounds succeeded and beta holds at least kNotes bodies; both
    // benches skip otherwise.
    bool ok = false;
    // uploadMs times alpha's first round alone; applyMs times beta's.
    double uploadMs = 0, applyMs = 0;

    // Built once, on the first call to fixture(), so both benches share one server and the two
    // computers already in step.
    Fixture() {
        // Returning here leaves `ok` false and both computers null; the benches test `ok` before
        // touching them.
        if (!server.problem().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(server.problem()));
            return;
        }
        a = std::make_unique<Computer>(QStringLiteral("alpha"), QStringLiteral("BenchKeyA"));
        b = std::make_unique<Computer>(QStringLiteral("beta"), QStringLiteral("BenchKeyB"));
        // The 10,000 notes are filed and saved without waiting for the disk. The fast layer is
        // switched off before open(), so the reopened objects and the rounds run with the default
        // layer.
        a->environment.quick = true;
        // All numbers are reserved in one call. Notes go to categories 1 to 5 by i % 5; for
        // example, note 7 goes to category 3.
        const QList<int> numbers = a->store->ReserveNoteNumbers(kNotes);
        for (int i = 0; i < kNotes; ++i)
            a->store->FileNote(1 + i % 5, numbers[i], QStringLiteral("Caption %1").arg(i), noteText(i));
        a->store->Save();
        a->environment.quick = false;
        a->open();
        // Short-circuit: if alpha's setup fails, beta's is not attempted.
        if (!a->setup(server) || !b->setup(server))
            return;
        QElapsedTimer timer;
        timer.start();
        // The timer restarts between the two rounds, so each figure covers one computer's round
        // only.
        ok = a->round();
        uploadMs = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        // When alpha's round failed, beta's round is not run, and applyMs measures almost nothing.
        ok = ok && b->round();
        applyMs = double(timer.nsecsElapsed()) / 1e6;
        // Counted over all of beta's categories.
        ok = ok && b->bodies().size() >= kNotes;
    }
};

// A function-local static, constructed on the first call and reused by both benches.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Nothing is timed inside the loop: the single iteration reports the upload time measured once in
// Fixture as its manual time.
void BM_FirstRound10000Notes(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("no server or the first round failed");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(f.uploadMs / 1000);
    state.counters["upload_ms"] = f.uploadMs;
    state.counters["apply_ms"] = f.applyMs;
}

void BM_IdleRoundBeside10000Notes(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("no server or the first round failed");
        return;
    }
    // One untimed round first, so that every timed round starts with nothing left to do.
    f.a->round(); // anything left from the first rounds
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!f.a->round())
            state.SkipWithError("round failed");
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    // LastRequests reflects the last timed round only.
    state.counters["requests"] = f.a->engine->LastRequests();
}

void BM_SoakWithKills(benchmark::State& state) {
    // Unset gives 200 rounds. A value that is not a number reads as 0, which gives no rounds at
    // all.
    const int rounds = qEnvironmentVariableIsSet("JOT_SYNC_SOAK_ROUNDS")
                           ? qEnvironmentVariableIntValue("JOT_SYNC_SOAK_ROUNDS")
                           : 200;
    for (auto _ : state) {
        RcloneServer server;
        if (!server.problem().isEmpty()) {
            state.SkipWithError("no server");
            return;
        }
        // Each computer has its own key.
        Computer a(QStringLiteral("alpha"), QStringLiteral("SoakKeyA")), b(QStringLiteral("beta"), QStringLiteral("SoakKeyB"));
        if (!a.setup(server) || !b.setup(server)) {
            state.SkipWithError("setup failed");
            return;
        }
        // The fixed seed makes the parent's choices repeat from run to run. Kill timing against
        // the child still varies.
        QRandomGenerator random(7);
        QStringList lines; // every line ever saved
        int kills = 0, cut = 0, failed = 0;
        // The named steps the child compares against what the engine's step hook reports; a match
        // ends the child with code 3.
        const char* steps[] = {"detected", "put",   "moved",  "uploaded", "downloaded",
                               "applied",  "saved", "stored", "copied", "snapshot"};
        QElapsedTimer timer;
        timer.start();
        for (int r = 0; r < rounds; ++r) {
            // A draw of 1 picks beta, 0 picks alpha.
            Computer& c = random.bounded(2) ? b : a;
            // A few changes: new notes, lines added, moves, deletes and restores.
            // Every other round the other computer changes notes too, unsent
            // until its own round: edits that cross, and conflict copies.
            const auto change = [&](Computer& on, int first) {
                const int changes = 1 + int(random.bounded(3));
                for (int k = first; k < first + changes; ++k) {
                    // A draw of 0–3 makes a new note, 4–7 appends a line, 8 moves a note, and 9
                    // restores from or sends to the recycle bin. Only successful creates and
                    // writes add to `lines`.
                    const int what = int(random.bounded(10));
                    TDataTable* dt = on.store->CreateFileDT(1 + int(random.bounded(3)));
                    const QString line = QStringLiteral("%1 line %2.%3").arg(on.name).arg(r).arg(k);
                    // An empty table falls back to a new note, because the other branches index
                    // into it.
                    if (what < 4 || dt->ItemCount() == 0) {
                        if (on.store->CreateText(line, 1 + int(random.bounded(3))))
                            lines << line;
                    } else if (what < 8) {
                        // Most lines go to one of two notes both computers write to.
                        TDataTable* hot = on.store->CreateFileDT(1);
                        // Three appends in four go to note 0 or 1 of category 1. When category 1
                        // holds a single note, qMin(2, count) leaves only index 0.
                        const bool shared = hot->ItemCount() > 0 && random.bounded(4) > 0;
                        TRow* row = shared ? hot->Items(int(random.bounded(qMin(2, int(hot->ItemCount())))))
                                           : dt->Items(int(random.bounded(dt->ItemCount())));
                        const BodyRead body = on.store->ReadTextBody(row);
                        if (body.readable() &&
                            on.store->WriteTextBody(row, body.text + u'\n' + line) == BodyStatus::Ok)
                            lines << line;
                    } else if (what == 8) {
                        const int from = 1 + int(random.bounded(3));
                        TDataTable* source = on.store->CreateFileDT(from);
                        if (source->ItemCount() > 0)
                            on.store->MoveText(from, int(random.bounded(source->ItemCount())), 1 + (from % 3));
                    } else {
                        TDataTable* bin = on.store->CreateFileDT(on.store->RecycleBinIndex());
                        // When the bin has notes, half the time its first note is restored.
                        // Otherwise a random note of `dt` is recycled, if it has any.
                        if (bin->ItemCount() > 0 && random.bounded(2))
                            on.store->RestoreText(bin->Items(0));
                        else if (dt->ItemCount() > 0)
                            on.store->RecycleText(*dt, int(random.bounded(dt->ItemCount())));
                    }
                }
                // Saved once after the changes, because the forked child reopens from disk and
                // sees only what was saved.
                on.store->Save();
            };
            change(c, 0);
            // In half the rounds, the other computer also changes notes that it will not send
            // until its own round.
            if (random.bounded(2) == 0)
                change(&c == &a ? b : a, 10);
            // Two rounds in three are cut short: at a named step, or killed at a random time.
            const int fate = int(random.bounded(3));
            // A fate of 0 cuts the round at a random named step, 1 kills it after a delay, and 2
            // lets it run. `step` stays null unless the fate is 0, so the hook never ends the
            // child otherwise.
            const char* step = fate == 0 ? steps[random.bounded(int(std::size(steps)))] : nullptr;
            // Between 5 and 149 ms, since the upper bound is excluded.
            const int delay = int(random.bounded(5, 150));
            // Flushed before fork so that output still buffered is not written again by the child.
            std::fflush(nullptr);
            // The round runs in a child process that can be killed or can stop mid-way. The child
            // leaves with _exit, so no destructors or exit handlers of its copied state run.
            const pid_t child = fork();
            if (child == 0) {
                // The child works on the state saved on disk, not on the objects copied from the
                // parent.
                c.open();
                c.engine->SetStepHook([step](const char* at) {
                    if (step && qstrcmp(at, step) == 0)
                        _exit(3);
                });
                // Exit code 0 means the round succeeded, 1 means it failed, and 3 means it was cut
                // at a step.
                _exit(c.engine->RunRound().ok ? 0 : 1);
            }
            // kill succeeds on a child that has ended but not yet been reaped, so `kills` counts
            // signals sent rather than rounds actually interrupted.
            if (fate == 1) {
                QThread::msleep(delay);
                if (::kill(child, SIGKILL) == 0)
                    ++kills;
            }
            int status = 0;
            waitpid(child, &status, 0);
            // A killed child did not exit normally, so it counts toward neither `cut` nor
            // `failed`.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
                ++cut;
            if (WIFEXITED(status) && WEXITSTATUS(status) == 1)
                ++failed;
            // The parent reopens after every fate, so that the next round's changes start from
            // what the child left on disk.
            c.open();
        }
        // Three plain rounds each, alternating and uninterrupted, so that both computers can take
        // in all that is left.
        for (int i = 0; i < 3; ++i) {
            a.round();
            b.round();
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // contains() is a substring search over all bodies joined, so a saved line counts as
        // present in whichever note it landed.
        const QString onA = a.bodies().join(u'\n'), onB = b.bodies().join(u'\n');
        int missing = 0;
        for (const QString& line : lines) {
            if (!onA.contains(line) || !onB.contains(line)) {
                ++missing;
                std::printf("missing%s%s: %s\n", onA.contains(line) ? "" : " on alpha",
                            onB.contains(line) ? "" : " on beta", qPrintable(line));
            }
        }
        // Note by note, both ways: a note on one computer and not on the other.
        const QStringList listA = a.notes(), listB = b.notes();
        // removeOne takes away one match per entry. A note twice on alpha and once on beta
        // therefore leaves one copy in onlyA.
        QStringList onlyA = listA, onlyB = listB;
        for (const QString& n : listB)
            onlyA.removeOne(n);
        for (const QString& n : listA)
            onlyB.removeOne(n);
        for (const QString& n : onlyA)
            std::printf("only on alpha: %s\n", qPrintable(QString(n).replace(u'\n', u'/')));
        for (const QString& n : onlyB)
            std::printf("only on beta: %s\n", qPrintable(QString(n).replace(u'\n', u'/')));
        // The same note twice on one computer: a change taken in twice.
        int doubled = 0;
        // Relies on sorted lists, where duplicates are adjacent; three equal entries count as two.
        for (const QStringList* list : {&listA, &listB}) {
            for (int i = 1; i < list->size(); ++i) {
                if (list->at(i) == list->at(i - 1)) {
                    ++doubled;
                    std::printf("twice on %s: %s\n", list == &listA ? "alpha" : "beta",
                                qPrintable(QString(list->at(i)).replace(u'\n', u'/')));
                }
            }
        }
        const int differing = int(onlyA.size() + onlyB.size()) + doubled;
        // filter() matches substrings, so any entry of alpha's containing the text counts as a
        // conflict copy.
        const int copies = int(listA.filter(QStringLiteral("(conflict copy ")).size());
        std::printf("soak: %d rounds, %d killed, %d cut at a step, %d failed, %d lines saved, %d missing on either, "
                    "notes: %d on alpha, %d on beta (%d conflict copies), %d differing, %.1f s\n",
                    rounds, kills, cut, failed, int(lines.size()), missing, int(listA.size()), int(listB.size()),
                    copies, differing, ms / 1000);
        state.SetIterationTime(ms / 1000);
        state.counters["rounds"] = rounds;
        state.counters["missing"] = missing;
        state.counters["differing"] = differing;
        // Lost lines are reported in preference to differences; only one error is set.
        if (missing)
            state.SkipWithError("lines lost");
        else if (differing)
            state.SkipWithError("the two computers differ");
    }
}

// A server behind a proxy of the bench's.
struct ProxiedServer : DavServer {
    // Only the port, here the proxy's, and the real server's folder are set, so requests go
    // through the proxy while the bench still reads the same storage.
    ProxiedServer(const DavServer& real, int port) {
        FPort = port;
        FFolder = real.folder();
    }
};

// A change or two on one computer, as the soak makes them; saved lines in `lines`.
void randomChanges(Computer& on, QRandomGenerator& random, int round, QStringList& lines) {
    const int changes = 1 + int(random.bounded(3));
    for (int k = 0; k < changes; ++k) {
        const int what = int(random.bounded(10));
        TDataTable* dt = on.store->CreateFileDT(1 + int(random.bounded(3)));
        const QString line = QStringLiteral("%1 line %2.%3").arg(on.name).arg(round).arg(k);
        if (what < 5 || dt->ItemCount() == 0) {
            if (on.store->CreateText(line, 1 + int(random.bounded(3))))
                lines << line;
        } else if (what < 9) {
            TDataTable* hot = on.store->CreateFileDT(1);
            const bool shared = hot->ItemCount() > 0 && random.bounded(4) > 0;
            TRow* row = shared ? hot->Items(int(random.bounded(qMin(2, int(hot->ItemCount())))))
                               : dt->Items(int(random.bounded(dt->ItemCount())));
            const BodyRead body = on.store->ReadTextBody(row);
            if (body.readable() && on.store->WriteTextBody(row, body.text + u'\n' + line) == BodyStatus::Ok)
                lines << line;
        } else {
            const int from = 1 + int(random.bounded(3));
            TDataTable* source = on.store->CreateFileDT(from);
            if (source->ItemCount() > 0)
                on.store->MoveText(from, int(random.bounded(source->ItemCount())), 1 + (from % 3));
        }
    }
    on.store->Save();
}

// Removes the target first and then copies every file, hidden ones included, creating directories
// as needed. Empty directories are not recreated.
void copyFolder(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(path, target);
    }
}

void BM_HostileServerSoak(benchmark::State& state) {
    const int rounds = qEnvironmentVariableIsSet("JOT_SYNC_HOSTILE_ROUNDS")
                           ? qEnvironmentVariableIntValue("JOT_SYNC_HOSTILE_ROUNDS")
                           : 200;
    for (auto _ : state) {
        RcloneServer server;
        if (!server.problem().isEmpty()) {
            state.SkipWithError("no server");
            return;
        }
        HostileProxy proxy(server.port(), {}, 11);
        ProxiedServer proxied(server, proxy.port());
        std::vector<std::unique_ptr<Computer>> computers;
        computers.push_back(std::make_unique<Computer>(QStringLiteral("alpha"), QStringLiteral("HostileA")));
        computers.push_back(std::make_unique<Computer>(QStringLiteral("beta"), QStringLiteral("HostileB")));
        SyncTransfer::Limits limits;
        // A one-second stall limit, applied to every engine here and later to gamma's.
        limits.stallSeconds = 1;
        for (auto& c : computers) {
            if (!c->setup(proxied)) {
                state.SkipWithError("setup failed");
                return;
            }
            c->engine->SetLimits(limits);
        }
        // The odds are set only after setup, so each computer's setup goes through an unfaulted
        // proxy.
        HostileProxy::Odds odds;
        odds.hide = 0.1;
        odds.refuse = 0.04;
        odds.stall = 0.005;
        odds.doubled = 0.05;
        odds.times = 5;
        proxy.SetOdds(odds);
        QRandomGenerator random(13);
        QStringList lines;
        int failed = 0, reported = 0;
        QElapsedTimer timer;
        timer.start();
        for (int r = 0; r < rounds; ++r) {
            // At one third of the run; for example, 200 rounds give r = 66.
            if (r == rounds / 3) {
                // alpha's data folder taken along to a third computer, as it is.
                auto copy = std::make_unique<Computer>(QStringLiteral("gamma"), QStringLiteral("HostileA"));
                // The objects just made on gamma's empty folder are dropped, engine first, before
                // the copy is written and opened in their place.
                copy->engine.reset();
                copy->store.reset();
                copy->account.reset();
                copyFolder(computers[0]->data, copy->data);
                copy->open();
                copy->engine->SetLimits(limits);
                computers.push_back(std::move(copy));
            }
            // Until the copy joins, the draw chooses between alpha and beta only.
            Computer& c = *computers[random.bounded(int(computers.size()))];
            randomChanges(c, random, r, lines);
            // Rounds run in process with no kills. A failed round is counted, not fatal, and
            // `reported` counts rounds that returned holes or objects set aside.
            const SyncSummary s = c.engine->RunRound();
            failed += s.ok ? 0 : 1;
            reported += s.holes.isEmpty() && s.setAside.isEmpty() ? 0 : 1;
        }
        // The faults are cleared so that the three catch-up passes can bring every computer into
        // step.
        proxy.SetOdds({});
        for (int i = 0; i < 3; ++i) {
            for (auto& c : computers)
                c->round();
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        int missing = 0, differing = 0;
        for (auto& c : computers) {
            const QString all = c->bodies().join(u'\n');
            for (const QString& line : lines) {
                if (!all.contains(line)) {
                    ++missing;
                    std::printf("missing on %s: %s\n", qPrintable(c->name), qPrintable(line));
                }
            }
        }
        // Every computer's sorted list is compared with alpha's; alpha against itself never
        // counts.
        const QStringList first = computers[0]->notes();
        for (auto& c : computers) {
            if (c->notes() != first) {
                ++differing;
                std::printf("%s differs from alpha\n", qPrintable(c->name));
            }
        }
        std::printf("hostile soak: %d rounds on %d computers (one a copy), %d faults of the server, %d rounds failed, "
                    "%d reported a hole or an object set aside, %d lines saved, %d missing, %d notes each, "
                    "%d computers differing, %.1f s\n",
                    rounds, int(computers.size()), proxy.faults(), failed, reported, int(lines.size()), missing,
                    int(first.size()), differing, ms / 1000);
        state.SetIterationTime(ms / 1000);
        state.counters["missing"] = missing;
        state.counters["differing"] = differing;
        if (missing)
            state.SkipWithError("lines lost");
        else if (differing)
            state.SkipWithError("the computers differ");
    }
}

// Returns the number after a field such as "VmRSS:", in kB, or -1 when the file cannot be read or
// the field is absent.
qint64 statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void BM_RoundPeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        RcloneServer server;
        if (!server.problem().isEmpty()) {
            state.SkipWithError("no server");
            return;
        }
        HostileProxy proxy(server.port(), {});
        ProxiedServer proxied(server, proxy.port());
        Computer a(QStringLiteral("alpha"), QStringLiteral("MemKeyA")), b(QStringLiteral("beta"), QStringLiteral("MemKeyB"));
        // Alpha talks to the server directly and beta through the proxy, so only beta's requests
        // see the faults set below.
        if (!a.setup(server) || !b.setup(proxied) || !a.round() || !b.round()) {
            state.SkipWithError("setup failed");
            return;
        }
        QString big;
        // At least 3.7 million ASCII characters, so about 3.7 MB in UTF-8.
        while (big.size() < 3700 * 1000)
            big += QStringLiteral("a large note, line after line of it. ");
        a.store->CreateText(big, 1);
        a.store->Save();
        a.round();
        // Five small notes in category 2, each sent in its own round after the big one.
        for (int i = 0; i < 5; ++i) {
            a.store->CreateText(QStringLiteral("small %1").arg(i), 2);
            a.store->Save();
            a.round();
        }
        HostileProxy::Odds odds;
        odds.doubled = 1;
        odds.times = 299;
        // Set only now, after the setup rounds, so the faults reach beta's measured round alone.
        proxy.SetOdds(odds);
        // Carries the three figures from the child back to the parent.
        int pipe[2];
        if (::pipe(pipe) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        std::fflush(nullptr);
        // The round runs in a child whose peak is reset just before the round starts, so VmHWM
        // reflects this round on top of `before`.
        const pid_t child = fork();
        if (child == 0) {
            b.open();
            const qint64 before = statusKb("VmRSS:");
            QFile clear(QStringLiteral("/proc/self/clear_refs"));
            if (clear.open(QIODevice::WriteOnly))
                clear.write("5"); // the high-water mark starts again here
            clear.close();
            const SyncSummary s = b.engine->RunRound();
            const qint64 peak = statusKb("VmHWM:");
            // Resident size before the round and its peak, both in kB, followed by the records
            // applied, or -1 when the round failed.
            const qint64 figures[3] = {before, peak, s.ok ? s.applied : -1};
            (void)!::write(pipe[1], figures, sizeof figures);
            _exit(0);
        }
        ::close(pipe[1]);
        // If the child dies before writing, the values stay -1, which gives a round figure of 0 MB
        // and a skip for failure.
        qint64 figures[3] = {-1, -1, -1};
        (void)!::read(pipe[0], figures, sizeof figures);
        ::close(pipe[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // kB to MB; for example, 204800 kB before and 307200 kB at the peak give 100.0 MB.
        const double roundMb = double(figures[1] - figures[0]) / 1024;
        std::printf("round memory: %.1f MB before the round, %.1f MB at its peak (%.1f MB for the round), "
                    "%lld records taken in, a 3.7 MB note listed 300 times\n",
                    double(figures[0]) / 1024, double(figures[1]) / 1024, roundMb, figures[2]);
        // A fixed 1 ms manual time; the figure itself is reported in the counters.
        state.SetIterationTime(0.001);
        state.counters["round_peak_mb"] = roundMb;
        state.counters["applied"] = double(figures[2]);
        if (figures[2] < 0)
            state.SkipWithError("the round failed");
    }
}

void BM_SigtermDuringStalledRound(benchmark::State& state) {
    for (auto _ : state) {
        RcloneServer server;
        if (!server.problem().isEmpty()) {
            state.SkipWithError("no server");
            return;
        }
        HostileProxy proxy(server.port(), {});
        ProxiedServer proxied(server, proxy.port());
        Computer a(QStringLiteral("alpha"), QStringLiteral("TermKeyA"));
        if (!a.setup(proxied) || !a.round()) {
            state.SkipWithError("setup failed");
            return;
        }
        a.store->CreateText(QStringLiteral("waits for the server"), 1);
        a.store->Save();
        HostileProxy::Odds odds;
        // Every answer now stalls. Alpha's setup round already finished before this.
        odds.stall = 1;
        proxy.SetOdds(odds);
        // The parent waits, up to 10 s, until the child's first request reaches the proxy.
        const int before = proxy.requests();
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            // As the program ends on SIGTERM: the event loop quits, then its parts go.
            a.open();
            // SIGTERM quits the event loop. The engine is then destroyed after exec() returns, so
            // the timed exit includes its teardown during the stalled transfer.
            TerminationSignals termination;
            QObject::connect(&termination, &TerminationSignals::terminationRequested, qApp, &QCoreApplication::quit);
            a.engine->Start();
            QCoreApplication::exec();
            a.engine.reset();
            _exit(0);
        }
        QElapsedTimer wait;
        wait.start();
        // If no request arrives within 10 s, the signal is still sent.
        while (proxy.requests() == before && wait.elapsed() < 10000)
            QThread::msleep(10);
        QThread::msleep(500); // well into the stalled answer
        QElapsedTimer timer;
        timer.start();
        ::kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("SIGTERM during a stalled round: exit after %.0f ms\n", ms);
        state.SetIterationTime(ms / 1000);
        state.counters["exit_ms"] = ms;
        // The goal from the header: an exit under 2 s.
        if (ms > 2000)
            state.SkipWithError("took longer than 2 s");
    }
}

// The sum of the sizes of every file under the folder, hidden ones included; it is used for the
// server's storage.
qint64 folderBytes(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// The UTF-8 size of every body the computer holds, across all of its categories.
qint64 liveBytes(Computer& c) {
    qint64 total = 0;
    for (const QString& n : c.bodies())
        total += n.toUtf8().size();
    return total;
}

void BM_CompactionAndLateJoin(benchmark::State& state) {
    const int rounds = qEnvironmentVariableIsSet("JOT_SYNC_LONG_ROUNDS")
                           ? qEnvironmentVariableIntValue("JOT_SYNC_LONG_ROUNDS")
                           : 10000;
    for (auto _ : state) {
        RcloneServer server;
        if (!server.problem().isEmpty()) {
            state.SkipWithError("no server");
            return;
        }
        Computer a(QStringLiteral("alpha"), QStringLiteral("LongKeyA")), c(QStringLiteral("gamma"), QStringLiteral("LongKeyC"));
        if (!a.setup(server) || !c.setup(server)) {
            state.SkipWithError("setup failed");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        double ratio200 = 0;
        qint64 server200 = 0, live200 = 0;
        for (int r = 1; r <= rounds; ++r) {
            // Odd rounds run on alpha and even rounds on the computer named gamma.
            Computer& on = r % 2 ? a : c;
            const QString line = QStringLiteral("%1 line %2: the quick brown fox jumps over the lazy dog.").arg(on.name).arg(r);
            TDataTable* dt = on.store->CreateFileDT(1);
            // A new note on rounds 1, 11, 21 and so on, or whenever category 1 is empty.
            if (r % 10 == 1 || dt->ItemCount() == 0) {
                on.store->CreateText(line, 1);
            } else {
                // Mostly the same few notes: the one note that grows and grows.
                TRow* row = dt->Items(r % 3 == 0 ? int(r % dt->ItemCount()) : 0);
                const BodyRead body = on.store->ReadTextBody(row);
                if (body.readable())
                    on.store->WriteTextBody(row, body.text + u'\n' + line);
            }
            on.store->Save();
            if (!on.round()) {
                state.SkipWithError("a round failed");
                return;
            }
            // An extra round on each computer first, so both hold everything before the server is
            // measured. With exactly 200 rounds, this happens once.
            if (r == 200 || r == rounds) {
                a.round();
                c.round();
                const qint64 stored = folderBytes(server.folder()), live = liveBytes(a);
                std::printf("compaction: after %d rounds the server holds %lld bytes for %lld bytes of notes (%.2fx)\n",
                            r, qlonglong(stored), qlonglong(live), double(stored) / double(qMax<qint64>(live, 1)));
                if (r == 200) {
                    server200 = stored;
                    live200 = live;
                    ratio200 = double(stored) / double(qMax<qint64>(live, 1));
                }
            }
        }
        const double writeSeconds = double(timer.nsecsElapsed()) / 1e9;
        const qint64 stored = folderBytes(server.folder()), live = liveBytes(a);

        // Beta joins only after all the writing rounds, so its rounds take in the whole history
        // kept on the server.
        Computer b(QStringLiteral("beta"), QStringLiteral("LongKeyB"));
        if (!b.setup(server)) {
            state.SkipWithError("setup failed");
            return;
        }
        timer.restart();
        int requests = 0, joinRounds = 0;
        // At most five rounds, stopping early when beta matches alpha or a round fails. Requests
        // are summed from successful rounds only.
        while (joinRounds < 5) {
            ++joinRounds;
            if (!b.round())
                break;
            requests += b.engine->LastRequests();
            if (b.notes() == a.notes())
                break;
        }
        const double joinMs = double(timer.nsecsElapsed()) / 1e6;
        const bool same = b.notes() == a.notes();
        // Alpha, gamma and beta.
        const int computers = 3; // on the server once beta is there
        std::printf("compaction: %d rounds in %.1f s; beta joined in %d round(s), %d requests (%.1f per computer), "
                    "%.0f ms, %s\n",
                    rounds, writeSeconds, joinRounds, requests, double(requests) / computers, joinMs,
                    same ? "in step" : "NOT in step");
        state.SetIterationTime(joinMs / 1000);
        state.counters["rounds"] = rounds;
        state.counters["server_200"] = double(server200);
        state.counters["live_200"] = double(live200);
        state.counters["ratio_200"] = ratio200;
        state.counters["server_end"] = double(stored);
        state.counters["live_end"] = double(live);
        state.counters["ratio_end"] = double(stored) / double(qMax<qint64>(live, 1));
        state.counters["join_requests"] = requests;
        state.counters["join_ms"] = joinMs;
        if (!same)
            state.SkipWithError("the joining computer is not in step");
    }
}

// The registration order sets the run order.
BENCHMARK(BM_FirstRound10000Notes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IdleRoundBeside10000Notes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SoakWithKills)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_CompactionAndLateJoin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HostileServerSoak)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_RoundPeakMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SigtermDuringStalledRound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Needed before the Qt objects the benches use; the SIGTERM child also runs its event loop.
    QCoreApplication app(argc, argv);
    // Processes started from here that honour no_proxy reach the loopback servers directly, not
    // through a proxy named in the environment.
    qputenv("no_proxy", "127.0.0.1");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
