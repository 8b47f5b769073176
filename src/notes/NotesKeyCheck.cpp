#include "notes/NotesKeyCheck.h"

#include "crypto/CrypUtils.h"
#include "util/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Stream header (10 bytes) and enough whole cipher blocks: the start of a file
// deciphers on its own, and a large body need not be read whole.
constexpr qint64 kSample = 10 + 4096;
// Noise passes the plain-text test below with a chance of about 0.45 per byte.
constexpr int kMinimumPlain = 24;
// Enough to find an unlocked body among locked ones without reading thousands.
constexpr int kMostBodies = 200;

QByteArray sample(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kSample);
}

// UTF-8 with no control characters but tab and line breaks. A sample cut short
// may end inside a character: the decoder keeps that part back without an error.
bool plainText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    return true;
}

bool bodyOpens(const QString& path, const QString& key) {
    const QByteArray plain = DecryptFromBytes(key, sample(path));
    return plain.size() >= kMinimumPlain && plainText(plain);
}

// Tables are enciphered whole under the prepared key and always begin with their header.
bool tableOpens(const QString& path, const QString& key) {
    const QByteArray plain = DecryptFromBytes(PrepareKey(key), sample(path));
    return plain.startsWith('#') && plainText(plain);
}

QStringList nonEmptyFiles(const QString& folder, const QStringList& patterns) {
    QStringList files;
    const QFileInfoList entries = QDir(folder).entryInfoList(patterns, QDir::Files, QDir::Name);
    for (const QFileInfo& info : entries)
        if (info.size() > 0)
            files.append(info.filePath());
    return files;
}

} // namespace

bool HoldsNotes(const QString& dataFolder) {
    const QString data = WithSlash(dataFolder);
    return QFileInfo(data + QStringLiteral("Text.dat")).size() > 0 ||
           !nonEmptyFiles(data + QStringLiteral("Text"), {QStringLiteral("*.dat")}).isEmpty() ||
           !nonEmptyFiles(data + QStringLiteral("TextFiles"), {}).isEmpty();
}

bool KeyOpensNotes(const QString& dataFolder, const QString& key) {
    if (key.isEmpty())
        return false;
    const QString data = WithSlash(dataFolder);
    // The category table first: one file, asked at every start, where listing
    // thousands of bodies would cost time.
    if (tableOpens(data + QStringLiteral("Text.dat"), key))
        return true;
    const QStringList bodies = nonEmptyFiles(data + QStringLiteral("TextFiles"), {});
    for (qsizetype i = 0; i < bodies.size() && i < kMostBodies; ++i)
        if (bodyOpens(bodies.at(i), key))
            return true;
    // Every body locked or too short: the tables still tell.
    QStringList tables{data + QStringLiteral("Text.dat")};
    tables += nonEmptyFiles(data + QStringLiteral("Text"), {QStringLiteral("*.dat")});
    for (const QString& table : tables)
        if (QFileInfo(table).size() > 0 && tableOpens(table, key))
            return true;
    return false;
}
