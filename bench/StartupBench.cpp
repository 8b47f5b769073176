// Start-up of the real program over a heavy user's data folder: 100,000 notes in 20
// categories, the shown one holding 20,000. Timed from starting the process to the
// window up with the shown category listed (the program's JOTFOLIO_TRACE "ready"
// line), with a warm page cache (target 1 s) and a cold one (target 2 s; dropping
// the cache needs root and a writable /proc/sys, else the output says so). Beside it:
// reading the category tree and the shown category's table alone, and switching
// through categories the program has not loaded yet.
//
// The data folder is generated once and kept in bench-data/ of the build folder.
#include "BenchSupport.h"
#include "channel/net/ChannelClient.h"
#include "config/Config.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kCategories = 20;
constexpr int kTotalNotes = 100000;
constexpr int kShownCount = 20000;
constexpr int kShown = 1;

struct Figures {
    double warmMs = -1, coldMs = -1, treeMs = -1, shownMs = -1;
    double warmCpuMs = -1, coldCpuMs = -1;
    QString coldProblem;
};

Figures& figures() {
    static Figures f;
    return f;
}

// User and system time of a running process from /proc.
double processorMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which may hold spaces: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

class Folder {
public:
    Folder() {
        root = QStringLiteral(JOT_BENCH_DATA "/startup-100k");
        data = root + QStringLiteral("/appdata/Jotfolio/Data/");
        runtime = root + QStringLiteral("/run");
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("APPDATA"), root + QStringLiteral("/appdata"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("USER"), QStringLiteral("bench"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("JOTFOLIO_TRACE"), QStringLiteral("1"));
        if (!env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!QFile::exists(root + QStringLiteral("/complete")))
            generate();
        TDataTable config(QString(), ByteSet{});
        config.Load(data + QStringLiteral("Config.db"), 0, 0);
        key = config.Props(cpInstallationKey)->Text();
    }

    // Milliseconds from starting the process to its "ready" line; -1 with `error`.
    // `cpuMs`: the processor time the program had used by then, which on a shared
    // machine says more than the wall clock.
    double start(QString* error, int* listed = nullptr, double* cpuMs = nullptr) {
        QProcess program;
        program.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(JOT_BIN_DIR "/jotfolio"), QStringList());
        QByteArray trace;
        QDeadlineTimer deadline(60000);
        while (!trace.contains("jotfolio: ready") && !deadline.hasExpired() &&
               program.state() != QProcess::NotRunning) {
            program.waitForReadyRead(20);
            trace += program.readAllStandardError();
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (cpuMs)
            *cpuMs = processorMs(program.processId());
        if (!trace.contains("jotfolio: ready")) {
            *error = QStringLiteral("jotfolio did not come up: ") + QString::fromLocal8Bit(trace);
            program.kill();
            program.waitForFinished();
            return -1;
        }
        const QRegularExpressionMatch count =
            QRegularExpression(QStringLiteral("(\\d+) notes listed")).match(QString::fromLocal8Bit(trace));
        if (listed)
            *listed = count.hasMatch() ? count.captured(1).toInt() : -1;
        quit(program);
        return ms;
    }

    QString root, data, runtime, key;
    QProcessEnvironment env;

private:
    void quit(QProcess& program) {
        Request request;
        request.command = RequestCommand::Quit;
        ChannelClient client(runtime + QStringLiteral("/Jotfolio-bench.sock"));
        client.call(request, 10000);
        if (!program.waitForFinished(60000))
            program.kill();
        program.waitForFinished();
    }

    void generate() {
        std::fprintf(stderr, "StartupBench: generating %d notes in %s (once)\n", kTotalNotes,
                     qPrintable(root));
        QDir(root).removeRecursively();
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A first start makes the configuration and the category tree as a user's would be.
        QString error;
        if (start(&error) < 0) {
            std::fprintf(stderr, "StartupBench: %s\n", qPrintable(error));
            return;
        }
        TDataTable config(QString(), ByteSet{});
        config.Load(data + QStringLiteral("Config.db"), 0, 0);
        key = config.Props(cpInstallationKey)->Text();
        BenchEnvironment environment(key);
        FixedUnlockKey unlock;
        NotesStore store(data, environment, unlock);
        store.Open();
        for (int i = store.TypeDT().ItemCount(); i < kCategories; ++i)
            store.TypeDT().AddItem(QStringLiteral("%1,-1,Extra %1,0,0,0,,,,").arg(i));
        int next = 1;
        const int others = (kTotalNotes - kShownCount) / (kCategories - 1);
        for (int t = 0; t < kCategories; ++t) {
            int count = t == kShown ? kShownCount : others;
            if (t == kCategories - 1)
                count = kTotalNotes - next + 1;
            writeNotesTable(key, data + QStringLiteral("Text/%1.dat").arg(t), next, count,
                            "2026/01/02 10:11:12");
            store.TypeDT().Items(t)->Items(NotesStore::tcCount)->SetText(QString::number(count));
            next += count;
        }
        store.TypeDT().Props(3)->SetText(QString::number(kTotalNotes));
        store.SetTypeIndex(kShown);
        store.Save();
        QFile marker(root + QStringLiteral("/complete"));
        marker.open(QIODevice::WriteOnly);
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

// Empty when the page cache was dropped, else why not.
QString dropPageCache() {
    ::sync();
    FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (!f)
        return QStringLiteral("not measured: dropping the page cache is not allowed here (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    const bool written = std::fputs("3\n", f) >= 0;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed)
        return QStringLiteral("not measured: dropping the page cache was refused (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

void startup(benchmark::State& state, bool cold) {
    Folder& f = folder();
    QString error;
    if (!cold && f.start(&error) < 0) // the cache warmed by one start first
        state.SkipWithError(qPrintable(error));
    double total = 0, cpuTotal = 0;
    int listed = -1;
    for (auto _ : state) {
        if (cold) {
            const QString problem = dropPageCache();
            if (!problem.isEmpty()) {
                figures().coldProblem = problem;
                state.SkipWithError(qPrintable(problem));
                break;
            }
        }
        double cpu = 0;
        const double ms = f.start(&error, &listed, &cpu);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(ms / 1000);
        total += ms;
        cpuTotal += cpu;
    }
    if (state.iterations() == 0)
        return;
    const double mean = total / double(state.iterations());
    (cold ? figures().coldMs : figures().warmMs) = mean;
    (cold ? figures().coldCpuMs : figures().warmCpuMs) = cpuTotal / double(state.iterations());
    state.counters["listed"] = listed;
    state.counters["program_cpu_ms"] = cpuTotal / double(state.iterations());
    state.counters["ratio_to_target"] = mean / (cold ? 2000.0 : 1000.0);
}

void BM_StartupWarm(benchmark::State& state) {
    startup(state, false);
}

void BM_StartupCold(benchmark::State& state) {
    startup(state, true);
}

// What start-up cannot avoid: the category tree and the table of the shown category.
void BM_ReadCategoryTree(benchmark::State& state) {
    Folder& f = folder();
    BenchEnvironment environment(f.key);
    FixedUnlockKey unlock;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        NotesStore store(f.data, environment, unlock);
        store.Open();
        benchmark::DoNotOptimize(store.TypeDT().ItemCount());
        total += double(clock.nsecsElapsed()) / 1e6;
    }
    figures().treeMs = total / double(state.iterations());
}

void BM_ReadShownCategory(benchmark::State& state) {
    Folder& f = folder();
    BenchEnvironment environment(f.key);
    FixedUnlockKey unlock;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NotesStore store(f.data, environment, unlock);
        store.Open();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const TDataTable* shown = store.CreateFileDT(store.TypeIndex());
        total += double(clock.nsecsElapsed()) / 1e6;
        state.counters["rows"] = shown->ItemCount();
    }
    figures().shownMs = total / double(state.iterations());
}

// A click on a category the program has not shown yet: its table is read then.
void BM_SwitchToUnloadedCategory(benchmark::State& state) {
    Folder& f = folder();
    BenchEnvironment environment(f.key);
    FixedUnlockKey unlock;
    for (auto _ : state) {
        state.PauseTiming();
        NotesStore store(f.data, environment, unlock);
        store.Open();
        state.ResumeTiming();
        for (int t = 0; t < kCategories; ++t) {
            if (t == kShown)
                continue;
            store.SetTypeIndex(t);
            benchmark::DoNotOptimize(store.CreateFileDT(t)->ItemCount());
        }
    }
    state.SetItemsProcessed(state.iterations() * (kCategories - 1));
}

BENCHMARK(BM_ReadCategoryTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadShownCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchToUnloadedCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StartupCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Figures& f = figures();
    auto ms = [](double v) { return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', 0) + " ms"; };
    std::printf("\nStart-up with %d notes in %d categories (%d listed), window up and list filled:\n"
                "  warm cache %s (target 1000 ms), cold cache %s (target 2000 ms)%s\n"
                "  processor time of the program until then: warm %s, cold %s\n"
                "  reading alone: category tree %s, shown category %s\n",
                kTotalNotes, kCategories, kShownCount, qPrintable(ms(f.warmMs)), qPrintable(ms(f.coldMs)),
                f.coldProblem.isEmpty() ? "" : qPrintable(QStringLiteral("\n  cold cache ") + f.coldProblem),
                qPrintable(ms(f.warmCpuMs)), qPrintable(ms(f.coldCpuMs)),
                qPrintable(QString::number(f.treeMs, 'f', 1) + " ms"),
                qPrintable(QString::number(f.shownMs, 'f', 1) + " ms"));
    return 0;
}
