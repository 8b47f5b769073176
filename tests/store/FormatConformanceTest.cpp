// The stored formats checked against an independent reading of their layout:
// every expected byte here is made with the cipher library's own modes
// (CFB-8, CBC, ECB for the tail, RC4), never through the functions under test,
// and hand-made strings, streams and table files must read back through them.

#include "StoreTestHelpers.h"
#include "TableTestSupport.h"
#include "crypto/BuiltinSettings.h"
#include "crypto/CrypUtils.h"
#include "crypto/Haval.h"
#include "store/TDataTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
// Crypto++ declares MD5 and ARC4 under CryptoPP::Weak only when this macro is set before its
// headers are included.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/arc4.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/cast.h>
#include <cryptopp/des.h>
#include <cryptopp/idea.h>
#include <cryptopp/md5.h>
#include <cryptopp/modes.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/sha.h>
#include <cryptopp/twofish.h>
#include <gtest/gtest.h>

namespace {

using byte = CryptoPP::byte;

// Views a QByteArray's storage as the library's byte type; p gives a writable pointer for in-place
// processing.
byte* p(QByteArray& a) {
    return reinterpret_cast<byte*>(a.data());
}
const byte* cp(const QByteArray& a) {
    return reinterpret_cast<const byte*>(a.constData());
}

// Writes each UTF-16 code unit as two little-endian bytes with no byte order mark, e.g. "A"
// becomes 41 00; a surrogate pair stays two units.
QByteArray utf16le(const QString& s) {
    QByteArray out(s.size() * 2, '\0');
    for (qsizetype i = 0; i < s.size(); ++i)
        qToLittleEndian<quint16>(s.at(i).unicode(), out.data() + 2 * i);
    return out;
}

// Inverse of utf16le; a lone trailing odd byte is ignored.
QString fromUtf16le(const QByteArray& b) {
    QString out;
    for (qsizetype i = 0; i + 1 < b.size(); i += 2)
        out += QChar(qFromLittleEndian<quint16>(b.constData() + i));
    return out;
}

// One-shot digest with the library hash H, sized to that hash's DIGESTSIZE.
template <class H> QByteArray libraryDigest(const QByteArray& m) {
    QByteArray out(H::DIGESTSIZE, '\0');
    H().CalculateDigest(p(out), cp(m), size_t(m.size()));
    return out;
}

// Hash choices 0 to 4 map to HAVAL, MD5, SHA-1, SHA-256 and SHA-512; any value above 4 falls
// through to SHA-512.
QByteArray refDigest(int hash, const QByteArray& m) {
    switch (hash) {
    case 0:
        return Haval::digest(m); // the library has no HAVAL; ours is checked against its authors' data
    case 1:
        return libraryDigest<CryptoPP::Weak::MD5>(m);
    case 2:
        return libraryDigest<CryptoPP::SHA1>(m);
    case 3:
        return libraryDigest<CryptoPP::SHA256>(m);
    default:
        return libraryDigest<CryptoPP::SHA512>(m);
    }
}

// Block size and maximum key size in bytes of each cipher choice (0: stream cipher).
constexpr int kBlock[9] = {8, 8, 16, 8, 8, 16, 0, 16, 8};
// Both tables are indexed by cipher choice in refCrypt's order; kBlock is also the IV length in
// both stored layouts.
constexpr int kMaxKey[9] = {56, 16, 32, 8, 24, 32, 256, 32, 16};

// The first min(max key, digest) digest bytes, zero-padded up to a length the
// cipher accepts (Rijndael and Twofish 16/24/32, Triple DES 24).
QByteArray refKey(int cipher, int hash, const QByteArray& material) {
    const QByteArray digest = refDigest(hash, material);
    // E.g. Blowfish (max 56) with SHA-1 keeps all 20 digest bytes; single DES with any hash keeps
    // only the first 8.
    QByteArray key = digest.left(std::min<qsizetype>(kMaxKey[cipher], digest.size()));
    qsizetype want = key.size();
    // E.g. Twofish with SHA-1 gets 20 bytes padded to 24; Triple DES with MD5 gets 16 bytes plus 8
    // zero bytes.
    if (cipher == 5 || cipher == 7)
        want = key.size() <= 16 ? 16 : key.size() <= 24 ? 24 : 32;
    else if (cipher == 4)
        want = 24;
    key.append(QByteArray(want - key.size(), '\0'));
    return key;
}

enum class Mode { Cfb8, Cbc };

// data is taken by value and processed in place, so the caller's bytes stay untouched.
template <class T>
QByteArray runBlock(const QByteArray& key, const QByteArray& iv, QByteArray data, Mode mode, bool encrypt) {
    const size_t n = size_t(data.size());
    if (mode == Mode::Cfb8) {
        // Feedback size 1 makes this CFB-8: one cipher call per byte, so any length works with no
        // padding.
        if (encrypt)
            typename CryptoPP::CFB_Mode<T>::Encryption(cp(key), size_t(key.size()), cp(iv), 1)
                .ProcessData(p(data), p(data), n);
        else
            typename CryptoPP::CFB_Mode<T>::Decryption(cp(key), size_t(key.size()), cp(iv), 1)
                .ProcessData(p(data), p(data), n);
        return data;
    }
    // Whole blocks through the library's CBC; a partial tail is XORed with the
    // encryption of the last ciphertext block (or of the IV).
    const size_t bs = T::BLOCKSIZE;
    // E.g. 17 bytes with an 8-byte block: 16 go through CBC and 1 byte takes the tail path.
    const size_t whole = n / bs * bs;
    QByteArray cv = iv;
    if (whole > 0) {
        if (encrypt) {
            typename CryptoPP::CBC_Mode<T>::Encryption(cp(key), size_t(key.size()), cp(iv))
                .ProcessData(p(data), p(data), whole);
            cv = data.mid(qsizetype(whole - bs), qsizetype(bs));
        } else {
            // When decrypting, the chaining value must be read before the in-place decryption
            // overwrites the last ciphertext block.
            cv = data.mid(qsizetype(whole - bs), qsizetype(bs));
            typename CryptoPP::CBC_Mode<T>::Decryption(cp(key), size_t(key.size()), cp(iv))
                .ProcessData(p(data), p(data), whole);
        }
    }
    if (whole < n) {
        QByteArray pad(qsizetype(bs), '\0');
        // The tail always uses the encryption direction, so decrypting it is the same XOR; with
        // fewer bytes than one block, cv is still the IV.
        typename T::Encryption(cp(key), size_t(key.size())).ProcessBlock(cp(cv), p(pad));
        for (size_t i = whole; i < n; ++i)
            data[qsizetype(i)] = char(data[qsizetype(i)] ^ pad[qsizetype(i - whole)]);
    }
    return data;
}

QByteArray refCrypt(int cipher, const QByteArray& key, const QByteArray& iv, const QByteArray& data,
                    Mode mode, bool encrypt) {
    switch (cipher) {
    case 0:
        return runBlock<CryptoPP::Blowfish>(key, iv, data, mode, encrypt);
    case 1:
        return runBlock<CryptoPP::CAST128>(key, iv, data, mode, encrypt);
    case 2:
        return runBlock<CryptoPP::CAST256>(key, iv, data, mode, encrypt);
    case 3:
        return runBlock<CryptoPP::DES>(key, iv, data, mode, encrypt);
    case 4:
        return runBlock<CryptoPP::DES_EDE3>(key, iv, data, mode, encrypt);
    case 5:
        return runBlock<CryptoPP::Rijndael>(key, iv, data, mode, encrypt);
    case 6: {
        // RC4 takes neither IV nor mode; the stream is the same for encrypting and decrypting.
        QByteArray out = data;
        CryptoPP::Weak::ARC4(cp(key), size_t(key.size())).ProcessData(p(out), p(out), size_t(out.size()));
        return out;
    }
    case 7:
        return runBlock<CryptoPP::Twofish>(key, iv, data, mode, encrypt);
    default:
        return runBlock<CryptoPP::IDEA>(key, iv, data, mode, encrypt);
    }
}

// Accepts only ASCII digits and letters; an empty string passes.
bool isAlnum(const QString& s) {
    for (QChar c : s) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
}

QByteArray strictBase64(const QString& s) {
    // Aborting on decoding errors rejects anything outside the standard alphabet and padding; the
    // marker makes a failure show up in the comparison.
    auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return r ? *r : QByteArray("<bad base64>");
}

// Reads a protected string by its layout alone; fills the choices it found.
QString refDecryptText(const QString& s, const QString& key, int* cipherOut = nullptr,
                       int* hashOut = nullptr) {
    // String layout: 8 salt characters, two choice characters, an IV of block-size characters,
    // then the Base64 body; e.g. salt[3] 'q' (113) with cipher 5 gives s[8] 'l' (108).
    const int cipher = s.at(3).unicode() - s.at(8).unicode();
    const int hash = s.at(4).unicode() - s.at(9).unicode();
    if (cipherOut)
        *cipherOut = cipher;
    if (hashOut)
        *hashOut = hash;
    // Out-of-range choices return a marker rather than indexing kBlock past its end.
    if (cipher < 0 || cipher > 8 || hash < 0 || hash > 4)
        return QStringLiteral("<bad choice>");
    const int ivLength = kBlock[cipher];
    // The salt characters are hashed too, as UTF-16LE in front of the key.
    const QByteArray k = refKey(cipher, hash, utf16le(s.left(8) + key));
    const QByteArray iv = s.mid(10, ivLength).toLatin1();
    const QByteArray body = strictBase64(s.mid(10 + ivLength));
    // The deciphered body is UTF-16LE text.
    return fromUtf16le(refCrypt(cipher, k, iv, body, Mode::Cfb8, false));
}

QString refEncryptText(const QString& text, const QString& key, const QString& salt, const QString& ivText,
                       int cipher, int hash) {
    const QByteArray k = refKey(cipher, hash, utf16le(salt + key));
    // Only the first block-size characters of the IV text are used, e.g. 8 of 16 for Blowfish and
    // none for RC4.
    const QString iv = ivText.left(kBlock[cipher]);
    const QByteArray body = refCrypt(cipher, k, iv.toLatin1(), utf16le(text), Mode::Cfb8, true);
    // Choice characters are salt codes minus the choice, so a salt of '0's yields characters below
    // '0'.
    return salt + QChar(salt.at(3).unicode() - cipher) + QChar(salt.at(4).unicode() - hash) + iv +
           QString::fromLatin1(body.toBase64());
}

QByteArray refDecryptStream(const QByteArray& data, const QString& key) {
    const auto at = [&](int i) { return int(uchar(data[i])); };
    // Stream choice = (byte 8 - byte 4) mod 256 with the high bit cleared; e.g. salt[4] 0xFA with
    // cipher 7 gives byte 8 = 1, and (1 - 250) & 0xFF = 7.
    const int cipher = ((at(8) - at(4)) & 0xFF) & 0x7F;
    const int hash = ((at(9) - at(5)) & 0xFF) & 0x7F;
    // No negative check is needed, since masking leaves 0 to 127.
    if (cipher > 8 || hash > 4)
        return "<bad choice>";
    const int ivLength = kBlock[cipher];
    // Unlike strings, the raw salt bytes come first, followed by the UTF-16LE key.
    const QByteArray k = refKey(cipher, hash, data.left(8) + utf16le(key));
    return refCrypt(cipher, k, data.mid(10, ivLength), data.mid(10 + ivLength), Mode::Cbc, false);
}

QByteArray refEncryptStream(const QByteArray& bytes, const QString& key, const QByteArray& salt,
                            const QByteArray& iv, int cipher, int hash, int choiceExtra = 0) {
    const QByteArray k = refKey(cipher, hash, salt + utf16le(key));
    const QByteArray ivUsed = iv.left(kBlock[cipher]);
    // choiceExtra adds the same amount to both choice bytes; 128 sets the high bit that the reader
    // masks off.
    return salt + char((cipher + uchar(salt[4]) + choiceExtra) & 0xFF) +
           char((hash + uchar(salt[5]) + choiceExtra) & 0xFF) + ivUsed +
           refCrypt(cipher, k, ivUsed, bytes, Mode::Cbc, true);
}

QString refPrepareKey(const QString& key) {
    // Twofish (choice 7) in CFB-8 with the HAVAL digest of a fixed string as key and IV bytes 0x4A
    // to 0x59; an empty key yields an empty string.
    const QByteArray k = Haval::digest(utf16le(QStringLiteral("+k7w:35q")));
    QByteArray iv(16, '\0');
    for (int i = 0; i < 16; ++i)
        iv[i] = char(0x4A + i);
    return QString::fromLatin1(refCrypt(7, k, iv, utf16le(key), Mode::Cfb8, true).toBase64());
}

QByteArray patterned(qsizetype n) {
    QByteArray out(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char((i * 131 + 7) & 0xFF);
    return out;
}

// Mixes Latin-1, CJK, the format's separators and a four-byte UTF-8 character, which becomes a
// surrogate pair in UTF-16.
const QString kText = QString::fromUtf8("Grüße, 世界 | a,b \xF0\x9F\x94\x91 end");
const QString kKey = QString::fromUtf8("Schlüssel密");

} // namespace

TEST(FormatConformance, ProtectedStringsReadByTheirLayout) {
    for (int cipher = 0; cipher <= 8; ++cipher) {
        for (int hash = 0; hash <= 4; ++hash) {
            SCOPED_TRACE(testing::Message() << "cipher " << cipher << " hash " << hash);
            // Output of the function under test must have an alphanumeric salt and IV, a canonical
            // Base64 body, and must decipher by layout alone with both choices recovered.
            const QString out = EncryptText(kText, kKey, cipher, hash);
            const int ivLength = kBlock[cipher];
            // Guarantees a non-empty body after the header.
            ASSERT_GT(out.size(), 10 + ivLength);
            EXPECT_TRUE(isAlnum(out.left(8)));
            EXPECT_TRUE(isAlnum(out.mid(10, ivLength)));
            // Re-encoding the decoded body must give it back, which rules out line breaks, missing
            // padding and other alphabets.
            EXPECT_EQ(out.mid(10 + ivLength),
                      QString::fromLatin1(strictBase64(out.mid(10 + ivLength)).toBase64()))
                << "standard Base64 with padding, no line breaks";
            int c = -1, h = -1;
            EXPECT_EQ(refDecryptText(out, kKey, &c, &h), kText);
            EXPECT_EQ(c, cipher);
            EXPECT_EQ(h, hash);
        }
    }
}

TEST(FormatConformance, HandMadeProtectedStringsDecipher) {
    const struct {
        const char* salt;
        const char* iv;
        const char* key;
    } cases[] = {
        {"k2P9mZ4q", "Q1w2E3r4T5y6U7i8", "Ab12Cd34"},
        {"00000000", "zzzzzzzzzzzzzzzz", ""}, // lowest salt codes: choice characters below '0'
        {"zZ9aA0bB", "0123456789abcdef", "x"},
    };
    for (const auto& v : cases) {
        const QString key = QString::fromUtf8(v.key);
        for (int cipher = 0; cipher <= 8; ++cipher) {
            for (int hash = 0; hash <= 4; ++hash) {
                const QString s = refEncryptText(kText, key, QString::fromLatin1(v.salt),
                                                 QString::fromLatin1(v.iv), cipher, hash);
                // Reverse direction: strings built by the reference, including one with an empty
                // key, must read back through the function under test.
                EXPECT_EQ(DecryptText(s, key), kText) << v.salt << " " << cipher << "/" << hash;
            }
        }
    }
}

// Lengths sit one below, at and one above the 8- and 16-byte blocks, plus long ones with small
// remainders past 8192 and 2 * 8192.
TEST(FormatConformance, ProtectedStreamsReadByTheirLayout) {
    // Lengths around the block sizes, and long ones.
    const qsizetype lengths[] = {1, 7, 8, 9, 15, 16, 17, 8192 + 9, 2 * 8192 + 5};
    for (int cipher = 0; cipher <= 8; ++cipher) {
        for (int hash = 0; hash <= 4; ++hash) {
            for (qsizetype n : lengths) {
                SCOPED_TRACE(testing::Message()
                             << "cipher " << cipher << " hash " << hash << " length " << n);
                const QByteArray plain = patterned(n);
                const QByteArray out = encryptToStream(plain, kKey, cipher, hash);
                const int ivLength = kBlock[cipher];
                // Header plus ciphertext of exactly the plaintext's length, e.g. 10 + 8 + 9 = 27
                // bytes for 9 bytes under Blowfish.
                ASSERT_EQ(out.size(), 10 + ivLength + n);
                for (int i = 0; i < 8; ++i)
                    EXPECT_LE(uchar(out[i]), 241) << "salt byte " << i;
                EXPECT_EQ(uchar(out[8]), (cipher + uchar(out[4])) % 256);
                EXPECT_EQ(uchar(out[9]), (hash + uchar(out[5])) % 256);
                EXPECT_EQ(refDecryptStream(out, kKey), plain);
            }
        }
    }
}

TEST(FormatConformance, HandMadeProtectedStreamsDecipher) {
    // 8192 + 13 is no multiple of 8 or 16, so every block cipher takes the tail path.
    const QByteArray plain = patterned(8192 + 13);
    const QByteArray iv = QByteArray::fromHex("00ff10ef20df30cf40bf50af609f708f");
    // Salt bytes at both ends of their range; the empty key keys from the salt alone.
    const QByteArray salts[] = {QByteArray::fromHex("00f1077bf1f10363"),
                                QByteArray::fromHex("0000000000000000")};
    for (const QByteArray& salt : salts) {
        for (const QString& key : {kKey, QString()}) {
            for (int cipher = 0; cipher <= 8; ++cipher) {
                for (int hash = 0; hash <= 4; ++hash) {
                    const QByteArray s = refEncryptStream(plain, key, salt, iv, cipher, hash);
                    // Key length 0 checks that the empty key still reads back, keyed from the salt
                    // alone.
                    EXPECT_EQ(decryptFromStream(key, s), plain)
                        << salt.toHex().constData() << " " << cipher << "/" << hash << " key " << key.size();
                }
            }
        }
    }
}

TEST(FormatConformance, StreamChoiceBytesAreReadModulo256AndMasked) {
    const QByteArray plain("Hello, stream");
    const QByteArray iv("0123456789abcdef");
    // A foreign writer's salt above 241 makes the choice byte wrap; a set high bit is masked off.
    const QByteArray wrapping = QByteArray::fromHex("0102030afafa0708");
    // Salt[4] is 0xFA (250), so 7 + 250 wraps to 1, as the assertion below checks.
    const QByteArray s1 = refEncryptStream(plain, kKey, wrapping, iv, 7, 4);
    ASSERT_EQ(uchar(s1[8]), 1);
    EXPECT_EQ(decryptFromStream(kKey, s1), plain);
    const QByteArray s2 =
        refEncryptStream(plain, kKey, QByteArray::fromHex("0102030410200708"), iv, 1, 2, 128);
    EXPECT_EQ(decryptFromStream(kKey, s2), plain);
}

TEST(FormatConformance, PrepareKeyIsLibraryTwofishCfb8) {
    // The constant must match the first IV byte that refPrepareKey uses.
    ASSERT_EQ(kPrepareKeyIvBase, 0x4A);
    for (const char* key :
         {"Ab12Cd34", "x", "a much longer key of forty characters ..", "ключ \xF0\x9F\x94\x91"}) {
        const QString k = QString::fromUtf8(key);
        EXPECT_EQ(PrepareKey(k), refPrepareKey(k)) << key;
    }
    EXPECT_EQ(PrepareKey(QString()), QString());
}

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    // An unreadable file gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Undoes each saved file by hand, outermost first: IOMode bit 2 adds a stream layer, bit 4 a text
// layer, both keyed with the prepared key.
TEST(FormatConformance, SavedTableFilesPeelByHand) {
    QTemporaryDir dir;
    const QString keys[] = {QStringLiteral("Ab12Cd34"), QString()};
    for (const QString& key : keys) {
        for (int mode = 0; mode <= 7; ++mode) {
            SCOPED_TRACE(testing::Message() << "IOMode " << mode << " key '" << key.toStdString() << "'");
            TDataTable t(key, ByteSet{1});
            t.SetIOMode(mode);
            fillExample(t);
            const QString path = dir.filePath(QString("t%1.dat").arg(mode));
            ASSERT_TRUE(t.SaveAs(path));
            QByteArray bytes = readFile(path);
            const QString prepared = refPrepareKey(key);
            if (mode & 2) {
                EXPECT_EQ((uchar(bytes[8]) - uchar(bytes[4])) & 0xFF, 1) << "stream layer is CAST-128";
                EXPECT_EQ((uchar(bytes[9]) - uchar(bytes[5])) & 0xFF, 2) << "stream layer is SHA-1";
                bytes = refDecryptStream(bytes, key.isEmpty() ? QString() : prepared);
            }
            // No UTF-8 byte order mark may sit under the stream layer.
            EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
            QString text = QString::fromUtf8(bytes);
            if (mode & 4) {
                int c = -1, h = -1;
                text = refDecryptText(text, key.isEmpty() ? QString() : prepared, &c, &h);
                EXPECT_EQ(c, 5) << "text layer is Rijndael";
                EXPECT_EQ(h, 1) << "text layer is MD5";
            }
            EXPECT_EQ(text, exampleText(mode));
        }
    }
}

TEST(FormatConformance, HandMadeTableFilesLoad) {
    QTemporaryDir dir;
    const QByteArray salt = QByteArray::fromHex("0a1b2c3d4e5f6071");
    // Eight bytes is exactly one CAST-128 block, the stream layer's cipher.
    const QByteArray iv("IVIVIVIV");
    // KeyCustom holds a wrapped secret that goes in front of the prepared key.
    const QString custom = QStringLiteral("s3cr3t");
    // The secret is itself a protected string under an empty key, using CAST-128 and SHA-1.
    const QString wrapped = refEncryptText(custom, QString(), "Wr4pP3d0", "abcdefgh", 1, 2);
    for (const bool withCustom : {false, true}) {
        for (int mode = 0; mode <= 7; ++mode) {
            SCOPED_TRACE(testing::Message() << "IOMode " << mode << " custom " << withCustom);
            const QString key = QStringLiteral("Zx81Qw07");
            const QString prepared = refPrepareKey(key);
            QString text = exampleText(mode);
            if (mode & 4)
                text = refEncryptText(text, (withCustom ? custom : QString()) + prepared, "Tx7layer",
                                      "0123456789ABCDEF", 5, 1);
            QByteArray bytes = text.toUtf8();
            // The stream layer goes on last, so it is the file's outermost layer, as in saved
            // files.
            if (mode & 2)
                bytes = refEncryptStream(bytes, prepared, salt, iv, 1, 2);
            const QString path = dir.filePath(QString("h%1%2.dat").arg(mode).arg(withCustom));
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(bytes);
            }
            TDataTable t(key, ByteSet{1});
            t.SetIOMode(mode);
            if (withCustom)
                t.SetKeyCustom(wrapped);
            ASSERT_TRUE(t.Load(path));
            ASSERT_EQ(t.PropCount(), 2);
            EXPECT_EQ(t.Props(0)->Text(), "Notes");
            EXPECT_EQ(t.Props(1)->Text(), "3");
            ASSERT_EQ(t.ItemCount(), 2);
            EXPECT_EQ(t.Items(0)->ToString(false), "1,a,b|c");
            EXPECT_EQ(t.Items(0)->ItemCount(), 2);
            EXPECT_EQ(t.Items(1)->ToString(false), "2,x");
            // Loading leaves the table unchanged in the eyes of its change flag.
            EXPECT_FALSE(t.DataChanged());
        }
    }
}
