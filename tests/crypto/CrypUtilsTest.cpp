/*
 * Tests the crypto helpers: text hashing, key preparation, and two ciphertext formats that both
 * pick a cipher and a hash by small choice numbers (ciphers 0 to 8, hashes 0 to 4). The text form
 * is eight alphanumeric characters, two choice characters at positions 8 and 9 stored as offsets
 * from characters 3 and 4, IV characters as long as the cipher's block, then Base64 of the body.
 * The stream form is ten header bytes, the raw IV, then a body as long as the plaintext. Both
 * forms give an empty result for any bad input, and so does TextEncryptor, which enciphers a text
 * in pieces.
 */
#include "crypto/CrypUtils.h"

#include "StoreTestHelpers.h"
#include "crypto/BuiltinSettings.h"
#include "crypto/Haval.h"

#include <QBuffer>
#include <QRegularExpression>
#include <cryptopp/cast.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>
#include <cryptopp/twofish.h>
#include <gtest/gtest.h>

namespace {

// Gives Crypto++ calls an unsigned byte view of the array's own storage, so the array must outlive
// the pointer.
const unsigned char* u(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// The IV length in both formats is the cipher's block size, so the tests ask the cipher itself
// rather than keeping a table.
int blockBytes(int cipher) {
    return CreateCipher(cipher)->blockSize();
}

} // namespace

TEST(HashToHex, HashesUtf16LeAsUppercaseHex) {
    // SHA-1 of "abc" as UTF-16LE (61 00 62 00 63 00), not of the ASCII bytes.
    EXPECT_EQ(HashToHex("abc", 2), "9F04F41A848514162050E3D68C1A7ABB441DC2B5");
    // Hash choice 2 yields a 20-byte digest, so 40 hex digits; choice 4 yields 64 bytes, so 128
    // digits.
    EXPECT_EQ(HashToHex("abc", 2).size(), 40);
    EXPECT_EQ(HashToHex("abc", 4).size(), 128);
    // An empty text, and hash choices outside 0 to 4, give an empty string rather than a digest.
    EXPECT_EQ(HashToHex(QString(), 2), "");
    EXPECT_EQ(HashToHex("abc", 5), "");
    EXPECT_EQ(HashToHex("abc", -3), "");
}

TEST(PrepareKey, IsTwofishCfb8UnderTheBuiltInPassPhrase) {
    EXPECT_EQ(PrepareKey(QString()), "");
    const QString prepared = PrepareKey("Ab12Cd34");
    // "Ab12Cd34" is 8 characters, so 16 bytes as UTF-16LE; CFB-8 keeps that length, and Base64 of
    // 16 bytes is 24 characters ending in "==".
    EXPECT_EQ(prepared.size(), 24);
    EXPECT_TRUE(prepared.endsWith("=="));
    EXPECT_EQ(PrepareKey("Ab12Cd34"), prepared);
    EXPECT_NE(PrepareKey("Ab12Cd35"), prepared);

    // Deciphered with the library's own CFB-8 the prepared key gives the key back.
    const QByteArray key = Haval::digest(Utf16Le(QString::fromUtf16(kPrepareKeyPassPhrase)));
    // The IV is 16 bytes counting up one by one from kPrepareKeyIvBase.
    QByteArray iv(16, '\0');
    for (int i = 0; i < 16; ++i)
        iv[i] = static_cast<char>(kPrepareKeyIvBase + i);
    // The final argument sets the feedback size to one byte, which makes this CFB-8; the key is
    // the first 32 bytes of the Haval digest.
    CryptoPP::CFB_Mode<CryptoPP::Twofish>::Decryption reference(u(key), 32, u(iv), 1);
    QByteArray body = QByteArray::fromBase64(prepared.toLatin1());
    QByteArray plain(body.size(), '\0');
    reference.ProcessData(reinterpret_cast<unsigned char*>(plain.data()), u(body),
                          static_cast<size_t>(body.size()));
    EXPECT_EQ(plain, Utf16Le("Ab12Cd34"));

    // Stored tables depend on this exact value: it must never change.
    EXPECT_EQ(prepared, "Yb5sAiExUmPjuNh2buQY+A==");
}

TEST(ProtectedString, LayoutOfEveryPair) {
    const QString text = QString::fromUtf8("Grüße, 世界 | a,b");
    const QRegularExpression alnum("^[0-9A-Za-z]*$");
    // Every cipher and hash pair is checked, using a text with non-ASCII characters, a comma and a
    // bar.
    for (int cipher = 0; cipher <= 8; ++cipher) {
        for (int hash = 0; hash <= 4; ++hash) {
            const QString out = EncryptText(text, "key", cipher, hash);
            ASSERT_FALSE(out.isEmpty()) << cipher << "/" << hash;
            const int ivLength = blockBytes(cipher);
            EXPECT_TRUE(alnum.match(out.left(8)).hasMatch()) << out.toStdString();
            // The cipher choice is character 3 minus character 8, and the hash choice is character
            // 4 minus character 9.
            EXPECT_EQ(out.at(3).unicode() - out.at(8).unicode(), cipher);
            EXPECT_EQ(out.at(4).unicode() - out.at(9).unicode(), hash);
            EXPECT_TRUE(alnum.match(out.mid(10, ivLength)).hasMatch());
            // The Base64 body starts after the 10 header characters and the IV characters.
            const QByteArray body = QByteArray::fromBase64(out.mid(10 + ivLength).toLatin1());
            // The text has 15 UTF-16 units, so the body must decode to 30 bytes: the cipher adds
            // no padding.
            EXPECT_EQ(body.size(), text.size() * 2) << "ciphertext keeps the plaintext length";
            EXPECT_FALSE(out.contains('\n'));
            EXPECT_EQ(DecryptText(out, "key"), text) << cipher << "/" << hash;
        }
    }
}

TEST(ProtectedString, FixedVectorsDecipher) {
    // Made by tests/crypto/data/make_format_vectors.py with salt "Ab3dE5gH".
    struct V {
        const char* text;
        int cipher, hash;
    } vectors[] = {
        {"Ab3dE5gH_D0123456789abcdefNCjFShjuqA69tkXKirhf/QrWVS8x5U60", 5, 1},
        {"Ab3dE5gH^BxI9YudLZfkWop0r0NYt10V11wS5AQBHN", 6, 3},
    };
    // The cipher field is used only in the failure message.
    for (const auto& v : vectors)
        EXPECT_EQ(DecryptText(QString::fromLatin1(v.text), "key"), QString::fromUtf8("Hello, wörld"))
            << v.cipher;
}

TEST(ProtectedString, SaltAndIvChangeEveryTime) {
    const QString a = EncryptText("same text", "k", 1, 2);
    const QString b = EncryptText("same text", "k", 1, 2);
    // Two calls with the same text, key and choices must differ, since the salt and IV are drawn
    // afresh each time.
    EXPECT_NE(a, b);
    EXPECT_EQ(DecryptText(a, "k"), "same text");
    EXPECT_EQ(DecryptText(b, "k"), "same text");

    // EncryptTextRandom spreads over the whole table and always deciphers.
    QSet<int> ciphers, hashes;
    // 400 draws are expected to reach all 9 cipher choices and all 5 hash choices.
    for (int i = 0; i < 400; ++i) {
        const QString r = EncryptTextRandom("unlock", "");
        ASSERT_EQ(DecryptText(r, ""), "unlock") << r.toStdString();
        ciphers.insert(r.at(3).unicode() - r.at(8).unicode());
        hashes.insert(r.at(4).unicode() - r.at(9).unicode());
    }
    EXPECT_EQ(ciphers.size(), 9);
    EXPECT_EQ(hashes.size(), 5);
}

TEST(ProtectedString, BadInputGivesEmptyText) {
    const QString good = EncryptText("secret", "k", 1, 2); // CAST-128: 8 IV characters
    QString nineOrMore = good;
    // Setting character 8 to character 3 minus 9 gives cipher choice 9, one past the last cipher.
    nineOrMore[8] = QChar(good.at(3).unicode() - 9);
    QString negativeCipher = good;
    // Character 3 minus this character is -1, a negative cipher choice.
    negativeCipher[8] = QChar(good.at(3).unicode() + 1);
    QString badHash = good;
    // Character 4 minus this character is 5, one past the last hash.
    badHash[9] = QChar(good.at(4).unicode() - 5);
    QString badBase64 = good;
    // With CAST-128 the body starts at character 18 (10 header plus 8 IV), so position 20 lies
    // inside the Base64.
    badBase64[20] = '*';
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"empty", ""},
        {"ten characters", good.left(10)},
        {"cipher choice 9", nineOrMore},
        {"negative cipher choice", negativeCipher},
        {"hash choice 5", badHash},
        {"IV cut short", good.left(15)},
        {"bad Base64", badBase64},
        {"Base64 padding before the end", good.left(18) + "QUE=QUE="},
        {"odd byte count", good.left(18) + "QQ=="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecryptText(c.text, "k"), "") << c.name;
    EXPECT_EQ(EncryptText("", "k", 1, 2), "");
    EXPECT_EQ(EncryptText("x", "k", 9, 2), "");
    EXPECT_EQ(EncryptText("x", "k", 1, 5), "");
    // A wrong key gives other text, without failing.
    EXPECT_NE(DecryptText(good, "K"), "secret");
}

// A text enciphered in pieces must read back as the pieces joined: the cipher
// state carries across every boundary, whatever the piece sizes.
TEST(ProtectedString, InPiecesEqualsWhole) {
    QString whole;
    for (int i = 0; i < 700; ++i)
        whole += QString::fromUtf8("Zeile %1 – ü,|\\").arg(i);
    // Consecutive cuts give pieces of 1, 1, 5, 1, 1, 4086, 2, 903 characters and the rest, so some
    // boundaries fall either side of 8 and of 4096.
    const int cuts[] = {0, 1, 2, 7, 8, 9, 4095, 4097, 5000, int(whole.size())};
    for (int cipher : {0, 5, 6, 7}) {
        TextEncryptor encryptor;
        ASSERT_TRUE(encryptor.begin("k", cipher, 0));
        // Each piece spans from one cut to the next, so the pieces joined are exactly the whole
        // text.
        for (size_t c = 0; c + 1 < std::size(cuts); ++c)
            encryptor.add(QStringView(whole).mid(cuts[c], cuts[c + 1] - cuts[c]));
        const QString out = encryptor.finish();
        EXPECT_EQ(DecryptText(out, "k"), whole) << cipher;
        // A second finish returns nothing, so state is spent by the first one.
        EXPECT_EQ(encryptor.finish(), "") << "a finished text cannot be continued";
    }
    TextEncryptor nothing;
    ASSERT_TRUE(nothing.begin("k", 1, 2));
    EXPECT_EQ(nothing.finish(), "") << "like EncryptText of an empty text";
    TextEncryptor bad;
    // A failed begin leaves the encryptor unusable: add is ignored and finish gives an empty
    // string.
    EXPECT_FALSE(bad.begin("k", 9, 0));
    bad.add(u"text");
    EXPECT_EQ(bad.finish(), "");
}

TEST(ProtectedStream, LayoutAndRoundTripOfEveryPair) {
    // 16397 bytes, so the lengths below cross the 8192 mark on both sides and one goes past twice
    // that.
    QByteArray plain(8192 * 2 + 13, '\0');
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i * 13 + 1);
    for (int cipher = 0; cipher <= 8; ++cipher) {
        for (int hash = 0; hash <= 4; ++hash) {
            for (int length : {1, 7, 8, 17, 8192, 8200, static_cast<int>(plain.size())}) {
                const QByteArray bytes = plain.left(length);
                const QByteArray out = encryptToStream(bytes, "kEy", cipher, hash);
                const int ivLength = blockBytes(cipher);
                // Unlike the text form, the stream keeps the IV and body as raw bytes, so the
                // output is exactly 10 plus IV plus plaintext length.
                ASSERT_EQ(out.size(), 10 + ivLength + length) << cipher << "/" << hash;
                for (int i = 0; i < 8; ++i)
                    EXPECT_LE(static_cast<unsigned char>(out[i]), 241);
                // In the stream the choices are byte 8 minus byte 4 and byte 9 minus byte 5, taken
                // modulo 256, at other positions than in the text form.
                EXPECT_EQ((static_cast<unsigned char>(out[8]) - static_cast<unsigned char>(out[4])) & 0xFF,
                          cipher);
                EXPECT_EQ((static_cast<unsigned char>(out[9]) - static_cast<unsigned char>(out[5])) & 0xFF,
                          hash);
                ASSERT_EQ(decryptFromStream("kEy", out), bytes) << cipher << "/" << hash << "/" << length;
            }
        }
    }
}

TEST(ProtectedStream, FixedVectorsDecipher) {
    // Made by tests/crypto/data/make_format_vectors.py: CAST-128/SHA-1 as tables
    // use it, Rijndael/SHA-1 (160-bit key padded to 192), Triple DES/MD5 with an
    // empty key (128-bit key padded to 192).
    const QByteArray plain = QString::fromUtf8("#Notizen,3#1,Grüße|2,x").toUtf8();
    struct V {
        const char* hex;
        const char* key;
    } vectors[] = {
        {"0A141E28323C46F1333E0102030405060708422F3EB5B4139B36414C752EAC6886B6F8409A86E200220D", "k3Y9aB7x"},
        {"0A141E28323C46F1373EC8C9CACBCCCDCECFD0D1D2D3D4D5D6D7043E043ACADEA3FE3D1B09E2228D5EB2136E69F31BF9808"
         "7",
         "k3Y9aB7x"},
        {"0A141E28323C46F1363D0909090909090909474BBBBB6D0539EC26777F0BAA5C016F05298F155D6A0732", ""},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(decryptFromStream(QString::fromLatin1(v.key), QByteArray::fromHex(v.hex)), plain) << v.hex;
}

TEST(ProtectedStream, ReadsFromCurrentPositionAndAppends) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write("prefix");
    ASSERT_TRUE(EncryptToStream("body", "k", 1, 2, buffer));
    EXPECT_TRUE(buffer.data().startsWith("prefix"));
    // EncryptToStream wrote after "prefix", so reading must start at offset 6, from the current
    // position.
    buffer.seek(6);
    EXPECT_EQ(DecryptFromStream("k", buffer), "body");
}

TEST(ProtectedStream, BadInputGivesEmptyResult) {
    const QByteArray good = encryptToStream("some table text", "k", 1, 2);
    QByteArray choice9 = good;
    // Byte 4 plus 9 makes cipher choice 9.
    choice9[8] = static_cast<char>(static_cast<unsigned char>(good[4]) + 9);
    QByteArray hash5 = good;
    hash5[9] = static_cast<char>(static_cast<unsigned char>(good[5]) + 5);
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},      {"nine bytes", good.left(9)}, {"IV cut short", good.left(15)},
        {"cipher choice 9", choice9}, {"hash choice 5", hash5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decryptFromStream("k", c.data), QByteArray()) << c.name;
    // Header and IV with no body: nothing to decipher.
    EXPECT_EQ(decryptFromStream("k", good.left(18)), QByteArray());
    // Choice bytes use only their low 7 bits, both ways.
    QByteArray high = good;
    // Adding 128 to byte 8 leaves the low 7 bits of the choice as they were, so the text still
    // deciphers.
    high[8] = static_cast<char>(static_cast<unsigned char>(good[8]) + 128);
    EXPECT_EQ(decryptFromStream("k", high), "some table text");
    // Choices 129 and 130 are masked to 1 and 2 on writing, the same as on reading.
    EXPECT_EQ(decryptFromStream("k", encryptToStream("masked", "k", 129, 130)), "masked");

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(EncryptToStream(QByteArray(), "k", 1, 2, buffer));
    EXPECT_FALSE(EncryptToStream("x", "k", 9, 2, buffer));
    EXPECT_FALSE(EncryptToStream("x", "k", 1, 7, buffer));
    // 137 masks to 9, which is still out of range.
    EXPECT_FALSE(EncryptToStream("x", "k", 9 + 128, 2, buffer));
    // Failed calls must write nothing at all to the device.
    EXPECT_EQ(buffer.size(), 0);
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    // A device opened for reading only cannot take the output, so the call fails.
    EXPECT_FALSE(EncryptToStream("x", "k", 1, 2, readOnly));
}
