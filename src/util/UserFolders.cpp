#include "util/UserFolders.h"

#include "util/FileUtils.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>

QString UserFolderFor(const QString& edition) {
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) {
        base = qEnvironmentVariable("XDG_DATA_HOME");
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

QString InstanceFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

bool InstanceRunning(const QString& edition) {
    QLockFile lock(InstanceFolder() + QLatin1Char('/') + InstanceName(edition) + QStringLiteral(".lock"));
    qint64 pid = 0;
    QString host, application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
