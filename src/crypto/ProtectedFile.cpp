/*
 * Keeps one text per file in the protected stream format, stored as UTF-8. Each public entry first
 * gets the plain key through unwrapKey(), which holds it in a SecretText, and then hands it to
 * readProtected() or writeProtected(). Any std::exception is turned into Damaged or false, so no
 * caller sees a throw. The QString overloads wrap the key in a temporary SecretText, and the
 * overloads without a FileEnv use FileEnv::Default(). Appending reads the whole file and rewrites
 * it as a single text.
 */
#include "crypto/ProtectedFile.h"

#include "crypto/CrypUtils.h"
#include "util/AtomicFile.h"

#include <QFile>
#include <QStringDecoder>
#include <exception>

namespace {

// Returns false only when a non-empty wrapped key deciphers to nothing.
bool unwrapKey(const SecretText& key, bool keyWrapped, SecretText* out) {
    if (!keyWrapped) {
        *out = key.clone();
        return true;
    }
    // The wrapped key is deciphered under the empty key. take() then moves the result into `out`
    // and wipes `plain`.
    QString plain = DecryptText(key.borrow(), QString());
    *out = SecretText::take(plain);
    // Only the empty key wraps to the empty text: anything else that unwraps
    // to nothing is damaged, and must not silently become the empty key.
    return key.isEmpty() || !out->isEmpty();
}

ProtectedFileStatus readProtected(const QString& fileName, const SecretText& plainKey, QString* text) {
    // Cleared first, so every status other than Ok leaves the text empty.
    text->clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() ? ProtectedFileStatus::Unreadable : ProtectedFileStatus::Missing;
    const QByteArray data = file.readAll();
    // readAll() can return a short result on an I/O error, so the error state is checked rather
    // than the size.
    if (file.error() != QFileDevice::NoError)
        return ProtectedFileStatus::Unreadable;
    // writeProtected() writes empty text as an empty file, so an empty file is read back as the
    // empty text.
    if (data.isEmpty())
        return ProtectedFileStatus::Ok;
    const QByteArray plain = DecryptFromBytes(plainKey.borrow(), data);
    // An empty result from a non-empty file means decryption failed, since non-empty text is never
    // written as an empty file.
    if (plain.isEmpty())
        return ProtectedFileStatus::Damaged;
    // Invalid UTF-8 is the only sign of a wrong key or damaged bytes that this format gives.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(plain);
    if (utf8.hasError())
        return ProtectedFileStatus::Damaged;
    *text = decoded;
    return ProtectedFileStatus::Ok;
}

bool writeProtected(const QString& fileName, const QString& text, const SecretText& plainKey, int cipher,
                    int hash, const FileEnv& files) {
    QByteArray data;
    // Empty text is stored as zero bytes, with no salt or header. For non-empty input, an empty
    // result from EncryptToBytes signals failure.
    if (!text.isEmpty()) {
        data = EncryptToBytes(text.toUtf8(), plainKey.borrow(), cipher, hash);
        if (data.isEmpty())
            return false;
    }
    return WriteFileAtomic(fileName, data, nullptr, files);
}

} // namespace

ProtectedFileStatus ReadProtectedFile(const QString& fileName, const SecretText& key, bool keyWrapped,
                                      QString* text) {
    // Cleared before the try, so an early return or a throw also leaves the text empty.
    text->clear();
    try {
        SecretText plainKey;
        if (!unwrapKey(key, keyWrapped, &plainKey))
            return ProtectedFileStatus::BadKey;
        return readProtected(fileName, plainKey, text);
    } catch (const std::exception&) {
        // Cleared again, so Damaged always comes with an empty text.
        text->clear();
        return ProtectedFileStatus::Damaged;
    }
}

ProtectedFileStatus ReadProtectedFile(const QString& fileName, const QString& key, bool keyWrapped,
                                      QString* text) {
    // The temporary SecretText wipes its copy of the key when the call returns.
    return ReadProtectedFile(fileName, SecretText(key), keyWrapped, text);
}

QString ReadProtectedFile(const QString& fileName, const QString& key, bool keyWrapped) {
    QString text;
    // The status is dropped; every failure shows up as the empty text.
    ReadProtectedFile(fileName, key, keyWrapped, &text);
    return text;
}

bool WriteProtectedFile(const QString& fileName, const QString& text, const SecretText& key, bool keyWrapped,
                        int cipher, int hash, const FileEnv& files) {
    try {
        SecretText plainKey;
        // An empty file name is refused before the key is unwrapped.
        if (fileName.isEmpty() || !unwrapKey(key, keyWrapped, &plainKey))
            return false;
        return writeProtected(fileName, text, plainKey, cipher, hash, files);
    } catch (const std::exception&) {
        return false;
    }
}

bool WriteProtectedFile(const QString& fileName, const QString& text, const QString& key, bool keyWrapped,
                        int cipher, int hash, const FileEnv& files) {
    return WriteProtectedFile(fileName, text, SecretText(key), keyWrapped, cipher, hash, files);
}

bool WriteProtectedFile(const QString& fileName, const QString& text, const SecretText& key, bool keyWrapped,
                        int cipher, int hash) {
    return WriteProtectedFile(fileName, text, key, keyWrapped, cipher, hash, FileEnv::Default());
}

bool WriteProtectedFile(const QString& fileName, const QString& text, const QString& key, bool keyWrapped,
                        int cipher, int hash) {
    return WriteProtectedFile(fileName, text, SecretText(key), keyWrapped, cipher, hash, FileEnv::Default());
}

// A missing file makes readProtected() return Missing, so nothing is created. The stored text is
// re-enciphered as a whole with `cipher` and `hash`, whatever it was written with before.
bool AppendProtectedFile(const QString& fileName, const QString& text, const SecretText& key, bool keyWrapped,
                         int cipher, int hash, const FileEnv& files) {
    try {
        SecretText plainKey;
        QString current;
        if (!unwrapKey(key, keyWrapped, &plainKey))
            return false;
        // Writing back after a failed read would replace the body with the new text alone.
        if (readProtected(fileName, plainKey, &current) != ProtectedFileStatus::Ok)
            return false;
        // The old and new text are joined in memory and written through WriteFileAtomic.
        return writeProtected(fileName, current + text, plainKey, cipher, hash, files);
    } catch (const std::exception&) {
        return false;
    }
}

bool AppendProtectedFile(const QString& fileName, const QString& text, const QString& key, bool keyWrapped,
                         int cipher, int hash, const FileEnv& files) {
    return AppendProtectedFile(fileName, text, SecretText(key), keyWrapped, cipher, hash, files);
}

bool AppendProtectedFile(const QString& fileName, const QString& text, const SecretText& key, bool keyWrapped,
                         int cipher, int hash) {
    // Same as the FileEnv form, writing through FileEnv::Default().
    return AppendProtectedFile(fileName, text, key, keyWrapped, cipher, hash, FileEnv::Default());
}

bool AppendProtectedFile(const QString& fileName, const QString& text, const QString& key, bool keyWrapped,
                         int cipher, int hash) {
    return AppendProtectedFile(fileName, text, SecretText(key), keyWrapped, cipher, hash, FileEnv::Default());
}
