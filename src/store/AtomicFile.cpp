/*
 * Writes a byte array to a path through a temporary file made with mkstemp in the target's folder.
 * The temporary file takes the target's permission bits, then the bytes are written in a loop,
 * synced and closed, and the file is renamed over the target; last, the folder is synced. Only
 * write, fsync and rename go through gOps, which points at the real calls unless a test has
 * installed its own table.
 */
#include "store/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long realWrite(int fd, const void* buf, unsigned long count) {
    return ::write(fd, buf, count);
}
int realFsync(int fd) {
    return ::fsync(fd);
}
int realRename(const char* from, const char* to) {
    return ::rename(from, to);
}

const AtomicFileOps kRealOps{realWrite, realFsync, realRename};
const AtomicFileOps* gOps = &kRealOps;

// Always returns false, so every failure path can `return fail(...)` directly; error text is
// `what` followed by the system message for `err`.
bool fail(QString* error, const QString& what, int err) {
    if (error)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    return false;
}

} // namespace

// A null table puts the real calls back.
void SetAtomicFileOpsForTest(const AtomicFileOps* ops) {
    gOps = ops ? ops : &kRealOps;
}

bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error) {
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    // The temporary name adds 11 bytes; a name near the file-system limit gets a short one instead.
    const QByteArray baseName = QFile::encodeName(info.fileName());
    // ".tmp-XXXXXX" is 11 bytes: with NAME_MAX 255 a 250-byte name would need 261, so the
    // temporary file becomes "<folder>/.tmp-XXXXXX" instead; mkstemp rewrites the X's in place,
    // hence a mutable buffer.
    QByteArray temp = baseName.size() + 11 <= NAME_MAX ? target + ".tmp-XXXXXX" : folder + "/.tmp-XXXXXX";

    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(error, QStringLiteral("Cannot create a file in %1").arg(info.absolutePath()), errno);

    struct stat old {};
    // 07777 keeps the set-id and sticky bits as well as rwx; a missing target gives 0600.
    const mode_t mode = ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : 0600;
    ::fchmod(fd, mode);

    // `err` is evaluated by the caller before close and unlink run, so neither can overwrite the
    // errno being reported.
    auto abandon = [&](const QString& what, int err) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        return fail(error, what, err);
    };

    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        // Short writes advance `p`; EINTR retries the same chunk, and a zero-byte write is
        // reported as ENOSPC so the loop cannot spin.
        const long n = gOps->write(fd, p, static_cast<unsigned long>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(QStringLiteral("Cannot write %1").arg(path), errno);
        }
        if (n == 0)
            return abandon(QStringLiteral("Cannot write %1").arg(path), ENOSPC);
        p += n;
        left -= n;
    }
    // A failed sync means the data may never reach the disk: treat it as a failed write.
    if (gOps->fsync(fd) != 0)
        return abandon(QStringLiteral("Cannot write %1").arg(path), errno);
    const int closed = ::close(fd);
    // Set before the check so abandon does not close the descriptor a second time.
    fd = -1;
    if (closed != 0)
        return abandon(QStringLiteral("Cannot write %1").arg(path), errno);

    // The temporary file sits in the target's folder, so rename stays on one file system and swaps
    // the name in a single step.
    if (gOps->rename(temp.constData(), target.constData()) != 0)
        return abandon(QStringLiteral("Cannot replace %1").arg(path), errno);

    // Syncing the folder makes the rename itself durable; a false result from here on comes after
    // the rename, when the target already holds the new bytes.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const bool synced = gOps->fsync(dirFd) == 0;
        // Saved before close, which may change errno; EINVAL, returned where the folder cannot be
        // synced, is let through.
        const int err = errno;
        ::close(dirFd);
        if (!synced && err != EINVAL)
            return fail(error, QStringLiteral("Cannot sync the folder of %1").arg(path), err);
    }
    return true;
}
