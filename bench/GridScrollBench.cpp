// Scrolling the notes list through 100,000 notes: one frame is a scroll step
// (a row, or a page every tenth frame) and a full paint of the list into an
// image, each visible cell read from the notes model and painted by the notes
// page's delegate. Target: under 8 ms per frame.
#include "controls/THyDataGrid.h"
#include "notes/NotesListModel.h"
#include "notes/NotesStore.h"
#include "notes/ui/NotesListDelegate.h"
#include "store/TableNotifier.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 100000;

void BM_GridScroll(benchmark::State& state) {
    TDataTable table(QString(), ByteSet{0, 6, 9, 16});
    for (int i = 0; i < kRows; ++i)
        table.AddItem(
            QStringLiteral("Note %1 with a caption that runs on past the column,,%2,,2026-01-02 10:11:12,,"
                           "%1.txt,,0,,0,%1,0,,,,,,0,")
                .arg(i)
                .arg(i * 37 % 100000));
    TableNotifier notifier(table);
    NotesListModel model;
    model.SetNotes(&table, &notifier);
    NotesListDelegate delegate;
    delegate.SetColors({Qt::white, Qt::black, QColor(255, 236, 170), Qt::black});
    QPixmap picture(16, 16);
    picture.fill(Qt::darkYellow);
    delegate.SetPictures({picture, picture});
    THyDataGrid grid;
    grid.SetDrawGridLine(true);
    grid.SetCreateItemFully(false);
    grid.SetSelColIndex(NotesStore::ncSelected);
    grid.SetRowHeight(29);
    grid.SetColumnCount(2);
    grid.SetColumnPercent(QStringLiteral("75.25"));
    grid.SetListMarginLeft(QStringLiteral("0,12"));
    grid.SetListMarginRight(QStringLiteral("0,20"));
    grid.SetDisplayHeader(true);
    grid.SetModel(&model);
    grid.SetItemDelegate(&delegate);
    grid.resize(800, 600);
    grid.show();
    QApplication::processEvents();
    QImage frame(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = grid.verticalScrollBar();
    int n = 0;
    for (auto _ : state) {
        const int step = ++n % 10 == 0 ? bar->pageStep() : bar->singleStep();
        bar->setValue(bar->value() + step >= bar->maximum() ? 0 : bar->value() + step);
        grid.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

} // namespace

BENCHMARK(BM_GridScroll)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
