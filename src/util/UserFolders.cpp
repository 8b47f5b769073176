/*
 * Works out, on a POSIX system, where one user's data, cache, edit files and single-instance lock
 * go, from environment variables with home-folder fallbacks. IsPrivateFolder is the one test
 * behind every private folder: lstat so a symbolic link is refused, a real folder, owned by the
 * effective user, with no group or other permission bits. PrivateEditFolder and InstanceFolder
 * both try $XDG_RUNTIME_DIR first and fall back to PrivateCacheFolder, which makes the cache
 * folder and its subfolder with mode 0700 before checking the subfolder. InstanceRunning only
 * reads the lock file in InstanceFolder and never takes the lock.
 */
#include "util/UserFolders.h"

#include "util/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QString UserFolderFor(const QString& edition) {
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) {
        base = qEnvironmentVariable("XDG_DATA_HOME");
        // A relative $XDG_DATA_HOME is treated like an unset one, and $APPDATA takes precedence
        // over both.
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return WithSlash(QDir::cleanPath(base)) + edition + QLatin1Char('/');
}

QString InstanceName(const QString& edition) {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    if (user.isEmpty())
        user = QDir::home().dirName();
    return edition + QLatin1Char('-') + user;
}

bool IsPrivateFolder(const QString& path, QString* error) {
    // lstat, not stat: a symbolic link is judged as itself, fails S_ISDIR and is refused, even
    // when it points to a private folder.
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    QString reason;
    if (::lstat(native.constData(), &st) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISDIR(st.st_mode))
        reason = QStringLiteral("not a folder");
    else if (st.st_uid != ::geteuid())
        reason = QStringLiteral("owned by another user");
    else if ((st.st_mode & 077) != 0)
        reason = QStringLiteral("open to other users");
    if (reason.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, reason);
    return false;
}

namespace {

// `folder` made (mode 0700) or found, when it is private.
QString privateSubfolder(const QString& folder, QString* error) {
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST is not a failure here: whatever already has the name is then judged by
    // IsPrivateFolder, so a file, a link or another user's folder in its place gives the empty
    // text.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    return IsPrivateFolder(folder, error) ? folder : QString();
}

} // namespace

QString UserCacheFolder() {
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (QDir::isAbsolutePath(cache))
        return QDir::cleanPath(cache);
    return QDir::homePath() + QStringLiteral("/.cache");
}

QString PrivateCacheFolder(QString* error) {
    const QString cache = UserCacheFolder();
    // A cache folder made here is the user's alone, as the XDG rules ask.
    const QByteArray nativeCache = QFile::encodeName(cache);
    // mkdir with mode 0700 comes first, so a cache folder made here is private; mkpath runs only
    // when that fails for another reason, such as missing parent folders, which it then makes with
    // default modes.
    if (::mkdir(nativeCache.constData(), 0700) != 0 && errno != EEXIST && !QDir().mkpath(cache)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(cache, QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    return privateSubfolder(cache + QStringLiteral("/jotfolio"), error);
}

QString PrivateEditFolder(QString* error) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Failure of this attempt is silent (nullptr), so `error` only ever describes the cache-folder
    // fallback.
    if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime)) {
        const QString folder = privateSubfolder(QDir::cleanPath(runtime) + QStringLiteral("/jotfolio"), nullptr);
        if (!folder.isEmpty())
            return folder;
    }
    return PrivateCacheFolder(error);
}

QString InstanceFolder(QString* error) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder itself is returned, not a subfolder, so the lock and socket lie directly
    // in it.
    if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime))
        return QDir::cleanPath(runtime);
    // Not the shared temporary folder: another user could take our name there first.
    return PrivateCacheFolder(error);
}

bool InstanceRunning(const QString& edition) {
    const QString folder = InstanceFolder();
    if (folder.isEmpty())
        return false;
    QLockFile lock(folder + QLatin1Char('/') + InstanceName(edition) + QStringLiteral(".lock"));
    qint64 pid = 0;
    QString host, application;
    // getLockInfo reads the file without locking it: no file, an unreadable file or a pid of 0 or
    // below all count as not running.
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    // Signal 0 only probes: success, or EPERM (the process exists but belongs to another user),
    // means a process with that pid is alive.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
