/*
 * Implements the file helpers on POSIX calls, Qt file classes and zlib. Reads go through
 * readWhole, which loads a whole file into memory, and writes go through WriteFileAtomic. As a
 * result, CopyFileAtomic, WriteUtf8File and DecompressFile build their full output in memory
 * before replacing the target. ShellMove tries a plain rename first and copies only when the move
 * crosses file systems. CreatePrivateFile instead opens its file itself with exclusive flags and a
 * random name.
 */
#include "util/FileUtils.h"

#include "util/AtomicFile.h"
#include "util/LineEnds.h"
#include "util/StrUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// True only when the file opened and readAll finished without a device error. An empty file gives
// true with an empty array, and each caller decides whether that is acceptable; DecompressFile,
// for one, refuses it.
bool readWhole(const QString& fileName, QByteArray& out) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = f.readAll();
    return f.error() == QFile::NoError;
}

// Copies a tree, then removes the source only when every copy succeeded.
bool copyTree(const QString& from, const QString& to) {
    // mkpath also succeeds when `to` already exists, so copying into an existing folder merges
    // into it.
    if (!QDir().mkpath(to))
        return false;
    const QDir src(from);
    const auto entries =
        src.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        // Only real subdirectories are walked; a symlink to a folder goes to CopyFileAtomic like a
        // file. The first failure stops the walk and leaves the partial copy in place.
        const bool ok = e.isDir() && !e.isSymLink() ? copyTree(e.filePath(), target)
                                                    : CopyFileAtomic(e.filePath(), target);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QString WithSlash(const QString& folder) {
    // An empty `folder` yields "/", so a name joined to it lands at the file-system root.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Straight from the directory: a backup lists thousands of note files, and the
// entry type saves a stat per name on every common file system.
QStringList ListFiles(const QString& folder, const QString& ext, bool withPath) {
    // `base` only prefixes names when withPath is set; an empty folder lists the working directory
    // and gives bare names even then.
    QString base = folder;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QByteArray dirName = folder.isEmpty() ? QByteArray(".") : QFile::encodeName(folder);
    DIR* dir = ::opendir(dirName.constData());
    if (!dir)
        return {};
    // Only the end of the name is tested, so with ext "gz" the name "a.tar.gz" is kept; "*" skips
    // the test.
    const QString suffix = QLatin1Char('.') + ext;
    const bool any = ext == QLatin1String("*");
    QStringList out;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') // hidden, and "." and ".."
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!any && !name.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        // d_type is DT_UNKNOWN on file systems that do not fill it, and a link must be judged by
        // its target. fstatat without AT_SYMLINK_NOFOLLOW follows the link, so a link to a regular
        // file is listed and a dangling one is not.
        bool plain = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            plain = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (plain)
            out.append(withPath ? base + name : name);
    }
    ::closedir(dir);
    return out;
}

qint64 FileSize(const QString& fileName) {
    const QFileInfo info(fileName);
    // Directories and missing paths both give -1.
    return info.isFile() ? info.size() : -1;
}

QDateTime FileDate(const QString& fileName, int kind) {
    const QFileInfo info(fileName);
    if (!info.exists())
        return QDateTime();
    // `kind` is a plain int, so values outside FileDateKind reach the default and give an invalid
    // time.
    switch (kind) {
    case FileCreated: {
        const QDateTime born = info.birthTime();
        return born.isValid() ? born : info.lastModified();
    }
    case FileAccessed:
        return info.lastRead();
    case FileWritten:
        return info.lastModified();
    default:
        return QDateTime();
    }
}

QString NameWithoutExt(const QString& fileName) {
    return QFileInfo(fileName).completeBaseName();
}

QString ReadTextFile(const QString& fileName, CodePage codePage) {
    QByteArray bytes;
    if (!readWhole(fileName, bytes))
        return QString();
    // Empty both for an unreadable file and for bytes DecodeText rejects as binary.
    return DecodeText(bytes, true, codePage);
}

// Text for Linux tools: UTF-8 without a byte-order mark, "\n" line ends.
bool WriteUtf8File(const QString& fileName, const QString& text) {
    // Each "\r\n" becomes "\n" before encoding; a lone "\r" is written as it stands.
    return WriteFileAtomic(fileName, WithLfLineEnds(text).toUtf8());
}

QString CreatePrivateFile(const QString& folder, const QString& prefix, const QString& suffix,
                          const QByteArray& bytes, QString* error) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QString base = WithSlash(folder) + prefix;
    int err = EEXIST;
    // Only EEXIST, a name collision, leads to another draw; any other open error ends the loop at
    // once. After 100 collisions err is still EEXIST and is reported as such.
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        QString name = base;
        for (int i = 0; i < 12; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)]);
        name += suffix;
        const QByteArray native = QFile::encodeName(name);
        // O_CREAT with O_EXCL fails on any existing name, O_NOFOLLOW refuses a final symlink, and
        // mode 0600 takes effect because the file is always new here.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            err = errno;
            continue;
        }
        const char* data = bytes.constData();
        qint64 left = bytes.size();
        // write may store fewer bytes than asked, so the loop advances by what was written. EINTR
        // retries, while a return of 0 or another error stops with bytes left.
        while (left > 0) {
            const ssize_t n = ::write(fd, data, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            data += n;
            left -= n;
        }
        // When the loop stopped early, the errno of the failed write is reported, or ENOSPC when
        // errno is 0.
        err = left > 0 ? (errno ? errno : ENOSPC) : 0;
        // close can report a deferred write error; it counts only when nothing failed before.
        if (::close(fd) != 0 && err == 0)
            err = errno;
        if (err == 0)
            return name;
        ::unlink(native.constData());
        break;
    }
    if (error)
        *error = QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(err)));
    return QString();
}

bool CopyFileAtomic(const QString& from, const QString& to) {
    QByteArray data;
    if (!readWhole(from, data) || !WriteFileAtomic(to, data))
        return false;
    QFile::setPermissions(to, QFileInfo(from).permissions());
    return true;
}

bool DecompressFile(const QString& source, const QString& target, qint64 maxOutput) {
    QByteArray in;
    // Empty input is refused outright, as it cannot hold a zlib stream.
    if (!readWhole(source, in) || in.isEmpty())
        return false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    QByteArray out;
    // Output is drawn 64 KiB at a time and appended to `out`, so the whole result is held in
    // memory before it is written.
    char chunk[65536];
    zs.next_in = reinterpret_cast<Bytef*>(in.data());
    int rc = Z_OK;
    qsizetype offset = 0;
    while (rc == Z_OK) {
        // avail_in is 32 bits: feed very large inputs in slices.
        if (zs.avail_in == 0 && offset < in.size()) {
            // Slices of 1 << 30 bytes keep avail_in within 32 bits; for example, a 3 GiB input
            // goes in as three slices.
            const qsizetype n = std::min<qsizetype>(in.size() - offset, 1 << 30);
            zs.next_in = reinterpret_cast<Bytef*>(in.data() + offset);
            zs.avail_in = uInt(n);
            offset += n;
        }
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
        // Checked after each chunk, so `out` may pass maxOutput by up to one chunk before the loop
        // stops; Z_MEM_ERROR only marks the stop.
        if (out.size() > maxOutput) {
            rc = Z_MEM_ERROR;
            break;
        }
        // All input used and output room left over, yet no stream end: the data ended early.
        if (rc == Z_OK && zs.avail_in == 0 && offset >= in.size() && zs.avail_out != 0) {
            rc = Z_DATA_ERROR; // input ended before the stream did
            break;
        }
    }
    // Z_STREAM_END with input still unread means trailing bytes after the stream, which also
    // fails.
    const bool whole = rc == Z_STREAM_END && zs.avail_in == 0 && offset >= in.size();
    inflateEnd(&zs);
    return whole && WriteFileAtomic(target, out);
}

qint64 StartProcess(const QString& exe, const QStringList& arguments) {
    if (exe.isEmpty())
        return 0;
    qint64 pid = 0;
    // An empty working directory makes the child inherit the caller's, and startDetached fills
    // `pid` through its last argument.
    if (!QProcess::startDetached(exe, arguments, QString(), &pid))
        return 0;
    return pid;
}

bool ShellMove(const QString& from, const QString& to) {
    const QFileInfo src(from);
    // exists() follows links, so a dangling symlink is tested separately and can still be moved.
    if (!src.exists() && !src.isSymLink())
        return false;
    QString dest = to;
    // Trailing slashes are dropped, keeping a lone "/", so that appending the source name gives
    // one separator. For example, "/tmp//" becomes "/tmp" and then "/tmp/a.txt" for source a.txt.
    while (dest.size() > 1 && dest.endsWith(QLatin1Char('/')))
        dest.chop(1);
    if (QFileInfo(dest).isDir())
        dest += QLatin1Char('/') + src.fileName();
    // Moving a path onto itself succeeds without touching anything.
    if (QFileInfo(dest).absoluteFilePath() == src.absoluteFilePath())
        return true;
    if (!QDir().mkpath(QFileInfo(dest).absolutePath()))
        return false;
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(dest).constData()) == 0)
        return true;
    // rename fails with EXDEV across file systems; that is the only error that leads to copying.
    if (errno != EXDEV)
        return false;
    if (src.isDir() && !src.isSymLink()) {
        // An existing destination is refused here, so a cross-device folder move never merges. The
        // source is removed only after the whole tree was copied.
        if (QFileInfo::exists(dest) || !copyTree(from, dest))
            return false;
        return QDir(from).removeRecursively();
    }
    // The source file is removed only when its copy succeeded.
    return CopyFileAtomic(from, dest) && QFile::remove(from);
}
