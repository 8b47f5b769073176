#include "crypto/ProtectedFile.h"

#include "StoreTestHelpers.h"
#include "crypto/CrypUtils.h"
#include "util/AtomicFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {} // namespace

TEST(ProtectedFile, WriteReadAppend) {
    QTemporaryDir dir;
    const QString path = dir.filePath("1.txt");
    const QString body = QString::fromUtf8("first line\r\nGrüße 世界");
    ASSERT_TRUE(WriteProtectedFile(path, body, "Ab12Cd34", false));
    const QByteArray raw = readAll(path);
    // Stream layout with CAST-128/SHA-1 over the UTF-8 bytes, no byte-order mark.
    EXPECT_EQ(raw.size(), 10 + 8 + body.toUtf8().size());
    EXPECT_EQ(DecryptFromBytes("Ab12Cd34", raw), body.toUtf8());
    EXPECT_EQ(ReadProtectedFile(path, "Ab12Cd34", false), body);

    ASSERT_TRUE(AppendProtectedFile(path, " + more", "Ab12Cd34", false));
    EXPECT_EQ(ReadProtectedFile(path, "Ab12Cd34", false), body + " + more");

    // Other cipher and hash choices are read from the file itself.
    ASSERT_TRUE(WriteProtectedFile(path, body, "k", false, 6, 4));
    EXPECT_EQ(ReadProtectedFile(path, "k", false), body);
}

TEST(ProtectedFile, WrappedKey) {
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.txt");
    const QString unlockKey = HashToHex("prefix-password", 2);
    const QString wrapped = EncryptTextRandom(unlockKey, QString());
    ASSERT_TRUE(WriteProtectedFile(path, "locked body", wrapped, true));
    EXPECT_EQ(ReadProtectedFile(path, wrapped, true), "locked body");
    // The wrapped form is only a holder: the file is keyed by what it holds.
    EXPECT_EQ(ReadProtectedFile(path, unlockKey, false), "locked body");
    ASSERT_TRUE(AppendProtectedFile(path, " + more", wrapped, true));
    EXPECT_EQ(ReadProtectedFile(path, unlockKey, false), "locked body + more");

    // A wrapped key that does not unwrap must not turn into the empty key.
    ASSERT_TRUE(WriteProtectedFile(path, "locked body", wrapped, true));
    const QByteArray before = readAll(path);
    EXPECT_FALSE(WriteProtectedFile(path, "other", "damaged wrapped key", true));
    EXPECT_FALSE(AppendProtectedFile(path, "other", "damaged wrapped key", true));
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(ReadProtectedFile(path, "damaged wrapped key", true), "");
}

TEST(ProtectedFile, EmptyMissingAndDamagedFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("n.txt");
    EXPECT_EQ(ReadProtectedFile(path, "k", false), "");
    // Appending to a missing file does nothing.
    EXPECT_FALSE(AppendProtectedFile(path, "x", "k", false));
    EXPECT_FALSE(QFile::exists(path));

    ASSERT_TRUE(WriteProtectedFile(path, QString(), "k", false));
    EXPECT_EQ(readAll(path), "");
    EXPECT_EQ(ReadProtectedFile(path, "k", false), "");
    ASSERT_TRUE(AppendProtectedFile(path, "now text", "k", false));
    EXPECT_EQ(ReadProtectedFile(path, "k", false), "now text");

    // Nine bytes cannot hold a protected stream; appending must not replace them.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("123456789");
    f.close();
    EXPECT_EQ(ReadProtectedFile(path, "k", false), "");
    EXPECT_FALSE(AppendProtectedFile(path, "x", "k", false));
    EXPECT_EQ(readAll(path), "123456789");

    EXPECT_FALSE(WriteProtectedFile(path, "x", "k", false, 9, 2));
    EXPECT_EQ(readAll(path), "123456789");
    EXPECT_FALSE(WriteProtectedFile(dir.filePath("no/such/folder.txt"), "x", "k", false));
}

TEST(ProtectedFile, FailedWriteKeepsOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("body.txt");
    ASSERT_TRUE(WriteProtectedFile(path, "old body", "k", false));
    const QByteArray before = readAll(path);
    {
        FailingWrites full;
        EXPECT_FALSE(WriteProtectedFile(path, "new body", "k", false));
        EXPECT_FALSE(AppendProtectedFile(path, " more", "k", false));
    }
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(ReadProtectedFile(path, "k", false), "old body");
}
