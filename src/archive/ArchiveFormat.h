#pragma once

#include <QList>
#include <QString>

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

// The check and key fields of an archive without them.
constexpr char kArchiveNoPasswordByte = 0x0A;
constexpr char kArchiveNoKeyByte = 0x14;
// The catalogue's protection: Blowfish keyed through HAVAL, as every copy reads it.
constexpr int kCatalogueCipher = 0;
constexpr int kCatalogueHash = 0;

// Deflate turns at most this many bytes into one (258-byte matches in 2 bits):
// a catalogue that says more of a block does not describe it.
constexpr qint64 kMaxInflateRatio = 1032;

// The digest that protects an archive: SHA-1 hex of the key followed by the password.
QString ArchivePasswordDigest(const QString& keyText, const QString& password);

// The parent of a folder, keeping its separator ("/u/App/Data/" -> "/u/App/").
QString ParentFolder(const QString& folder);

// A stored folder or path with "/" separators, as the disk wants it.
QString ArchivePathOnDisk(const QString& stored);

// Shared by the archive's own files: errors are returned as text, never thrown.
namespace archive_detail {
bool setError(QString* error, const QString& message);
QString systemError(int err);
} // namespace archive_detail
