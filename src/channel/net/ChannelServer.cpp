#include "channel/net/ChannelServer.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTimer>
#include <utility>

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
        // A held or unanswered request keeps the rest in the socket, where it costs nothing here.
        if (FClosing || FHeld || FWaiting)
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

    // The server's poll: goes on once the dialog is closed, or refuses the held
    // request when it has waited too long.
    void release(bool stillHeld) {
        if (!FHeld)
            return;
        if (stillHeld && FHeldFor.elapsed() < FServer.FLimits.maxHoldMs) {
            FServer.waitForRelease(this);
            return;
        }
        FHeld = false;
        FHoldExpired = stillHeld;
        FTimer.start(FServer.FLimits.requestTimeoutMs);
        onReadyRead();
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
            const qsizetype lineStart = start;
            start = end + 1;
            if (line.trimmed().isEmpty())
                continue;
            FTimer.start(limits.requestTimeoutMs);
            const RequestChannel::Parsed parsed = RequestChannel::parse(line);
            if (!FServer.FHandler) {
                send(RequestChannel::reply(
                    parsed.request.id, RequestResult::failure(RequestError::Busy,
                                                              QStringLiteral("Jotfolio is still starting"))));
                continue;
            }
            if (parsed.ok && RequestChannel::changesNotes(parsed.request.command) && FServer.changesHeld()) {
                if (!std::exchange(FHoldExpired, false)) {
                    // The line stays in the buffer and is answered once the dialog is closed.
                    start = lineStart;
                    hold();
                    break;
                }
                send(RequestChannel::reply(
                    parsed.request.id,
                    RequestResult::failure(RequestError::Busy,
                                           QStringLiteral("Jotfolio has a dialog open; nothing was changed, "
                                                          "try again once it is closed"))));
                continue;
            }
            FHoldExpired = false;
            if (parsed.ok && answerLater(parsed.request)) {
                if (FWaiting)
                    break;
                continue;
            }
            RequestChannel channel(*FServer.FHandler);
            send(channel.answer(parsed));
            // Idle from the reply on: a long request (an import of many files) is not idleness.
            FTimer.start(limits.requestTimeoutMs);
        }
        FBuffer.remove(0, start);
        if (!FClosing && FBuffer.size() > limits.maxRequestBytes) {
            FBuffer.clear();
            tooLarge();
        }
    }

    // Offers the request to the handler's later answer; true when it took it (the
    // answer may already have gone out).
    bool answerLater(const Request& request) {
        const quint64 ticket = ++FTicket;
        FWaiting = true;
        QPointer<Connection> self(this);
        const QJsonValue id = request.id;
        bool taken = false;
        try {
            taken = FServer.FHandler->handleLater(request, [self, ticket, id](const RequestResult& result) {
                if (self)
                    self->laterReply(ticket, id, result);
            });
        } catch (const std::exception& e) {
            FWaiting = false;
            send(RequestChannel::reply(id, RequestResult::failure(RequestError::Failed,
                                                                  QString::fromLocal8Bit(e.what()))));
            return true;
        }
        if (!taken) {
            FWaiting = false;
            return false;
        }
        // The wait is on us, not on the peer.
        if (FWaiting)
            FTimer.stop();
        return true;
    }

    void laterReply(quint64 ticket, const QJsonValue& id, const RequestResult& result) {
        if (!FWaiting || ticket != FTicket)
            return;
        FWaiting = false;
        send(RequestChannel::reply(id, result));
        if (FClosing)
            return;
        FTimer.start(FServer.FLimits.requestTimeoutMs);
        // Answered from inside handleLater: the loop in answerLines goes on by itself.
        if (!FBusy)
            QTimer::singleShot(0, this, &Connection::onReadyRead);
    }

    void hold() {
        FHeld = true;
        FHeldFor.start();
        // A complete request is waiting on us, not on the peer.
        FTimer.stop();
        FServer.waitForRelease(this);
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
    QElapsedTimer FHeldFor;
    bool FBusy = false;
    bool FClosing = false;
    bool FHeld = false;
    bool FHoldExpired = false;
    bool FWaiting = false; // a request of this connection is answered later
    quint64 FTicket = 0;
};

ChannelServer::ChannelServer(QObject* parent) : QObject(parent) {
    FPeerCheck = [](const PeerCredentials& peer) { return peer.uid == PeerCredentials::currentUser(); };
    connect(&FServer, &QLocalServer::newConnection, this, &ChannelServer::onNewConnection);
    // Dialogs end in many ways (buttons, a closed window, a quit); a short poll sees them all.
    FHoldPoll.setInterval(50);
    connect(&FHoldPoll, &QTimer::timeout, this, &ChannelServer::pollHeld);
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

void ChannelServer::waitForRelease(Connection* connection) {
    FHeld.append(connection);
    if (!FHoldPoll.isActive())
        FHoldPoll.start();
}

void ChannelServer::pollHeld() {
    const bool held = changesHeld();
    // In the order they were held; one that is still held queues itself again.
    const QList<QPointer<Connection>> waiting = std::exchange(FHeld, {});
    for (const QPointer<Connection>& connection : waiting) {
        if (connection)
            connection->release(held);
    }
    if (FHeld.isEmpty())
        FHoldPoll.stop();
}

void ChannelServer::onConnectionGone() {
    --FConnections;
}
