/*
 * Decides at start-up whether this process is the first copy by taking a lock file in a private
 * folder; the first copy also serves a local socket beside it, and later copies reach that socket
 * through callAt. Both paths come from the constructor. Without a private folder it sets error()
 * and leaves them empty, so tryBecomeFirst() fails and callAt() refuses without connecting.
 */
#include "app/SingleInstance.h"

#include "channel/net/ChannelClient.h"
#include "util/UserFolders.h"

#include <QtDebug>

SingleInstance::SingleInstance(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent) {
    QString dir = folder;
    if (dir.isEmpty())
        dir = InstanceFolder(&FError);
    else if (!IsPrivateFolder(dir, &FError))
        dir.clear();
    if (dir.isEmpty()) {
        FError = QStringLiteral("No private folder for the running-program lock (%1).").arg(FError);
        return;
    }
    FLockPath = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
    FSocketPath = dir + QLatin1Char('/') + name + QStringLiteral(".sock");
}

// The server closes and the data-folder lock is released before the instance lock, so a copy that
// takes the lock next finds no server still listening.
SingleInstance::~SingleInstance() {
    FServer.close();
    FDataLock.reset();
    if (FLock)
        FLock->unlock();
}

QString SingleInstance::defaultName(const QString& edition) {
    return InstanceName(edition);
}

bool SingleInstance::tryBecomeFirst() {
    if (!FError.isEmpty())
        return false;
    FLock = std::make_unique<QLockFile>(FLockPath);
    // A lock left by a crashed copy is taken over once its process is gone.
    FLock->setStaleLockTime(0);
    // tryLock(0) does not wait; a failed lock object is dropped, so the destructor unlocks only a
    // lock this copy holds.
    if (!FLock->tryLock(0)) {
        FLock.reset();
        return false;
    }
    // We hold the lock, so any socket file is a leftover; listen replaces it.
    QString error;
    if (!FServer.listen(FSocketPath, &error)) // without it we still run; requests are lost
        qWarning("jotfolio: no request channel at %s: %s", qPrintable(FSocketPath), qPrintable(error));
    return true;
}

bool SingleInstance::activateRunning(int timeoutMs) {
    return askRunning(RequestCommand::Activate, timeoutMs);
}

bool SingleInstance::askRunning(RequestCommand command, int timeoutMs) {
    return callRunning(command, timeoutMs).ok();
}

RequestResult SingleInstance::callRunning(RequestCommand command, int timeoutMs) {
    return callAt(FSocketPath, command, timeoutMs);
}

RequestResult SingleInstance::callAt(const QString& socketPath, RequestCommand command, int timeoutMs) {
    if (socketPath.isEmpty())
        return RequestResult::failure(RequestError::Failed, QStringLiteral("no socket of the running copy"));
    ChannelClient client(socketPath);
    Request request;
    request.command = command;
    return client.call(request, timeoutMs);
}
