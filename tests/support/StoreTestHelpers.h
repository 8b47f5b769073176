#pragma once

// Helpers shared by the store tests: raw file access beside the code under
// test, a full disk on demand, and the protected stream through a buffer.

#include "crypto/CrypUtils.h"
#include "util/AtomicFile.h"

#include <QBuffer>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

// The file's bytes, or "<missing>" so that a missing file never equals an empty one.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline long failingWrite(int, const void*, unsigned long) {
    errno = ENOSPC;
    return -1;
}
inline int realFsync(int fd) {
    return ::fsync(fd);
}
inline int realRename(const char* from, const char* to) {
    return ::rename(from, to);
}

// Every atomic file write fails as on a full disk while this lives.
class FailingWrites {
public:
    FailingWrites() { SetAtomicFileOpsForTest(&FOps); }
    ~FailingWrites() { SetAtomicFileOpsForTest(nullptr); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

private:
    AtomicFileOps FOps{failingWrite, realFsync, realRename};
};

inline QByteArray encryptToStream(const QByteArray& bytes, const QString& key, int cipher, int hash) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(EncryptToStream(bytes, key, cipher, hash, buffer)) << cipher << "/" << hash;
    return buffer.data();
}

inline QByteArray decryptFromStream(const QString& key, const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return DecryptFromStream(key, buffer);
}
