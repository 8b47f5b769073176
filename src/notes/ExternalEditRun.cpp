/*
 * Watches one external editor process: Start launches it through the replaceable launcher and
 * opens a pidfd on it; the timer then calls poll, which checks the pidfd without blocking. Once
 * the process has ended, poll stops the timer, closes the pidfd and emits finished with the file.
 */
#include "notes/ExternalEditRun.h"

#include "util/FileUtils.h"

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int openPidFd(qint64 pid) {
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}

} // namespace

ExternalEditRun::ExternalEditRun(QObject* parent) : QObject(parent) {
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, &ExternalEditRun::poll);
    FLauncher = [](const QString& program, const QStringList& arguments) {
        return StartProcess(program, arguments);
    };
}

ExternalEditRun::~ExternalEditRun() {
    release();
}

bool ExternalEditRun::Start(const QString& program, const QString& file) {
    release();
    const qint64 pid = FLauncher ? FLauncher(program, QStringList{file}) : 0;
    // A missing launcher or a process id of 0 or below counts as a failed start.
    if (pid <= 0)
        return false;
    FFile = file;
    FPidFd = openPidFd(pid);
    // A program that is gone before it could be opened has simply ended: its
    // file is read back at the first poll like any other.
    FEnded = FPidFd < 0 && errno == ESRCH;
    if (FPidFd < 0 && !FEnded)
        return false;
    FTimer.start();
    return true;
}

void ExternalEditRun::Abandon() {
    FTimer.stop();
    release();
}

void ExternalEditRun::poll() {
    if (!FEnded && FPidFd >= 0) {
        pollfd watch{FPidFd, POLLIN, 0};
        // A pidfd turns readable when its process exits; a zero timeout keeps the check from
        // blocking.
        FEnded = ::poll(&watch, 1, 0) > 0;
    }
    if (!FEnded)
        return;
    FTimer.stop();
    release();
    emit finished(FFile);
}

void ExternalEditRun::release() {
    if (FPidFd >= 0)
        ::close(FPidFd);
    FPidFd = -1;
    FEnded = false;
}
