#pragma once

#include "archive/ArchiveFormat.h"

#include <functional>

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
