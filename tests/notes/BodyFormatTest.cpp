// Note bodies already on users' disks must keep reading, and new ones must keep
// the layout the other readers of the data folder (backups, jotctl) expect:
// protected stream files, CAST-128 (cipher 1) keyed through SHA-1 (hash 2).

#include "crypto/CrypUtils.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("Abcd1234");
// Non-ASCII text and a CRLF check that the body goes through UTF-8 and keeps its line ends.
const QString kText = QStringLiteral("Known body, 已知的正文\r\nsecond line");

// kText written as a body under kKey: salt, choice bytes, IV, ciphertext.
const QByteArray kKnownBody = QByteArray::fromHex(
    "dfae0c99bc12afbdbd14524197b8bfb6a68e399b34e9c7b994d3af6088acb551413d8f8f8022c8dd60ea2ba733ddaa2997"
    "ca6dac633bb35adf0f");

struct Choices {
    int cipher;
    int hash;
};
// The two choice bytes follow the 8-byte salt. Each is stored as an offset from salt byte 4 or 5,
// kept to 7 bits. For example, salt byte 4 = 0x30 and byte 8 = 0x31 give cipher 1.
Choices streamChoices(const QByteArray& bytes) {
    auto at = [&](int i) { return static_cast<unsigned char>(bytes.at(i)); };
    return {(at(8) - at(4)) & 0x7F, (at(9) - at(5)) & 0x7F};
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct BodyFormat : testing::Test {
    QTemporaryDir dir;
    // A fixed date format and a text lookup that returns "T<number>" keep the store independent of
    // user settings.
    BasicNotesEnvironment environment{kKey, DateTimeFormat(QStringLiteral("yyyy/MM/dd"), QLatin1Char('-')),
                                      [](int number) { return QStringLiteral("T%1").arg(number); }};
    FixedUnlockKey unlock{EncryptText(HashToHex(QStringLiteral("pw"), 2), QString(), 1, 2)};
    NotesStore store{dir.path(), environment, unlock};

    void SetUp() override { store.Open(); }
    // Creates the note among the drafts and returns the drafts table's first row, where this test
    // expects the new note to be.
    TRow* newNote(const QString& text) {
        EXPECT_TRUE(store.CreateText(text, store.DraftsIndex()));
        return store.CreateFileDT(store.DraftsIndex())->Items(0);
    }
};

} // namespace

TEST_F(BodyFormat, AKnownBodyStillReads) {
    TRow* row = newNote(QStringLiteral("placeholder"));
    // The new body file is overwritten with the known bytes, so the read goes through the stored
    // layout and not through whatever this build writes.
    QFile body(store.BodyPath(row));
    ASSERT_TRUE(body.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(body.write(kKnownBody), kKnownBody.size());
    body.close();
    EXPECT_EQ(store.ReadTextBody(row).text, kText);
}

TEST_F(BodyFormat, NewBodiesAreCast128UnderSha1LockedOrNot) {
    TRow* row = newNote(kText);
    const QByteArray plain = readBytes(store.BodyPath(row));
    // There is no padding: the body adds exactly 18 bytes to the UTF-8 length of the text.
    ASSERT_EQ(plain.size(), 8 + 2 + 8 + kText.toUtf8().size())
        << "salt, choices, 8-byte IV, same-length body";
    EXPECT_EQ(streamChoices(plain).cipher, 1);
    EXPECT_EQ(streamChoices(plain).hash, 2);
    EXPECT_EQ(DecryptFromBytes(kKey, plain), kText.toUtf8()) << "keyed by the installation key as it is";

    // Locking rewrites the body under the unwrapped unlock key, with the same cipher and hash.
    ASSERT_EQ(store.SetNoteLocked(row, true), BodyStatus::Ok);
    const QByteArray locked = readBytes(store.BodyPath(row));
    EXPECT_EQ(streamChoices(locked).cipher, 1);
    EXPECT_EQ(streamChoices(locked).hash, 2);
    EXPECT_EQ(DecryptFromBytes(DecryptText(unlock.UnlockKey().borrow(), QString()), locked), kText.toUtf8())
        << "keyed by the unwrapped unlock key";
}
