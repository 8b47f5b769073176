#pragma once

#include "channel/RequestChannel.h"

#include <QLocalSocket>
#include <QString>

// The caller's end of the request channel (jotctl, a second start): connects,
// sends one request at a time and waits for its reply. Blocking, with a timeout
// on every wait; talks only to a server run by the same user.
class ChannelClient {
public:
    // A reply may carry a whole note or list, so it may be longer than a request.
    static constexpr qsizetype MaxReplyBytes = 256 * 1024 * 1024;

    explicit ChannelClient(QString socketPath) : FPath(std::move(socketPath)) {}

    // False when nothing listens there, or another user's program does.
    bool connectToServer(int timeoutMs, QString* error = nullptr);
    // The reply to `request`; a failed exchange is a failure result with code
    // "unreachable" and the reason.
    RequestResult call(const Request& request, int timeoutMs);
    // The raw exchange, for tests and callers that build their own objects.
    bool exchange(const QByteArray& line, QJsonObject* reply, int timeoutMs, QString* error);

    static inline const QString Unreachable = QStringLiteral("unreachable");

private:
    QString FPath;
    QLocalSocket FSocket;
};
