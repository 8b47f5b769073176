#pragma once

// A small HTTP server on 127.0.0.1 for download tests: canned replies by path (the
// query part is ignored), each connection on a thread of its own, so that tests
// can wait on Qt's event loop meanwhile and a stalled reply holds up nothing else.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class HttpTestServer {
public:
    struct Reply {
        QByteArray raw;    // status line, headers and body as sent
        bool hang = false; // keep the connection open afterwards, saying nothing
        // Then sends this over and over until the client hangs up (or kEndlessBytes went).
        QByteArray repeat = QByteArray();
    };
    static constexpr qint64 kEndlessBytes = qint64(64) << 20;

    HttpTestServer() {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FFd, 8) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len);
        FPort = ntohs(addr.sin_port);
        FThread = std::thread([this] { run(); });
    }
    ~HttpTestServer() {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        for (std::thread& worker : FWorkers)
            worker.join();
        ::close(FFd);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }
    QString url(const QString& path) const { return base() + path; }

    void serve(const QByteArray& path, const Reply& reply) {
        std::lock_guard lock(FMutex);
        FReplies[path] = reply;
    }
    void serveBody(const QByteArray& path, const QByteArray& body, const QByteArray& status = "200 OK") {
        serve(path, {head(status, body.size()) + body});
    }
    // Promises the whole body but sends all but its last byte, then hangs up.
    void serveTruncated(const QByteArray& path, const QByteArray& body) {
        serve(path, {head("200 OK", body.size()) + body.chopped(1)});
    }
    // Sends the headers and part of the body, then says nothing more.
    void serveStall(const QByteArray& path, const QByteArray& body) {
        serve(path, {head("200 OK", body.size()) + body.left(body.size() / 2), true});
    }

    // Headers without a length, then a body that never ends.
    void serveEndless(const QByteArray& path, const QByteArray& chunk) {
        serve(path, {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", false, chunk});
    }

    // Request targets (path and query) in the order they came.
    QList<QByteArray> requests() {
        std::lock_guard lock(FMutex);
        return FRequests;
    }
    // The last request as it came, headers included.
    QByteArray lastRequest() {
        std::lock_guard lock(FMutex);
        return FLastRequest;
    }
    int count(const QByteArray& pathPrefix) {
        int n = 0;
        for (const QByteArray& r : requests())
            n += r.startsWith(pathPrefix) ? 1 : 0;
        return n;
    }

private:
    static QByteArray head(const QByteArray& status, qsizetype length) {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(length) +
               "\r\nConnection: close\r\n\r\n";
    }

    void run() {
        while (!FStop) {
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(FFd, nullptr, nullptr);
            if (client >= 0)
                FWorkers.emplace_back([this, client] {
                    handle(client);
                    ::close(client);
                });
        }
    }

    void handle(int client) {
        QByteArray request;
        char buf[4096];
        while (!request.contains("\r\n\r\n") && request.size() < 65536 && !FStop) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            request.append(buf, n);
        }
        const QByteArray target = request.split(' ').value(1);
        const QByteArray path = target.split('?').value(0);
        Reply reply;
        {
            std::lock_guard lock(FMutex);
            FRequests.append(target);
            FLastRequest = request;
            auto it = FReplies.find(path);
            reply = it != FReplies.end() ? it->second : Reply{head("404 Not Found", 9) + "not found"};
        }
        for (qsizetype sent = 0; sent < reply.raw.size();) {
            const ssize_t n =
                ::send(client, reply.raw.constData() + sent, size_t(reply.raw.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
        for (qint64 sent = 0; !reply.repeat.isEmpty() && sent < kEndlessBytes && !FStop;) {
            const ssize_t n = ::send(client, reply.repeat.constData(), size_t(reply.repeat.size()), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
        QElapsedTimer hung;
        hung.start();
        while (reply.hang && !FStop && hung.elapsed() < 15000) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && ::recv(client, buf, sizeof buf, 0) <= 0)
                return;
        }
    }

    int FFd = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::vector<std::thread> FWorkers; // touched by the accepting thread only
    std::mutex FMutex;
    std::map<QByteArray, Reply> FReplies;
    QList<QByteArray> FRequests;
    QByteArray FLastRequest;
};
