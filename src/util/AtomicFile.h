#pragma once

#include "util/FileEnv.h"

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
// The writes, the sync and the rename go through `env`.
bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error = nullptr,
                     const FileEnv& env = FileEnv::Default());

// The same replacement for data that comes in pieces, such as a backup archive.
// The target is untouched until commit() succeeds; a writer destroyed before
// that removes its temporary file.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString& path, const FileEnv& env = FileEnv::Default());
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool open();
    bool write(const char* data, qint64 size);
    // Starts writing out what was written so far, so that the sync in commit()
    // has little left to wait for.
    void startWriteBack();
    bool commit();

    // After a failure: what failed and why ("Cannot write x: No space left on
    // device"), and the system's reason alone.
    QString errorString() const { return FError; }
    QString reason() const { return FReason; }

private:
    bool fail(const QString& what, int err);

    const FileEnv* FEnv;
    QString FPath;
    QByteArray FTarget;
    QByteArray FFolder;
    QByteArray FTemp;
    QString FError;
    QString FReason;
    qint64 FWritten = 0;
    qint64 FWrittenBack = 0;
    int FFd = -1;
};
