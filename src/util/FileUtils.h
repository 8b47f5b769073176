#pragma once

#include "util/StrUtils.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// File helpers. They return empty, -1, 0 or false on failure and never throw;
// every write replaces its target atomically.

// `folder` ending in exactly the one "/" it needs to take a name.
QString WithSlash(const QString& folder);

// Plain, visible files in `folder` whose extension is `ext` (any case; "*" for
// all), in directory order. Entries are names, or folder + "/" + name.
QStringList ListFiles(const QString& folder, const QString& ext, bool withPath);

// Size in bytes, -1 when there is no such plain file.
qint64 FileSize(const QString& fileName);

enum FileDateKind { FileCreated = 0, FileAccessed = 1, FileWritten = 2 };
// Local time; invalid when the file does not exist. File systems that keep no
// creation time give the last write time for FileCreated.
QDateTime FileDate(const QString& fileName, int kind);

// "/a/b/name.tar.gz" -> "name.tar".
QString NameWithoutExt(const QString& fileName);

// The whole file as text: byte-order mark, else UTF-8, else empty for binary
// data, else `codePage` (see DecodeText). Empty when unreadable.
QString ReadTextFile(const QString& fileName, CodePage codePage);

// A UTF-8 byte-order mark followed by the UTF-8 of `text`.
bool WriteUtf8File(const QString& fileName, const QString& text);

// Creates a new file in `folder` named `prefix`, twelve random letters and digits,
// then `suffix`, readable by its owner alone, and writes `bytes` into it. Never
// opens an existing name or follows a link; a name taken meanwhile is drawn anew.
// The path, or empty with the reason in `error` (nothing is left behind then).
QString CreatePrivateFile(const QString& folder, const QString& prefix, const QString& suffix,
                          const QByteArray& bytes, QString* error = nullptr);

// Replaces `to` with a copy of `from`, permission bits included.
bool CopyFileAtomic(const QString& from, const QString& to);

// Inflates the zlib stream (RFC 1950) that fills `source` into `target`. Fails on
// a damaged or truncated stream, trailing bytes, or output beyond maxOutput.
bool DecompressFile(const QString& source, const QString& target, qint64 maxOutput = qint64(1) << 30);

// Starts `exe` with `arguments` as they stand (no shell), detached, at normal
// priority. The process id, or 0.
qint64 StartProcess(const QString& exe, const QStringList& arguments = {});

// Moves a file or folder without asking: into `to` when that is an existing
// folder, else to the name `to` (missing folders are made, a file there is
// replaced). Across file systems the data is copied, then the source removed.
bool ShellMove(const QString& from, const QString& to);
