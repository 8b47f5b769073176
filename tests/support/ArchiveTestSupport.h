#pragma once

#include "archive/ArchiveReader.h"
#include "crypto/CrypUtils.h"

#include <QFile>

// What two archives of the same files share: the blocks, the catalogue's plain
// text and the trailer. The enciphered catalogue itself differs by its random
// salt. Empty when the file does not read as an archive.
inline QByteArray ArchiveEssence(const QString& fileName, const QString& digest = QString()) {
    ArchiveReader reader;
    if (!reader.open(fileName) || !reader.readCatalogue(digest))
        return QByteArray();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = file.readAll();
    qint64 blocks = 0;
    for (const ArchiveEntry& entry : reader.entries())
        blocks += entry.packedSize;
    const qsizetype trailer = 4 + 1 + (reader.hasPassword() ? 28 : (reader.keyField().isEmpty() ? 2 : 9));
    const QByteArray catalogue = bytes.mid(blocks, bytes.size() - trailer - blocks);
    return bytes.left(blocks) + "|" +
           DecryptText(QString::fromLatin1(catalogue), reader.hasPassword() ? digest : QString()).toUtf8() +
           "|" + bytes.right(trailer);
}
