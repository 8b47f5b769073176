#pragma once

#include "archive/ArchiveFormat.h"

#include <QByteArray>
#include <QFile>
#include <mutex>

// Reads an archive. Archives are outside input: every size and offset is
// checked against the file before it is used, and nothing is trusted until the
// catalogue has parsed whole.
class ArchiveReader {
public:
    // Reads the trailer; false (with error()) when the file is not an archive.
    bool open(const QString& fileName);

    bool hasPassword() const { return FFlag == ArchiveWithPassword; }
    QString keyField() const { return FKeyField; }
    // The 20 characters a password's digest must show (first and last 10); empty without password.
    QString checkField() const { return QString::fromLatin1(FCheck); }
    // True when `digest` matches the check field (always true without password).
    bool checkDigest(const QString& digest) const;
    // The catalogue key for `password`, or empty when the password is wrong.
    QString digestForPassword(const QString& password) const;

    // Deciphers and parses the catalogue. `digest` is ignored for archives without password.
    bool readCatalogue(const QString& digest);
    const ArchiveFileList& entries() const { return FEntries; }
    // The plain bytes of every entry together.
    qint64 totalSize() const { return FTotalSize; }

    // Inflates the block of entry `index`; fails when it does not inflate to
    // exactly its size. Callable from several threads at once.
    bool extract(int index, QByteArray* data, QString* error) const;

    QString error() const { return FError; }

private:
    bool fail(const QString& message);

    mutable QFile FFile;
    mutable std::mutex FFileMutex;
    const uchar* FMap = nullptr; // the whole file when it could be mapped
    QString FError;
    int FFlag = 0;
    QString FKeyField;
    QByteArray FCheck;
    qint64 FCatalogueOffset = 0;
    qint64 FCatalogueLength = 0;
    ArchiveFileList FEntries;
    QList<qint64> FOffsets;
    qint64 FTotalSize = 0;
};
