#include "crypto/ProtectedFile.h"

#include "crypto/CrypUtils.h"
#include "util/AtomicFile.h"

#include <QFile>
#include <exception>

namespace {

enum class ReadResult { Missing, Ok, Failed };

bool unwrapKey(const QString& key, bool keyWrapped, QString* out) {
    if (!keyWrapped) {
        *out = key;
        return true;
    }
    *out = DecryptText(key, QString());
    // Only the empty key wraps to the empty text: anything else that unwraps
    // to nothing is damaged, and must not silently become the empty key.
    return key.isEmpty() || !out->isEmpty();
}

ReadResult readProtected(const QString& fileName, const QString& plainKey, QString* text) {
    text->clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() ? ReadResult::Failed : ReadResult::Missing;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return ReadResult::Failed;
    if (data.isEmpty())
        return ReadResult::Ok;
    const QByteArray plain = DecryptFromBytes(plainKey, data);
    if (plain.isEmpty())
        return ReadResult::Failed;
    *text = QString::fromUtf8(plain);
    return ReadResult::Ok;
}

bool writeProtected(const QString& fileName, const QString& text, const QString& plainKey, int cipher,
                    int hash) {
    QByteArray data;
    if (!text.isEmpty()) {
        data = EncryptToBytes(text.toUtf8(), plainKey, cipher, hash);
        if (data.isEmpty())
            return false;
    }
    return WriteFileAtomic(fileName, data);
}

} // namespace

QString ReadProtectedFile(const QString& fileName, const QString& key, bool keyWrapped) {
    try {
        QString plainKey, text;
        if (unwrapKey(key, keyWrapped, &plainKey))
            readProtected(fileName, plainKey, &text);
        return text;
    } catch (const std::exception&) {
        return QString();
    }
}

bool WriteProtectedFile(const QString& fileName, const QString& text, const QString& key, bool keyWrapped,
                        int cipher, int hash) {
    try {
        QString plainKey;
        if (fileName.isEmpty() || !unwrapKey(key, keyWrapped, &plainKey))
            return false;
        return writeProtected(fileName, text, plainKey, cipher, hash);
    } catch (const std::exception&) {
        return false;
    }
}

bool AppendProtectedFile(const QString& fileName, const QString& text, const QString& key, bool keyWrapped,
                         int cipher, int hash) {
    try {
        QString plainKey, current;
        if (!unwrapKey(key, keyWrapped, &plainKey))
            return false;
        // Writing back after a failed read would replace the body with the new text alone.
        if (readProtected(fileName, plainKey, &current) != ReadResult::Ok)
            return false;
        return writeProtected(fileName, current + text, plainKey, cipher, hash);
    } catch (const std::exception&) {
        return false;
    }
}
