/*
 * Exercises the companion's command runner against a temporary user folder. Helpers read and write
 * the command table through TDataTable with CompanionConvertSet. The fixture archives a small data
 * folder and then changes it, so a restore shows in the files. Recorder hands RunCompanionCommands
 * four lambdas: wait for the program, start it, report a message and report free bytes. Each call
 * is logged as an event, so tests compare the exact order of events. Further tests cover waiting
 * on the data-folder lock and, under JOT_WITH_APP, the hand-off that appends a row and starts the
 * companion, ending with a full run driven by a fake main program.
 */
#include "companion/Companion.h"

#include "app/backup/BackupContents.h"
#include "archive/ArchiveWriter.h"
#include "archive/CompanionCommand.h"

#ifdef JOT_WITH_APP
#include "app/CompanionHandOff.h"
#endif

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Creates missing parent folders first so fixtures can write nested paths such as Data/Text/1.dat;
// ASSERT_TRUE only leaves this void helper, so the calling test keeps running after a failed open.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Gives an empty array for a missing file as well as for an empty one, so callers cannot tell the
// two apart.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Loads the table under the same name and convert set the companion uses, and turns each item into
// the text of its cells, one string list per command row.
QList<QStringList> commandRows(const QString& userFolder) {
    TDataTable table(QString(), CompanionConvertSet());
    table.Load(userFolder + "/" + kCompanionTableName);
    QList<QStringList> rows;
    for (int i = 0; i < table.ItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < table.Items(i)->ItemCount(); ++c)
            cells << table.Items(i)->Items(c)->Text();
        rows << cells;
    }
    return rows;
}

// Writes command rows the way the hand-off does.
void writeCommands(const QString& userFolder, const QList<QStringList>& rows) {
    TDataTable table(QString(), CompanionConvertSet());
    // One empty item is added per row up front; Clear then drops whatever each new item starts
    // with, so a row ends up holding exactly the given cells.
    table.AddEmptyItem(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        table.Items(i)->Clear();
        for (const QString& cell : rows.at(i))
            table.Items(i)->AddItem(cell);
    }
    // Saves under kCompanionTableName in the user folder, the name RunCompanionCommands reads.
    ASSERT_TRUE(table.SaveAs(userFolder + "/" + kCompanionTableName));
}

// Builds a ten-column restore row: code 2, two message columns, -1 and 6, then the archive path,
// the data folder, the digest, an empty column and 0. The digest defaults to empty, as the
// missing-archive case uses it.
QStringList restoreRow(const QString& archive, const QString& data, const QString& digest = QString()) {
    return {"2", "Restoring", "Restarting", "-1", "6", archive, data, digest, "", "0"};
}
// Restart row of the same ten-column shape with code 1 and no paths; it equals what
// RestartCommandRow("Restarting") builds.
const QStringList kRestartRow{"1", "Restarting", "", "-1", "1", "", "", "", "", "0"};

// Each lambda from hooks() appends to events, so a test can assert both which hooks ran and in
// what order.
struct Recorder {
    QStringList events;
    // When false, the wait hook fills in a holder and returns false, as if the program never let
    // go of its data folder.
    bool programEnded = true;
    qint64 freeBytes = -1; // as the file system says: unknown
    CompanionHooks hooks() {
        return {
            [this](QString* holder) {
                events << "wait";
                // The holder is filled only when the wait fails; the still-running test looks for
                // this text in the error message.
                if (!programEnded)
                    *holder = "jotfolio (process 7, host here)";
                return programEnded;
            },
            [this] {
                events << "start";
                return true;
            },
            [this](const QString& text, bool isError) { events << (isError ? "error: " : "note: ") + text; },
            [this](const QString&) { return freeBytes; }};
    }
};

// Each test gets a fresh temporary folder. The user folder and archive path hold a comma, a space
// and a pipe, so columns carrying paths must survive separator characters.
struct CompanionFixture : ::testing::Test {
    QTemporaryDir tmp;
    QString user, data, archive;
    void SetUp() override {
        user = tmp.path() + "/User, Jo";
        data = user + "/Data";
        archive = tmp.path() + "/My, backups|2026/Jotfolio_Data_2026_12_13.bak";
        writeFile(data + "/Config.db", "config at backup");
        writeFile(data + "/Text/1.dat", "notes at backup");
        writeFile(data + "/TextFiles/1.txt", "body at backup");
        QDir().mkpath(QFileInfo(archive).path());
        // The archive is written from the data folder as it stood at backup time, holding three
        // files.
        ArchiveFileList list = BackupFileList(data);
        // A restore row succeeds only with a digest of this same key and password pair; a digest
        // of another password gives the wrong-password case.
        ASSERT_TRUE(WriteArchive(archive, data, ArchivePasswordDigest("Ab3dE6gH", "pw"), list, "Ab3dE6gH"));
        // Changing Config.db and adding 2.txt after the backup lets tests tell a restored file
        // (Config.db gets its old text back) from one the restore leaves alone (2.txt stays).
        writeFile(data + "/Config.db", "config changed");
        writeFile(data + "/TextFiles/2.txt", "body added later");
    }
};

} // namespace

using CompanionCommands = CompanionFixture;

TEST_F(CompanionCommands, RestoresThenStartsOnceAndEmptiesTheTable) {
    // A restore row followed by a restart row: only one wait and one start are expected, even
    // though both rows end in a restart.
    writeCommands(user, {restoreRow(archive, data, ArchivePasswordDigest("Ab3dE6gH", "pw")), kRestartRow});
    Recorder recorder;
    EXPECT_EQ(RunCompanionCommands(user, recorder.hooks()), 0);
    EXPECT_EQ(recorder.events, QStringList({"wait", "start"}));
    EXPECT_EQ(readFile(data + "/Config.db"), "config at backup");
    // 2.txt was not in the archive and survives, so the restore overwrites archived files without
    // clearing the folder.
    EXPECT_EQ(readFile(data + "/TextFiles/2.txt"), "body added later");
    EXPECT_TRUE(commandRows(user).isEmpty());
    // The only entries left in the user folder are the data folder and the emptied table, with no
    // temporary files, hidden ones included.
    EXPECT_EQ(QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"Data", kCompanionTableName}));
}

TEST_F(CompanionCommands, FailedRestoreSaysWhyAndLeavesTheDataAlone) {
    struct Case {
        const char* what;
        QStringList row;
        const char* reason;
        bool restarts = true;
        qint64 freeBytes = -1;
    };
    // The archive's three files hold 45 bytes.
    const QList<Case> cases = {
        {"no room", restoreRow(archive, data, ArchivePasswordDigest("Ab3dE6gH", "pw")), "free", true, 44},
        {"wrong password", restoreRow(archive, data, ArchivePasswordDigest("Ab3dE6gH", "guess")), "password"},
        {"missing archive", restoreRow(tmp.path() + "/none.bak", data), "Cannot open"},
        {"relative data folder", restoreRow(archive, "Data"), "full path"},
        {"damaged row", {"2", "Restoring", "x"}, "unknown command", false},
    };
    // Each case rewrites the table with a single row and expects exit code 1, an error as the
    // second event and the data folder untouched.
    for (const Case& c : cases) {
        writeCommands(user, {c.row});
        Recorder recorder;
        recorder.freeBytes = c.freeBytes;
        EXPECT_EQ(RunCompanionCommands(user, recorder.hooks()), 1) << c.what;
        // A restore row yields a wait, an error and a start; the damaged row yields only two
        // events and no start.
        ASSERT_EQ(recorder.events.size(), c.restarts ? 3 : 2) << c.what;
        EXPECT_TRUE(recorder.events.at(1).startsWith("error: ")) << c.what;
        EXPECT_TRUE(recorder.events.at(1).contains(c.reason)) << recorder.events.at(1).toStdString();
        // Only a well-formed row of ten cells has a message column, and the error then names the
        // command by its text.
        if (c.row.size() == 10) {
            EXPECT_TRUE(recorder.events.at(1).contains("Restoring")) << c.what;
        }
        if (c.restarts) {
            EXPECT_EQ(recorder.events.at(2), "start") << c.what;
        }
        // Config.db still holds its text from after the backup, so no case restored anything, not
        // even in part.
        EXPECT_EQ(readFile(data + "/Config.db"), "config changed") << c.what;
        // Even a failed row is taken out of the table.
        EXPECT_TRUE(commandRows(user).isEmpty()) << c.what;
        EXPECT_EQ(QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"Data", kCompanionTableName}))
            << c.what;
    }
}

TEST_F(CompanionCommands, ProgramStillRunningDropsTheCommandsUndoneAndStartsItAgain) {
    writeCommands(user, {restoreRow(archive, data, ArchivePasswordDigest("Ab3dE6gH", "pw"))});
    Recorder recorder;
    recorder.programEnded = false;
    // The wait hook refuses, so the restore never runs; the row is still dropped and the program
    // is started once more.
    EXPECT_EQ(RunCompanionCommands(user, recorder.hooks()), 1);
    ASSERT_EQ(recorder.events.size(), 3);
    // The holder text from the wait hook is quoted in the error.
    EXPECT_TRUE(recorder.events.at(1).contains("still in use by jotfolio (process 7")) << recorder.events.at(1).toStdString();
    EXPECT_TRUE(recorder.events.at(1).contains("nothing was restored"));
    // No window, no tray icon would be worse: Jotfolio comes back (or to the front).
    EXPECT_EQ(recorder.events.at(2), "start");
    EXPECT_EQ(readFile(data + "/Config.db"), "config changed");
    EXPECT_TRUE(commandRows(user).isEmpty());

    // No table, or a file that is not one: no work, not even a wait.
    QFile::remove(user + "/" + kCompanionTableName);
    // The empty string stands for no table at all, left by the removal above; the second entry
    // writes plain text under the table's name.
    for (const char* table : {"", "not a table"}) {
        if (*table)
            writeFile(user + "/" + kCompanionTableName, table);
        Recorder idle;
        // Exit code 0 with no events: neither the wait hook nor the start hook is called.
        EXPECT_EQ(RunCompanionCommands(user, idle.hooks()), 0) << table;
        EXPECT_TRUE(idle.events.isEmpty()) << table;
    }
}

// Another copy of the program (on another data folder) runs from the same file the
// whole time: only the holder of this folder's lock is waited for.
TEST(CompanionWait, WaitsForTheHolderOfThisDataFolderOnly) {
    QTemporaryDir tmp;
    const QString data = tmp.path() + "/Data/";
    ASSERT_TRUE(QDir().mkpath(data));
    // A copy of sleep under the main program's file name runs for 30 seconds. A wait that matched
    // processes by program name would not finish within the limit checked below.
    const QString program = tmp.path() + "/" + kMainProgram;
    ASSERT_TRUE(QFile::copy("/bin/sleep", program));
    QProcess otherCopy;
    otherCopy.start(program, {"30"});
    ASSERT_TRUE(otherCopy.waitForStarted());

    // Takes this folder's lock the way the program does, naming a socket path.
    auto jotfolio = std::make_unique<DataFolderLock>(data);
    ASSERT_EQ(jotfolio->tryTake(DataFolderLock::Holder::self(DataFolderLock::Program, "/run/x.sock")),
              DataFolderLock::State::Taken);
    QString holder;
    // With a limit of 200, HoldDataFolder gives up while the lock is taken, returns null and
    // reports who holds it.
    EXPECT_EQ(HoldDataFolder(data, 200, &holder), nullptr);
    EXPECT_TRUE(holder.startsWith("jotfolio (process ")) << holder.toStdString();

    // Another thread destroys the lock after about 300 ms, which releases it while HoldDataFolder
    // below is waiting.
    std::thread ends([&jotfolio] {
        QThread::msleep(300);
        jotfolio.reset();
    });
    QElapsedTimer waited;
    waited.start();
    const std::unique_ptr<DataFolderLock> held = HoldDataFolder(data, 10000);
    ends.join();
    ASSERT_NE(held, nullptr);
    EXPECT_LT(waited.elapsed(), 5000) << "the other copy of the program is not waited for";
    // Held until the program is started again: nobody writes under the restore.
    DataFolderLock jotctl(data);
    // The lock returned by HoldDataFolder is still in force, so a second taker gets Held.
    EXPECT_EQ(jotctl.tryTake(DataFolderLock::Holder::self("jotctl")), DataFolderLock::State::Held);
    // Stops the sleeping copy before the temporary folder is removed.
    otherCopy.kill();
    otherCopy.waitForFinished();
}

#ifdef JOT_WITH_APP

TEST(CompanionHandOff, AppendsTheRowAndStartsTheCompanionWithFourArguments) {
    QTemporaryDir tmp;
    const QString user = tmp.path() + "/user";
    const QString program = tmp.path() + "/prog";
    QDir().mkpath(user);
    writeCommands(user, {kRestartRow});
    // A shell script under the companion's name writes each argument on its own line into args
    // beside itself, so the test can read what the companion was started with.
    writeFile(program + "/Tendrel", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n");
    // Owner execute permission lets the hand-off start the script.
    QFile::setPermissions(program + "/Tendrel", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const CompanionLaunch launch{program, user, "Jotfolio", "Blue Sky", "Jotfolio, notes"};
    // The messages carry a comma and a pipe, and so do the archive and data paths, to show which
    // columns come back escaped.
    const QStringList row =
        RestoreCommandRow("Restoring, wait", "Restart|now", "/b/My, backups|x/J.bak", "/u/Da,ta", "ABC");
    QString error;
    ASSERT_TRUE(CompanionHandOff(launch, row, &error)) << error.toStdString();

    const auto rows = commandRows(user);
    // The restart row already in the table stays first, and the new row is appended after it.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0), kRestartRow);
    // Paths and digest come back whole; the unescaped message columns lose their separators only.
    EXPECT_EQ(rows.at(1), QStringList({"2", "Restoring\uFF0C wait", "Restart\uFF5Cnow", "-1", "6",
                                       "/b/My, backups|x/J.bak", "/u/Da,ta", "ABC", "", "0"}));
    // RestartCommandRow fills the same ten-column shape with code 1 and only the message.
    EXPECT_EQ(RestartCommandRow("Go"), QStringList({"1", "Go", "", "-1", "1", "", "", "", "", "0"}));

    // The script's output may appear after the hand-off returns, so the test polls up to 10000 ms
    // for args, then waits 100 ms more so the script can finish writing.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(program + "/args") && !deadline.hasExpired())
        QThread::msleep(20);
    QThread::msleep(100);
    // Four arguments: the user folder, then the three strings that follow the two folders in
    // CompanionLaunch, each kept whole despite its spaces and commas.
    EXPECT_EQ(readFile(program + "/args"), user.toUtf8() + "\nJotfolio\nBlue Sky\nJotfolio, notes\n");

    // Without a companion to start, the row is taken out again.
    QFile::remove(program + "/Tendrel");
    // With the script gone the start fails and the hand-off returns false. The Go row it appended
    // is taken out again, which leaves the two earlier rows.
    EXPECT_FALSE(CompanionHandOff(launch, RestartCommandRow("Go"), &error));
    EXPECT_EQ(commandRows(user).size(), 2);
}

TEST(CompanionHandOff, ADamagedTableGivesWayToTheNewRow) {
    QTemporaryDir tmp;
    const QString user = tmp.path() + "/user";
    const QString program = tmp.path() + "/prog";
    // Text that is not a table sits under the table's name; the hand-off replaces it with a table
    // holding only the new row.
    writeFile(user + "/" + kCompanionTableName, "not a table");
    QDir().mkpath(program);
    // /bin/true under the companion's name starts and exits with success.
    ASSERT_TRUE(QFile::copy("/bin/true", program + "/Tendrel"));

    QString error;
    ASSERT_TRUE(CompanionHandOff({program, user, "Jotfolio", "", ""}, RestartCommandRow("Go"), &error))
        << error.toStdString();
    // Kept, the damaged rest would reach the companion as an unknown command.
    EXPECT_EQ(commandRows(user), QList<QStringList>{RestartCommandRow("Go")});
}

TEST_F(CompanionFixture, MainProgramHandsOffAndTendrelRestoresAndRestartsIt) {
    const QString program = tmp.path() + "/prog";
    QDir().mkpath(program);
    // The built companion and the fake program sit side by side, as the fake program passes its
    // own folder to CompanionLaunch.
    ASSERT_TRUE(QFile::copy(JOT_BIN_DIR "/Tendrel", program + "/Tendrel"));
    ASSERT_TRUE(QFile::copy(JOT_FAKE_PROGRAM, program + "/" + kMainProgram));
    const QString log = tmp.path() + "/log";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DISPLAY and WAYLAND_DISPLAY are removed, so the companion and the restarted program run
    // without a graphical session.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // The fake program appends each step it reaches to this log.
    env.insert("JOT_FAKE_LOG", log);
    QProcess main;
    main.setProcessEnvironment(env);
    // The fake program takes the lock, hands off the restore, lingers, then writes Config.db and
    // exits, which ends the companion's wait.
    main.start(program + "/" + kMainProgram,
               {"hand-off", user, archive, data, ArchivePasswordDigest("Ab3dE6gH", "pw")});
    ASSERT_TRUE(main.waitForFinished(20000));
    EXPECT_EQ(main.exitCode(), 0);

    QDeadlineTimer deadline(30000);
    // Polls up to 30000 ms until the restarted fake program logs started.
    while (!readFile(log).contains("started") && !deadline.hasExpired())
        QThread::msleep(50);
    // The restore came after the program's last save, and the program came back.
    EXPECT_EQ(readFile(log), "running\nexited\nstarted\n");
    // Config.db holds the backup's text rather than what the fake program saved on exit, so the
    // restore ran after the program had let go.
    EXPECT_EQ(readFile(data + "/Config.db"), "config at backup");
    EXPECT_EQ(readFile(data + "/Text/1.dat"), "notes at backup");
    EXPECT_EQ(readFile(data + "/TextFiles/2.txt"), "body added later");
    EXPECT_TRUE(commandRows(user).isEmpty());
}

#endif
