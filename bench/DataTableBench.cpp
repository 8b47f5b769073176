// Parsing, writing and searching a heavy notes table (100,000 rows of 20 cells,
// free-text columns 0, 6, 9 and 16 escaped), each beside a baseline on the same
// text: splitting it at "|" and "," into QStrings and joining it back.

#include "store/TDataTable.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>

namespace {

// Column 1 runs from 1 to kRows, so its largest value sits in the last row.
constexpr int kRows = 100000;
const ByteSet kEscaped{0, 6, 9, 16};

// Builds 20 cells per row: column 1 is i + 1, column 2 is i % 10, and column 10 is i * 37 % 5000.
// The free-text columns 0, 6, 9 and 16 hold EscapedComma or EscapedBar, matching kEscaped.
QString makeText() {
    const QChar comma(EscapedComma);
    const QChar bar(EscapedBar);
    QStringList rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const QString n = QString::number(i + 1);
        QStringList cells;
        cells << "Meeting notes " + n + comma + " room 4" // 0: title
              << n                                        // 1: note number
              << QString::number(i % 10)                  // 2: category
              << "0"
              << "-1"                                                // 3, 4: flags
              << "2026-12-13 09:30:31"                               // 5: created
              << "Call back" + QString(bar) + " ask about the draft" // 6: first line
              << "0"                                                 // 7
              << "2026-12-14 18:02:11"                               // 8: changed
              << "mousepad" + QString(bar) + "x"                     // 9: source
              << QString::number(i * 37 % 5000)                      // 10: size
              << ""
              << "1"
              << "0"
              << ""
              << "3"                               // 11-15
              << "work" + QString(comma) + "calls" // 16: tags
              << "0"
              << ""
              << "-1"; // 17-19
        rows << cells.join(',');
    }
    // The header is followed directly by the first row with no bar between them, so splitting at
    // bars yields kRows pieces.
    return "#Notes,3,,,,,,,,#" + rows.join('|');
}

// Built on first use and shared by every baseline and by the table.
const QString& text() {
    static const QString t = makeText();
    return t;
}

// Two bytes per QChar: a 6-million-character text counts as 12 MB.
int64_t textBytes() {
    return int64_t(text().size()) * int64_t(sizeof(QChar));
}

using SplitRows = QList<QStringList>;

// The baseline parse: split at bars into rows, then each row at commas, with no unescaping.
SplitRows splitText(const QString& s) {
    SplitRows rows;
    const QStringList pieces = s.split(u'|');
    rows.reserve(pieces.size());
    for (const QString& piece : pieces)
        rows.push_back(piece.split(u','));
    return rows;
}

QString joinRows(const SplitRows& rows) {
    QStringList joined;
    joined.reserve(rows.size());
    for (const QStringList& row : rows)
        joined << row.join(u',');
    return joined.join(u'|');
}

// Cached once for the join, scan and filter baselines, so they time only their own work.
const SplitRows& splitRows() {
    static const SplitRows rows = splitText(text());
    return rows;
}

// Built once on first call and never freed; ToString, IndexOfValue and MakeDT all read the same
// table.
TDataTable& table() {
    static TDataTable* t = [] {
        auto* made = new TDataTable(QString(), kEscaped);
        made->Init(text());
        return made;
    }();
    return *t;
}

void BM_Baseline_Split(benchmark::State& state) {
    for (auto _ : state) {
        SplitRows rows = splitText(text());
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(state.iterations() * textBytes());
}

void BM_Baseline_Join(benchmark::State& state) {
    const SplitRows& rows = splitRows();
    for (auto _ : state) {
        QString s = joinRows(rows);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(state.iterations() * textBytes());
}

void BM_Baseline_SplitJoin(benchmark::State& state) {
    for (auto _ : state) {
        QString s = joinRows(splitText(text()));
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(state.iterations() * textBytes());
}

// Searches for kRows in column 1, which only the last row holds, so every row is visited, the same
// search IndexOfValue(1, kRows) makes. value() yields an empty string for a missing cell, which
// converts to 0.
void BM_Baseline_ScanValue(benchmark::State& state) {
    const SplitRows& rows = splitRows();
    for (auto _ : state) {
        int found = -1;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].value(1).toInt() == kRows) {
                found = int(i);
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

// Column 2 is i % 10, so the value 3 picks every tenth row: 10,000 copies, each with its index
// appended as an extra cell.
void BM_Baseline_Filter(benchmark::State& state) {
    const SplitRows& rows = splitRows();
    for (auto _ : state) {
        SplitRows out;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].value(2).toInt() == 3) {
                out.push_back(rows[i]);
                out.back() << QString::number(i);
            }
        }
        benchmark::DoNotOptimize(out);
    }
}

// Parses from nothing in each run, so the cost of building rows is included.
void BM_Init(benchmark::State& state) {
    for (auto _ : state) {
        TDataTable t(QString(), kEscaped);
        t.Init(text());
        benchmark::DoNotOptimize(t);
    }
    state.SetBytesProcessed(state.iterations() * textBytes());
}

void BM_ToString(benchmark::State& state) {
    TDataTable& t = table();
    for (auto _ : state) {
        QString s = t.ToString(true);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(state.iterations() * textBytes());
}

void BM_IndexOfValue(benchmark::State& state) {
    TDataTable& t = table();
    for (auto _ : state) {
        int found = t.IndexOfValue(1, kRows);
        benchmark::DoNotOptimize(found);
    }
}

void BM_MakeDT(benchmark::State& state) {
    TDataTable& t = table();
    for (auto _ : state) {
        int src = 0;
        std::unique_ptr<TDataTable> dt = t.MakeDT(2, 3, src);
        benchmark::DoNotOptimize(dt);
    }
}

// Each table benchmark is registered after the baseline it is compared with in main.
BENCHMARK(BM_Baseline_Split)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Init)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_Join)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_SplitJoin)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Baseline_ScanValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexOfValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_Filter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeDT)->Unit(benchmark::kMillisecond);

// Keeps the console output and remembers each run's CPU time per iteration:
// the machine is shared, so wall time says more about the neighbours.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    // Only per-iteration runs are kept, not aggregates; the key is the bare function name, so a
    // later run of the same function replaces an earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.iterations > 0 && run.run_type == Run::RT_Iteration)
                seconds[run.run_name.function_name] = run.cpu_accumulated_time / double(run.iterations);
        }
    }
};

// glibc's count of bytes in blocks currently handed out by malloc.
size_t heapInUse() {
    return mallinfo2().uordblks;
}

// Heap growth across build, divided by kRows. What build makes must still be alive when the second
// reading is taken, so callers keep a pointer and delete it afterwards. Growth of 150 MB gives
// 1500 bytes per row.
double bytesPerRow(const std::function<void()>& build) {
    const size_t before = heapInUse();
    build();
    return double(heapInUse() - before) / kRows;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds the shared text, split rows and table before any timing, so the first benchmark does
    // not pay for them.
    text();
    splitRows();
    table();
    // The first split grows the heap by millions of blocks; time the warm case.
    benchmark::DoNotOptimize(splitText(text()));

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    // Allocated inside the lambda and deleted only after bytesPerRow has read the heap, so the
    // table is counted in full.
    TDataTable* measured = nullptr;
    const double tableBytes = bytesPerRow([&] {
        measured = new TDataTable(QString(), kEscaped);
        measured->Init(text());
    });
    delete measured;
    SplitRows* split = nullptr;
    const double splitBytes = bytesPerRow([&] { split = new SplitRows(splitText(text())); });
    delete split;

    auto& s = collector.seconds;
    const double mb = double(textBytes()) / 1e6;
    // Prints time, throughput and the ratio to a baseline; a line is left out when either
    // benchmark was filtered out. For example, 40 ms against 25 ms prints x1.60.
    auto line = [&](const char* what, const std::string& name, const std::string& base, const char* target) {
        if (!s.count(name) || !s.count(base))
            return;
        std::printf("%-14s %9.2f ms %9.1f MB/s   %-22s x%.2f %s\n", what, s[name] * 1e3, mb / s[name],
                    base.c_str(), s[name] / s[base], target);
    };
    std::printf("\nTable text: %d rows x 20 cells, %.1f MB as UTF-16; CPU time per run, ratio to baseline\n",
                kRows, mb);
    line("Init", "BM_Init", "BM_Baseline_Split", "(target <= x2)");
    line("ToString", "BM_ToString", "BM_Baseline_Join", "(target <= x2)");
    line("IndexOfValue", "BM_IndexOfValue", "BM_Baseline_ScanValue", "");
    line("MakeDT", "BM_MakeDT", "BM_Baseline_Filter", "");
    // The same two table operations measured again against a full split and rejoin of the text.
    line("IndexOfValue", "BM_IndexOfValue", "BM_Baseline_SplitJoin", "");
    line("MakeDT", "BM_MakeDT", "BM_Baseline_SplitJoin", "");
    std::printf("Memory per row: table %.0f bytes (target <= 1536), split QStringLists %.0f bytes\n",
                tableBytes, splitBytes);
    benchmark::Shutdown();
    return 0;
}
