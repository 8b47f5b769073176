/*
 * Tests NotesImport, which files text files from disk as notes into one category. The rename hook,
 * installed through StubFileEnv, logs each atomic write by target path and can be made to fail for
 * one target. Tests use it to count how often each table is written and to force a failing save.
 * Cases cover a large batch saved with one write per table, decoding by byte-order mark and code
 * page, and per-file problems reported in input order while the other files come in. A failed save
 * must leave tables, bodies and numbering as they were.
 */
#include "notes/NotesImport.h"

#include "NotesFixture.h"
#include "StoreTestHelpers.h"
#include "notes/NoteRow.h"

#include <QDirIterator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The renames of atomic writes, by target: each is one write of that file.
QStringList gRenamed;
// This holds the suffix of the target whose rename fails; when it is empty, every rename goes
// through.
QByteArray gFailRenameOf;

// The target is recorded first, so failed attempts count as writes too. The hook then either fails
// with EIO or does the real rename.
int countingRename(const char* from, const char* to) {
    gRenamed << QString::fromLocal8Bit(to);
    if (!gFailRenameOf.isEmpty() && QByteArray(to).endsWith(gFailRenameOf)) {
        errno = EIO;
        return -1;
    }
    return ::rename(from, to);
}

class NotesImportTest : public NotesFixture {
protected:
    void SetUp() override {
        NotesFixture::SetUp();
        gRenamed.clear();
        gFailRenameOf.clear();
        // This is set before open(), so the store created here uses the counting hook for its
        // writes.
        env.fileEnv = &files;
        store = open();
        in = dir.path() + QStringLiteral("/in/");
        QDir().mkpath(in);
    }
    // The failure switch is cleared even when a test stops early at a failed ASSERT, so it cannot
    // carry into the next test.
    void TearDown() override { gFailRenameOf.clear(); }

    QString file(const QString& name, const QByteArray& bytes) {
        writeBytes(in + name, bytes);
        return in + name;
    }

    // Each run makes a fresh NotesImport against the same store, using category 1 and Western
    // unless a case says otherwise.
    NotesImport::Result run(const QStringList& paths, int category = 1, CodePage page = CodePage::Western) {
        NotesImport import(*store, page);
        return import.Run(paths, category);
    }

    // This counts logged targets ending in suffix, such as "/Text/1.dat" for category 1's notes
    // table.
    int writesOf(const QString& suffix) const {
        int n = 0;
        for (const QString& path : gRenamed)
            n += path.endsWith(suffix);
        return n;
    }

    // The list is sorted, so two listings compare equal whatever order the directory gives.
    QStringList bodyFiles() const {
        QStringList out;
        QDirIterator it(data + QStringLiteral("TextFiles"), QDir::Files);
        while (it.hasNext())
            out << it.next();
        out.sort();
        return out;
    }

    QString bodyOf(const TRow* row) const { return store->ReadTextBody(row).text; }

    StubFileEnv files{nullptr, nullptr, countingRename};
    std::unique_ptr<NotesStore> store;
    QString in;
};

} // namespace

TEST_F(NotesImportTest, ManyFilesOneWriteOfTheTableTheLastFileFirst) {
    // Each body is one synced write; the table is written once whatever the count.
    constexpr int count = 300;
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << file(QStringLiteral("n%1.txt").arg(i), QStringLiteral("note %1").arg(i).toUtf8());
    {
        // The first file is back-dated so its modified cell can be checked against a known time.
        QFile first(paths[0]);
        ASSERT_TRUE(first.open(QIODevice::ReadWrite));
        ASSERT_TRUE(first.setFileTime(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)), QFileDevice::FileModificationTime));
    }
    int progress = 0;
    NotesImport import(*store, CodePage::Western);
    import.OnProgress = [&](int done, int total) {
        EXPECT_EQ(done, ++progress);
        EXPECT_EQ(total, count);
    };
    // Writes made during open() are cleared, so only the import's renames are counted.
    gRenamed.clear();
    const NotesImport::Result result = import.Run(paths, 1);
    ASSERT_TRUE(result.saved()) << result.error.toStdString();
    EXPECT_EQ(result.imported, count);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(progress, count);
    // However many files come in, the notes table and Text.dat are each renamed into place once.
    EXPECT_EQ(writesOf(QStringLiteral("/Text/1.dat")), 1);
    EXPECT_EQ(writesOf(QStringLiteral("/Text.dat")), 1);

    TDataTable* notes = store->CreateFileDT(1);
    ASSERT_EQ(notes->ItemCount(), count);
    // Imported notes end up in reverse order: the last path is row 0 and the first is the last
    // row. "first" and "last" here name input order.
    const NoteRow first(notes->Items(count - 1));
    const NoteRow last(notes->Items(0));
    EXPECT_EQ(first.caption(), "n0");
    EXPECT_EQ(last.caption(), QStringLiteral("n%1").arg(count - 1));
    // Numbers rise by one per file in input order. With 300 files, the last number is the first
    // plus 299.
    EXPECT_EQ(last.number(), first.number() + count - 1);
    // The source cell keeps the full input path. The modified cell is the file's own time,
    // formatted by the environment.
    EXPECT_EQ(cell(notes->Items(count - 1), NotesStore::ncSourceFile), paths[0]);
    EXPECT_EQ(cell(notes->Items(count - 1), NotesStore::ncModified),
              env.dateTimeText(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9))));
    EXPECT_EQ(bodyOf(notes->Items(0)), QStringLiteral("note %1").arg(count - 1));

    // On disk as in memory.
    store.reset();
    store = open();
    ASSERT_EQ(store->CreateFileDT(1)->ItemCount(), count);
    EXPECT_EQ(bodyOf(store->CreateFileDT(1)->Items(count - 1)), "note 0");
}

TEST_F(NotesImportTest, EncodingsAreReadAsTheProgramReadsTextFiles) {
    const QString text = QString::fromUtf8("Grüße, 中文 𐐀");
    // This encodes the same text in a named codec, for the UTF-16 cases that carry a byte-order
    // mark.
    auto encoded = [&](const char* codec) { return QByteArray(QStringEncoder(codec).encode(text)); };
    struct Case {
        const char* name;
        QByteArray bytes;
        CodePage page;
        QString expected;
    };
    // A byte-order mark selects UTF-8 or UTF-16 whatever the code page, and plain UTF-8 is read
    // correctly under Western. Otherwise the page decides: Western maps the Latin case's last byte
    // to € as its expected text shows, and Chinese reads GB18030.
    const Case cases[] = {
        {"utf8.txt", text.toUtf8(), CodePage::Western, text},
        {"utf8bom.txt", "\xEF\xBB\xBF" + text.toUtf8(), CodePage::Chinese, text},
        {"utf16le.txt", "\xFF\xFE" + encoded("UTF-16LE"), CodePage::Western, text},
        {"utf16be.txt", "\xFE\xFF" + encoded("UTF-16BE"), CodePage::Western, text},
        {"latin.txt", "Gr\xFC\xDF" "e \x80", CodePage::Western, QString::fromUtf8("Grüße €")},
        {"gb.txt", QByteArray(QStringEncoder("GB18030").encode(QString::fromUtf8("中文笔记"))), CodePage::Chinese,
         QString::fromUtf8("中文笔记")},
    };
    for (const Case& c : cases) {
        const NotesImport::Result result = run({file(c.name, c.bytes)}, 1, c.page);
        ASSERT_EQ(result.imported, 1) << c.name;
        EXPECT_EQ(bodyOf(store->CreateFileDT(1)->Items(0)), c.expected) << c.name;
        // The caption is the file name without its last extension.
        EXPECT_EQ(NoteRow(store->CreateFileDT(1)->Items(0)).caption(), QFileInfo(c.name).completeBaseName());
    }
}

TEST_F(NotesImportTest, FilesThatCannotBeTakenAreNamedAndTheRestComeIn) {
    using Problem = NotesImport::Problem;
    QFile large(in + QStringLiteral("large.txt"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // One byte over MaxFileBytes is enough to be refused as TooLarge.
    ASSERT_TRUE(large.resize(NotesImport::MaxFileBytes + 1)); // sparse: nothing to write
    large.close();
    const QString fifo = in + QStringLiteral("pipe.txt");
    // Opening a FIFO that has no writer for reading would block. The test expects it to be
    // reported as NotAFile.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << std::strerror(errno);
    struct Case {
        QString path;
        Problem problem;
    };
    // Failures are expected in the same order as these paths, each with its own Problem. A file
    // holding only a byte-order mark counts as Empty, and NUL bytes mark a file Binary even after
    // a mark.
    std::vector<Case> cases = {
        {in + QStringLiteral("missing.txt"), Problem::Missing},
        {in, Problem::NotAFile},
        {fifo, Problem::NotAFile},
        {large.fileName(), Problem::TooLarge},
        {file(QStringLiteral("empty.txt"), ""), Problem::Empty},
        {file(QStringLiteral("bom.txt"), "\xEF\xBB\xBF"), Problem::Empty},
        {file(QStringLiteral("image.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)), Problem::Binary},
        // A byte-order mark in front does not make NUL bytes text.
        {file(QStringLiteral("bom-nul.txt"), QByteArray("\xEF\xBB\xBF\0\0\0\0", 7)), Problem::Binary},
        {file(QStringLiteral("bom-nul1.txt"), QByteArray("\xEF\xBB\xBF\0", 4)), Problem::Binary},
        {file(QStringLiteral("utf16-nul.txt"), QByteArray("\xFF\xFE\0\0\0\0", 6)), Problem::Binary},
        {file(QStringLiteral("bom-data.bin"), QByteArray("\xEF\xBB\xBF" "ab\0\0cd", 9)), Problem::Binary},
    };
    // Root reads whatever the mode says.
    if (::geteuid() != 0) {
        const QString locked = file(QStringLiteral("secret.txt"), "secret");
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        cases.push_back({locked, Problem::Unreadable});
    }
    // Good files before and after the bad ones show that a problem does not stop the rest.
    QStringList paths{file(QStringLiteral("good.txt"), "good")};
    for (const Case& c : cases)
        paths << c.path;
    paths << file(QStringLiteral("fine.txt"), "fine");

    const NotesImport::Result result = run(paths);
    ASSERT_TRUE(result.saved());
    // total counts every path given, while imported counts only the two good files.
    EXPECT_EQ(result.total, int(paths.size()));
    EXPECT_EQ(result.imported, 2);
    ASSERT_EQ(result.failures.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(result.failures[i].path, cases[i].path);
        EXPECT_EQ(result.failures[i].problem, cases[i].problem) << cases[i].path.toStdString();
        EXPECT_FALSE(result.failures[i].reason.isEmpty());
    }
    // Later files land above earlier ones, so "fine" is row 0 and "good" is row 1.
    EXPECT_EQ(NoteRow(store->CreateFileDT(1)->Items(0)).caption(), "fine");
    EXPECT_EQ(NoteRow(store->CreateFileDT(1)->Items(1)).caption(), "good");

    // Nothing readable: no write at all.
    gRenamed.clear();
    EXPECT_EQ(run({in + QStringLiteral("missing.txt")}).imported, 0);
    // When there is nothing to import, the store writes no file at all.
    EXPECT_TRUE(gRenamed.isEmpty());
}

TEST_F(NotesImportTest, AFailedWriteFilesNothingAndLeavesTheFilesAsTheyWere) {
    ASSERT_TRUE(store->CreateText(QStringLiteral("kept"), 1));
    // The category table and the body folder are captured here, so the test can show a failed
    // import leaves both unchanged.
    const QByteArray table = readBytes(data + QStringLiteral("Text/1.dat"));
    const QStringList bodies = bodyFiles();
    const QStringList paths = {file(QStringLiteral("a.txt"), "a"), file(QStringLiteral("b.txt"), "b"),
                               file(QStringLiteral("c.txt"), "c")};

    // A full disk from the start, and a notes table that alone cannot be written.
    for (int round = 0; round < 2; ++round) {
        NotesImport::Result result;
        if (round == 0) {
            // The FailingWrites object lives only inside this branch, so round 1 runs with working
            // writes except the rename onto the notes table.
            FailingWrites full(files);
            result = run(paths);
        } else {
            // Only the rename onto category 1's table fails. Any bodies written before it must not
            // remain, which the bodyFiles check confirms.
            gFailRenameOf = "/Text/1.dat";
            result = run(paths);
            gFailRenameOf.clear();
        }
        EXPECT_FALSE(result.saved()) << round;
        EXPECT_FALSE(result.error.isEmpty()) << round;
        EXPECT_EQ(result.imported, 0) << round;
        // The in-memory table still holds only the kept note, with none of a, b or c.
        ASSERT_EQ(store->CreateFileDT(1)->ItemCount(), 1) << round;
        EXPECT_EQ(bodyOf(store->CreateFileDT(1)->Items(0)), "kept");
        EXPECT_EQ(readBytes(data + QStringLiteral("Text/1.dat")), table) << round;
        EXPECT_EQ(bodyFiles(), bodies) << round;
    }

    // The next import goes through and gives no number twice.
    const NotesImport::Result result = run(paths);
    ASSERT_TRUE(result.saved()) << result.error.toStdString();
    TDataTable* notes = store->CreateFileDT(1);
    ASSERT_EQ(notes->ItemCount(), 4);
    QSet<int> numbers;
    for (int i = 0; i < notes->ItemCount(); ++i)
        numbers.insert(NoteRow(notes->Items(i)).number());
    // All four numbers are distinct, so numbers handed out in the failed rounds do not clash with
    // the kept note or with each other.
    EXPECT_EQ(numbers.size(), 4);
    // c, the last path, is row 0.
    EXPECT_EQ(bodyOf(notes->Items(0)), "c");
}
