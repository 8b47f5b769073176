/*
 * These tests cover WriteFileAtomic: creating and replacing a file, and a failure at each system
 * step. The failures are injected through SetAtomicFileOpsForTest with replacement write, fsync
 * and rename functions. Restore puts the default operations back (nullptr) when a test leaves its
 * scope, even through an early ASSERT return. Every failure case checks that the old content is
 * intact, that an error text was set, and that the folder holds only the target file.
 */
#include "store/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A missing file reads as "<missing>", so it cannot be mistaken for an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

long failingWrite(int, const void*, unsigned long) {
    errno = ENOSPC;
    return -1;
}
long shortWrite(int fd, const void* buf, unsigned long count) {
    // At most 3 bytes go out per call, so the 11 bytes of "new content" take four calls: 3, 3, 3
    // and 2.
    return ::write(fd, buf, count > 3 ? 3 : count);
}
int failingFsync(int) {
    errno = EIO;
    return -1;
}
int realFsync(int fd) {
    return ::fsync(fd);
}
int failingRename(const char*, const char*) {
    errno = EXDEV;
    return -1;
}
int realRename(const char* a, const char* b) {
    return ::rename(a, b);
}

// Being a destructor, the reset runs however the test ends.
struct Restore {
    ~Restore() { SetAtomicFileOpsForTest(nullptr); }
};

} // namespace

TEST(AtomicFile, ReplacesAndCreates) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dat");
    ASSERT_TRUE(WriteFileAtomic(path, "first"));
    ASSERT_TRUE(WriteFileAtomic(path, "second, longer"));
    EXPECT_EQ(readAll(path), "second, longer");
    ASSERT_TRUE(WriteFileAtomic(path, QByteArray()));
    EXPECT_EQ(readAll(path), "");
    // A file count of one shows that no temporary file was left beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(AtomicFile, FailureLeavesOldFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dat");
    ASSERT_TRUE(WriteFileAtomic(path, "old content"));
    Restore restore;

    struct Case {
        const char* name;
        AtomicFileOps ops;
    } cases[] = {
        {"write", {failingWrite, realFsync, realRename}},
        {"fsync", {shortWrite, failingFsync, realRename}},
        {"rename", {shortWrite, realFsync, failingRename}},
    };
    for (const auto& c : cases) {
        SetAtomicFileOpsForTest(&c.ops);
        QString error;
        EXPECT_FALSE(WriteFileAtomic(path, "new content", &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(readAll(path), "old content") << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << c.name << " left a temporary file";
    }
    // Short writes are continued, not mistaken for the end.
    AtomicFileOps shortOnly{shortWrite, realFsync, realRename};
    SetAtomicFileOpsForTest(&shortOnly);
    EXPECT_TRUE(WriteFileAtomic(path, "new content"));
    EXPECT_EQ(readAll(path), "new content");
}

TEST(AtomicFile, MissingFolderIsAnError) {
    QString error;
    EXPECT_FALSE(WriteFileAtomic("/nonexistent-folder/x/t.dat", "x", &error));
    EXPECT_FALSE(error.isEmpty());
}
