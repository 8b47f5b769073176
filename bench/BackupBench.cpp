// Backup and restore of a heavy user's data folder, beside `zip -9 -r` over the
// same folder in the same run.
#include "app/backup/BackupContents.h"
#include "archive/ArchiveWriter.h"
#include "archive/RestoreStaging.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace {

constexpr int kNotes = 10000;
constexpr int kNoteSize = 2048;

struct Setup {
    QTemporaryDir tmp;
    QString data;
    QString archive;
    qint64 bytes = 0;
    double bestBackup = std::numeric_limits<double>::max();
    double bestZip = std::numeric_limits<double>::max();
    double bestRestore = std::numeric_limits<double>::max();
    double bestFresh = std::numeric_limits<double>::max();
    double cleanup = 0;

    // The figures the targets are about, once every benchmark has run.
    ~Setup() {
        const double none = std::numeric_limits<double>::max();
        if (bestBackup < none && bestZip < none)
            std::printf("backup %.0f ms, zip -9 -r %.0f ms: ratio %.2f (target at most 0.50)\n",
                        bestBackup * 1e3, bestZip * 1e3, bestBackup / bestZip);
        if (bestRestore < none)
            std::printf(
                "restore over the data folder %.0f ms (target under 1000 ms), then removing the replaced "
                "files %.0f ms\n",
                bestRestore * 1e3, cleanup * 1e3);
        if (bestFresh < none)
            std::printf("restore into an empty folder %.0f ms\n", bestFresh * 1e3);
    }

    Setup() {
        data = tmp.path() + "/Data/";
        archive = tmp.path() + "/Jotfolio_Data.bak";
        QRandomGenerator gen(42);
        // Note bodies and tables are enciphered on disk: random bytes compress exactly as badly.
        auto put = [&](const QString& name, qsizetype size) {
            QByteArray bytes(size, Qt::Uninitialized);
            gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
            QDir().mkpath(QFileInfo(data + name).path());
            QFile f(data + name);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != size)
                std::abort();
            this->bytes += size;
        };
        for (int i = 1; i <= kNotes; ++i)
            put(QStringLiteral("TextFiles/%1.txt").arg(i), kNoteSize);
        put(QStringLiteral("Config.db"), 6000);
        put(QStringLiteral("Config.fst"), 6000);
        put(QStringLiteral("Text.dat"), 3000);
        put(QStringLiteral("Hotkey.dat"), 800);
        put(QStringLiteral("Search.dat"), 400);
        put(QStringLiteral("EdiText.dat"), 400);
        for (int c = 1; c <= 8; ++c) // 10,000 note rows spread over the categories
            put(QStringLiteral("Text/%1.dat").arg(c), 10000 * 260 / 8);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Each timed run starts with nothing left to write back from the one before
// (or from making the folder), so neither tool pays for the other's writes.
void settle() {
    ::sync();
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What the program's backup command does: list the data folder, then write.
bool writeBackup(const Setup& s, QString* error) {
    ArchiveFileList list = BackupFileList(s.data);
    return WriteArchive(s.archive, s.data, QString(), list, QStringLiteral("Ab3dE6gH"), error);
}

// The restore benchmarks also run alone: they write the archive they need.
bool archiveReady(const Setup& s, benchmark::State& state) {
    QString error;
    if (QFile::exists(s.archive) || writeBackup(s, &error))
        return true;
    state.SkipWithError(error.toStdString().c_str());
    return false;
}

void BM_Backup(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        settle();
        const auto start = std::chrono::steady_clock::now();
        QString error;
        if (!writeBackup(s, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        const double t = seconds(start);
        state.SetIterationTime(t);
        s.bestBackup = std::min(s.bestBackup, t);
    }
    state.counters["MB/s"] =
        benchmark::Counter(double(s.bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Zip9(benchmark::State& state) {
    Setup& s = setup();
    const QString zip = s.tmp.path() + "/data.zip";
    for (auto _ : state) {
        QFile::remove(zip); // zip would update an existing archive instead of writing anew
        settle();
        const auto start = std::chrono::steady_clock::now();
        QProcess p;
        p.setWorkingDirectory(s.tmp.path());
        p.start(QStringLiteral("zip"), {"-9", "-r", "-q", zip, "Data"});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("zip failed (is it installed?)");
            return;
        }
        const double t = seconds(start);
        state.SetIterationTime(t);
        s.bestZip = std::min(s.bestZip, t);
    }
    state.counters["MB/s"] =
        benchmark::Counter(double(s.bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Restore(benchmark::State& state) {
    Setup& s = setup();
    if (!archiveReady(s, state))
        return;
    for (auto _ : state) {
        // Over the existing data folder, as the companion does.
        const auto start = std::chrono::steady_clock::now();
        QString error, replaced;
        if (!RestoreArchive(s.archive, s.data, QString(), &error, &replaced)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        const double t = seconds(start);
        state.SetIterationTime(t);
        s.bestRestore = std::min(s.bestRestore, t);
        // The companion removes the replaced files after the program is running again.
        const auto cleanup = std::chrono::steady_clock::now();
        QDir(replaced).removeRecursively();
        s.cleanup = seconds(cleanup);
    }
}

// Into an empty place, so that every file is written: the cost of a restore
// after the data folder was lost.
void BM_RestoreFresh(benchmark::State& state) {
    Setup& s = setup();
    if (!archiveReady(s, state))
        return;
    int round = 0;
    for (auto _ : state) {
        const QString target = s.tmp.path() + QStringLiteral("/Fresh%1/Data").arg(++round);
        const auto start = std::chrono::steady_clock::now();
        QString error;
        if (!RestoreArchive(s.archive, target, QString(), &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        const double t = seconds(start);
        state.SetIterationTime(t);
        s.bestFresh = std::min(s.bestFresh, t);
    }
}

BENCHMARK(BM_Backup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Zip9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Restore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RestoreFresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
