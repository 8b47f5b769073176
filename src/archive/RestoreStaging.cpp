/*
 * Restores an archive into a data folder as one step. Every catalogue entry must map to a safe,
 * unique relative path, and the archive must fit in the free space. Then a hidden stage folder is
 * made beside the data folder. The stage first mirrors the current folder by hard links, leaving
 * out the files the archive replaces. The parent folders are made on one thread, then the files
 * are extracted and placed on several threads that share an atomic index and the first error.
 * After one file-system sync the stage is exchanged with or renamed into the data folder, and any
 * failure before that discards the stage.
 */
#include "archive/RestoreStaging.h"

#include "archive/ArchiveReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

using archive_detail::setError;
using archive_detail::systemError;

// Checks in order: base rows, empty names and folders starting with "$" are refused. Then the
// joined path is refused when it is absolute, starts with a drive letter, or has a ".." or NUL
// part. Empty and "." parts are dropped, so "a//./b.txt" gives "a/b.txt", while "a/" or a path of
// only "." parts gives empty.
QString SafeRelativePath(const ArchiveEntry& entry) {
    if (entry.base || entry.name.isEmpty() || entry.folder.startsWith(QLatin1Char('$')))
        return QString();
    const QString path = ArchivePathOnDisk(entry.folder + entry.name);
    if (path.startsWith(QLatin1Char('/')) || (path.size() >= 2 && path.at(1) == QLatin1Char(':')))
        return QString();
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..") || part.contains(QChar(0)))
            return QString();
        if (part != QLatin1String("."))
            parts.append(part);
    }
    if (parts.isEmpty() || path.endsWith(QLatin1Char('/')))
        return QString();
    return parts.join(QLatin1Char('/'));
}

namespace {

// Loops because write() may take fewer bytes than asked. EINTR retries, and a write of zero bytes
// is reported as ENOSPC so the caller's message from errno has a cause.
bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Flushes the folder's own entries, that is the names made or renamed in it. A folder that cannot
// be opened is skipped, and fsync's result is not checked.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Mirrors `from` into the empty folder `to` with hard links (copies where links
// are not possible), leaving out the files about to be replaced: removing a
// name costs far more than linking it on file systems that discard freed blocks.
bool mirrorFolder(const QString& from, const QString& to, const QSet<QString>& replaced, QString* error) {
    // relativeFilePath gives "/"-separated paths in the same form as SafeRelativePath, so the
    // files the archive replaces match `replaced` directly.
    const QDir root(from);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QString madeFolder; // the folder of the previous entry: most entries share it
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = root.relativeFilePath(source);
        if (replaced.contains(relative))
            continue;
        // `to` must end in "/" (the stage path does), since the relative path is appended as it
        // is.
        const QString target = to + relative;
        const QByteArray src = QFile::encodeName(source);
        const QByteArray dst = QFile::encodeName(target);
        const QString folder = QFileInfo(target).path();
        if (folder != madeFolder) {
            QDir().mkpath(folder);
            madeFolder = folder;
        }
        struct stat st {};
        bool ok = ::lstat(src.constData(), &st) == 0;
        // A link is recreated with the same target, never followed. readlink does not add a
        // terminator, hence left(n).
        if (ok && S_ISLNK(st.st_mode)) {
            QByteArray link(4096, Qt::Uninitialized);
            const ssize_t n = ::readlink(src.constData(), link.data(), static_cast<size_t>(link.size()));
            ok = n >= 0 && ::symlink(link.left(n).constData(), dst.constData()) == 0;
        } else if (ok && S_ISDIR(st.st_mode)) {
            // mkpath may already have made this folder for an earlier child, so EEXIST is accepted
            // and the mode is copied either way.
            ok = (::mkdir(dst.constData(), 0700) == 0 || errno == EEXIST) &&
                 ::chmod(dst.constData(), st.st_mode & 07777) == 0;
        } else if (ok) {
            // A hard link shares the file's blocks with the old folder, so the mirror takes no
            // space. Where linking fails, for example across file systems, the file is copied.
            ok = ::link(src.constData(), dst.constData()) == 0 || QFile::copy(source, target);
        }
        if (!ok)
            return setError(error, QStringLiteral("Cannot prepare %1: %2").arg(target, systemError(errno)));
    }
    return true;
}

// Creates the folders of `relative` under `root`, refusing to pass through links.
bool makeParents(const QString& root, const QString& relative, QSet<QString>& made, QString* error) {
    // Every part but the last is a folder. `made` is shared across calls, so each folder is
    // checked once for the whole archive: for "a/b/c.txt" under "/s/" it checks "/s/a", then
    // "/s/a/b".
    const QStringList parts = relative.split(QLatin1Char('/'));
    QString path = root;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        path += parts.at(i);
        if (!made.contains(path)) {
            const QByteArray p = QFile::encodeName(path);
            struct stat st {};
            // lstat does not follow links, so a link standing where a folder is expected is
            // refused rather than written through.
            if (::lstat(p.constData(), &st) == 0) {
                if (!S_ISDIR(st.st_mode))
                    return setError(error,
                                    QStringLiteral("%1 is not a folder").arg(relative.section('/', 0, i)));
            } else if (::mkdir(p.constData(), 0700) != 0) {
                return setError(error, QStringLiteral("Cannot create %1: %2").arg(path, systemError(errno)));
            }
            made.insert(path);
        }
        path += QLatin1Char('/');
    }
    return true;
}

// Reads up to one byte more than `data` holds, so a longer file is told apart. The file matches
// only when exactly data.size() bytes came before its end and they equal `data`. O_NOFOLLOW makes
// a link fail to open. For empty data only an empty file matches.
bool sameContents(const QByteArray& path, const QByteArray& data) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    QByteArray current(data.size() + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, current.data() + got, static_cast<size_t>(current.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
        if (got == current.size())
            break;
    }
    ::close(fd);
    return got == data.size() && std::memcmp(current.constData(), data.constData(), size_t(got)) == 0;
}

// Puts `data` at `target` in the stage. A file the data folder already holds
// with these very bytes is linked rather than written: most of a restore is
// usually unchanged, and it spares replacing (and later freeing) its blocks.
bool placeFile(const QString& current, const QString& target, const QByteArray& data, QString* error) {
    // `current` is the file at the same path in the live data folder; `target` is its place in the
    // stage.
    const QByteArray c = QFile::encodeName(current);
    const QByteArray p = QFile::encodeName(target);
    struct stat st {};
    mode_t mode = 0600;
    // An existing regular file passes its permission bits to the new copy; otherwise the copy gets
    // 0600. The size test comes first so files that cannot match are never read.
    if (::lstat(c.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
        if (st.st_size == data.size() && sameContents(c, data) && ::link(c.constData(), p.constData()) == 0)
            return true;
    }
    // The target can already exist, for example as a folder the mirror made for children of a path
    // the archive lists as a file. A folder is refused; anything else is removed.
    if (::lstat(p.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return setError(error, QStringLiteral("%1 is a folder").arg(current));
        ::unlink(p.constData());
    }
    // O_EXCL with O_NOFOLLOW creates a fresh file and never writes through a link left at the
    // path.
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return setError(error, QStringLiteral("Cannot write %1: %2").arg(current, systemError(errno)));
    const bool ok = writeAll(fd, data.constData(), data.size());
    // errno is saved before close() can change it, so a write failure is reported even when close
    // then succeeds.
    const int err = errno;
    if (::close(fd) != 0 || !ok)
        return setError(error,
                        QStringLiteral("Cannot write %1: %2").arg(current, systemError(ok ? errno : err)));
    return true;
}

// RENAME_EXCHANGE swaps the two names in one step, so there is no moment without a data folder.
// Where it fails, RestoreArchive falls back to two renames.
bool exchangeFolders(const QString& a, const QString& b) {
    const QByteArray pa = QFile::encodeName(a);
    const QByteArray pb = QFile::encodeName(b);
    return ::renameat2(AT_FDCWD, pa.constData(), AT_FDCWD, pb.constData(), RENAME_EXCHANGE) == 0;
}

} // namespace

// Walks up to the nearest existing ancestor because statvfs needs a path that exists; "/" ends the
// walk. f_bavail (blocks free to unprivileged users) times the fragment size gives bytes: 1000
// blocks of 4096 give 4096000.
qint64 FreeSpaceFor(const QString& folder) {
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(path) && path != QLatin1String("/"))
        path = QFileInfo(path).path();
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

namespace {

// 2621440 bytes give "2.5 MB".
QString megabytes(qint64 bytes) {
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

bool RestoreArchive(const QString& archiveFileName, const QString& dataFolder, const QString& digest,
                    QString* error, QString* replacedFolder, const FreeSpaceProbe& freeSpace) {
    if (replacedFolder)
        replacedFolder->clear();
    // Nothing is written until the whole catalogue is read and checked: opening, catalogue, every
    // path, duplicates and free space.
    ArchiveReader reader;
    if (!reader.open(archiveFileName) || !reader.readCatalogue(digest))
        return setError(error, reader.error());

    QStringList paths;
    QSet<QString> listed;
    for (const ArchiveEntry& entry : reader.entries()) {
        const QString path = SafeRelativePath(entry);
        if (path.isEmpty())
            return setError(error, QStringLiteral("The archive holds a file outside the data folder: %1%2")
                                       .arg(entry.folder, entry.name));
        // Paths must be unique because each worker places one index into the stage. `listed` also
        // tells the mirror which files to leave out.
        if (listed.contains(path))
            return setError(error, QStringLiteral("The archive lists %1 twice").arg(path));
        listed.insert(path);
        paths.append(path);
    }

    // -1 means unknown and lets the restore go on. Otherwise the archive's whole size must fit:
    // 300 MB of files against 200 MB free is refused.
    const qint64 free = freeSpace ? freeSpace(dataFolder) : FreeSpaceFor(dataFolder);
    if (free >= 0 && reader.totalSize() > free)
        return setError(error, QStringLiteral("The archive's files take %1, but only %2 are free for %3")
                                   .arg(megabytes(reader.totalSize()), megabytes(free), dataFolder));

    QString data = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    // The swap replaces the folder entry itself: work on the folder a link points to.
    if (QFileInfo(data).isSymLink()) {
        data = QFileInfo(data).canonicalFilePath();
        if (data.isEmpty())
            return setError(error, QStringLiteral("%1 points nowhere").arg(dataFolder));
    }
    // The stage lives in the data folder's parent because a rename or exchange works only within
    // one file system.
    const QString parent = ParentFolder(data + QLatin1Char('/'));
    if (!QDir().mkpath(parent))
        return setError(error, QStringLiteral("Cannot create %1").arg(parent));
    // mkdtemp replaces the six X's with a unique name and creates the folder; the leading dot
    // hides it.
    QByteArray stageTemplate = QFile::encodeName(parent + QLatin1Char('.') + QFileInfo(data).fileName() +
                                                 QStringLiteral(".restore-XXXXXX"));
    if (!::mkdtemp(stageTemplate.data()))
        return setError(error,
                        QStringLiteral("Cannot create a folder in %1: %2").arg(parent, systemError(errno)));
    // The trailing "/" lets relative paths be appended directly; stageTemplate keeps the form
    // without it for the system calls.
    const QString stage = QFile::decodeName(stageTemplate) + QLatin1Char('/');
    auto discardStage = [&] { QDir(stage).removeRecursively(); };

    struct stat dataStat {};
    const bool dataExists =
        ::stat(QFile::encodeName(data).constData(), &dataStat) == 0 && S_ISDIR(dataStat.st_mode);
    if (dataExists) {
        ::chmod(stageTemplate.constData(), dataStat.st_mode & 07777);
        if (!mirrorFolder(data, stage, listed, error)) {
            discardStage();
            return false;
        }
    }
    // Folders first, one thread; then the files on every core.
    QSet<QString> made;
    // All parent folders are made before the threads start, so the workers never create folders
    // and share only the index and the error.
    for (const QString& path : paths) {
        if (!makeParents(stage, path, made, error)) {
            discardStage();
            return false;
        }
    }
    // Each worker claims an index with next++, so each path is handled by exactly one thread.
    // `failed` stops all workers soon after the first error, and only that first message is kept,
    // under the mutex.
    std::atomic<int> next = 0;
    std::atomic<bool> failed = false;
    QString firstError;
    std::mutex errorMutex;
    auto worker = [&] {
        for (int i = next++; i < paths.size() && !failed; i = next++) {
            QByteArray bytes;
            QString message;
            if (!reader.extract(i, &bytes, &message) ||
                !placeFile(data + QLatin1Char('/') + paths.at(i), stage + paths.at(i), bytes, &message)) {
                std::lock_guard lock(errorMutex);
                if (!failed.exchange(true))
                    firstError = message;
            }
        }
    };
    {
        std::vector<std::thread> threads;
        // These are extra threads beside the calling one. hardware_concurrency may report 0, hence
        // the floor of 1. With 8 cores and 3 paths that is min(8,3)-1 = 2; with no paths it is -1
        // and no thread starts.
        const qsizetype helpers =
            std::min<qsizetype>(std::max(1u, std::thread::hardware_concurrency()), paths.size()) - 1;
        for (qsizetype t = 0; t < helpers; ++t)
            threads.emplace_back(worker);
        worker();
        for (auto& t : threads)
            t.join();
    }
    if (failed) {
        discardStage();
        return setError(error, firstError);
    }
    // One sync for the whole tree: a sync per file would cost more than the restore itself.
    const int stageFd = ::open(stageTemplate.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // syncfs flushes the whole file system holding the stage, so the new tree is on disk before it
    // becomes the data folder. A failed open skips the sync.
    if (stageFd >= 0) {
        ::syncfs(stageFd);
        ::close(stageFd);
    }

    bool swapped;
    QString replaced; // where the old data folder ends up
    // With no old folder the stage is simply renamed into place. After an exchange, the old
    // contents sit under the stage's name.
    if (!dataExists) {
        swapped = QDir().rename(stage, data);
    } else if (exchangeFolders(stage, data)) {
        swapped = true;
        replaced = stage.chopped(1);
    } else {
        // Without an atomic exchange: move the old folder aside, then the new one in.
        replaced = stage.chopped(1) + QStringLiteral(".old");
        swapped = QDir().rename(data, replaced);
        if (swapped && !QDir().rename(stage, data)) {
            // If moving the stage in fails, the old folder is moved back, so the data folder stays
            // as it was.
            QDir().rename(replaced, data);
            swapped = false;
        }
    }
    if (!swapped) {
        // errno is kept before discardStage can overwrite it.
        const int err = errno;
        discardStage();
        return setError(error, QStringLiteral("Cannot replace %1: %2").arg(data, systemError(err)));
    }
    // Syncs the parent so the renamed entries survive a crash.
    syncFolder(parent);
    if (replacedFolder)
        *replacedFolder = replaced;
    else if (!replaced.isEmpty())
        QDir(replaced).removeRecursively();
    return true;
}
