#pragma once

#include "archive/ArchiveFormat.h"
#include "util/FileEnv.h"

#include <QStringList>
#include <functional>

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
// What goes in is the caller's choice: the writer takes the list as given.
// The archive's writes, sync and rename go through `files`.
bool WriteArchive(const QString& archiveFileName, const QString& dataFolder, const QString& passwordDigest,
                  ArchiveFileList& fileList, const QString& keyText, QString* error = nullptr,
                  const ArchiveProgress& progress = {}, QStringList* leftOut = nullptr,
                  const FileEnv& files = FileEnv::Default());
