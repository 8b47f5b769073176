#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file so that a crash, a full disk or an I/O error leaves either the
// old file or the new one whole, never a mix: the data goes to a temporary file
// beside the target, every write and the sync are checked, the temporary file is
// renamed over the target and the folder is synced. On failure the target is
// untouched, the temporary file is removed and `error` (when given) says why.
//
// An existing target keeps its permission bits; a new file is readable by its
// owner only, since every file we keep is user data.
bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error = nullptr);

// The system calls WriteFileAtomic makes, replaceable by tests that need a
// write, a sync or a rename to fail. Pass nullptr to restore the real ones.
struct AtomicFileOps {
    long (*write)(int fd, const void* buf, unsigned long count);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};
void SetAtomicFileOpsForTest(const AtomicFileOps* ops);
