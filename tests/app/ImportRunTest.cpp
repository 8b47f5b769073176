/*
 * Checks that ImportRun reads files off the caller's thread yet files the same notes and failures
 * as a NotesImport run done in place on another type index. Each test builds a folder of generated
 * text files mixed with a missing, an empty and a binary path. It starts a run on the ordinary
 * type and waits on the finished signal through QSignalSpy. It then compares the Result carried by
 * that signal, and the stored captions and bodies, against inPlace on the drafts type. FilingHeld
 * and SetHeldChars let a test pause filing and cap how much text is read ahead.
 */
#include "NotesActionsFixture.h"
#include "app/ImportRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

class ImportRunTest : public NotesActionsTest {
protected:
    void SetUp() override {
        NotesActionsTest::SetUp();
        // Every written file lands in this subfolder of the fixture's temporary dir, and the
        // missing.txt path is built in the same folder.
        folder = dir.path() + "/in/";
        QDir().mkpath(folder);
    }
    // Writes bytes to folder/name and returns the full path; a failed open is reported as a test
    // failure, but the path is still returned.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(folder + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // Files of text with one a reader must leave out of each kind it can meet.
    QStringList files(int count, int bytes) {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << write(QStringLiteral("f%1.txt").arg(i), QByteArray(bytes, char('a' + i % 26)));
        // The inserts shift the generated files: with count 8 the list holds 11 paths, f0 first,
        // then missing, empty and binary, then f1 to f7; count must be at least 1 for the insert
        // at 1.
        paths.insert(1, folder + "missing.txt");
        paths.insert(2, write("empty.txt", ""));
        paths.insert(3, write("binary.dat", QByteArray("\x00\x01bin", 5)));
        return paths;
    }
    QStringList notesOf(int typeIndex) {
        QStringList texts;
        // Joins caption and body of each row with '|' so two types can be compared row by row in
        // order.
        for (int r = 0; r < table(typeIndex).ItemCount(); ++r)
            texts << caption(typeIndex, r) + '|' + body(typeIndex, r);
        return texts;
    }
    static QStringList failuresOf(const NotesImport::Result& result) {
        QStringList lines;
        for (const NotesImport::Failure& f : result.failures)
            lines << QFileInfo(f.path).fileName() + ' ' + QString::number(int(f.problem)) + ' ' + f.reason;
        return lines;
    }
    // The import done on the spot, as before the worker: what every run must match.
    NotesImport::Result inPlace(const QStringList& paths, int typeIndex) {
        NotesImport import(notes(), session->texts().TextCodePage());
        return import.Run(paths, typeIndex);
    }

    QString folder;
};

} // namespace

TEST_F(ImportRunTest, TheLoopKeepsTurningWhileTheFilesAreReadAndTheNotesAreAsBefore) {
    const QStringList paths = files(8, 256 * 1024);
    ImportRun run(notes(), session->texts().TextCodePage());
    QSignalSpy finished(&run, &ImportRun::finished);
    QList<int> progress;
    // Total must be the full path count, including the three bad paths, on every progress call.
    QObject::connect(&run, &ImportRun::progress, [&](int done, int total) {
        EXPECT_EQ(total, paths.size());
        progress << done;
    });
    int ticks = 0;
    int ticksAtEnd = -1;
    QTimer timer;
    // A zero-interval timer fires once per event-loop turn, so ticks counts the turns taken before
    // finished.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    QObject::connect(&run, &ImportRun::finished, [&] { ticksAtEnd = ticks; });
    timer.start(0);

    run.Start(paths, ordinary());
    // Start returns before anything is filed, so the table is still empty and finished has not
    // fired yet.
    EXPECT_EQ(table(ordinary()).ItemCount(), 0) << "nothing is read or filed on the caller's thread";
    EXPECT_TRUE(finished.isEmpty());
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_GT(ticksAtEnd, 0) << "the event loop turned while the files were read";
    QList<int> counted;
    // Progress is expected once per path, counting 1 to 11 in order with no repeats or gaps.
    for (int i = 1; i <= paths.size(); ++i)
        counted << i;
    EXPECT_EQ(progress, counted);

    const auto result = finished.at(0).at(0).value<NotesImport::Result>();
    // The in-place import goes to drafts so its notes sit beside the run's notes for comparison.
    const NotesImport::Result before = inPlace(paths, drafts());
    EXPECT_EQ(result.total, before.total);
    EXPECT_EQ(result.imported, 8);
    EXPECT_EQ(result.imported, before.imported);
    EXPECT_TRUE(result.saved());
    EXPECT_EQ(failuresOf(result), failuresOf(before));
    // The three failures are the missing, empty and binary paths; all eight text files import.
    EXPECT_EQ(failuresOf(result).size(), 3);
    EXPECT_TRUE(notesOf(ordinary()) == notesOf(drafts()));
    EXPECT_EQ(caption(ordinary(), 0), "f7") << "the last file first";
}

TEST_F(ImportRunTest, BeyondTheHeldTextsAndWhileFilingIsHeldNothingChangesButTheTiming) {
    const QStringList paths = files(6, 1000);
    ImportRun run(notes(), session->texts().TextCodePage());
    run.SetHeldChars(1500); // two files read ahead, the rest while filing
    bool held = true;
    // While FilingHeld returns true the run must not file; the test flips held to false to let it
    // go on.
    run.FilingHeld = [&] { return held; };
    QSignalSpy finished(&run, &ImportRun::finished);
    QSignalSpy progress(&run, &ImportRun::progress);
    run.Start(paths, ordinary());
    // A dialog holds rows: the filing waits for it.
    QTest::qWait(3 * ImportRun::HeldRetryMs);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(table(ordinary()).ItemCount(), 0);
    EXPECT_LT(progress.size(), paths.size()) << "the rest are read when filing";
    held = false;
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(progress.size(), paths.size());
    EXPECT_EQ(progress.last().at(0).toInt(), paths.size());

    const auto result = finished.at(0).at(0).value<NotesImport::Result>();
    const NotesImport::Result before = inPlace(paths, drafts());
    EXPECT_EQ(result.imported, 6);
    EXPECT_EQ(failuresOf(result), failuresOf(before));
    EXPECT_TRUE(notesOf(ordinary()) == notesOf(drafts()));
}

TEST_F(ImportRunTest, ARunEndedBeforeFilingFilesNothingAndAFailedWriteFilesNothing) {
    // Destroying the run at the end of this scope, while large files are still being read, must
    // file nothing even after a later wait lets queued work run.
    const QStringList paths = files(6, 256 * 1024);
    {
        ImportRun run(notes(), session->texts().TextCodePage());
        run.Start(paths, ordinary());
    }
    QTest::qWait(50);
    EXPECT_EQ(table(ordinary()).ItemCount(), 0);

    // A category gone by the time the files are filed: the batch fails whole.
    ImportRun run(notes(), session->texts().TextCodePage());
    QSignalSpy finished(&run, &ImportRun::finished);
    // 4000 is passed as the type index; nothing is saved or imported, yet total still counts every
    // path.
    run.Start(paths, 4000);
    ASSERT_TRUE(finished.wait(10000));
    const auto result = finished.at(0).at(0).value<NotesImport::Result>();
    EXPECT_FALSE(result.saved());
    EXPECT_EQ(result.imported, 0);
    EXPECT_EQ(result.total, paths.size());
}
