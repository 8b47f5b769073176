/*
 * Checks that whole-file saves and the piecewise AtomicFileWriter change the target only at
 * commit, so it holds either the old or the new content and no temporary file is left. StubFileEnv
 * swaps in the write, fsync and rename calls, which lets the stubs below inject short writes and a
 * failure at each step. Further tests cover file modes, names near the length limit, a missing
 * folder, a full 1 MB tmpfs and a process killed in the middle of a save.
 */
#include "util/AtomicFile.h"

#include "StoreTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Passes on at most 3 bytes per call, so "new content" (11 bytes) takes four writes of 3, 3, 3 and
// 2 bytes; a writer that took one short return for the end would store a cut-off file.
long shortWrite(int fd, const void* buf, unsigned long count) {
    return ::write(fd, buf, count > 3 ? 3 : count);
}
// Reports an I/O error, as if flushing the written data to disk had failed.
int failingFsync(int) {
    errno = EIO;
    return -1;
}
// EXDEV is the error a rename across file systems gives, so the save fails at its very last step.
int failingRename(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

} // namespace

// Replacing with longer text and then with nothing checks that no old bytes survive; a single file
// in the folder shows no temporary remains.
TEST(AtomicFile, ReplacesAndCreates) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dat");
    ASSERT_TRUE(WriteFileAtomic(path, "first"));
    ASSERT_TRUE(WriteFileAtomic(path, "second, longer"));
    EXPECT_EQ(readAll(path), "second, longer");
    ASSERT_TRUE(WriteFileAtomic(path, QByteArray()));
    EXPECT_EQ(readAll(path), "");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// Written in pieces, the target changes only at commit; a writer given up
// half-way leaves the old file and no temporary one.
TEST(AtomicFile, WriterInPieces) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.bak");
    ASSERT_TRUE(WriteFileAtomic(path, "old"));
    {
        // Leaving this scope without commit() gives the writer up: data was written and
        // startWriteBack ran, yet the target still reads "old" afterwards.
        AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("abandoned", 9));
        writer.startWriteBack();
        EXPECT_EQ(readAll(path), "old");
    }
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    AtomicFileWriter writer(path);
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.write("new ", 4));
    writer.startWriteBack();
    ASSERT_TRUE(writer.write("content", 7));
    EXPECT_EQ(readAll(path), "old");
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(readAll(path), "new content");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    // The writes succeed in 3-byte pieces and only the sync fails; the error text must be "Cannot
    // write ", the path, ": " and then reason().
    const StubFileEnv syncFails(shortWrite, failingFsync);
    AtomicFileWriter failing(path, syncFails);
    ASSERT_TRUE(failing.open());
    ASSERT_TRUE(failing.write("never seen", 10));
    EXPECT_FALSE(failing.commit());
    EXPECT_EQ(failing.errorString(), "Cannot write " + path + ": " + failing.reason());
    EXPECT_EQ(readAll(path), "new content");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(AtomicFile, NewFilesArePrivateAndReplacedOnesKeepTheirMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dat");
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits; -1
    // marks a failed stat. A new file must start as 0600, and a replaced one keeps the 0640 set on
    // it.
    const auto mode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    ASSERT_TRUE(WriteFileAtomic(path, "new"));
    EXPECT_EQ(mode(), 0600);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomic(path, "replaced"));
    EXPECT_EQ(mode(), 0640);
}

TEST(AtomicFile, FailureLeavesOldFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dat");
    ASSERT_TRUE(WriteFileAtomic(path, "old content"));

    // Each case fails at a different step; the fsync and rename cases use shortWrite, so the data
    // is fully written and the failure comes later.
    struct Case {
        const char* name;
        StubFileEnv env;
    } cases[] = {
        {"write", StubFileEnv(failingWrite)},
        {"fsync", StubFileEnv(shortWrite, failingFsync)},
        {"rename", StubFileEnv(shortWrite, nullptr, failingRename)},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(WriteFileAtomic(path, "new content", &error, c.env)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(readAll(path), "old content") << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << c.name << " left a temporary file";
    }
    // Short writes are continued, not mistaken for the end.
    const StubFileEnv shortOnly(shortWrite);
    EXPECT_TRUE(WriteFileAtomic(path, "new content", nullptr, shortOnly));
    EXPECT_EQ(readAll(path), "new content");
}

TEST(AtomicFile, NameNearTheLengthLimit) {
    QTemporaryDir dir;
    // 250 characters plus ".dat" make 254, which leaves little room for a longer temporary name;
    // listing with QDir::Hidden also counts dot-named leftovers.
    const QString path = dir.filePath(QString(250, 'n') + ".dat");
    ASSERT_TRUE(WriteFileAtomic(path, "one"));
    ASSERT_TRUE(WriteFileAtomic(path, "two"));
    EXPECT_EQ(readAll(path), "two");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, MissingFolderIsAnError) {
    QString error;
    EXPECT_FALSE(WriteFileAtomic("/nonexistent-folder/x/t.dat", "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

namespace {

// A 1 MB tmpfs, mounted for the test and removed afterwards; needs root.
class SmallDisk {
public:
    // Without root, or when mount fails, FWhy is set and FMounted stays false, so the test skips
    // instead of failing. FDir already exists when the body runs and serves as the mount point.
    SmallDisk() {
        if (::geteuid() != 0) {
            FWhy = "mounting a tmpfs needs root";
            return;
        }
        QProcess mount;
        mount.start("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", FDir.path()});
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit ||
            mount.exitCode() != 0) {
            FWhy = "cannot mount a tmpfs here: " +
                   QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
            return;
        }
        FMounted = true;
    }
    // The body unmounts before FDir's own destructor removes the folder, since members are
    // destroyed after the destructor body.
    ~SmallDisk() {
        if (FMounted)
            QProcess::execute("umount", {FDir.path()});
    }
    bool mounted() const { return FMounted; }
    QString why() const { return FWhy; }
    QString filePath(const QString& name) const { return FDir.filePath(name); }
    QString path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    bool FMounted = false;
    QString FWhy;
};

} // namespace

TEST(AtomicFile, FullDiskKeepsOldFile) {
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.filePath("Text.dat");
    // 400 KB of old content plus 700 KB of new exceed the 1 MB disk, so the save must fail
    // part-way; the later 300 KB save fits beside the 400 KB only if the partial file was deleted.
    const QByteArray old(400 * 1024, 'o');
    ASSERT_TRUE(WriteFileAtomic(path, old));
    // Old and new together do not fit: the write fails part-way.
    const QByteArray big(700 * 1024, 'n');
    QString error;
    EXPECT_FALSE(WriteFileAtomic(path, big, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files).size(), 1) << "the partial file was left behind";
    // Space is given back: a smaller replacement still succeeds.
    const QByteArray small(300 * 1024, 's');
    EXPECT_TRUE(WriteFileAtomic(path, small));
    EXPECT_EQ(readAll(path), small);
}

TEST(AtomicFile, KilledSaveLeavesOldOrNewFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.db");
    // The two contents differ in size (3 MB against 2 MB plus 17 bytes), so a torn or mixed file
    // can match neither.
    const QByteArray a(3 * 1024 * 1024, 'a');
    const QByteArray b(2 * 1024 * 1024 + 17, 'b');
    ASSERT_TRUE(WriteFileAtomic(path, a));
    int sawA = 0, sawB = 0, midSave = 0;
    // Kill delays grow from 2 ms to 36.5 ms (2000 + 23 × 1500 µs) over the 24 rounds, so the kills
    // land at varied points of a save.
    for (int round = 0; round < 24; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child saves b and a in turn without end and is only ever stopped by SIGKILL.
        if (child == 0) {
            for (int i = 0;; ++i)
                WriteFileAtomic(path, i % 2 ? a : b);
        }
        ::usleep(static_cast<useconds_t>(2000 + round * 1500));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const QByteArray now = readAll(path);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
        (now == a ? sawA : sawB)++;
        // A temporary file left behind shows the kill landed inside a save.
        const QStringList leftovers = QDir(dir.path()).entryList({"*.tmp-*"}, QDir::Files);
        // Leftovers are removed after counting so that each round sees only its own; a midSave
        // count above zero proves the kills really hit saves in progress.
        midSave += leftovers.isEmpty() ? 0 : 1;
        for (const QString& name : leftovers)
            QFile::remove(dir.filePath(name));
    }
    EXPECT_GT(midSave, 0) << "no kill landed inside a save (" << sawA << "/" << sawB << ")";
}
