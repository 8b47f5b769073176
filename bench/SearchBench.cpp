// The note search over 100,000 notes of real text (slices of 20 characters to
// 8 KB, about 1 KB on average, cut from the text files of this machine's
// /usr/share/doc) in five categories of 20,000, files in the page cache:
//   index:    the build on its workers, its own byte count, the resident memory
//             it added and its peak while building, and what it wrote to disk;
//   queries:  a rare word, a common word, two letters and one letter, each
//             through the panel with the index warm (complete result and first
//             hit handed to the list), through the finder the running program
//             answers jotctl with, and as jotctl does with the program stopped
//             (opening the store, every body deciphered and tested on every
//             core), beside `grep -rliF` and `rg -liF` over the same texts as
//             plain files;
//   matcher:  a 30,000-letter near miss in a note of 3 million letters;
//   capture:  CreateText into a 20,000-note category with the index following
//             it, beside the same without an index.
// The corpus is generated once and kept in bench-data/ of the build folder.
#include "BenchSupport.h"
#include "crypto/CrypUtils.h"
#include "notes/IndexedNoteFinder.h"
#include "notes/NoteMatcher.h"
#include "notes/NotesSearch.h"
#include "notes/NotesStore.h"
#include "notes/ScanNoteFinder.h"
#include "notes/SearchIndex.h"
#include "store/TDataTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const QString kKey = QStringLiteral("Qe7Rt2Yu");
constexpr int kCategories = 5; // categories 1..5
constexpr int kPerCategory = 20000;
constexpr int kNotes = kCategories * kPerCategory;
// Bump when the corpus changes: a cached folder of another version is made again.
const QString kCorpusVersion = QStringLiteral("search-corpus real 1");

struct Query {
    const char* name;
    QString text;
};

// Without match case or whole words, as grep -i and rg -i take them.
const std::vector<Query>& queries() {
    static const std::vector<Query> list = {
        {"rare_word", QStringLiteral("zlib")},
        {"common_word", QStringLiteral("software")},
        {"two_letters", QStringLiteral("qu")},
        {"one_letter", QStringLiteral("z")},
    };
    return list;
}

// The real text the notes are cut from: every plain text file under
// /usr/share/doc (copyright files, READMEs, notes), in a fixed order.
QString textPool() {
    QStringList files;
    QDirIterator it(QStringLiteral("/usr/share/doc"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".gz")) || path.endsWith(QLatin1String(".html")) ||
            it.fileInfo().size() > 4 * 1024 * 1024)
            continue;
        files << path;
    }
    files.sort();
    QString pool;
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        if (bytes.contains('\0'))
            continue;
        pool += QString::fromUtf8(bytes);
        pool += u'\n';
    }
    return pool;
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long residentBytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Files and bytes under a folder: what a build may have written.
std::pair<qint64, qint64> folderFootprint(const QString& folder) {
    qint64 files = 0, bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
        bytes += it.fileInfo().size();
    }
    return {files, bytes};
}

// Peak resident memory since the last reset, and the reset (the kernel's own
// high-water mark, /proc/self/clear_refs).
long peakResidentBytes() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() * 1024;
    return 0;
}

void resetPeakResident() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct Corpus {
    QString root, data, plain;
    BenchEnvironment environment{kKey};
    FixedUnlockKey unlock;
    std::map<QString, int> expectedHits; // by query text
    qint64 characters = 0;

    Corpus() {
        root = QStringLiteral(JOT_BENCH_DATA "/search-100k-real");
        data = root + "/Data/";
        plain = root + "/plain/";
        QFile marker(root + "/corpus.txt");
        if (marker.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(marker.readAll()).split(u'\n');
            if (lines.value(0) == kCorpusVersion) {
                characters = lines.value(1).toLongLong();
                for (int i = 2; i < lines.size(); ++i) {
                    const int tab = int(lines[i].indexOf(u'\t'));
                    if (tab > 0)
                        expectedHits[lines[i].mid(tab + 1)] = lines[i].left(tab).toInt();
                }
                return;
            }
        }
        generate();
    }

    void generate() {
        std::fprintf(stderr, "generating %d notes of real text in %s (kept for later runs)\n", kNotes,
                     qPrintable(root));
        QDir(root).removeRecursively();
        QDir().mkpath(data + "Text");
        QDir().mkpath(data + "TextFiles");
        QDir().mkpath(plain);
        {
            NotesStore store(data, environment, unlock);
            store.Open();
            for (int i = store.TypeDT().ItemCount(); i <= kCategories; ++i)
                store.TypeDT().AddItem(QStringLiteral("%1,-1,Extra %1,0,0,0,,,,").arg(i));
            store.TypeDT().Props(3)->SetText(QString::number(kNotes));
            store.Save();
        }
        const QString pool = textPool();
        std::fprintf(stderr, "  %lld characters of text to cut from\n", qint64(pool.size()));
        QRandomGenerator random(7);
        std::vector<NoteMatcher> matchers;
        for (const Query& q : queries()) {
            matchers.emplace_back(q.text, false, false);
            expectedHits[q.text] = 0;
        }
        int n = 1;
        for (int t = 1; t <= kCategories; ++t) {
            TDataTable table(kKey, ByteSet{0, 6, 9, 16});
            for (int i = 0; i < kPerCategory; ++i, ++n) {
                // 20 characters to 8 KB, about 1 KB on average, from anywhere in the pool.
                const double draw = -std::log(1.0 - random.generateDouble()) * 1000.0;
                const int size = qBound(20, 20 + int(draw), 8192);
                const qsizetype at = qsizetype(random.bounded(quint64(qMax<qsizetype>(1, pool.size() - size))));
                QString body = pool.mid(at, size);
                // Not in the middle of a surrogate pair.
                if (!body.isEmpty() && body.front().isLowSurrogate())
                    body.remove(0, 1);
                if (!body.isEmpty() && body.back().isHighSurrogate())
                    body.chop(1);
                const QString caption = benchCaption(n);
                characters += body.size();
                for (size_t k = 0; k < matchers.size(); ++k)
                    if (matchers[k].Matches(caption, body))
                        ++expectedHits[queries()[k].text];
                addNoteRow(table, n, caption);
                QFile f(data + QStringLiteral("TextFiles/%1.txt").arg(n));
                f.open(QIODevice::WriteOnly);
                f.write(EncryptToBytes(body.toUtf8(), kKey, 1, 2));
                QFile p(plain + QStringLiteral("%1.txt").arg(n));
                p.open(QIODevice::WriteOnly);
                p.write((caption + body).toUtf8());
            }
            table.SaveAs(data + QStringLiteral("Text/%1.dat").arg(t));
        }
        std::fprintf(stderr, "  %.0f characters a note on average\n", double(characters) / kNotes);
        QFile marker(root + "/corpus.txt");
        marker.open(QIODevice::WriteOnly);
        QString text = QStringLiteral("%1\n%2\n").arg(kCorpusVersion).arg(characters);
        for (const auto& [what, hits] : expectedHits)
            text += QStringLiteral("%1\t%2\n").arg(hits).arg(what);
        marker.write(text.toUtf8());
    }
};

Corpus& corpus() {
    static Corpus c;
    return c;
}

// The store with every category loaded and the index built: what the searches run on.
struct Warm {
    std::unique_ptr<NotesStore> store;
    std::unique_ptr<SearchIndex> index;
};

Warm& warm() {
    static Warm w;
    return w;
}

class NoFallback : public NoteFinder {
public:
    std::vector<NoteHit> Find(const NoteQuery&) override {
        ++calls;
        return {};
    }
    int calls = 0;
};

void BM_IndexBuild(benchmark::State& state) {
    Corpus& c = corpus();
    Warm& w = warm();
    for (auto _ : state) {
        state.PauseTiming();
        w.index.reset();
        w.store = std::make_unique<NotesStore>(c.data, c.environment, c.unlock);
        w.store->Open();
        for (int t = 0; t < w.store->TypeDT().ItemCount(); ++t)
            w.store->CreateFileDT(t);
        const auto footprint = folderFootprint(c.root);
        const long before = residentBytes();
        resetPeakResident();
        const double cpuBefore = processCpuMs();
        state.ResumeTiming();

        w.index = std::make_unique<SearchIndex>(*w.store);
        w.index->Start();
        w.index->WaitForReady();

        state.PauseTiming();
        if (!w.index->Ready() || w.index->IndexedNotes() != kNotes)
            state.SkipWithError("the index did not cover every note");
        state.counters["cpu_ms"] = processCpuMs() - cpuBefore;
        state.counters["index_MB"] = w.index->ByteCount() / 1e6;
        state.counters["rss_growth_MB"] = (residentBytes() - before) / 1e6;
        state.counters["rss_peak_growth_MB"] = (peakResidentBytes() - before) / 1e6;
        const auto after = folderFootprint(c.root);
        state.counters["disk_bytes"] = double(after.second - footprint.second);
        state.counters["disk_files"] = double(after.first - footprint.first);
        state.ResumeTiming();
    }
    state.counters["threads"] = QThread::idealThreadCount();
}

// The search as the panel runs it: every category, caption and body, no case.
void BM_Panel(benchmark::State& state, const QString& what) {
    Corpus& c = corpus();
    Warm& w = warm();
    if (!w.index || !w.index->Ready()) {
        state.SkipWithError("no index");
        return;
    }
    NotesSearch search(*w.store);
    search.SetIndex(w.index.get());
    auto results = search.NewResultsTable();
    double firstHit = 0;
    QElapsedTimer clock;
    QObject::connect(&search, &NotesSearch::hitsAdded, [&](int count) {
        if (count > 0 && firstHit == 0)
            firstHit = clock.nsecsElapsed() / 1e6;
    });
    double firstTotal = 0, startTotal = 0;
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        firstHit = 0;
        clock.start();
        search.Start(what, NoteSearchOptions(), results.get());
        startTotal += clock.nsecsElapsed() / 1e6;
        search.WaitForFinished();
        firstTotal += firstHit;
        if (results->ItemCount() != c.expectedHits[what])
            state.SkipWithError("wrong number of hits");
    }
    state.counters["first_hit_ms"] = firstTotal / double(state.iterations());
    state.counters["start_ms"] = startTotal / double(state.iterations());
    state.counters["cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
    state.counters["hits"] = results->ItemCount();
    state.counters["notes_tested"] = search.Total();
}

// The one-shot search the running program answers jotctl and the channel with.
void BM_Finder(benchmark::State& state, const QString& what) {
    Corpus& c = corpus();
    Warm& w = warm();
    if (!w.index || !w.index->Ready()) {
        state.SkipWithError("no index");
        return;
    }
    NoFallback fallback;
    IndexedNoteFinder finder(*w.store, *w.index, fallback);
    for (auto _ : state) {
        const auto hits = finder.Find({what});
        if (int(hits.size()) != c.expectedHits[what] || fallback.calls)
            state.SkipWithError("wrong number of hits, or not from the index");
    }
}

// jotctl with the program stopped: the store opened from the files, every
// body read and tested on every core.
void BM_Stopped(benchmark::State& state, const QString& what) {
    Corpus& c = corpus();
    for (auto _ : state) {
        NotesStore store(c.data, c.environment, c.unlock);
        store.Open();
        ScanNoteFinder finder(store);
        const auto hits = finder.Find({what});
        if (int(hits.size()) != c.expectedHits[what])
            state.SkipWithError("wrong number of hits");
    }
}

void BM_Tool(benchmark::State& state, const QString& program, const QStringList& options, const QString& what) {
    Corpus& c = corpus();
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        state.SkipWithError("not installed");
        return;
    }
    int found = 0;
    for (auto _ : state) {
        QProcess tool;
        tool.start(program, QStringList(options) << what << c.plain);
        tool.waitForFinished(-1);
        found = int(tool.readAllStandardOutput().count('\n'));
    }
    // Their case rules are not quite the matcher's (rg folds ſ to s, for one).
    state.counters["hits"] = found;
}

void BM_NearMiss(benchmark::State& state) {
    const QString body(3'000'000, u'a');
    const QString half(15'000, u'a');
    const NoteMatcher matcher(half + u'b' + half.left(14'999), false, false);
    for (auto _ : state)
        if (matcher.Matches(QStringLiteral("caption"), body))
            state.SkipWithError("found what is not there");
}

// CreateText into a category of 20,000 notes, the index following each
// capture when `useIndex`. A copy of one category, its bodies linked: the
// cached corpus stays as it is.
void runCapture(benchmark::State& state, bool useIndex) {
    Corpus& c = corpus();
    QTemporaryDir dir;
    const QString data = dir.path() + "/Data/";
    QDir().mkpath(data + "Text");
    QDir().mkpath(data + "TextFiles");
    QFile::copy(c.data + "Text.dat", data + "Text.dat");
    QFile::copy(c.data + "Text/1.dat", data + "Text/1.dat");
    for (int n = 1; n <= kPerCategory; ++n) {
        const QString name = QStringLiteral("TextFiles/%1.txt").arg(n);
        if (::link(QFile::encodeName(c.data + name).constData(),
                   QFile::encodeName(data + name).constData()) != 0)
            QFile::copy(c.data + name, data + name);
    }
    NotesStore store(data, c.environment, c.unlock);
    store.Open();
    store.CreateFileDT(1);
    std::unique_ptr<SearchIndex> index;
    if (useIndex) {
        index = std::make_unique<SearchIndex>(store);
        index->Start();
        index->WaitForReady();
    }
    QRandomGenerator random(99);
    std::vector<double> times;
    int n = 0;
    for (auto _ : state) {
        const QString text = QStringLiteral("captured text %1 ").arg(++n).repeated(1 + int(random.bounded(60)));
        QElapsedTimer clock;
        clock.start();
        if (!store.CreateText(text, 1))
            state.SkipWithError("capture failed");
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    if (index && (!index->Ready() || !index->Lookup(QStringLiteral("captured")).has_value()))
        state.SkipWithError("the index did not follow");
}

void BM_CaptureWithIndex(benchmark::State& state) {
    runCapture(state, true);
}

void BM_CaptureWithoutIndex(benchmark::State& state) {
    runCapture(state, false);
}

class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
            for (const auto& [name, counter] : run.counters)
                counters[run.benchmark_name() + "/" + name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    static double find(const std::map<std::string, double>& values, const std::string& prefix,
                       const std::string& suffix = std::string()) {
        for (const auto& [name, value] : values)
            if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return value;
        return 0;
    }
    double time(const std::string& prefix) const { return find(times, prefix); }
    double cpuTime(const std::string& prefix) const { return find(cpu, prefix); }
    double counter(const std::string& prefix, const char* name) const {
        return find(counters, prefix, std::string("/") + name);
    }
    std::map<std::string, double> times, cpu, counters;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Corpus& c = corpus();
    // In the order they must run: the build leaves the warm index behind.
    benchmark::RegisterBenchmark("BM_IndexBuild", BM_IndexBuild)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    for (const Query& q : queries()) {
        const std::string name = q.name;
        const QString what = q.text;
        benchmark::RegisterBenchmark(("BM_Panel/" + name).c_str(), BM_Panel, what)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(10);
        benchmark::RegisterBenchmark(("BM_Finder/" + name).c_str(), BM_Finder, what)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
        benchmark::RegisterBenchmark(("BM_Stopped/" + name).c_str(), BM_Stopped, what)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(2);
        // The corpus lies in a build folder that a .gitignore above may name.
        benchmark::RegisterBenchmark(("BM_Rg/" + name).c_str(), BM_Tool, QStringLiteral("rg"),
                                     QStringList{"-liF", "--no-ignore"}, what)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_Grep/" + name).c_str(), BM_Tool, QStringLiteral("grep"),
                                     QStringList{"-rliF"}, what)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(2);
    }
    benchmark::RegisterBenchmark("BM_NearMiss", BM_NearMiss)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_CaptureWithIndex", BM_CaptureWithIndex)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(41);
    benchmark::RegisterBenchmark("BM_CaptureWithoutIndex", BM_CaptureWithoutIndex)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(41);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    warm().index.reset();
    warm().store.reset();

    std::printf("search of %d notes of real text (%.0f characters on average), %d threads (wall clock):\n", kNotes,
                double(c.characters) / kNotes, QThread::idealThreadCount());
    std::printf("  index build:        %8.1f ms, cpu %8.1f ms (goal: 1 s of cpu at start)\n",
                reporter.time("BM_IndexBuild"), reporter.counter("BM_IndexBuild", "cpu_ms"));
    const double indexMB = reporter.counter("BM_IndexBuild", "index_MB");
    const double peakMB = reporter.counter("BM_IndexBuild", "rss_peak_growth_MB");
    std::printf("  index in memory:    %8.1f MB own count, resident growth %.1f MB, peak growth while "
                "building %.1f MB (%.2fx the index; goal: at most 1.5x)\n",
                indexMB, reporter.counter("BM_IndexBuild", "rss_growth_MB"), peakMB,
                indexMB > 0 ? peakMB / indexMB : 0.0);
    std::printf("  index on disk:      %8.0f bytes in %.0f files\n", reporter.counter("BM_IndexBuild", "disk_bytes"),
                reporter.counter("BM_IndexBuild", "disk_files"));
    std::printf("  near miss of 30,000 letters in 3 million: %.1f ms (goal: at most 1 s)\n",
                reporter.time("BM_NearMiss"));
    std::printf("  %-12s %6s %9s %9s %9s %9s %9s %9s  %s\n", "query", "hits", "panel", "1st hit", "running",
                "stopped", "rg -liF", "grep", "panel/rg, stopped/rg (goals: 1x, 2x)");
    for (const Query& q : queries()) {
        const std::string name = q.name;
        const double panel = reporter.time("BM_Panel/" + name);
        const double stopped = reporter.time("BM_Stopped/" + name);
        const double rg = reporter.time("BM_Rg/" + name);
        std::printf("  %-12s %6d %6.1f ms %6.1f ms %6.1f ms %6.1f ms %6.1f ms %6.1f ms  %.2fx, %.2fx\n", q.name,
                    c.expectedHits[q.text], panel, reporter.counter("BM_Panel/" + name, "first_hit_ms"),
                    reporter.time("BM_Finder/" + name), stopped, rg, reporter.time("BM_Grep/" + name),
                    rg > 0 ? panel / rg : 0.0, rg > 0 ? stopped / rg : 0.0);
    }
    std::printf("  capture into 20,000 notes: %.1f ms median with the index, %.1f ms without (goal: at most 40)\n",
                reporter.counter("BM_CaptureWithIndex", "median_ms"),
                reporter.counter("BM_CaptureWithoutIndex", "median_ms"));
    benchmark::Shutdown();
    return 0;
}
