#include "DataAccess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <stdexcept>

namespace {

// Connecting is immediate when the program listens.
constexpr int kConnectMs = 2000;

} // namespace

DataAccess ReachDataFolder(const QString& folder, int timeoutMs) {
    DataAccess access;
    if (!QFileInfo(folder).isDir())
        return access;
    auto lock = std::make_unique<DataFolderLock>(folder);
    DataFolderLock::Holder holder;
    QString unreachable;
    // The limit is for one holder: commands that take their turns one after the
    // other keep the queue moving, however many wait.
    QDeadlineTimer patience(timeoutMs);
    bool timedOut = false;
    const DataFolderLock::State state =
        lock->take(DataFolderLock::Holder::self(QStringLiteral("jotctl")), -1,
                   [&](const DataFolderLock::Holder& found) {
                       if (found.pid != 0 && found.pid != holder.pid) {
                           holder = found;
                           patience.setRemainingTime(timeoutMs);
                       }
                       if (patience.hasExpired()) {
                           timedOut = true;
                           return false;
                       }
                       if (!found.isRunningProgram() || !found.onThisHost())
                           return true;
                       auto program = std::make_unique<ChannelClient>(found.socket);
                       // The client also checks that the peer is this user.
                       if (!program->connectToServer(kConnectMs, &unreachable))
                           return true; // starting or closing: it answers or lets go soon
                       access.program = std::move(program);
                       return false;
                   });
    if (access.program)
        return access;
    if (state == DataFolderLock::State::Failed)
        throw std::runtime_error(
            QStringLiteral("cannot lock %1 (%2); nothing was changed").arg(folder, lock->error()).toStdString());
    if (state == DataFolderLock::State::Held && timedOut) {
        QString message = QStringLiteral("the notes in %1 are in use by %2, which did not let go of them within "
                                         "%3 s; nothing was changed")
                              .arg(folder, holder.describe())
                              .arg(timeoutMs / 1000);
        if (!holder.onThisHost())
            message += QStringLiteral(" (it runs on another computer)");
        else if (!unreachable.isEmpty())
            message += QStringLiteral(" (the program does not answer: %1)").arg(unreachable);
        throw std::runtime_error(message.toStdString());
    }
    access.lock = std::move(lock);
    return access;
}
