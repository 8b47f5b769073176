/*
 * Puts Crypto++ ciphers and hashes, each chosen by a small number, behind the Cipher and Hash
 * interfaces, and builds text and byte encryption on them. Both formats begin with an 8-unit
 * random salt. The cipher key is the digest of the salt followed by the password as UTF-16LE, cut
 * to the cipher's key size. Text output is the salt, two choice characters, a printable IV and
 * Base64 of CFB-8 ciphertext. Byte output is the salt, two choice bytes, an IV and CBC ciphertext
 * whose short tail is XORed with an enciphered chain block. The public functions catch
 * std::exception and return an empty result or false.
 */
#include "crypto/CrypUtils.h"

#include "crypto/BuiltinSettings.h"
#include "crypto/Haval.h"
#include "crypto/SecretText.h"
#include "util/StrUtils.h"

// Crypto++ declares ARC4 and MD5 in its Weak namespace only when this macro is defined before its
// headers are included.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <QFileDevice>
#include <QIODevice>
#include <algorithm>
#include <cryptopp/arc4.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/cast.h>
#include <cryptopp/des.h>
#include <cryptopp/idea.h>
#include <cryptopp/md5.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/sha.h>
#include <cryptopp/twofish.h>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

using uchar = unsigned char;

// `accepts` lists the key lengths of the cipher's own definition; a derived key
// of another length is zero-padded up to the next one (as Twofish itself does).
template <class T> class BlockCipherImpl final : public Cipher {
public:
    BlockCipherImpl(const char* name, int maxKey, bool (*accepts)(int))
        : FName(name), FMaxKey(maxKey), FAccepts(accepts) {}
    QString name() const override { return QString::fromLatin1(FName); }
    int blockSize() const override { return T::BLOCKSIZE; }
    int maxKeySize() const override { return FMaxKey; }
    // Rounds the length up to the nearest accepted one and pads with zero bytes. A 20-byte key for
    // Rijndael becomes 24 bytes, and an empty key for Blowfish becomes 4 zero bytes. A key longer
    // than FMaxKey fails. Both directions get the same key.
    bool setKey(const QByteArray& key) override {
        int length = static_cast<int>(key.size());
        while (length <= FMaxKey && !FAccepts(length))
            ++length;
        if (length > FMaxKey)
            return false;
        QByteArray padded = key;
        padded.append(length - key.size(), '\0');
        const auto* k = reinterpret_cast<const CryptoPP::byte*>(padded.constData());
        FEnc.SetKey(k, static_cast<size_t>(length));
        FDec.SetKey(k, static_cast<size_t>(length));
        return true;
    }
    void encryptBlock(const uchar* in, uchar* out) const override { FEnc.ProcessBlock(in, out); }
    void decryptBlock(const uchar* in, uchar* out) const override { FDec.ProcessBlock(in, out); }
    // With BT_XorInput, one call computes E(in XOR mask), which is one CBC step.
    void encryptMaskedBlock(const uchar* in, const uchar* mask, uchar* out) const override {
        FEnc.AdvancedProcessBlocks(in, mask, out, T::BLOCKSIZE, CryptoPP::BlockTransformation::BT_XorInput);
    }
    // Callers pick crypt only when blockSize is 0.
    void crypt(uchar*, std::size_t) override { throw std::logic_error("not a stream cipher"); }

private:
    const char* FName;
    int FMaxKey;
    bool (*FAccepts)(int);
    typename T::Encryption FEnc;
    typename T::Decryption FDec;
};

class Rc4Cipher final : public Cipher {
public:
    QString name() const override { return QStringLiteral("RC4"); }
    // A block size of 0 marks a stream cipher. Callers test it to choose crypt over the block
    // modes and to skip the IV.
    int blockSize() const override { return 0; }
    int maxKeySize() const override { return 256; }
    bool setKey(const QByteArray& key) override {
        if (key.isEmpty() || key.size() > 256)
            return false;
        FCipher.SetKey(reinterpret_cast<const CryptoPP::byte*>(key.constData()),
                       static_cast<size_t>(key.size()));
        return true;
    }
    void encryptBlock(const uchar*, uchar*) const override { throw std::logic_error("not a block cipher"); }
    void decryptBlock(const uchar*, uchar*) const override { throw std::logic_error("not a block cipher"); }
    void encryptMaskedBlock(const uchar*, const uchar*, uchar*) const override {
        throw std::logic_error("not a block cipher");
    }
    // Works in place, and the keystream position carries across calls, so successive calls
    // continue one stream.
    void crypt(uchar* data, std::size_t length) override { FCipher.ProcessData(data, data, length); }

private:
    CryptoPP::Weak::ARC4 FCipher;
};

// Fits any Crypto++ hash that has DIGESTSIZE, Update and Final to the Hash interface.
template <class T> class LibraryHash final : public Hash {
public:
    explicit LibraryHash(const char* name) : FName(name) {}
    QString name() const override { return QString::fromLatin1(FName); }
    int digestSize() const override { return T::DIGESTSIZE; }
    void update(const void* data, std::size_t length) override {
        FHash.Update(static_cast<const CryptoPP::byte*>(data), length);
    }
    QByteArray final() override {
        QByteArray out(T::DIGESTSIZE, Qt::Uninitialized);
        FHash.Final(reinterpret_cast<CryptoPP::byte*>(out.data()));
        return out;
    }

private:
    const char* FName;
    T FHash;
};

class HavalHash final : public Hash {
public:
    QString name() const override { return QStringLiteral("HAVAL-256/5"); }
    int digestSize() const override { return Haval::DigestSize; }
    void update(const void* data, std::size_t length) override { FHash.update(data, length); }
    QByteArray final() override { return FHash.final(); }

private:
    Haval FHash;
};

// These key-length predicates tell BlockCipherImpl::setKey whether a byte length suits the cipher;
// maxKey sets the upper bound.
bool anyFrom4(int n) {
    return n >= 4;
}
bool anyFrom5(int n) {
    return n >= 5;
}
bool cast256Key(int n) {
    return n >= 16 && n % 4 == 0;
}
bool only8(int n) {
    return n == 8;
}
bool only16(int n) {
    return n == 16;
}
bool only24(int n) {
    return n == 24;
}
bool aesOrTwofishKey(int n) {
    return n == 16 || n == 24 || n == 32;
}

CryptoPP::RandomNumberGenerator& rng() {
    // There is one pool per thread, seeded on first use in that thread, so threads never share
    // generator state.
    thread_local CryptoPP::AutoSeededRandomPool pool;
    return pool;
}

// Uniform random bytes in 0..limit-1 (limit <= 256).
QByteArray randomBytesBelow(int count, int limit) {
    QByteArray out;
    out.reserve(count);
    // Rejection sampling: cutoff is the largest multiple of limit not above 256. For limit 242,
    // bytes 242 to 255 are dropped. For limit 9 the cutoff is 252, so each value 0 to 8 comes from
    // exactly 28 byte values.
    const int cutoff = 256 - 256 % limit;
    uchar buf[64];
    while (out.size() < count) {
        rng().GenerateBlock(buf, sizeof buf);
        // Only as many of the 64 bytes as are needed are used; the rest are discarded.
        for (uchar b : buf) {
            if (b < cutoff && out.size() < count)
                out.append(static_cast<char>(b % limit));
        }
    }
    return out;
}

int randomBelow(int limit) {
    return static_cast<uchar>(randomBytesBelow(1, limit)[0]);
}

// One line, with padding.
QString toBase64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// Qt's decoder skips characters it does not know; a damaged string must fail
// instead, so the text is checked first.
bool fromBase64(const QString& text, QByteArray* bytes) {
    if (text.size() % 4 != 0)
        return false;
    qsizetype pad = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '+' || c == '/';
        if (c == '=') {
            ++pad;
        } else if (!plain || pad > 0) {
            return false;
        }
    }
    if (pad > 2)
        return false;
    *bytes = QByteArray::fromBase64(text.toLatin1());
    return true;
}

// Two bytes per character, low byte first; `out` holds 2 * text.size() bytes.
void putUtf16Le(QStringView text, uchar* out) {
    // The high byte is kept, so characters above 0xFF survive. A surrogate pair is written as its
    // two units.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        out[2 * i] = static_cast<uchar>(c & 0xFF);
        out[2 * i + 1] = static_cast<uchar>(c >> 8);
    }
}

QString fromUtf16Le(const QByteArray& bytes) {
    // An odd trailing byte is dropped; DecryptText rejects odd bodies before this call.
    QString out(bytes.size() / 2, Qt::Uninitialized);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    return out;
}

uchar* bytesOf(QByteArray& a) {
    return reinterpret_cast<uchar*>(a.data());
}

// A salt followed by the key as UTF-16LE, built in one buffer so that no piece of
// the key is left in a temporary; wiped when it goes.
class KeyMaterial {
public:
    // Salt bytes come first, then the key. An 8-byte salt and a 6-character key give 20 bytes.
    KeyMaterial(const QByteArray& salt, QStringView key) : FBytes(salt.size() + key.size() * 2, Qt::Uninitialized) {
        std::memcpy(FBytes.data(), salt.constData(), size_t(salt.size()));
        putUtf16Le(key, bytesOf(FBytes) + salt.size());
    }
    ~KeyMaterial() { WipeBytes(FBytes); }
    KeyMaterial(const KeyMaterial&) = delete;
    KeyMaterial& operator=(const KeyMaterial&) = delete;
    const QByteArray& bytes() const { return FBytes; }

private:
    QByteArray FBytes;
};

} // namespace

std::unique_ptr<Cipher> CreateCipher(int choice) {
    // Only the low seven bits choose, so 0x87 and 7 both give Twofish. Any other value gives null.
    switch (choice & 0x7F) {
    case 0:
        return std::make_unique<BlockCipherImpl<CryptoPP::Blowfish>>("Blowfish", 56, anyFrom4);
    case 1:
        return std::make_unique<BlockCipherImpl<CryptoPP::CAST128>>("CAST-128", 16, anyFrom5);
    case 2:
        return std::make_unique<BlockCipherImpl<CryptoPP::CAST256>>("CAST-256", 32, cast256Key);
    case 3:
        return std::make_unique<BlockCipherImpl<CryptoPP::DES>>("DES", 8, only8);
    case 4:
        return std::make_unique<BlockCipherImpl<CryptoPP::DES_EDE3>>("Triple DES", 24, only24);
    case 5:
        return std::make_unique<BlockCipherImpl<CryptoPP::Rijndael>>("Rijndael", 32, aesOrTwofishKey);
    case 6:
        return std::make_unique<Rc4Cipher>();
    case 7:
        return std::make_unique<BlockCipherImpl<CryptoPP::Twofish>>("Twofish", 32, aesOrTwofishKey);
    case 8:
        return std::make_unique<BlockCipherImpl<CryptoPP::IDEA>>("IDEA", 16, only16);
    default:
        return nullptr;
    }
}

std::unique_ptr<Hash> CreateHash(int choice) {
    // The same masking applies here. Values 0 to 4 choose a hash, and anything else gives null.
    switch (choice & 0x7F) {
    case 0:
        return std::make_unique<HavalHash>();
    case 1:
        return std::make_unique<LibraryHash<CryptoPP::Weak::MD5>>("MD5");
    case 2:
        return std::make_unique<LibraryHash<CryptoPP::SHA1>>("SHA-1");
    case 3:
        return std::make_unique<LibraryHash<CryptoPP::SHA256>>("SHA-256");
    case 4:
        return std::make_unique<LibraryHash<CryptoPP::SHA512>>("SHA-512");
    default:
        return nullptr;
    }
}

// The digest length bounds the key. SHA-512's 64 bytes are cut to Blowfish's 56. MD5's 16 bytes
// are padded by setKey to 24 for Triple DES. The digest copy is wiped whether or not setKey
// accepts it.
bool DeriveKey(Cipher& cipher, Hash& hash, const QByteArray& material) {
    QByteArray digest = hash.digest(material);
    const int length = std::min(cipher.maxKeySize(), static_cast<int>(digest.size()));
    digest.truncate(length);
    const bool keyed = cipher.setKey(digest);
    WipeBytes(digest);
    return keyed;
}

// The register is always the last block-size ciphertext bytes, so past the
// first block it is read where the ciphertext lies instead of being shifted
// along byte by byte. `head` holds the IV and the first block of ciphertext.
void Cfb8Encrypt(const Cipher& cipher, uchar* iv, uchar* data, std::size_t length) {
    // Each byte is XORed with the first byte of E(register), and the register holds the previous
    // bs ciphertext bytes. While i < bs the register straddles the IV and the ciphertext. head
    // holds the IV followed by new ciphertext, so head + i is the window. With bs 16 and i 3, that
    // is IV bytes 3 to 15 plus ciphertext bytes 0 to 2.
    const auto bs = static_cast<std::size_t>(cipher.blockSize());
    uchar head[64];
    uchar out[32];
    std::memcpy(head, iv, bs);
    std::size_t i = 0;
    for (; i < length && i < bs; ++i) {
        cipher.encryptBlock(head + i, out);
        data[i] ^= out[0];
        head[bs + i] = data[i];
    }
    for (; i < length; ++i) {
        cipher.encryptBlock(data + i - bs, out);
        data[i] ^= out[0];
    }
    // Leaves the last bs ciphertext bytes in iv so a later call continues the same stream. For
    // length 5 and bs 8, the new register is IV bytes 5 to 7 followed by the five new bytes.
    std::memcpy(iv, length >= bs ? data + length - bs : head + length, bs);
}

// Backwards, so that every register still reads ciphertext.
void Cfb8Decrypt(const Cipher& cipher, uchar* iv, uchar* data, std::size_t length) {
    const auto bs = static_cast<std::size_t>(cipher.blockSize());
    uchar head[64];
    uchar out[32];
    std::memcpy(head, iv, bs);
    // The register state is saved before decryption overwrites the ciphertext in place.
    std::memcpy(head + bs, data, std::min(bs, length));
    std::memcpy(iv, length >= bs ? data + length - bs : head + length, bs);
    // Walking down from the end means each register still holds ciphertext. With bs 8 and length
    // 20, bytes 19 down to 8 read registers at data[11] down to data[0].
    for (std::size_t i = length; i > bs; --i) {
        cipher.encryptBlock(data + i - 1 - bs, out);
        data[i - 1] ^= out[0];
    }
    for (std::size_t i = std::min(bs, length); i > 0; --i) {
        cipher.encryptBlock(head + i - 1, out);
        data[i - 1] ^= out[0];
    }
}

// Whole blocks are chained as C = E(P XOR previous C), starting from cv. A tail shorter than a
// block is XORed with E(last block) instead of being padded, so the output length equals the input
// length. With bs 16, 20 bytes give one block plus 4 bytes XORed with E(C1).
void CbcEncrypt(const Cipher& cipher, uchar* cv, uchar* data, std::size_t length) {
    const std::size_t bs = static_cast<std::size_t>(cipher.blockSize());
    std::size_t i = 0;
    const uchar* chain = cv;
    for (; i + bs <= length; i += bs) {
        cipher.encryptMaskedBlock(data + i, chain, data + i);
        chain = data + i;
    }
    if (chain != cv)
        std::memcpy(cv, chain, bs);
    if (i < length) {
        cipher.encryptBlock(cv, cv);
        for (std::size_t j = 0; i + j < length; ++j)
            data[i + j] ^= cv[j];
    }
}

// Each block is decrypted as P = D(C) XOR cv, then cv takes C. C is saved byte by byte because
// data is overwritten in place. At the tail, cv holds the last ciphertext block, matching
// CbcEncrypt's XOR source.
void CbcDecrypt(const Cipher& cipher, uchar* cv, uchar* data, std::size_t length) {
    const std::size_t bs = static_cast<std::size_t>(cipher.blockSize());
    uchar block[32];
    std::size_t i = 0;
    for (; i + bs <= length; i += bs) {
        cipher.decryptBlock(data + i, block);
        for (std::size_t j = 0; j < bs; ++j) {
            const uchar c = data[i + j];
            data[i + j] = block[j] ^ cv[j];
            cv[j] = c;
        }
    }
    if (i < length) {
        cipher.encryptBlock(cv, cv);
        for (std::size_t j = 0; i + j < length; ++j)
            data[i + j] ^= cv[j];
    }
}

QByteArray Utf16Le(const QString& text) {
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    putUtf16Le(text, bytesOf(out));
    return out;
}

// Returns uppercase hex of the digest of the text's UTF-16LE, such as 64 characters for SHA-256.
// The result is empty for empty text, an unknown hash number or any exception.
QString HashToHex(const QString& text, int hash) {
    try {
        auto h = CreateHash(hash);
        if (text.isEmpty() || !h)
            return QString();
        // The text is often a password and its digest a key: no copy of either outlives this.
        const KeyMaterial bytes(QByteArray(), text);
        QByteArray digest = h->digest(bytes.bytes());
        QByteArray hex = digest.toHex();
        WipeBytes(digest);
        QString result = QString::fromLatin1(hex).toUpper();
        WipeBytes(hex);
        return result;
    } catch (const std::exception&) {
        return QString();
    }
}

TextEncryptor::TextEncryptor() = default;
TextEncryptor::~TextEncryptor() = default;

bool TextEncryptor::begin(const QString& key, int cipher, int hash) {
    // Failure is assumed until the end, so any early return or exception leaves add and finish
    // doing nothing.
    FFailed = true;
    FBody.clear();
    try {
        // Unlike the stream's choice bytes, the choice characters are not
        // masked when read back, so only the plain numbers can be written.
        if (cipher < 0 || cipher > 8 || hash < 0 || hash > 4)
            return false;
        FCipher = CreateCipher(cipher);
        auto h = CreateHash(hash);
        const QString salt = RandomText(8);
        if (!DeriveKey(*FCipher, *h, KeyMaterial(Utf16Le(salt), key).bytes()))
            return false;
        FHead = salt;
        // Choices are stored as salt characters minus the numbers. If salt[3] is 'Q' (0x51) and
        // cipher is 5, this character is 'L' (0x4C), and DecryptText recovers 0x51 - 0x4C = 5.
        FHead += QChar(salt.at(3).unicode() - cipher);
        FHead += QChar(salt.at(4).unicode() - hash);
        if (FCipher->blockSize() > 0) {
            const QString ivText = RandomText(FCipher->blockSize());
            // The IV is kept as text in the head and as its Latin-1 bytes in the register;
            // DecryptText converts it back the same way.
            FRegister = ivText.toLatin1();
            FHead += ivText;
        }
        FFailed = false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Appends each piece's UTF-16LE bytes and enciphers them in place. Because FRegister or the RC4
// state carries over, several add calls give the same body as one call on the joined text.
void TextEncryptor::add(QStringView text) {
    if (FFailed || text.isEmpty())
        return;
    try {
        const qsizetype from = FBody.size();
        FBody.resize(from + text.size() * 2);
        uchar* out = bytesOf(FBody) + from;
        putUtf16Le(text, out);
        const auto length = static_cast<size_t>(text.size() * 2);
        if (FCipher->blockSize() > 0)
            Cfb8Encrypt(*FCipher, bytesOf(FRegister), out, length);
        else
            FCipher->crypt(out, length);
    } catch (const std::exception&) {
        FFailed = true;
    }
}

QString TextEncryptor::finish() {
    if (FFailed || FBody.isEmpty())
        return QString();
    try {
        FFailed = true; // once only: the cipher state has moved on
        // Output is salt, two choice characters and the IV characters, then the Base64 body.
        return FHead + toBase64(FBody);
    } catch (const std::exception&) {
        return QString();
    }
}

QString EncryptText(const QString& text, const QString& key, int cipher, int hash) {
    if (text.isEmpty())
        return QString();
    TextEncryptor encryptor;
    if (!encryptor.begin(key, cipher, hash))
        return QString();
    encryptor.add(text);
    return encryptor.finish();
}

QString EncryptTextRandom(const QString& text, const QString& key) {
    try {
        // The random choices fall in 0 to 8 and 0 to 4, exactly the ranges begin accepts.
        return EncryptText(text, key, randomBelow(9), randomBelow(5));
    } catch (const std::exception&) {
        return QString();
    }
}

QString DecryptText(const QString& text, const QString& key) {
    try {
        if (text.size() <= 10)
            return QString();
        // Reads the layout begin wrote: salt at 0 to 7, choice characters at 8 and 9, then
        // blockSize IV characters, then Base64. Malformed input gives an empty string.
        const int hash = text.at(4).unicode() - text.at(9).unicode();
        const int cipher = text.at(3).unicode() - text.at(8).unicode();
        if (hash < 0 || hash > 4 || cipher < 0 || cipher > 8)
            return QString();
        auto c = CreateCipher(cipher);
        auto h = CreateHash(hash);
        if (!DeriveKey(*c, *h, KeyMaterial(Utf16Le(text.left(8)), key).bytes()))
            return QString();
        const qsizetype ivLength = c->blockSize();
        if (text.size() < 10 + ivLength)
            return QString();
        QByteArray body;
        if (!fromBase64(text.mid(10 + ivLength), &body) || body.size() % 2 != 0)
            return QString();
        if (ivLength > 0) {
            QByteArray iv = text.mid(10, ivLength).toLatin1();
            Cfb8Decrypt(*c, bytesOf(iv), bytesOf(body), static_cast<size_t>(body.size()));
        } else {
            c->crypt(bytesOf(body), static_cast<size_t>(body.size()));
        }
        // What is deciphered here is often a key: the bytes do not linger.
        QString plain = fromUtf16Le(body);
        WipeBytes(body);
        return plain;
    } catch (const std::exception&) {
        return QString();
    }
}

// Layout is the salt, the cipher and hash bytes, the IV, then ciphertext the same length as the
// input, with no padding.
QByteArray EncryptToBytes(const QByteArray& bytes, const QString& key, int cipher, int hash) {
    try {
        auto c = CreateCipher(cipher);
        auto h = CreateHash(hash);
        if (bytes.isEmpty() || !c || !h)
            return QByteArray();
        const QByteArray salt = randomBytesBelow(8, 242);
        if (!DeriveKey(*c, *h, KeyMaterial(salt, key).bytes()))
            return QByteArray();
        const qsizetype ivLength = c->blockSize();
        QByteArray out;
        out.reserve(10 + ivLength + bytes.size());
        out += salt;
        // If salt[4] is 200 and cipher is 3, this byte is 203, and DecryptFromBytes takes (203 -
        // 200) & 0x7F = 3.
        out += static_cast<char>((cipher + static_cast<uchar>(salt[4])) & 0xFF);
        out += static_cast<char>((hash + static_cast<uchar>(salt[5])) & 0xFF);
        QByteArray iv;
        if (ivLength > 0) {
            // IV bytes use the full 0 to 255 range and are stored in clear after the choice bytes.
            iv = randomBytesBelow(static_cast<int>(ivLength), 256);
            out += iv;
        }
        const qsizetype bodyStart = out.size();
        out += bytes;
        uchar* body = bytesOf(out) + bodyStart;
        const auto n = static_cast<size_t>(bytes.size());
        if (ivLength > 0)
            CbcEncrypt(*c, bytesOf(iv), body, n);
        else
            c->crypt(body, n);
        return out;
    } catch (const std::exception&) {
        return QByteArray();
    }
}

// The whole record is built first and written in one call. After a short write, a seekable device
// seeks back, and a file is also truncated to the start position. A sequential device keeps what
// was written.
bool EncryptToStream(const QByteArray& bytes, const QString& key, int cipher, int hash, QIODevice& stream) {
    try {
        if (!stream.isWritable())
            return false;
        const QByteArray out = EncryptToBytes(bytes, key, cipher, hash);
        if (out.isEmpty())
            return false;
        const qint64 start = stream.isSequential() ? -1 : stream.pos();
        if (stream.write(out) == out.size())
            return true;
        // Take back a partial write where the device allows it.
        if (start >= 0 && stream.seek(start)) {
            if (auto* file = qobject_cast<QFileDevice*>(&stream))
                file->resize(start);
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

QByteArray DecryptFromBytes(const QString& key, const QByteArray& data) {
    try {
        if (data.size() < 10)
            return QByteArray();
        const auto byteAt = [&](int i) { return static_cast<uchar>(data[i]); };
        // Masking wraps a negative difference into 0 to 127. An unknown number then fails through
        // a null cipher or hash.
        const int cipher = (byteAt(8) - byteAt(4)) & 0x7F;
        const int hash = (byteAt(9) - byteAt(5)) & 0x7F;
        auto c = CreateCipher(cipher);
        auto h = CreateHash(hash);
        if (!c || !h || !DeriveKey(*c, *h, KeyMaterial(data.left(8), key).bytes()))
            return QByteArray();
        const qsizetype ivLength = c->blockSize();
        if (data.size() < 10 + ivLength)
            return QByteArray();
        // Data of exactly 10 + ivLength bytes gives an empty body, which is returned as an empty
        // array.
        QByteArray iv = data.mid(10, ivLength);
        QByteArray body = data.mid(10 + ivLength);
        const auto n = static_cast<size_t>(body.size());
        if (ivLength > 0)
            CbcDecrypt(*c, bytesOf(iv), bytesOf(body), n);
        else
            c->crypt(bytesOf(body), n);
        return body;
    } catch (const std::exception&) {
        return QByteArray();
    }
}

QByteArray DecryptFromStream(const QString& key, QIODevice& stream) {
    try {
        if (!stream.isReadable())
            return QByteArray();
        // Reads from the current position to the end.
        return DecryptFromBytes(key, stream.readAll());
    } catch (const std::exception&) {
        return QByteArray();
    }
}

// The key comes from the built-in pass phrase and the IV is fixed, with no salt. The same input
// therefore always gives the same Base64 string.
QString PrepareKey(const QString& key) {
    try {
        if (key.isEmpty())
            return QString();
        // Computed once on the first call; C++ makes this static initialization happen only once
        // across threads.
        static const QByteArray fixedKey = Haval::digest(Utf16Le(QString::fromUtf16(kPrepareKeyPassPhrase)));
        auto c = CreateCipher(7);
        // Choice 7 is Twofish. setKey pads the digest up to 16, 24 or 32 bytes, or fails if it is
        // longer.
        if (!c->setKey(fixedKey))
            return QString();
        uchar iv[16];
        for (int i = 0; i < 16; ++i)
            iv[i] = static_cast<uchar>(kPrepareKeyIvBase + i);
        QByteArray body = Utf16Le(key);
        Cfb8Encrypt(*c, iv, bytesOf(body), static_cast<size_t>(body.size()));
        return toBase64(body);
    } catch (const std::exception&) {
        return QString();
    }
}
