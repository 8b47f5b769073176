/*
 * Derives sync keys from passphrases and checks that sealed objects open again only with the same
 * key and name, while every kind of damage is refused. Each test derives keys through keyFrom,
 * which uses the cheap derivation limits. Vault tests send bytes through Make, toBytes and
 * fromBytes and check that the passphrase is tested. fromBytes accepts a vault's stated ops and
 * mem only within a fixed range.
 */
#include "sync/SyncCrypto.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Unless a salt is given, it is kSyncSaltBytes bytes of 's'. Derivation failure is only recorded,
// so the caller may get back a null key.
SyncKey keyFrom(const char* passphrase, const QByteArray& salt = QByteArray(kSyncSaltBytes, 's')) {
    SyncKey key;
    EXPECT_TRUE(DeriveSyncKey(SecretText(QString::fromUtf8(passphrase)), salt, SyncKdfLimits::Cheap(), &key));
    return key;
}

// Grows line by line until it reaches at least 3 * kSyncChunk + 17 bytes, so a sealed copy spans
// more than three kSyncChunk-sized pieces.
QByteArray bigText() {
    QByteArray text;
    for (int i = 0; text.size() < 3 * kSyncChunk + 17; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    return text;
}

TEST(SyncCrypto, KeyDependsOnPassphraseAndSalt) {
    const SyncKey a = keyFrom("correct horse");
    EXPECT_EQ(a.exportBytes(), keyFrom("correct horse").exportBytes());
    EXPECT_NE(a.exportBytes(), keyFrom("correct hors").exportBytes());
    EXPECT_NE(a.exportBytes(), keyFrom("correct horse", QByteArray(kSyncSaltBytes, 't')).exportBytes());
    SyncKey none;
    // A three-byte salt is refused, and the output key must stay null rather than half-filled.
    EXPECT_FALSE(DeriveSyncKey(SecretText(u"x"), QByteArray(3, 's'), SyncKdfLimits::Cheap(), &none));
    EXPECT_TRUE(none.isNull());
}

TEST(SyncCrypto, SealedObjectsRoundTrip) {
    const SyncKey key = keyFrom("pass");
    for (const QByteArray& plain : {QByteArray(), QByteArray("short"), bigText()}) {
        const QByteArray sealed = SealObject(key, "log/a/1", plain);
        // No plaintext line may show through in the sealed bytes; for empty input the check is
        // vacuous.
        EXPECT_FALSE(sealed.contains("line 1") && !plain.isEmpty());
        QByteArray opened;
        QString error;
        // The name given at sealing must be given again at opening; the "moved" case below relies
        // on this.
        ASSERT_TRUE(OpenObject(key, "log/a/1", sealed, &opened, &error)) << error.toStdString();
        EXPECT_EQ(opened, plain);
    }
}

// Whatever happened to an object, opening it fails with words and never crashes.
TEST(SyncCrypto, DamagedWrongOrMovedObjectsAreRefused) {
    const SyncKey key = keyFrom("pass");
    const QByteArray plain = bigText();
    const QByteArray sealed = SealObject(key, "log/a/1", plain);
    QByteArray flipped = sealed;
    // Flips the lowest bit of the middle byte, which lands inside the body of the big object.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 1);
    const QByteArray lastChunk = sealed.left(sealed.size() - 40);
    // The case name treats this as the end of the first whole chunk, so the cut copy ends on a
    // chunk boundary with later chunks missing.
    const qsizetype firstChunkEnd = 24 + kSyncChunk + 17;
    struct Case {
        const char* what;
        QByteArray data;
        QByteArray associated;
        bool otherKey;
    } cases[] = {
        {"wrong key", sealed, "log/a/1", true},
        {"moved to another name", sealed, "log/a/2", false},
        {"a bit flipped", flipped, "log/a/1", false},
        {"cut in the last chunk", lastChunk, "log/a/1", false},
        {"cut after a whole chunk", sealed.left(firstChunkEnd), "log/a/1", false},
        {"data past the end", sealed + sealed.right(40), "log/a/1", false},
        {"empty", QByteArray(), "log/a/1", false},
        {"header only", sealed.left(24), "log/a/1", false},
    };
    const SyncKey other = keyFrom("other");
    for (const Case& c : cases) {
        // Prefilled so that each failed open can be shown to leave the output untouched.
        QByteArray opened("unchanged");
        QString error;
        EXPECT_FALSE(OpenObject(c.otherKey ? other : key, c.associated, c.data, &opened, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(opened, QByteArray("unchanged")) << c.what;
    }
}

TEST(SyncCrypto, VaultChecksThePassphrase) {
    const QByteArray salt = RandomBytes(kSyncSaltBytes);
    const SyncKey key = keyFrom("pass", salt);
    SyncVault read;
    // Round trip through the serialized form; the salt read back must be the one written.
    ASSERT_TRUE(SyncVault::fromBytes(SyncVault::Make(key, salt, SyncKdfLimits::Cheap()).toBytes(), &read));
    EXPECT_EQ(read.salt, salt);
    EXPECT_TRUE(read.Opens(keyFrom("pass", read.salt)));
    // A passphrase that differs only in letter case must not open the vault.
    EXPECT_FALSE(read.Opens(keyFrom("Pass", read.salt)));
    // A vault that would make us spend hours or all memory is not one.
    for (const char* bad : {"", "{}", "[1]", "{\"format\":1,\"salt\":\"AAAA\",\"ops\":1,\"mem\":10000000}",
                            "{\"format\":1,\"salt\":\"AAAAAAAAAAAAAAAAAAAAAA==\",\"ops\":1e9,\"mem\":10000000}"})
        EXPECT_FALSE(SyncVault::fromBytes(bad, &read)) << bad;
}

// The key-derivation cost a server's vault asks for is taken only within fixed
// limits: from a test's cheap one up to four times our own.
TEST(SyncCrypto, VaultLimitsStayInAFixedRange) {
    const QByteArray salt = RandomBytes(kSyncSaltBytes);
    // Accepted: ops from 1 to 12 as whole numbers, and mem from 1 MiB to 1024 MiB. Refused: 13
    // ops, 2048 MiB, zero or fractional ops, and one byte under 1 MiB.
    const struct {
        double ops;
        double mem;
        bool taken;
    } cases[] = {
        {3, 256.0 * (1 << 20), true},       // ours
        {1, 8.0 * (1 << 20), true},         // the cheap one of the tests
        {12, 1024.0 * (1 << 20), true},
        {20, 2048.0 * (1 << 20), false},    // hours and 2 GiB
        {3, 2048.0 * (1 << 20), false},
        {13, 256.0 * (1 << 20), false},
        {3, 1024.0 * 1024 - 1, false},      // weaker than any key we make
        {0, 256.0 * (1 << 20), false},
        {2.5, 256.0 * (1 << 20), false},
    };
    // Each vault is built by hand with a fixed check value, so only the ops and mem limits decide
    // whether fromBytes accepts it.
    for (const auto& c : cases) {
        QJsonObject o;
        o.insert(QStringLiteral("format"), 1);
        o.insert(QStringLiteral("salt"), QString::fromLatin1(salt.toBase64()));
        o.insert(QStringLiteral("ops"), c.ops);
        o.insert(QStringLiteral("mem"), c.mem);
        o.insert(QStringLiteral("check"), QStringLiteral("AAAA"));
        SyncVault read;
        EXPECT_EQ(SyncVault::fromBytes(QJsonDocument(o).toJson(), &read), c.taken) << c.ops << " " << c.mem;
    }
}

} // namespace
