#include "app/SingleInstance.h"

#include "util/UserFolders.h"

#include <QDir>
#include <QLocalSocket>

namespace {

const QByteArray kActivate = "activate\n";

} // namespace

SingleInstance::SingleInstance(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent) {
    const QString dir = folder.isEmpty() ? InstanceFolder() : folder;
    FLockPath = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
    FSocketPath = dir + QLatin1Char('/') + name + QStringLiteral(".sock");
    connect(&FServer, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance() {
    FServer.close();
    if (FLock)
        FLock->unlock();
}

QString SingleInstance::defaultName(const QString& edition) {
    return InstanceName(edition);
}

bool SingleInstance::tryBecomeFirst() {
    FLock = std::make_unique<QLockFile>(FLockPath);
    // A lock left by a crashed copy is taken over once its process is gone.
    FLock->setStaleLockTime(0);
    if (!FLock->tryLock(0)) {
        FLock.reset();
        return false;
    }
    // We hold the lock, so any socket file is a leftover.
    QLocalServer::removeServer(FSocketPath);
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    FServer.listen(FSocketPath); // without it we still run; only activation is lost
    return true;
}

bool SingleInstance::activateRunning(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(FSocketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kActivate);
    const bool ok = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return ok;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = FServer.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
            if (socket->readAll().contains(kActivate.trimmed()))
                emit activationRequested();
        });
    }
}
