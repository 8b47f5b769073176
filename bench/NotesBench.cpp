// Figures for a heavy user: 100,000 notes over 20 categories.
//   capture:  one CreateText into a 20,000-note category, beside one raw
//             encode-encipher-write of the same table;
//   open:     opening the store and showing (loading) the largest category;
//   bodies:   reading 10,000 bodies of 2 KB through the store, beside raw
//             DecryptFromStream over the same bytes in memory and plain reads;
//   memory:   resident memory added by loading every category.
#include "BenchSupport.h"
#include "crypto/CrypUtils.h"
#include "crypto/ProtectedFile.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"
#include "util/AtomicFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The same key enciphers every table and body file written here, and the benchmarks that read them
// pass it back when decrypting.
const QString kKey = QStringLiteral("Qe7Rt2Yu");
constexpr int kCategories = 20;
constexpr int kTotalNotes = 100000;
constexpr int kLargest = 20000;
constexpr int kBodies = 10000;

// Appends the phrase until the text reaches at least 2048 characters, then cuts it to exactly
// 2048, so every body has the same length; BM_ReadAllBodiesThroughStore relies on this when it
// checks for kBodies * 2048 characters.
QString bodyText(int n) {
    QString text = QStringLiteral("Note %1: ").arg(n);
    while (text.size() < 2048)
        text += QStringLiteral("the quick brown fox jumps over the lazy dog, ");
    return text.left(2048);
}

struct Store {
    QTemporaryDir dir;
    QString data;
    BenchEnvironment environment{kKey};
    FixedUnlockKey unlock;

    // 20 categories; category 1 holds the largest share.
    Store() {
        data = dir.path() + "/Data/";
        QDir().mkpath(data + "Text");
        QDir().mkpath(data + "TextFiles");
        NotesStore store(data, environment, unlock);
        store.Open();
        // Adds only the categories that Open did not already create, up to kCategories; if the
        // type table already holds 20 or more, nothing is added.
        for (int i = store.TypeDT().ItemCount(); i < kCategories; ++i)
            store.TypeDT().AddItem(QStringLiteral("%1,-1,Extra %1,0,0,0,,,,").arg(i));
        store.TypeDT().Props(3)->SetText(QString::number(kTotalNotes));
        store.Save();
        int next = 1;
        // Integer division: 80,000 / 19 gives 4,210 notes for each of the 19 other categories, so
        // the tables together hold 20,000 + 79,990 = 99,990 notes.
        const int others = (kTotalNotes - kLargest) / (kCategories - 1);
        for (int t = 0; t < kCategories; ++t) {
            const int count = t == 1 ? kLargest : others;
            // Note numbers run on across tables: category 0 gets 1 to 4,210, category 1 gets 4,211
            // to 24,210, and so on.
            writeNotesTable(kKey, data + QStringLiteral("Text/%1.dat").arg(t), next, count);
            next += count;
        }
    }
};

// A function-local static, so the folder is built once, on first use, in the setup of whichever
// benchmark runs first and before its timed loop. The folder is then shared by the other table
// benchmarks.
Store& heavyStore() {
    static Store store;
    return store;
}

// The second field of statm is the resident size in pages; multiplying by the page size gives
// bytes. A missing or unreadable file yields 0.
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

void BM_CreateTextInto20000(benchmark::State& state) {
    Store& s = heavyStore();
    // The store is opened and category 1 is loaded before the loop, so each iteration times only
    // the CreateText. Each iteration adds a note, and "rows" reports the table's size after all of
    // them.
    NotesStore store(s.data, s.environment, s.unlock);
    store.Open();
    store.CreateFileDT(1);
    const QString content = bodyText(0);
    for (auto _ : state) {
        if (!store.CreateText(content, 1))
            state.SkipWithError("CreateText failed");
    }
    state.counters["rows"] = store.DTArray()[1]->ItemCount();
}

// The floor of the table write: text, UTF-8, encipher, atomic replace.
void BM_RawTableWrite20000(benchmark::State& state) {
    Store& s = heavyStore();
    // Loads the table straight from its file, outside any store. Each iteration then serializes
    // the whole table, enciphers it in memory and replaces raw.dat, so the same file is
    // overwritten every time.
    TDataTable table(kKey, ByteSet{0, 6, 9, 16});
    table.Load(s.data + "Text/1.dat", 0, 0);
    const QString prepared = PrepareKey(kKey);
    const QString target = s.data + "raw.dat";
    for (auto _ : state) {
        const QByteArray bytes = table.ToString(true).toUtf8();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EncryptToStream(bytes, prepared, 1, 2, buffer);
        WriteFileAtomic(target, buffer.data());
    }
}

void BM_OpenAndShowLargest(benchmark::State& state) {
    Store& s = heavyStore();
    for (auto _ : state) {
        // A new store on every iteration, so the time covers Open plus loading the 20,000-note
        // category, not just a lookup in something already loaded.
        NotesStore store(s.data, s.environment, s.unlock);
        store.Open();
        TDataTable* shown = store.CreateFileDT(1);
        benchmark::DoNotOptimize(shown->ItemCount());
    }
}

void BM_MemoryAfterLoadingAll(benchmark::State& state) {
    Store& s = heavyStore();
    for (auto _ : state) {
        // Sampled before the store exists, so the difference counts everything Open and the 20
        // table loads leave resident. bytes_per_note divides that difference by the rows summed
        // over all categories.
        const long before = residentBytes();
        NotesStore store(s.data, s.environment, s.unlock);
        store.Open();
        long notes = 0;
        for (int t = 0; t < kCategories; ++t)
            notes += store.CreateFileDT(t)->ItemCount();
        const long after = residentBytes();
        state.counters["MB"] = double(after - before) / (1024 * 1024);
        state.counters["bytes_per_note"] = double(after - before) / double(notes);
    }
}

struct Bodies {
    QTemporaryDir dir;
    QString data;
    BenchEnvironment environment{kKey};
    FixedUnlockKey unlock;
    // These are the same bytes that were written to TextFiles/n.txt, so the in-memory decrypt
    // works on exactly what the store reads from disk.
    std::vector<QByteArray> files; // the enciphered bytes, for the in-memory floor

    Bodies() {
        data = dir.path() + "/Data/";
        QDir().mkpath(data + "TextFiles");
        QDir().mkpath(data + "Text");
        writeNotesTable(kKey, data + "Text/1.dat", 1, kBodies);
        for (int n = 1; n <= kBodies; ++n) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            EncryptToStream(bodyText(n).toUtf8(), kKey, 1, 2, buffer);
            files.push_back(buffer.data());
            QFile f(data + QStringLiteral("TextFiles/%1.txt").arg(n));
            f.open(QIODevice::WriteOnly);
            f.write(buffer.data());
        }
    }
};

// Built lazily on first use, in the setup of BM_ReadAllBodiesThroughStore, so writing 10,000 files
// is never timed.
Bodies& bodies() {
    static Bodies b;
    return b;
}

void BM_ReadAllBodiesThroughStore(benchmark::State& state) {
    Bodies& b = bodies();
    NotesStore store(b.data, b.environment, b.unlock);
    store.Open();
    TDataTable* table = store.CreateFileDT(1);
    for (auto _ : state) {
        qint64 total = 0;
        // One body read per row of category 1. The total of characters read back must match 10,000
        // full bodies, or the run is marked as failed.
        for (int i = 0; i < table->ItemCount(); ++i)
            total += store.ReadTextBody(table->Items(i)).text.size();
        if (total != qint64(kBodies) * 2048)
            state.SkipWithError("bodies did not read back");
    }
}

void BM_RawDecryptInMemory(benchmark::State& state) {
    Bodies& b = bodies();
    for (auto _ : state) {
        qint64 total = 0;
        for (const QByteArray& bytes : b.files) {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            // Only QBuffer and deciphering are timed here: no file is opened.
            total += DecryptFromStream(kKey, buffer).size();
        }
        benchmark::DoNotOptimize(total);
    }
}

// Reading the same files without deciphering: open, read, close.
void BM_PlainReads(benchmark::State& state) {
    Bodies& b = bodies();
    // The paths are converted before the loop, so string formatting stays out of the timing.
    std::vector<std::string> paths;
    for (int n = 1; n <= kBodies; ++n)
        paths.push_back((b.data + QStringLiteral("TextFiles/%1.txt").arg(n)).toStdString());
    char buffer[8192];
    for (auto _ : state) {
        long total = 0;
        for (const std::string& path : paths) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            ssize_t got;
            // Each file is read in 8 KB chunks until read returns 0 or -1.
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                total += got;
            ::close(fd);
        }
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

BENCHMARK(BM_CreateTextInto20000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RawTableWrite20000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OpenAndShowLargest)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MemoryAfterLoadingAll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadAllBodiesThroughStore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawDecryptInMemory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainReads)->Unit(benchmark::kMillisecond)->Iterations(5);

namespace {

// Collects the times per iteration so that the ratios can be printed at the end.
// Both clocks: on a busy machine the real time mostly measures the other processes.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Keyed by benchmark name, so a later run of the same name replaces the earlier one.
            // Values are in each benchmark's own unit, milliseconds for all benchmarks here.
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times, cpuTimes;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints the two ratios once for each clock, real first and then CPU.
    for (const auto* clock : {&reporter.times, &reporter.cpuTimes}) {
        // Returns the first recorded time whose name starts with the prefix, and 0.0 when no
        // benchmark matches, for example one excluded by a filter. The checks below then skip that
        // ratio.
        auto time = [&](const char* prefix) {
            for (const auto& [name, value] : *clock) {
                if (name.rfind(prefix, 0) == 0)
                    return value;
            }
            return 0.0;
        };
        const char* label = clock == &reporter.times ? "real" : "cpu";
        const double create = time("BM_CreateTextInto20000"), raw = time("BM_RawTableWrite20000");
        const double store = time("BM_ReadAllBodiesThroughStore"), decrypt = time("BM_RawDecryptInMemory"),
                     plain = time("BM_PlainReads");
        if (raw > 0)
            std::printf("[%s] CreateText / raw table write: %.2f (target: CreateText under 60 ms)\n", label,
                        create / raw);
        // The store's body reads both read the files and decipher them, so they are compared with
        // the sum of the two floors measured separately.
        if (decrypt + plain > 0)
            std::printf("[%s] store body reads / (plain reads + raw decipher): %.2f (target: at most 1.5)\n",
                        label, store / (decrypt + plain));
    }
    benchmark::Shutdown();
    return 0;
}
