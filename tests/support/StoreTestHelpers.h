#pragma once

// Helpers shared by the store tests: raw file access beside the code under
// test, a full disk on demand (for whatever writes through a test's file
// environment), and the protected stream through a buffer.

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

// A file environment whose calls a test replaces one by one; those left null
// are the real ones.
class StubFileEnv : public FileEnv {
public:
    using WriteCall = long (*)(int fd, const void* data, unsigned long count);
    using FsyncCall = int (*)(int fd);
    using RenameCall = int (*)(const char* from, const char* to);

    explicit StubFileEnv(WriteCall write = nullptr, FsyncCall fsync = nullptr, RenameCall rename = nullptr)
        : writeCall(write), fsyncCall(fsync), renameCall(rename) {}

    long write(int fd, const void* data, unsigned long count) const override {
        return writeCall ? writeCall(fd, data, count) : FileEnv::write(fd, data, count);
    }
    int fsync(int fd) const override { return fsyncCall ? fsyncCall(fd) : FileEnv::fsync(fd); }
    int rename(const char* from, const char* to) const override {
        return renameCall ? renameCall(from, to) : FileEnv::rename(from, to);
    }

    WriteCall writeCall;
    FsyncCall fsyncCall;
    RenameCall renameCall;
};

// Every write through `env` fails as on a full disk while this lives.
class FailingWrites {
public:
    explicit FailingWrites(StubFileEnv& env) : FEnv(env), FBefore(env.writeCall) {
        env.writeCall = failingWrite;
    }
    ~FailingWrites() { FEnv.writeCall = FBefore; }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

private:
    StubFileEnv& FEnv;
    StubFileEnv::WriteCall FBefore;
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
