// The note editor with notes of 10 MB: one line (a log, minified JSON) or many.
// Targets: the text is shown within 1 s of opening, a keystroke is answered within
// 50 ms, and an editor left open costs no CPU (idle_cpu_ms per second near 0).
#include "config/Configuration.h"
#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "notes/ExternalEditors.h"
#include "notes/NotesStore.h"
#include "notes/ui/EditorHost.h"
#include "notes/ui/NoteTextView.h"
#include "notes/ui/TfrmTextEdit.h"
#include "notes/ui/TextEditLauncher.h"
#include "store/TDataTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

constexpr int kNoteSize = 10 * 1024 * 1024;

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Minified JSON on one line, or a log of 80-character lines.
QString bigNote(bool oneLine) {
    QString text;
    text.reserve(kNoteSize + 128);
    for (int i = 0; text.size() < kNoteSize; ++i) {
        text += oneLine ? QStringLiteral("{\"id\":%1,\"name\":\"item %1\",\"tags\":[\"a\",\"b\"]},").arg(i)
                        : QStringLiteral("2026-01-02 10:11:12 worker-%1 INFO request %2 served in 12 ms, ok\n")
                              .arg(i % 8)
                              .arg(i, 8, 10, QLatin1Char('0'));
    }
    return text;
}

// The editor as the notes page opens it, over a data folder holding the two notes.
struct EditorRig {
    EditorRig()
        : env(QStringLiteral("Ab3dE5gH"), DateTimeFormat(), [this](int n) { return texts.GetLangText(7, n); }),
          store(dir.path() + QStringLiteral("/Data/"), env, unlock) {
        texts.Load(LangEnglish);
        store.Open();
        store.CreateText(bigNote(true), store.TypeIndex(), QString(), 0, QString(), QStringLiteral("one line"));
        store.CreateText(bigNote(false), store.TypeIndex(), QString(), 0, QString(), QStringLiteral("lines"));
        ExternalEditors(editors).FillDefaults(QStringLiteral("<other>"), QStringLiteral("none"),
                                              QStringLiteral("/bin/true"));
        launcher = std::make_unique<TextEditLauncher>(store, env, config, texts, editors, host);
    }
    static EditorRig& get() { return *instance; }
    static inline EditorRig* instance = nullptr;

    // Opens the note with one line (0) or many (1) and paints it: the time until the
    // user sees text.
    TfrmTextEdit& open(int which) {
        const QString caption = which == 0 ? QStringLiteral("one line") : QStringLiteral("lines");
        TDataTable& notes = *store.CreateFileDT(store.TypeIndex());
        int row = 0;
        while (row < notes.ItemCount() && notes.Items(row)->Items(NotesStore::ncCaption)->Text() != caption)
            ++row;
        launcher->OpenNote(store.TypeIndex(), row, QRect());
        TfrmTextEdit& editor = *launcher->Editor();
        view(editor).viewport()->repaint();
        return editor;
    }
    static NoteTextView& view(TfrmTextEdit& editor) {
        return *editor.findChild<NoteTextView*>(QStringLiteral("txtEditor"));
    }

    QTemporaryDir dir;
    InterfaceTexts texts;
    BasicNotesEnvironment env;
    FixedUnlockKey unlock;
    NotesStore store;
    Configuration config;
    TDataTable editors;
    EditorHost host;
    std::unique_ptr<TextEditLauncher> launcher;
};

void BM_EditorOpen(benchmark::State& state) {
    EditorRig& rig = EditorRig::get();
    const int row = int(state.range(0));
    double cpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuMs();
        rig.open(row);
        cpuMs += processCpuMs() - cpuBefore;
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        rig.launcher->Editor()->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // On a busy machine the wall time waits for a core; the CPU time does not.
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.SetLabel(row == 0 ? "10 MB, one line" : "10 MB, 80-character lines");
}

// A character typed in the middle of the note, until it is painted.
void BM_EditorKeystroke(benchmark::State& state) {
    EditorRig& rig = EditorRig::get();
    TfrmTextEdit& editor = rig.open(int(state.range(0)));
    NoteTextView& view = EditorRig::view(editor);
    QTextCursor middle(view.document());
    middle.setPosition(view.document()->characterCount() / 2);
    view.setTextCursor(middle);
    view.centerCursor();
    view.viewport()->repaint();
    for (auto _ : state) {
        QTest::keyClick(&view, Qt::Key_X);
        view.viewport()->repaint();
        QApplication::processEvents();
    }
    editor.close();
    QApplication::processEvents();
    state.SetLabel(state.range(0) == 0 ? "10 MB, one line" : "10 MB, 80-character lines");
}

// CPU time of the whole process over one second with the editor open and focused.
void BM_EditorIdleCpu(benchmark::State& state) {
    EditorRig& rig = EditorRig::get();
    TfrmTextEdit& editor = rig.open(int(state.range(0)));
    EditorRig::view(editor).setFocus();
    QApplication::processEvents();
    double idleMs = 0;
    for (auto _ : state) {
        const double before = processCpuMs();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        idleMs = processCpuMs() - before;
        state.SetIterationTime(1.0);
    }
    state.counters["idle_cpu_ms"] = idleMs;
    editor.close();
    QApplication::processEvents();
    state.SetLabel(state.range(0) == 0 ? "10 MB, one line" : "10 MB, 80-character lines");
}

} // namespace

BENCHMARK(BM_EditorOpen)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorKeystroke)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorIdleCpu)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        // Built before the first run and gone before the application.
        EditorRig rig;
        EditorRig::instance = &rig;
        benchmark::RunSpecifiedBenchmarks();
        EditorRig::instance = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
