#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

// Backup archives: one zlib block per listed file, in list order, followed by
// the catalogue (the file list's table text as a protected string), its 4-byte
// length, the password check field, the key field and a flag byte:
//
//   blocks | catalogue (L) | L (u32 LE) | check (20 or 0x0A) | key (8 or 0x14) | flag (1 or 2)
//
// Folders inside the catalogue keep the "\" separator ("Text\"); they become
// "/" only when a path on disk is built.

// One file of an archive (a row of the catalogue).
struct ArchiveEntry {
    QString folder;        // relative, ending in "\"; empty for the data folder itself
    QString name;          // file name
    qint64 packedSize = 0; // bytes of its zlib block, filled in by the writer
    qint64 size = 0;       // plain size, filled in by the writer
    bool base = false;     // folder relative to the data folder's parent
};
using ArchiveFileList = QList<ArchiveEntry>;

// The flag byte that ends every archive.
enum ArchiveFlag : char { ArchiveWithPassword = 1, ArchiveWithoutPassword = 2 };

// The parent of a folder, keeping its separator ("/u/App/Data/" -> "/u/App/").
QString ParentFolder(const QString& folder);

// Files of the fault dump: "*.db" then "*.dat" of the data folder and of "Text\".
ArchiveFileList FaultDumpFileList(const QString& dataFolder);
// Files of a backup: the fault dump's, then everything in "TextFiles\" and "ImageFiles\".
ArchiveFileList BackupFileList(const QString& dataFolder);

// The digest that protects an archive: SHA-1 hex of the key followed by the password.
QString ArchivePasswordDigest(const QString& keyText, const QString& password);

// Told after each file has gone into the archive, on the thread that called
// WriteArchive; returning false stops the run as a failure.
using ArchiveProgress = std::function<bool(qsizetype filesDone, qsizetype fileCount)>;

// Writes the archive of `fileList` (sizes filled in) to `archiveFileName`,
// replacing it atomically. An empty `passwordDigest` writes no password; an
// empty `keyText` no key field (a password needs the key: the check uses it).
// Files are compressed in parallel; the bytes equal a sequential run. On any
// failure, a stop from `progress` included, nothing is left at
// `archiveFileName` but what was there before.
// A listed file that is a link leading out of the data folder (or sits in a
// folder that is one) is never read: it is left out of the archive and of
// `fileList`, and named in `leftOut` as "<folder><name> -> <where it leads>".
bool WriteArchive(const QString& archiveFileName, const QString& dataFolder, const QString& passwordDigest,
                  ArchiveFileList& fileList, const QString& keyText, QString* error = nullptr,
                  const ArchiveProgress& progress = {}, QStringList* leftOut = nullptr);

// Where the fault dump goes: the home folder + "Jotfolio.bug".
QString FaultDumpFileName();
// Archives the data tables after a failed start, without password or key.
bool MakeFaultDump(const QString& dataFolder, QString* error = nullptr);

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

// Deflate turns at most this many bytes into one (258-byte matches in 2 bits):
// a catalogue that says more of a block does not describe it.
constexpr qint64 kMaxInflateRatio = 1032;

// The path of an entry relative to the data folder, with "/" separators, or
// empty when the entry may not be restored: absolute, "..", macro ("$") or
// base-folder rows, and empty names.
QString SafeRelativePath(const ArchiveEntry& entry);

// Writes every file of the archive into `dataFolder`, replacing files of the
// same name and keeping the others. All or nothing: the archive is checked
// whole and the new folder is built beside the old one before it is swapped
// in, so a refused or failed restore leaves `dataFolder` as it was.
// The replaced folder is removed, unless `replacedFolder` is given: then its
// path is returned there (empty when there was none) for the caller to remove
// when time does not matter (removing many files can take long).
// Refused before anything is written when the archive's files together are larger
// than the free space where the data folder lives (`freeSpace`, bytes free for a
// folder, -1 unknown; unset asks the file system).
using FreeSpaceProbe = std::function<qint64(const QString& folder)>;
bool RestoreArchive(const QString& archiveFileName, const QString& dataFolder, const QString& digest,
                    QString* error = nullptr, QString* replacedFolder = nullptr,
                    const FreeSpaceProbe& freeSpace = {});
// Bytes the user may still write on the file system of `folder` (or of its nearest
// existing parent); -1 when it cannot be told.
qint64 FreeSpaceFor(const QString& folder);
