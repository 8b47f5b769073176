// The note search over 100,000 notes of mixed sizes (20 characters to 8 KB,
// about 1 KB on average) in five categories of 20,000, files in the page cache:
//   index:    the build on its workers, its own byte count, the resident memory
//             it added, and what it wrote to disk (nothing);
//   search:   complete result and first hit handed to the list with the index
//             warm, the same through the finder jotctl is answered by, and the
//             scan without the index;
//   tools:    `grep -rli` and `rg -li` over the same texts as plain files;
//   capture:  CreateText into a 20,000-note category with the index following
//             it, beside the same without an index.
// The corpus is generated once and kept in bench-data/ of the build folder.
#include "BenchSupport.h"
#include "crypto/CrypUtils.h"
#include "notes/IndexedNoteFinder.h"
#include "notes/NoteMatcher.h"
#include "notes/NotesSearch.h"
#include "notes/NotesStore.h"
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
const QString kWhat = QStringLiteral("zebra");
constexpr int kCategories = 5; // categories 1..5
constexpr int kPerCategory = 20000;
constexpr int kNotes = kCategories * kPerCategory;
// Bump when the corpus changes: a cached folder of another version is made again.
const QString kCorpusVersion = QStringLiteral("search-corpus 1");

// Made-up words of a few syllables, some capitalised, a few Greek and Chinese
// ones: many distinct trigrams, as real notes have.
QString word(QRandomGenerator& random) {
    static const char* const syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "de", "fa",
                                            "go", "hi", "ju", "pe", "qu", "ri", "st", "th", "an", "er",
                                            "ol", "um", "ex", "wy", "bo", "ch", "ip", "ly", "ou", "gr"};
    const int pick = int(random.bounded(100));
    if (pick == 0)
        return QStringLiteral("σοφία");
    if (pick == 1)
        return QStringLiteral("中文字");
    QString w;
    const int count = 1 + int(random.bounded(4));
    for (int i = 0; i < count; ++i)
        w += QLatin1String(syllables[random.bounded(int(std::size(syllables)))]);
    if (pick < 12)
        w[0] = w[0].toUpper();
    return w;
}

// 20 characters to 8 KB, about 1 KB on average; about one note in a hundred
// holds the search text.
QString bodyText(int n, QRandomGenerator& random) {
    const double draw = -std::log(1.0 - random.generateDouble()) * 1000.0;
    const int size = qBound(20, 20 + int(draw), 8192);
    const bool planted = n % 97 == 40;
    const int at = planted ? int(random.bounded(size)) : -1;
    QString text;
    while (text.size() < size) {
        if (planted && text.size() >= at && !text.contains(kWhat))
            text += (n % 2 ? QStringLiteral("Zebra") : kWhat) + u' ';
        text += word(random) + (random.bounded(12) == 0 ? QStringLiteral(".\n") : QStringLiteral(" "));
    }
    if (planted && !text.contains(kWhat, Qt::CaseInsensitive))
        text += kWhat;
    return text;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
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

struct Corpus {
    QString root, data, plain;
    BenchEnvironment environment{kKey};
    FixedUnlockKey unlock;
    int expectedHits = 0;

    Corpus() {
        root = QStringLiteral(JOT_BENCH_DATA "/search-100k");
        data = root + "/Data/";
        plain = root + "/plain/";
        QFile marker(root + "/corpus.txt");
        if (marker.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(marker.readAll()).split(u'\n');
            if (lines.value(0) == kCorpusVersion) {
                expectedHits = lines.value(1).toInt();
                return;
            }
        }
        generate();
    }

    void generate() {
        std::fprintf(stderr, "generating %d notes in %s (kept for later runs)\n", kNotes, qPrintable(root));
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
        QRandomGenerator random(7);
        const NoteMatcher matcher(kWhat, false, false);
        qint64 characters = 0;
        int n = 1;
        for (int t = 1; t <= kCategories; ++t) {
            TDataTable table(kKey, ByteSet{0, 6, 9, 16});
            for (int i = 0; i < kPerCategory; ++i, ++n) {
                const QString caption = benchCaption(n);
                const QString body = bodyText(n, random);
                characters += body.size();
                if (matcher.Matches(caption, body))
                    ++expectedHits;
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
        marker.write(QStringLiteral("%1\n%2\n").arg(kCorpusVersion).arg(expectedHits).toUtf8());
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
        const auto after = folderFootprint(c.root);
        state.counters["disk_bytes"] = double(after.second - footprint.second);
        state.counters["disk_files"] = double(after.first - footprint.first);
        state.ResumeTiming();
    }
    state.counters["threads"] = QThread::idealThreadCount();
}

// The search as the panel runs it: every category, caption and body, no case.
void runPanel(benchmark::State& state, bool useIndex) {
    Corpus& c = corpus();
    Warm& w = warm();
    if (!w.index || !w.index->Ready()) {
        state.SkipWithError("no index");
        return;
    }
    NotesSearch search(*w.store);
    if (useIndex)
        search.SetIndex(w.index.get());
    auto results = search.NewResultsTable();
    double firstHit = 0;
    QElapsedTimer clock;
    QObject::connect(&search, &NotesSearch::hitsAdded, [&](int count) {
        if (count > 0 && firstHit == 0)
            firstHit = clock.nsecsElapsed() / 1e6;
    });
    double firstTotal = 0, startTotal = 0, startCpu = 0;
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        firstHit = 0;
        clock.start();
        const double threadBefore = threadCpuMs();
        search.Start(kWhat, NoteSearchOptions(), results.get());
        startCpu += threadCpuMs() - threadBefore;
        startTotal += clock.nsecsElapsed() / 1e6;
        search.WaitForFinished();
        firstTotal += firstHit;
        if (results->ItemCount() != c.expectedHits)
            state.SkipWithError("wrong number of hits");
    }
    state.counters["first_hit_ms"] = firstTotal / double(state.iterations());
    state.counters["start_ms"] = startTotal / double(state.iterations());
    state.counters["start_cpu_ms"] = startCpu / double(state.iterations());
    state.counters["cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
    state.counters["hits"] = results->ItemCount();
    state.counters["notes_read"] = search.Total();
}

void BM_SearchIndexed(benchmark::State& state) {
    runPanel(state, true);
}

void BM_SearchScan(benchmark::State& state) {
    runPanel(state, false);
}

// The one-shot search of the request channel.
void BM_FinderIndexed(benchmark::State& state) {
    Corpus& c = corpus();
    Warm& w = warm();
    if (!w.index || !w.index->Ready()) {
        state.SkipWithError("no index");
        return;
    }
    NoFallback fallback;
    IndexedNoteFinder finder(*w.store, *w.index, fallback);
    for (auto _ : state) {
        const auto hits = finder.Find({kWhat});
        if (int(hits.size()) != c.expectedHits || fallback.calls)
            state.SkipWithError("wrong number of hits, or not from the index");
    }
}

void runTool(benchmark::State& state, const QString& program) {
    Corpus& c = corpus();
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        state.SkipWithError("not installed");
        return;
    }
    for (auto _ : state) {
        QProcess tool;
        // The corpus lies in a build folder that a .gitignore above may name.
        tool.start(program, {QStringLiteral("-li"), QStringLiteral("--no-ignore"), kWhat, c.plain});
        tool.waitForFinished(-1);
        const int found = tool.readAllStandardOutput().count('\n');
        if (found != c.expectedHits)
            state.SkipWithError("found another number of files");
    }
}

void BM_GrepPlainFiles(benchmark::State& state) {
    Corpus& c = corpus();
    for (auto _ : state) {
        QProcess grep;
        grep.start(QStringLiteral("grep"), {QStringLiteral("-rli"), kWhat, c.plain});
        grep.waitForFinished(-1);
        if (grep.readAllStandardOutput().count('\n') != c.expectedHits)
            state.SkipWithError("grep found another number of files");
    }
}

void BM_RipgrepPlainFiles(benchmark::State& state) {
    runTool(state, QStringLiteral("rg"));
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
        const QString text = bodyText(++n, random);
        QElapsedTimer clock;
        clock.start();
        if (!store.CreateText(text, 1))
            state.SkipWithError("capture failed");
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    if (index && (!index->Ready() || !index->Lookup(QStringLiteral("zebra")).has_value()))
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
    double time(const char* prefix) const { return find(times, prefix); }
    // Of the main thread.
    double cpuTime(const char* prefix) const { return find(cpu, prefix); }
    double counter(const char* prefix, const char* name) const {
        return find(counters, prefix, std::string("/") + name);
    }
    std::map<std::string, double> times, cpu, counters;
};

} // namespace

// Registered in the order they must run: the build leaves the warm index behind.
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SearchIndexed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_FinderIndexed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_SearchScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GrepPlainFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RipgrepPlainFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CaptureWithIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(41);
BENCHMARK(BM_CaptureWithoutIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(41);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const Corpus& c = corpus();
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    warm().index.reset();
    warm().store.reset();

    const double indexed = reporter.time("BM_SearchIndexed");
    const double rg = reporter.time("BM_RipgrepPlainFiles");
    const double grep = reporter.time("BM_GrepPlainFiles");
    std::printf(
        "search of %d notes (20 characters to 8 KB), \"%s\" in %d of them, %d threads (wall clock):\n",
        kNotes, qPrintable(kWhat), c.expectedHits, QThread::idealThreadCount());
    std::printf("  index build:                  %8.1f ms, cpu %8.1f ms\n", reporter.time("BM_IndexBuild"),
                reporter.counter("BM_IndexBuild", "cpu_ms"));
    std::printf(
        "  index in memory:              %8.1f MB own count, resident growth %.1f MB (goal: under 150 MB)\n",
        reporter.counter("BM_IndexBuild", "index_MB"), reporter.counter("BM_IndexBuild", "rss_growth_MB"));
    std::printf("  index on disk:                %8.0f bytes in %.0f files\n",
                reporter.counter("BM_IndexBuild", "disk_bytes"),
                reporter.counter("BM_IndexBuild", "disk_files"));
    std::printf("  complete result, index warm:  %8.1f ms, cpu %8.1f ms (goal: at most 100)\n", indexed,
                reporter.counter("BM_SearchIndexed", "cpu_ms"));
    std::printf("  first hit handed to the list: %8.1f ms (goal: at most 20); the start of the search "
                "before it: %.1f ms, cpu %.1f ms\n",
                reporter.counter("BM_SearchIndexed", "first_hit_ms"),
                reporter.counter("BM_SearchIndexed", "start_ms"),
                reporter.counter("BM_SearchIndexed", "start_cpu_ms"));
    std::printf("  finder (jotctl), index warm:  %8.1f ms\n", reporter.time("BM_FinderIndexed"));
    std::printf("  scan without the index:       %8.1f ms, first hit %.1f ms\n",
                reporter.time("BM_SearchScan"), reporter.counter("BM_SearchScan", "first_hit_ms"));
    std::printf("  grep -rli, plain files:       %8.1f ms (index: %.2fx)\n", grep,
                grep > 0 ? indexed / grep : 0.0);
    std::printf("  rg -li, plain files:          %8.1f ms (index: %.2fx, goal: at most 0.5x)\n", rg,
                rg > 0 ? indexed / rg : 0.0);
    std::printf(
        "  capture into 20,000 notes:    %8.1f ms median with the index, %.1f ms without (goal: at most "
        "40); cpu %.1f ms and %.1f ms on average\n",
        reporter.counter("BM_CaptureWithIndex", "median_ms"),
        reporter.counter("BM_CaptureWithoutIndex", "median_ms"), reporter.cpuTime("BM_CaptureWithIndex"),
        reporter.cpuTime("BM_CaptureWithoutIndex"));
    benchmark::Shutdown();
    return 0;
}
