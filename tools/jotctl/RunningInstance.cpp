#include "RunningInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>

QString DefaultDataFolder() {
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("Jotfolio/Data")) + '/';
}

namespace {

// The running program holds "<edition>-<user>.lock" in the user's runtime folder
// (the temporary folder when there is none).
QString instanceLockPath() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    if (user.isEmpty())
        user = QDir::home().dirName();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/Jotfolio-") + user + QStringLiteral(".lock");
}

} // namespace

bool JotfolioRunning() {
    // Only look at the lock: taking it, even for a moment, could turn away a
    // program that starts at the same time.
    QLockFile lock(instanceLockPath());
    qint64 pid = 0;
    QString host, application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
