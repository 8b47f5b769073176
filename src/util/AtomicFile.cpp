/*
 * Replaces a file through a temporary file in the same folder. The constructor picks the temporary
 * name, open() creates it with mkstemp and gives it the target's permission bits, write() appends
 * to it, and commit() syncs, closes, renames it over the target and syncs the folder. Calls go
 * open, then any number of write (with startWriteBack between them if wanted), then commit. A
 * failing step goes through fail(), which keeps the message and removes the temporary file; a
 * writer destroyed with the file still open removes it too.
 */
#include "util/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

AtomicFileWriter::AtomicFileWriter(const QString& path, const FileEnv& env) : FEnv(&env), FPath(path) {
    const QFileInfo info(path);
    FTarget = QFile::encodeName(info.absoluteFilePath());
    FFolder = QFile::encodeName(info.absolutePath());
    // The temporary name adds 11 bytes; a name near the file-system limit gets a short one instead.
    const QByteArray baseName = QFile::encodeName(info.fileName());
    // The temporary name is ".tmp-XXXXXX", 11 bytes, whose six X's mkstemp replaces. "notes.json"
    // gets "notes.json.tmp-XXXXXX"; a longer name falls back to the folder plus "/.tmp-XXXXXX".
    // Both stay in the target's folder, so the final rename never crosses file systems.
    FTemp = baseName.size() + 11 <= NAME_MAX ? FTarget + ".tmp-XXXXXX" : FFolder + "/.tmp-XXXXXX";
}

AtomicFileWriter::~AtomicFileWriter() {
    if (FFd >= 0) {
        ::close(FFd);
        ::unlink(FTemp.constData());
    }
}

bool AtomicFileWriter::fail(const QString& what, int err) {
    FReason = QString::fromLocal8Bit(std::strerror(err));
    FError = what + QStringLiteral(": ") + FReason;
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
        ::unlink(FTemp.constData());
    }
    return false;
}

bool AtomicFileWriter::open() {
    // mkstemp rewrites the X's inside FTemp itself, so the later unlink and rename use the name it
    // actually created.
    FFd = ::mkstemp(FTemp.data());
    if (FFd < 0)
        return fail(QStringLiteral("Cannot create a file in %1").arg(QFile::decodeName(FFolder)), errno);
    struct stat old {};
    // The mask 07777 keeps the permission and special bits and drops the file-type bits of
    // st_mode; a target that does not exist yet gives 0600.
    const mode_t mode = ::stat(FTarget.constData(), &old) == 0 ? (old.st_mode & 07777) : 0600;
    ::fchmod(FFd, mode);
    return true;
}

bool AtomicFileWriter::write(const char* data, qint64 size) {
    if (FFd < 0)
        return false;
    while (size > 0) {
        const long n = FEnv->write(FFd, data, static_cast<unsigned long>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("Cannot write %1").arg(FPath), errno);
        }
        // A write that returns 0 would loop forever, so it counts as a full disk.
        if (n == 0)
            return fail(QStringLiteral("Cannot write %1").arg(FPath), ENOSPC);
        data += n;
        size -= n;
        FWritten += n;
    }
    return true;
}

void AtomicFileWriter::startWriteBack() {
    if (FFd < 0 || FWritten == FWrittenBack)
        return;
    ::sync_file_range(FFd, FWrittenBack, FWritten - FWrittenBack, SYNC_FILE_RANGE_WRITE);
    FWrittenBack = FWritten;
}

bool AtomicFileWriter::commit() {
    if (FFd < 0)
        return false;
    // A failed sync means the data may never reach the disk: treat it as a failed write.
    if (FEnv->fsync(FFd) != 0)
        return fail(QStringLiteral("Cannot write %1").arg(FPath), errno);
    const int closed = ::close(FFd);
    FFd = -1;
    if (closed != 0) {
        const int err = errno;
        ::unlink(FTemp.constData());
        return fail(QStringLiteral("Cannot write %1").arg(FPath), err);
    }
    // The rename comes only after the data is synced and closed, so the target name always points
    // at either the whole old file or the whole new one.
    if (FEnv->rename(FTemp.constData(), FTarget.constData()) != 0) {
        const int err = errno;
        ::unlink(FTemp.constData());
        return fail(QStringLiteral("Cannot replace %1").arg(FPath), err);
    }
    // Syncing the folder makes the rename itself last. EINVAL is accepted because some file
    // systems cannot sync a folder; a folder that cannot be opened is skipped, since the rename
    // has already happened.
    const int dirFd = ::open(FFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const bool synced = FEnv->fsync(dirFd) == 0;
        const int err = errno;
        ::close(dirFd);
        if (!synced && err != EINVAL)
            return fail(QStringLiteral("Cannot sync the folder of %1").arg(FPath), err);
    }
    return true;
}

bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error, const FileEnv& env) {
    AtomicFileWriter writer(path, env);
    // The && chain stops at the first step that fails; each step has already removed the temporary
    // file by then.
    if (writer.open() && writer.write(data.constData(), data.size()) && writer.commit())
        return true;
    if (error)
        *error = writer.errorString();
    return false;
}
