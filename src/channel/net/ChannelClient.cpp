/*
 * A blocking client for the request channel: call turns a request into one JSON line, and exchange
 * connects on first use (or after a failure), checks that the server runs as this user, writes the
 * line and reads back exactly one newline-terminated reply, which must parse as a JSON object.
 * Every failure path aborts the socket, so the next call starts a fresh connection instead of
 * reading what a broken exchange left behind.
 */
#include "channel/net/ChannelClient.h"

#include "channel/net/PeerCredentials.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

bool ChannelClient::connectToServer(int timeoutMs, QString* error) {
    FSocket.connectToServer(FPath);
    if (!FSocket.waitForConnected(timeoutMs)) {
        if (error)
            *error = FSocket.errorString();
        FSocket.abort();
        return false;
    }
    // The socket folder is private already; this also holds if it was not.
    PeerCredentials peer;
    // Credentials that cannot be read refuse the server just as a different user does.
    if (!PeerCredentials::of(FSocket.socketDescriptor(), &peer) ||
        peer.uid != PeerCredentials::currentUser()) {
        if (error)
            *error = QStringLiteral("the program at %1 runs as another user").arg(FPath);
        FSocket.abort();
        return false;
    }
    return true;
}

// An open connection is reused. The deadline starts after any connect, so timeoutMs 5000 bounds
// writing and reading together: 3000 ms spent writing leaves 2000 ms for the reply.
bool ChannelClient::exchange(const QByteArray& line, QJsonObject* reply, int timeoutMs, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        FSocket.abort();
        return false;
    };
    if (FSocket.state() != QLocalSocket::ConnectedState && !connectToServer(timeoutMs, error))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    FSocket.write(line);
    while (FSocket.bytesToWrite() > 0) {
        // At least 1 ms: an expired deadline reports 0, and Qt's waitFor calls take -1 as no
        // limit.
        if (!FSocket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            return fail(
                QStringLiteral("the program did not take the request: %1").arg(FSocket.errorString()));
    }
    QByteArray received;
    while (!FSocket.canReadLine()) {
        if (FSocket.bytesAvailable() > MaxReplyBytes)
            return fail(QStringLiteral("the reply is too long"));
        if (deadline.hasExpired() ||
            !FSocket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // Still connected means the time ran out; otherwise the server hung up.
            return fail(FSocket.state() == QLocalSocket::ConnectedState
                            ? QStringLiteral("the program did not answer in time")
                            : QStringLiteral("the program closed the connection"));
        }
    }
    received = FSocket.readLine();
    const QJsonDocument document = QJsonDocument::fromJson(received);
    if (!document.isObject())
        return fail(QStringLiteral("the program's reply is not a JSON object"));
    *reply = document.object();
    return true;
}

RequestResult ChannelClient::call(const Request& request, int timeoutMs) {
    QJsonObject reply;
    QString error;
    if (!exchange(RequestChannel::encode(RequestChannel::toJson(request)), &reply, timeoutMs, &error))
        return RequestResult::failure(Unreachable, error);
    return RequestChannel::resultOf(reply);
}
