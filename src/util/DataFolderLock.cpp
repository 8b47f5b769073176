#include "util/DataFolderLock.h"

#include "util/FileUtils.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSysInfo>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Short enough that twelve jotctl runs in a row each wait little for the one before.
constexpr int kPollMs = 20;
// The record is a few short lines; anything longer is not ours.
constexpr qint64 kMostRecordBytes = 8192;

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray recordOf(const DataFolderLock::Holder& holder) {
    QByteArray text;
    text += "program " + holder.program.toUtf8() + '\n';
    text += "pid " + QByteArray::number(holder.pid) + '\n';
    text += "host " + holder.host.toUtf8() + '\n';
    if (!holder.socket.isEmpty())
        text += "socket " + QFile::encodeName(holder.socket) + '\n';
    return text;
}

bool parseRecord(const QByteArray& text, DataFolderLock::Holder* out) {
    DataFolderLock::Holder holder;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space <= 0)
            continue;
        const QByteArray key = line.left(space);
        const QByteArray value = line.mid(space + 1);
        if (key == "program")
            holder.program = QString::fromUtf8(value);
        else if (key == "pid")
            holder.pid = value.toLongLong();
        else if (key == "host")
            holder.host = QString::fromUtf8(value);
        else if (key == "socket")
            holder.socket = QFile::decodeName(value);
    }
    if (holder.program.isEmpty())
        return false;
    *out = holder;
    return true;
}

} // namespace

DataFolderLock::Holder DataFolderLock::Holder::self(const QString& program, const QString& socket) {
    Holder holder;
    holder.program = program;
    holder.pid = qint64(::getpid());
    holder.host = QSysInfo::machineHostName();
    holder.socket = socket;
    return holder;
}

bool DataFolderLock::Holder::onThisHost() const {
    return host.isEmpty() || host == QSysInfo::machineHostName();
}

QString DataFolderLock::Holder::describe() const {
    if (program.isEmpty())
        return QStringLiteral("another program");
    return QStringLiteral("%1 (process %2, host %3)").arg(program).arg(pid).arg(host);
}

DataFolderLock::DataFolderLock(const QString& dataFolder)
    : FFolder(WithSlash(dataFolder)), FPath(FFolder + FileName) {}

DataFolderLock::~DataFolderLock() {
    release();
}

DataFolderLock::State DataFolderLock::tryTake(const Holder& me) {
    if (FFd >= 0)
        return State::Taken;
    const QByteArray native = QFile::encodeName(FPath);
    // Never through a link: the lock must be this folder's own file.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        FError = QStringLiteral("%1: %2").arg(FPath, systemError());
        return State::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return State::Held;
        errno = error;
        FError = QStringLiteral("%1: %2").arg(FPath, systemError());
        return State::Failed;
    }
    // The file may have been replaced between open and flock (a restore swaps the
    // whole folder): a lock on a file no longer at the path locks nobody out.
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) != 0 || ::lstat(native.constData(), &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        ::close(fd);
        return State::Held;
    }
    const QByteArray record = recordOf(me);
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, record.constData(), size_t(record.size()), 0) != record.size()) {
        // The lock holds without the record; others then only wait, never connect.
        qWarning("jotfolio: cannot write who holds %s: %s", qPrintable(FPath), qPrintable(systemError()));
    }
    FFd = fd;
    FError.clear();
    return State::Taken;
}

DataFolderLock::State DataFolderLock::take(const Holder& me, int timeoutMs,
                                           const std::function<bool(const Holder&)>& whileHeld) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const State state = tryTake(me);
        if (state != State::Held)
            return state;
        if (whileHeld) {
            Holder holder;
            readHolder(FFolder, &holder);
            if (!whileHeld(holder))
                return State::Held;
        }
        if (deadline.hasExpired())
            return State::Held;
        QThread::msleep(kPollMs);
    }
}

void DataFolderLock::release() {
    if (FFd < 0)
        return;
    // A stale socket in the record would only send the next reader to nobody.
    const int cleared = ::ftruncate(FFd, 0);
    (void)cleared;
    ::close(FFd);
    FFd = -1;
}

bool DataFolderLock::readHolder(const QString& dataFolder, Holder* out) {
    QFile file(WithSlash(dataFolder) + FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return parseRecord(file.read(kMostRecordBytes), out);
}
