/*
 * Reads backup archives in steps. open() parses only the trailer, to find the catalogue's offset
 * and length. readCatalogue() deciphers the catalogue, parses it and lays the blocks end to end
 * from offset 0. extract() then inflates a single block, either from the memory map or by a locked
 * seek and read. open() clears all earlier state, and FFlag 0 tells readCatalogue() that nothing
 * is open.
 */
#include "archive/ArchiveReader.h"

#include "crypto/CrypUtils.h"
#include "store/TDataTable.h"

#include <algorithm>
#include <limits>
#include <zlib.h>

using archive_detail::setError;

namespace {

bool ParseCatalogue(const QString& text, ArchiveFileList* list) {
    // A text without header would parse as rows of whatever it holds.
    if (!text.startsWith(QLatin1Char('#')) || text.indexOf(QLatin1Char('#'), 1) < 0)
        return false;
    TDataTable table(QString(), ByteSet{1});
    table.Init(text);
    list->clear();
    for (int i = 0; i < table.ItemCount(); ++i) {
        TRow* row = table.Items(i);
        // A single short row rejects the whole catalogue; column 4 is never read, and the writer
        // puts 0 there.
        if (row->ItemCount() < 6)
            return false;
        bool okPacked = false, okSize = false, okBase = false;
        ArchiveEntry e;
        e.folder = row->Items(0)->Text();
        e.name = row->Items(1)->Text();
        e.packedSize = row->Items(2)->Text().toLongLong(&okPacked);
        e.size = row->Items(3)->Text().toLongLong(&okSize);
        // The writer stores "-1" or "0"; any non-zero integer counts as true.
        e.base = row->Items(5)->Text().toInt(&okBase) != 0;
        if (!okPacked || !okSize || !okBase)
            return false;
        list->append(e);
    }
    return true;
}

// Inflates one zlib block into exactly `expected` bytes; anything else fails.
bool inflateExactly(const QByteArray& block, qint64 expected, QByteArray* out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    out->clear();
    // Grow as data arrives: the stated size is outside input and is never allocated up front.
    QByteArray buffer;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
    stream.avail_in = static_cast<uInt>(block.size());
    char chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        const qint64 produced = static_cast<qint64>(sizeof chunk - stream.avail_out);
        // Output past `expected` fails before it is appended, so the buffer never grows beyond the
        // stated size.
        if (buffer.size() + produced > expected) {
            rc = Z_DATA_ERROR;
            break;
        }
        buffer.append(chunk, static_cast<qsizetype>(produced));
        // Z_OK with no output and no input left means the stream wants more bytes than the block
        // holds.
        if (rc == Z_OK && produced == 0 && stream.avail_in == 0) {
            rc = Z_BUF_ERROR; // block ends before its stream does
            break;
        }
    }
    // Success needs the stream's end, no bytes left over after it, and the exact size: with
    // `expected` 100, a stream ending at 90 bytes fails.
    const bool whole = rc == Z_STREAM_END && stream.avail_in == 0 && buffer.size() == expected;
    inflateEnd(&stream);
    if (whole)
        *out = buffer;
    return whole;
}

} // namespace

bool ArchiveReader::fail(const QString& message) {
    FError = message;
    return false;
}

bool ArchiveReader::open(const QString& fileName) {
    FFile.close();
    FMap = nullptr;
    FEntries.clear();
    FOffsets.clear();
    FKeyField.clear();
    FCheck.clear();
    FFlag = 0;
    FFile.setFileName(fileName);
    if (!FFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open %1: %2").arg(fileName, FFile.errorString()));
    const qint64 size = FFile.size();
    // An empty file is not mapped; a failed map also leaves FMap null, so extract() falls back to
    // seek and read.
    FMap = size > 0 ? FFile.map(0, size) : nullptr;
    // The longest trailer is 33 bytes (4 length + 20 check + 8 key + 1 flag); a smaller file is
    // read whole.
    const qint64 tailSize = std::min<qint64>(size, 33);
    if (!FFile.seek(size - tailSize))
        return fail(QStringLiteral("Cannot read %1").arg(fileName));
    const QByteArray tail = FFile.read(tailSize);
    const QString notArchive = QStringLiteral("%1 is not a backup archive").arg(fileName);
    if (tail.size() != tailSize || tail.isEmpty())
        return fail(notArchive);

    const qint64 t = tail.size();
    const char flag = tail.at(t - 1);
    qint64 checkPos = 0; // position in `tail` of the check field
    // Password layout: the flag at t-1, the key at t-9..t-2, the check at t-29..t-10.
    if (flag == ArchiveWithPassword) {
        if (t < 33)
            return fail(notArchive);
        FKeyField = QString::fromLatin1(tail.mid(t - 9, 8));
        FCheck = tail.mid(t - 29, 20);
        checkPos = t - 29;
    } else if (flag == ArchiveWithoutPassword) {
        // Without a key, 0x0A 0x14 precede the flag (at least 4+3 bytes); with a key, 0x0A
        // precedes the 8 key bytes (at least 4+1+8+1).
        if (t >= 7 && tail.at(t - 2) == kArchiveNoKeyByte && tail.at(t - 3) == kArchiveNoPasswordByte) {
            checkPos = t - 3;
        } else if (t >= 14 && tail.at(t - 10) == kArchiveNoPasswordByte) {
            FKeyField = QString::fromLatin1(tail.mid(t - 9, 8));
            checkPos = t - 10;
        } else {
            return fail(notArchive);
        }
    } else {
        return fail(notArchive);
    }
    FFlag = flag;

    // The 4 bytes before the check field are the length, little-endian: {0x10,0x27,0,0} gives
    // 10000.
    const uchar* l = reinterpret_cast<const uchar*>(tail.constData() + checkPos - 4);
    FCatalogueLength = qint64(l[0]) | qint64(l[1]) << 8 | qint64(l[2]) << 16 | qint64(l[3]) << 24;
    // lengthPos is the length field's position in the file. For size 50000 with password, t=33 and
    // checkPos=4 give 49967, so a length of 10000 puts the catalogue at 39967.
    const qint64 lengthPos = size - t + checkPos - 4;
    if (FCatalogueLength <= 10 || FCatalogueLength > lengthPos)
        return fail(notArchive);
    FCatalogueOffset = lengthPos - FCatalogueLength;
    return true;
}

bool ArchiveReader::checkDigest(const QString& digest) const {
    if (FFlag != ArchiveWithPassword)
        return true;
    // The writer stores the digest's first and last 10 characters, so a digest shorter than 10 can
    // never match.
    return digest.size() >= 10 && (digest.left(10) + digest.right(10)).toLatin1() == FCheck;
}

QString ArchiveReader::digestForPassword(const QString& password) const {
    if (FFlag != ArchiveWithPassword)
        return QString();
    const QString digest = ArchivePasswordDigest(FKeyField, password);
    // Empty means either no password or a wrong one; readCatalogue() ignores the digest for
    // archives without password.
    return checkDigest(digest) ? digest : QString();
}

bool ArchiveReader::readCatalogue(const QString& digest) {
    FEntries.clear();
    FOffsets.clear();
    FTotalSize = 0;
    if (FFlag == 0)
        return fail(QStringLiteral("No archive is open"));
    if (!checkDigest(digest))
        return fail(QStringLiteral("The password is wrong"));
    if (!FFile.seek(FCatalogueOffset))
        return fail(QStringLiteral("Cannot read %1").arg(FFile.fileName()));
    const QByteArray cipherText = FFile.read(FCatalogueLength);
    if (cipherText.size() != FCatalogueLength)
        return fail(QStringLiteral("Cannot read %1").arg(FFile.fileName()));
    // Without password the key is empty, matching the writer. A wrong key gives empty or
    // unparseable text and is reported as damage.
    const QString text =
        DecryptText(QString::fromLatin1(cipherText), FFlag == ArchiveWithPassword ? digest : QString());
    const QString damaged = QStringLiteral("The catalogue of %1 is damaged").arg(FFile.fileName());
    ArchiveFileList entries;
    if (text.isEmpty() || !ParseCatalogue(text, &entries))
        return fail(damaged);

    QList<qint64> offsets;
    qint64 offset = 0;
    qint64 total = 0;
    for (const ArchiveEntry& entry : entries) {
        // Each block must be non-empty and end before the catalogue starts.
        if (entry.packedSize <= 0 || entry.size < 0 || entry.packedSize > FCatalogueOffset - offset)
            return fail(damaged);
        // No zlib block inflates to more than this: a larger size is a lie about the block.
        if (entry.size / kMaxInflateRatio > entry.packedSize)
            return fail(damaged);
        if (entry.size > std::numeric_limits<qint64>::max() - total)
            return fail(damaged);
        total += entry.size;
        offsets.append(offset);
        offset += entry.packedSize;
    }
    // The blocks must exactly fill the space before the catalogue; a gap or an overlap is damage.
    if (offset != FCatalogueOffset)
        return fail(damaged);
    // Members change only once everything has passed, so a failed read leaves them empty as
    // cleared above.
    FTotalSize = total;
    FEntries = entries;
    FOffsets = offsets;
    return true;
}

bool ArchiveReader::extract(int index, QByteArray* data, QString* error) const {
    if (index < 0 || index >= FEntries.size())
        return setError(error, QStringLiteral("No such file in the archive"));
    const ArchiveEntry& entry = FEntries.at(index);
    const QString what = entry.folder + entry.name;
    QByteArray block;
    // fromRawData copies nothing: the block points into the read-only map, so no lock is needed.
    if (FMap) {
        block = QByteArray::fromRawData(reinterpret_cast<const char*>(FMap + FOffsets.at(index)),
                                        static_cast<qsizetype>(entry.packedSize));
    } else {
        // Seek and read on the shared QFile must not interleave between threads.
        std::lock_guard lock(FFileMutex);
        if (FFile.seek(FOffsets.at(index)))
            block = FFile.read(entry.packedSize);
    }
    // A failed seek or a short read leaves the block shorter than packedSize.
    if (block.size() != entry.packedSize)
        return setError(error, QStringLiteral("Cannot read %1 from the archive").arg(what));
    if (!inflateExactly(block, entry.size, data))
        return setError(error, QStringLiteral("%1 in the archive is damaged").arg(what));
    return true;
}
