// Importing text files: 5,000 small files (about 600 bytes each) in one run,
// filed in one batch with one write of the table, beside the same import one
// CreateText per file (two synced table writes each) over 500 files.
#include "BenchSupport.h"
#include "notes/NotesImport.h"
#include "notes/NotesStore.h"
#include "util/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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
            while (text.size() < 600)
                text += "the quick brown fox jumps over the lazy dog, ";
            file.write(text);
            paths << path;
        }
    }
};

const Files& files() {
    static const Files shared(5000);
    return shared;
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

void BM_ImportBatch(benchmark::State& state) {
    const QStringList paths = files().paths.mid(0, state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Folder folder;
        state.ResumeTiming();
        NotesImport import(*folder.store, CodePage::Western);
        const NotesImport::Result result = import.Run(paths, 1);
        if (!result.saved() || result.imported != paths.size())
            state.SkipWithError("the import failed");
        state.PauseTiming();
        folder.store.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = double(paths.size());
    state.counters["files_per_s"] =
        benchmark::Counter(double(paths.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ImportOneByOne(benchmark::State& state) {
    const QStringList paths = files().paths.mid(0, state.range(0));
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

BENCHMARK(BM_ImportBatch)->Arg(5000)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ImportOneByOne)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
