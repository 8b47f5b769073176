#pragma once

#include "channel/RequestChannel.h"
#include "channel/net/PeerCredentials.h"

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QLocalSocket;

// Serves the request channel on a local socket, inside the event loop and never
// blocking it: every connection keeps its own buffer, a line longer than the limit
// or one left half-sent past the timeout ends that connection with an error reply,
// and only peers of the same user are heard at all (others are dropped unanswered).
// Requests run on the handler one at a time, in the order they arrive; one the
// handler answers later (RequestHandler::handleLater) keeps the later requests of
// its connection waiting, with no timeout, while other connections go on.
class ChannelServer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qsizetype maxRequestBytes = RequestChannel::MaxRequestBytes;
        // A connection must finish each request line within this time, and is closed
        // when idle for as long.
        int requestTimeoutMs = 10000;
        int maxConnections = 16;
        // A request that changes notes waits at most this long for a dialog to close,
        // then gets a "busy" reply: it must not run after its caller gave up waiting.
        int maxHoldMs = 20000;
    };

    explicit ChannelServer(QObject* parent = nullptr);
    ~ChannelServer() override;

    void setLimits(const Limits& limits) { FLimits = limits; }
    // Null (the default while the program starts): requests get a "busy" reply.
    void setHandler(RequestHandler* handler) { FHandler = handler; }
    // Decides who may talk; the default accepts the user this process runs as.
    // Tests play another user through it.
    void setPeerCheck(std::function<bool(const PeerCredentials&)> check) { FPeerCheck = std::move(check); }
    // Asked before each request that changes notes. While it answers true (a dialog
    // is open, and the code that opened it may hold note rows across it) the request
    // waits, and the later requests of its connection behind it; requests that only
    // read, and other connections, are still answered.
    void setChangesHeld(std::function<bool()> held) { FChangesHeld = std::move(held); }

    // Listens at `path`, replacing a leftover socket file; only the owner may connect.
    bool listen(const QString& path, QString* error = nullptr);
    void close();
    bool isListening() const { return FServer.isListening(); }
    int connectionCount() const { return FConnections; }

signals:
    // A connection was dropped because its peer is not allowed.
    void peerRefused(const PeerCredentials& peer);

private:
    class Connection;
    void onNewConnection();
    void onConnectionGone();
    bool changesHeld() const { return FChangesHeld && FChangesHeld(); }
    void waitForRelease(Connection* connection);
    void pollHeld();

    QLocalServer FServer;
    Limits FLimits;
    RequestHandler* FHandler = nullptr;
    std::function<bool(const PeerCredentials&)> FPeerCheck;
    std::function<bool()> FChangesHeld;
    // Connections with a held request, in the order they were held.
    QList<QPointer<Connection>> FHeld;
    QTimer FHoldPoll;
    int FConnections = 0;
};
