// Protected stream speed beside the raw cipher, and saving a large notes table.

#include "crypto/CrypUtils.h"
#include "store/TDataTable.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cryptopp/cast.h>
#include <cryptopp/modes.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Makes a fixed, non-constant byte pattern: each byte keeps the low eight bits of i * 131 + 7, so
// byte 0 is 7, byte 1 is 138 and byte 2 is 13 (269 less 256). Every run and every benchmark sees
// the same input.
QByteArray payload(qsizetype size) {
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 131 + 7);
    return data;
}

// The baseline for the ratios printed at the end. The cipher object is built inside the loop, so
// the key schedule is paid in every timed run. Both argument sizes are whole multiples of the
// 8-byte CAST-128 block, which raw ECB and CBC processing without padding need.
void BM_RawCast128Ecb(benchmark::State& state) {
    const QByteArray data = payload(state.range(0));
    QByteArray out(data.size(), '\0');
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (auto _ : state) {
        CryptoPP::ECB_Mode<CryptoPP::CAST128>::Encryption ecb(key, sizeof key);
        ecb.ProcessData(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(data.constData()),
                        static_cast<size_t>(data.size()));
        // Keeps the compiler from discarding the enciphered output as unused.
        benchmark::DoNotOptimize(out.data());
    }
    // Counts plaintext bytes, so the reported rate is comparable across the four cipher
    // benchmarks.
    state.SetBytesProcessed(state.iterations() * data.size());
}

// The library's own CBC: each block waits for the one before, unlike ECB.
void BM_RawCast128Cbc(benchmark::State& state) {
    const QByteArray data = payload(state.range(0));
    QByteArray out(data.size(), '\0');
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // A fixed all-zero IV keeps every run identical; only the speed is measured here.
    const unsigned char iv[8] = {};
    for (auto _ : state) {
        CryptoPP::CBC_Mode<CryptoPP::CAST128>::Encryption cbc(key, sizeof key, iv);
        cbc.ProcessData(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(data.constData()),
                        static_cast<size_t>(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_EncryptToStream(benchmark::State& state) {
    const QByteArray data = payload(state.range(0));
    // One output buffer for all runs, as the raw cipher has.
    QByteArray out;
    out.reserve(data.size() + 32);
    for (auto _ : state) {
        // A new QBuffer each run over the same array; opening it write-only puts the write
        // position back at 0.
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        // The two number arguments are passed through unchanged in both stream benchmarks, so
        // decryption reads what the same call wrote.
        if (!EncryptToStream(data, "Ab12Cd34", 1, 2, buffer))
            state.SkipWithError("EncryptToStream failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_DecryptFromStream(benchmark::State& state) {
    const QByteArray data = payload(state.range(0));
    // Enciphered once before the loop, so only DecryptFromStream is timed.
    QByteArray enciphered;
    {
        QBuffer buffer(&enciphered);
        buffer.open(QIODevice::WriteOnly);
        EncryptToStream(data, "Ab12Cd34", 1, 2, buffer);
    }
    for (auto _ : state) {
        QBuffer buffer(&enciphered);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray plain = DecryptFromStream("Ab12Cd34", buffer);
        // An empty or short result from a failed decryption shows up as a size that differs from
        // the plaintext's.
        if (plain.size() != data.size())
            state.SkipWithError("DecryptFromStream failed");
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

// A notes table as the notes store keeps it: 20 cells per row, free-text
// columns escaped, the installation-style key, the stream layer.
const ByteSet kNotesConvert{0, 6, 9, 16};

// Three table properties, then rows made from 19 commas, which gives 20 empty cells each. Only
// some cells are filled; the escaped columns 0, 6, 9 and 16 get commas, bars and non-ASCII text so
// that escaping and encoding are part of the work.
void fillNotes(TDataTable& t, int rows) {
    t.SetPropCount(3);
    t.Props(0)->SetText("Notes");
    for (int r = 0; r < rows; ++r) {
        TRow* row = t.AddItem(QString(19, u','));
        row->Items(0)->SetText(QStringLiteral("Note title %1, with a comma | and a bar").arg(r));
        row->Items(1)->SetValue(r + 1);
        row->Items(2)->SetText("2026-12-13 09:30:00");
        row->Items(3)->SetText("2026-12-13 09:31:00");
        // Spreads small numbers over the rows: 0 to 6 here, and every third row true in the next
        // cell.
        row->Items(4)->SetValue(r % 7);
        row->Items(5)->SetAsBool(r % 3 == 0);
        row->Items(6)->SetText(QString::fromUtf8("Ein kurzer Auszug des Textes, Grüße 世界 #%1").arg(r));
        row->Items(9)->SetText("source, window title");
        row->Items(16)->SetText("tag|other");
    }
}

// The table is filled once outside the loop; each run rewrites the same file. file_KB comes from
// the size after the last run.
void BM_NotesTableSave(benchmark::State& state) {
    QTemporaryDir dir;
    TDataTable t("Ab12Cd34", kNotesConvert);
    fillNotes(t, static_cast<int>(state.range(0)));
    const QString path = dir.filePath("Notes.dat");
    qint64 bytes = 0;
    for (auto _ : state) {
        if (!t.SaveAs(path))
            state.SkipWithError("SaveAs failed");
        bytes = QFileInfo(path).size();
    }
    state.counters["file_KB"] = static_cast<double>(bytes) / 1024.0;
}

void BM_NotesTableLoad(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Notes.dat");
    {
        TDataTable t("Ab12Cd34", kNotesConvert);
        fillNotes(t, static_cast<int>(state.range(0)));
        t.SaveAs(path);
    }
    // A fresh table each run, so Load starts empty and the row count after it must equal the
    // number written.
    for (auto _ : state) {
        TDataTable t("Ab12Cd34", kNotesConvert);
        t.Load(path);
        if (t.ItemCount() != state.range(0))
            state.SkipWithError("Load lost rows");
    }
}

// 2048 bytes is the size of a short note, 1 << 20 a large one; printRatios looks up these two
// sizes by name.
BENCHMARK(BM_RawCast128Ecb)->Arg(2048)->Arg(1 << 20);
BENCHMARK(BM_RawCast128Cbc)->Arg(2048)->Arg(1 << 20);
BENCHMARK(BM_EncryptToStream)->Arg(2048)->Arg(1 << 20);
BENCHMARK(BM_DecryptFromStream)->Arg(2048)->Arg(1 << 20);
// One size, in milliseconds, since a save of 10,000 rows takes far longer than a cipher pass.
BENCHMARK(BM_NotesTableSave)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotesTableLoad)->Arg(10000)->Unit(benchmark::kMillisecond);

// Keeps each run's CPU time (steadier than wall time on a shared machine) so that the ratios to the raw
// cipher can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Records first and then hands the runs on, so the console output is unchanged. Names such as
    // "BM_EncryptToStream/2048" are the keys printRatios searches for.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            FTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        std::printf("\n");
        // 1048576 is 1 << 20, matching the Arg given at registration.
        for (const char* size : {"2048", "1048576"}) {
            const auto raw = FTimes.find(std::string("BM_RawCast128Ecb/") + size);
            // When the ECB baseline was filtered out there is nothing to divide by, so that size
            // is skipped.
            if (raw == FTimes.end())
                continue;
            for (const char* op : {"BM_RawCast128Cbc/", "BM_EncryptToStream/", "BM_DecryptFromStream/"}) {
                const auto it = FTimes.find(op + std::string(size));
                if (it != FTimes.end())
                    std::printf("%s%s: %.2fx the CPU time of raw CAST-128 ECB\n", op, size,
                                it->second / raw->second);
            }
        }
    }

private:
    std::map<std::string, double> FTimes;
};

} // namespace

// The reporter must be the one passed to RunSpecifiedBenchmarks, or printRatios would find no
// times and print only a blank line.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
