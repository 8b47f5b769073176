// The note search over 10,000 notes of 2 KB (caption and body), files in the
// page cache: time to the complete result and to the first hit handed to the
// list, beside the floor of one thread reading and deciphering the same bodies
// and `grep -rli` over the same texts as plain files.
#include "BenchSupport.h"
#include "crypto/CrypUtils.h"
#include "notes/NotesSearch.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

const QString kKey = QStringLiteral("Qe7Rt2Yu");
const QString kWhat = QStringLiteral("zebra");
constexpr int kNotes = 10000;
constexpr int kBodySize = 2048;

// Words of ordinary prose; one note in about a hundred holds the search text,
// the first of them a few dozen notes in.
QString bodyText(int n, QRandomGenerator& random) {
    static const char* const words[] = {"the",   "quick", "brown", "fox",    "jumps",  "over",  "lazy",
                                        "dog",   "notes", "paper", "window", "garden", "house", "river",
                                        "apple", "light", "stone", "music",  "letter", "train"};
    QString text = QStringLiteral("Note %1. ").arg(n);
    const int at = n % 97 == 40 ? int(random.bounded(kBodySize - 64)) : -1;
    while (text.size() < kBodySize) {
        if (at >= 0 && text.size() >= at && !text.contains(kWhat))
            text += kWhat + u' ';
        text += QLatin1String(words[random.bounded(int(std::size(words)))]) + u' ';
    }
    return text.left(kBodySize);
}

struct Corpus {
    QTemporaryDir dir;
    QString data;
    QString plain; // the same texts unciphered, one file each
    BenchEnvironment environment{kKey};
    FixedUnlockKey unlock;
    std::vector<QString> bodyPaths;
    int expectedHits = 0;

    Corpus() {
        data = dir.path() + "/Data/";
        plain = dir.path() + "/plain/";
        QDir().mkpath(data + "Text");
        QDir().mkpath(data + "TextFiles");
        QDir().mkpath(plain);
        {
            NotesStore store(data, environment, unlock);
            store.Open();
        }
        QRandomGenerator random(7);
        TDataTable table(kKey, ByteSet{0, 6, 9, 16});
        for (int n = 1; n <= kNotes; ++n) {
            const QString caption = benchCaption(n);
            const QString body = bodyText(n, random);
            if ((caption + body).contains(kWhat, Qt::CaseInsensitive))
                ++expectedHits;
            addNoteRow(table, n, caption);
            const QString path = data + QStringLiteral("TextFiles/%1.txt").arg(n);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(EncryptToBytes(body.toUtf8(), kKey, 1, 2));
            bodyPaths.push_back(path);
            QFile p(plain + QStringLiteral("%1.txt").arg(n));
            p.open(QIODevice::WriteOnly);
            p.write((caption + body).toUtf8());
        }
        table.SaveAs(data + "Text/1.dat");
    }
};

// CPU time of the whole process (every thread), in milliseconds: on a shared
// machine the wall clock mostly measures the other processes.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

Corpus& corpus() {
    static Corpus c;
    return c;
}

// The search as the panel runs it: every category, caption and body, no case.
void BM_SearchComplete(benchmark::State& state) {
    Corpus& c = corpus();
    NotesStore store(c.data, c.environment, c.unlock);
    store.Open();
    store.CreateFileDT(1); // loaded by the first search and kept
    NotesSearch search(store);
    auto results = search.NewResultsTable();
    double firstHit = 0;
    QElapsedTimer clock;
    QObject::connect(&search, &NotesSearch::hitsAdded, [&](int count) {
        if (count > 0 && firstHit == 0)
            firstHit = clock.nsecsElapsed() / 1e6;
    });
    double firstTotal = 0;
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        firstHit = 0;
        clock.start();
        search.Start(kWhat, NoteSearchOptions(), results.get());
        search.WaitForFinished();
        firstTotal += firstHit;
        if (results->ItemCount() != c.expectedHits)
            state.SkipWithError("wrong number of hits");
    }
    state.counters["first_hit_ms"] = firstTotal / double(state.iterations());
    state.counters["cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
    state.counters["hits"] = results->ItemCount();
    state.counters["threads"] = QThread::idealThreadCount();
}

// The floor: one thread reading and deciphering every body, nothing searched.
void BM_SingleThreadReadDecipher(benchmark::State& state) {
    Corpus& c = corpus();
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        qint64 total = 0;
        for (const QString& path : c.bodyPaths) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            total += DecryptFromBytes(kKey, f.readAll()).size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
}

void BM_GrepPlainFiles(benchmark::State& state) {
    Corpus& c = corpus();
    for (auto _ : state) {
        QProcess grep;
        grep.start(QStringLiteral("grep"), {QStringLiteral("-rli"), kWhat, c.plain});
        grep.waitForFinished(-1);
        const int found = grep.readAllStandardOutput().count('\n');
        if (found != c.expectedHits)
            state.SkipWithError("grep found another number of files");
    }
}

class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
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
    double counter(const char* prefix, const char* name) const {
        return find(counters, prefix, std::string("/") + name);
    }
    std::map<std::string, double> times, counters;
};

} // namespace

BENCHMARK(BM_SearchComplete)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_SingleThreadReadDecipher)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GrepPlainFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    corpus();
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "search of %d notes of %d characters, %d threads (wall clock; cpu: every thread of the process):\n",
        kNotes, kBodySize, QThread::idealThreadCount());
    std::printf("  complete result:              %8.1f ms, cpu %8.1f ms (target: at most 250)\n",
                reporter.time("BM_SearchComplete"), reporter.counter("BM_SearchComplete", "cpu_ms"));
    std::printf("  first hit handed to the list: %8.1f ms (target: at most 50)\n",
                reporter.counter("BM_SearchComplete", "first_hit_ms"));
    std::printf("  one thread, read + decipher:  %8.1f ms, cpu %8.1f ms\n",
                reporter.time("BM_SingleThreadReadDecipher"),
                reporter.counter("BM_SingleThreadReadDecipher", "cpu_ms"));
    std::printf("  grep -rli, plain files:       %8.1f ms\n", reporter.time("BM_GrepPlainFiles"));
    benchmark::Shutdown();
    return 0;
}
