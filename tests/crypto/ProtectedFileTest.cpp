/*
 * Tests reading, writing and appending files that hold one protected stream over UTF-8 text. The
 * key is either used as given or, when marked wrapped, taken from what the wrapped text deciphers
 * to; a wrapped key that does not decipher makes every call fail. Reads report a status (Ok,
 * Missing, Unreadable, Damaged, BadKey) and give an empty text on any failure. Failed writes and
 * appends leave the file's old bytes in place, even when the disk fails mid-write.
 */
#include "crypto/ProtectedFile.h"

#include "StoreTestHelpers.h"
#include "crypto/CrypUtils.h"
#include "util/AtomicFile.h"

#include <QDir>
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

    // An append must read back as the old text followed by the new one.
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
    // Both calls must fail before touching the file, which the byte comparison below checks.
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

    // An empty text writes a zero-byte file, which reads as an empty text, and appending to it
    // writes a fresh stream.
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

    // An invalid cipher choice fails before the file is replaced.
    EXPECT_FALSE(WriteProtectedFile(path, "x", "k", false, 9, 2));
    EXPECT_EQ(readAll(path), "123456789");
    // A write into a folder that does not exist fails.
    EXPECT_FALSE(WriteProtectedFile(dir.filePath("no/such/folder.txt"), "x", "k", false));
}

TEST(ProtectedFile, FailedWriteKeepsOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("body.txt");
    ASSERT_TRUE(WriteProtectedFile(path, "old body", "k", false));
    const QByteArray before = readAll(path);
    StubFileEnv disk;
    {
        // While full is in scope, writes through disk are expected to fail; after the block the
        // file must still hold its old bytes and text.
        FailingWrites full(disk);
        EXPECT_FALSE(WriteProtectedFile(path, "new body", "k", false, 1, 2, disk));
        EXPECT_FALSE(AppendProtectedFile(path, " more", "k", false, 1, 2, disk));
    }
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(ReadProtectedFile(path, "k", false), "old body");
}

// Callers that write a body back must know whether they read it, or only got
// an empty text in its place.
TEST(ProtectedFile, ReadSaysWhatHappened) {
    QTemporaryDir dir;
    const QString key = "Ab12Cd34";
    const QString text =
        QString::fromUtf8("A body long enough that noise from a wrong key cannot pass for UTF-8: "
                          "Grüße 世界, and then some more words to be sure.");
    const QString good = dir.filePath("good.txt");
    ASSERT_TRUE(WriteProtectedFile(good, text, key, false));
    const QByteArray bytes = readAll(good);
    QByteArray unknownCipher = bytes;
    // Byte 4 plus 60 gives cipher choice 60, which stays 60 after the 7-bit mask and is out of
    // range.
    unknownCipher[8] = char(uchar(unknownCipher[4]) + 60);

    const QString wrapped = EncryptTextRandom(key, QString());
    struct Case {
        const char* name;
        QByteArray content; // "<none>": no file; "<dir>": a folder in its place
        QString key;
        bool keyWrapped;
        ProtectedFileStatus status;
        QString text;
    } cases[] = {
        {"good", bytes, key, false, ProtectedFileStatus::Ok, text},
        {"wrapped key", bytes, wrapped, true, ProtectedFileStatus::Ok, text},
        {"empty", "", key, false, ProtectedFileStatus::Ok, ""},
        {"missing", "<none>", key, false, ProtectedFileStatus::Missing, ""},
        {"folder", "<dir>", key, false, ProtectedFileStatus::Unreadable, ""},
        {"truncated header", bytes.left(15), key, false, ProtectedFileStatus::Damaged, ""},
        {"nine bytes", "123456789", key, false, ProtectedFileStatus::Damaged, ""},
        {"unknown cipher", unknownCipher, key, false, ProtectedFileStatus::Damaged, ""},
        {"garbage", QByteArray(300, '\x9c'), key, false, ProtectedFileStatus::Damaged, ""},
        {"wrong key", bytes, "Zz9yX8wV", false, ProtectedFileStatus::Damaged, ""},
        {"wrapped key damaged", bytes, "damaged wrapped key", true, ProtectedFileStatus::BadKey, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("case-%1").arg(c.name));
        if (c.content == "<dir>")
            ASSERT_TRUE(QDir().mkpath(path));
        else if (c.content != "<none>")
            writeRaw(path, c.content);
        // Starting from "stale" shows the output text is overwritten on every status, failures
        // included.
        QString read = "stale";
        EXPECT_EQ(ReadProtectedFile(path, c.key, c.keyWrapped, &read), c.status);
        EXPECT_EQ(read, c.text);
        // The overload without a status pointer returns the text, which must match the status
        // form.
        EXPECT_EQ(ReadProtectedFile(path, c.key, c.keyWrapped), c.text);
    }
}

TEST(ProtectedFile, ReadErrorsAreUnreadable) {
    QString text;
    // Opens, then fails on the first read.
    EXPECT_EQ(ReadProtectedFile("/proc/self/mem", "k", false, &text), ProtectedFileStatus::Unreadable);

    // Root can read a file regardless of its permissions, so the permission case below would not
    // fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files without read permission";
    QTemporaryDir dir;
    const QString path = dir.filePath("private.txt");
    ASSERT_TRUE(WriteProtectedFile(path, "body", "k", false));
    // With write permission only, both the read and the append must fail, since an append reads
    // the file first.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    EXPECT_EQ(ReadProtectedFile(path, "k", false, &text), ProtectedFileStatus::Unreadable);
    EXPECT_FALSE(AppendProtectedFile(path, "more", "k", false));
}
