// Importing text files of about 1 KB each, measured against `cp` of the same
// files into the same file system followed by `sync -f`, in the same run:
//   BM_CopyAndSync/N   cp -r + sync -f of N files (the disk's pace)
//   BM_ImportBatch/N   NotesImport (jotctl, the request channel): batches of one
//                      transaction and one sync each; x_cp_sync is its time over
//                      cp + sync's; peak_growth_mb how far the resident memory's
//                      peak rose over the run
//   BM_ImportRun/N     the notes page's import (ImportRun: read on a worker, filed
//                      in chunks on the calling thread's event loop); longest_stall_ms
//                      is the longest the loop did not turn
//   BM_ImportOneByOne  CreateText per file (a capture's guarantee: synced per note)
#include "BenchSupport.h"
#include "app/ImportRun.h"
#include "notes/NotesImport.h"
#include "notes/NotesStore.h"
#include "util/FileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

const QString kKey = QStringLiteral("Qe7Rt2Yu");

struct Files {
    QTemporaryDir dir;
    QStringList paths;

    explicit Files(int count) {
        for (int i = 0; i < count; ++i) {
            const QString path = dir.path() + QStringLiteral("/file%1.txt").arg(i);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return;
            QByteArray text = QStringLiteral("Clip %1: ").arg(i).toUtf8();
            while (text.size() < 1000)
                text += "the quick brown fox jumps over the lazy dog, ";
            file.write(text);
            paths << path;
        }
    }
};

const Files& files(int count) {
    static std::map<int, std::unique_ptr<Files>> shared;
    auto& slot = shared[count];
    if (!slot)
        slot = std::make_unique<Files>(count);
    return *slot;
}

// cp + sync -f of the same files, seconds per count, for the ratio.
std::map<int, double>& copySeconds() {
    static std::map<int, double> seconds;
    return seconds;
}

// A fresh data folder per run, so every run files into an empty category.
struct Folder {
    QTemporaryDir dir;
    BenchEnvironment environment{kKey};
    FixedUnlockKey unlock;
    std::unique_ptr<NotesStore> store;

    Folder() {
        store = std::make_unique<NotesStore>(dir.path() + QStringLiteral("/Data/"), environment, unlock);
        store->Open();
    }
};

qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The resident peak starts again from the present size.
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void BM_CopyAndSync(benchmark::State& state) {
    const Files& source = files(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir target;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), source.dir.path(),
                                                      target.path() + QStringLiteral("/copy")}) != 0 ||
            QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), target.path()}) != 0)
            state.SkipWithError("cp or sync failed");
        copySeconds()[int(state.range(0))] = double(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["files"] = double(state.range(0));
}

void BM_ImportBatch(benchmark::State& state) {
    const QStringList paths = files(int(state.range(0))).paths;
    double seconds = 0;
    qint64 growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Folder folder;
        resetPeak();
        const qint64 before = statusKb("VmRSS:");
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        NotesImport import(*folder.store, CodePage::Western);
        const NotesImport::Result result = import.Run(paths, 1);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!result.saved() || result.imported != paths.size())
            state.SkipWithError("the import failed");
        state.PauseTiming();
        growth = std::max(growth, statusKb("VmHWM:") - before);
        folder.store.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = double(paths.size());
    state.counters["peak_growth_mb"] = double(growth) / 1024.0;
    const auto copy = copySeconds().find(int(state.range(0)));
    if (copy != copySeconds().end() && copy->second > 0)
        state.counters["x_cp_sync"] = seconds / copy->second;
}

void BM_ImportRun(benchmark::State& state) {
    const QStringList paths = files(int(state.range(0))).paths;
    double seconds = 0;
    qint64 stall = 0;
    qint64 growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Folder folder;
        resetPeak();
        const qint64 before = statusKb("VmRSS:");
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        ImportRun run(*folder.store, CodePage::Western);
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&run, &ImportRun::finished, &loop, [&](const NotesImport::Result& result) {
            ok = result.saved() && result.imported == paths.size();
            loop.quit();
        });
        // How long the loop went without turning: what a window would show.
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.restart());
        });
        tick.start(5);
        run.Start(paths, 1);
        loop.exec();
        seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!ok)
            state.SkipWithError("the import failed");
        state.PauseTiming();
        growth = std::max(growth, statusKb("VmHWM:") - before);
        folder.store.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = double(paths.size());
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["peak_growth_mb"] = double(growth) / 1024.0;
    const auto copy = copySeconds().find(int(state.range(0)));
    if (copy != copySeconds().end() && copy->second > 0)
        state.counters["x_cp_sync"] = seconds / copy->second;
}

void BM_ImportOneByOne(benchmark::State& state) {
    const QStringList paths = files(10000).paths.mid(0, state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Folder folder;
        state.ResumeTiming();
        for (const QString& path : paths) {
            if (!folder.store->CreateText(ReadTextFile(path, CodePage::Western), 1, path, 0, QString(),
                                          NameWithoutExt(path)))
                state.SkipWithError("CreateText failed");
        }
        state.PauseTiming();
        folder.store.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = double(paths.size());
    state.counters["files_per_s"] =
        benchmark::Counter(double(paths.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_CopyAndSync)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportBatch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportRun)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportOneByOne)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
