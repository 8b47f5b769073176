#include "channel/net/ChannelServer.h"

#include <QLocalSocket>
#include <QTimer>

// One peer: its unfinished line, its timer and nothing else, so a slow or hostile
// peer costs only its own connection.
class ChannelServer::Connection : public QObject {
public:
    Connection(ChannelServer& server, QLocalSocket* socket)
        : QObject(&server), FServer(server), FSocket(socket) {
        socket->setParent(this);
        // Bounds what Qt reads ahead of us; the line limit bounds the rest.
        socket->setReadBufferSize(64 * 1024);
        FTimer.setSingleShot(true);
        connect(&FTimer, &QTimer::timeout, this, &Connection::onTimeout);
        connect(socket, &QLocalSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
        FTimer.start(FServer.FLimits.requestTimeoutMs);
    }

    void onReadyRead() {
        if (FClosing)
            return;
        FBuffer += FSocket->readAll();
        // A handler that opens a dialog runs the event loop; the outer call goes on with the buffer.
        if (FBusy)
            return;
        FBusy = true;
        answerLines();
        FBusy = false;
        // The read buffer is capped, so more may wait in the socket.
        if (!FClosing && FSocket->bytesAvailable() > 0)
            QTimer::singleShot(0, this, &Connection::onReadyRead);
    }

    void refuse(const QString& code, const QString& error) {
        send(RequestChannel::reply(QJsonValue(), RequestResult::failure(code, error)));
        closeSoon();
    }

private:
    void answerLines() {
        const ChannelServer::Limits& limits = FServer.FLimits;
        qsizetype start = 0;
        while (!FClosing) {
            const qsizetype end = FBuffer.indexOf('\n', start);
            if (end < 0)
                break;
            if (end - start > limits.maxRequestBytes) {
                FBuffer.clear();
                return tooLarge();
            }
            const QByteArray line = FBuffer.mid(start, end - start);
            start = end + 1;
            if (line.trimmed().isEmpty())
                continue;
            FTimer.start(limits.requestTimeoutMs);
            if (!FServer.FHandler) {
                send(RequestChannel::reply(
                    RequestChannel::parse(line).request.id,
                    RequestResult::failure(RequestError::Busy,
                                           QStringLiteral("Jotfolio is still starting"))));
                continue;
            }
            RequestChannel channel(*FServer.FHandler);
            send(channel.answer(line));
        }
        FBuffer.remove(0, start);
        if (!FClosing && FBuffer.size() > limits.maxRequestBytes) {
            FBuffer.clear();
            tooLarge();
        }
    }

    void tooLarge() {
        // The rest of the line cannot be told from the next request: the connection ends.
        refuse(RequestError::TooLarge,
               QStringLiteral("a request may be at most %1 bytes").arg(FServer.FLimits.maxRequestBytes));
    }

    void onTimeout() {
        if (FClosing) {
            // The peer does not even take the last reply.
            FSocket->abort();
            return;
        }
        if (FBuffer.isEmpty())
            return closeSoon();
        FBuffer.clear();
        refuse(RequestError::Timeout, QStringLiteral("the request was not finished in time"));
    }

    void send(const QJsonObject& reply) {
        if (FSocket->state() != QLocalSocket::ConnectedState)
            return;
        FSocket->write(RequestChannel::encode(reply));
        FSocket->flush();
    }

    void closeSoon() {
        FClosing = true;
        FSocket->disconnectFromServer();
        if (FSocket->state() != QLocalSocket::UnconnectedState)
            FTimer.start(FServer.FLimits.requestTimeoutMs);
    }

    ChannelServer& FServer;
    QLocalSocket* FSocket;
    QByteArray FBuffer;
    QTimer FTimer;
    bool FBusy = false;
    bool FClosing = false;
};

ChannelServer::ChannelServer(QObject* parent) : QObject(parent) {
    FPeerCheck = [](const PeerCredentials& peer) { return peer.uid == PeerCredentials::currentUser(); };
    connect(&FServer, &QLocalServer::newConnection, this, &ChannelServer::onNewConnection);
}

ChannelServer::~ChannelServer() {
    close();
}

bool ChannelServer::listen(const QString& path, QString* error) {
    close();
    QLocalServer::removeServer(path);
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    if (FServer.listen(path))
        return true;
    if (error)
        *error = FServer.errorString();
    return false;
}

void ChannelServer::close() {
    if (!FServer.isListening())
        return;
    FServer.close(); // removes the socket file
}

void ChannelServer::onNewConnection() {
    while (QLocalSocket* socket = FServer.nextPendingConnection()) {
        PeerCredentials peer;
        if (!PeerCredentials::of(socket->socketDescriptor(), &peer) || !FPeerCheck || !FPeerCheck(peer)) {
            socket->abort();
            socket->deleteLater();
            emit peerRefused(peer);
            continue;
        }
        auto* connection = new Connection(*this, socket);
        ++FConnections;
        connect(connection, &QObject::destroyed, this, &ChannelServer::onConnectionGone);
        if (FConnections > FLimits.maxConnections) {
            connection->refuse(RequestError::Busy, QStringLiteral("too many connections"));
            continue;
        }
        // Bytes may have arrived before the connection was wrapped.
        if (socket->bytesAvailable() > 0)
            QTimer::singleShot(0, connection, &Connection::onReadyRead);
    }
}

void ChannelServer::onConnectionGone() {
    --FConnections;
}
