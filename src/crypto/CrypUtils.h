#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>

class QIODevice;

// Ciphers, digests and the two protected formats every user file goes through.
// The byte layouts are shared with every other build reading the same files, so
// nothing here may change the bytes it produces. Every format function catches
// its own errors and returns the empty result (false for EncryptToStream).

// A keyed block or stream cipher chosen by number (0 to 8).
class Cipher {
public:
    virtual ~Cipher() = default;
    virtual QString name() const = 0;
    // In bytes; 0 for the stream cipher.
    virtual int blockSize() const = 0;
    virtual int maxKeySize() const = 0;
    // A key length the cipher does not accept is padded with zero bytes up to
    // the next one it does. Returns false when the key cannot be used.
    virtual bool setKey(const QByteArray& key) = 0;
    // Block ciphers only.
    virtual void encryptBlock(const unsigned char* in, unsigned char* out) const = 0;
    virtual void decryptBlock(const unsigned char* in, unsigned char* out) const = 0;
    // out = E(in XOR mask), the CBC step; out may be in.
    virtual void encryptMaskedBlock(const unsigned char* in, const unsigned char* mask,
                                    unsigned char* out) const = 0;
    // Stream cipher only: enciphers or deciphers in place, keeping its state.
    virtual void crypt(unsigned char* data, std::size_t length) = 0;
};

class Hash {
public:
    virtual ~Hash() = default;
    virtual QString name() const = 0;
    virtual int digestSize() const = 0; // bytes
    virtual void update(const void* data, std::size_t length) = 0;
    // Returns the digest and starts over.
    virtual QByteArray final() = 0;

    QByteArray digest(const QByteArray& data) {
        update(data.constData(), static_cast<std::size_t>(data.size()));
        return final();
    }
};

// The choice is masked to its low 7 bits; nullptr when nothing has that number.
std::unique_ptr<Cipher> CreateCipher(int choice);
std::unique_ptr<Hash> CreateHash(int choice);

// Keys `cipher` with the first min(max key size, digest size) bytes of the
// digest of `material`.
bool DeriveKey(Cipher& cipher, Hash& hash, const QByteArray& material);

// CFB with 8-bit feedback; `iv` is the shift register, updated in place.
void Cfb8Encrypt(const Cipher& cipher, unsigned char* iv, unsigned char* data, std::size_t length);
void Cfb8Decrypt(const Cipher& cipher, unsigned char* iv, unsigned char* data, std::size_t length);
// CBC without padding: a final partial block is XORed with the encryption of
// the chaining value. `cv` carries over between calls, so a message may be
// processed in pieces as long as all but the last are whole blocks.
void CbcEncrypt(const Cipher& cipher, unsigned char* cv, unsigned char* data, std::size_t length);
void CbcDecrypt(const Cipher& cipher, unsigned char* cv, unsigned char* data, std::size_t length);

// Texts are hashed and enciphered as UTF-16LE, two bytes per character.
QByteArray Utf16Le(const QString& text);

// Uppercase hex of the digest of the UTF-16LE bytes of `text`; empty for an empty text.
QString HashToHex(const QString& text, int hash);

// The protected string: 8-character salt, two choice characters, the IV as
// letters and digits (block ciphers), Base64 of the CFB-8 ciphertext.
QString EncryptText(const QString& text, const QString& key, int cipher, int hash);

// EncryptText over a text that arrives in pieces, so that enciphering a long
// text can overlap the work that produces it. finish() equals EncryptText of
// the pieces joined; it is empty when begin() failed or nothing was added.
class TextEncryptor {
public:
    TextEncryptor();
    ~TextEncryptor();
    TextEncryptor(const TextEncryptor&) = delete;
    TextEncryptor& operator=(const TextEncryptor&) = delete;

    bool begin(const QString& key, int cipher, int hash);
    void add(QStringView text);
    QString finish();

private:
    std::unique_ptr<Cipher> FCipher;
    QString FHead;
    QByteArray FRegister;
    QByteArray FBody;
    bool FFailed = true;
};
QString EncryptTextRandom(const QString& text, const QString& key);
QString DecryptText(const QString& text, const QString& key);

// The protected stream: 8 salt bytes, two choice bytes, the IV (block ciphers),
// then the CBC ciphertext of the same length as `bytes`. Appends to `stream`;
// on failure nothing is added to it.
bool EncryptToStream(const QByteArray& bytes, const QString& key, int cipher, int hash, QIODevice& stream);
// The same layout as a byte array; empty on failure or for empty `bytes`.
QByteArray EncryptToBytes(const QByteArray& bytes, const QString& key, int cipher, int hash);
// Reads from the current position to the end; the plaintext bytes (UTF-8 for
// everything this program writes).
QByteArray DecryptFromStream(const QString& key, QIODevice& stream);
QByteArray DecryptFromBytes(const QString& key, const QByteArray& data);

// Deterministic form of a table key; empty for an empty key.
QString PrepareKey(const QString& key);
