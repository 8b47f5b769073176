/*
 * Builds loopback HTTP servers whose answers a test controls, down to stalls and slow dribbles.
 * LoopbackHttp owns the listening socket and one background thread that accepts a connection,
 * reads a whole request, asks the virtual answer() for an HttpAnswer, sends it and closes the
 * connection. Subclasses call start() at the end of their constructor and stop() in their
 * destructor. ScriptedServer passes each request to a test-supplied function and records it, while
 * HostileProxy forwards to a real server and refuses, stalls or rewrites answers from draws on one
 * seeded generator shared, under a mutex, with its listing rewrite.
 */
#pragma once

// Servers that misbehave, on 127.0.0.1, for the tests and the soak:
// - ScriptedServer answers each request as a test says (any status, a stall
//   mid-answer) and keeps the request lines it saw.
// - HostileProxy stands in front of a real WebDAV server and, at random or on
//   purpose, leaves objects out of listings, answers 412, 500 or 507 without
//   passing the request on, or stalls mid-answer.
// One connection per request ("Connection: close"); one request at a time.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// head holds the request line and headers up to and including the blank line; body holds exactly
// Content-Length bytes.
struct HttpRequest {
    QByteArray method;
    QByteArray path; // as sent, still encoded
    QByteArray head;
    QByteArray body;
};

// What to send back: `reply` in full, or with `stallAfter` >= 0 only that many
// bytes of it and then nothing until the client gives up or the server ends.
struct HttpAnswer {
    QByteArray reply;
    qsizetype stallAfter = -1;
    int dribble = 0; // bytes of the rest sent every 100 ms while stalled
};

// Builds a complete reply whose Content-Length comes from the body; for example 404, "Not Found"
// and an empty body give a text/plain reply with Content-Length: 0.
inline QByteArray HttpReply(int status, const QByteArray& reason, const QByteArray& body = {},
                            const QByteArray& type = "text/plain") {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class LoopbackHttp {
public:
    // Only binds and listens; the thread is started by the subclass through start(), so answer()
    // is never called before the subclass is fully built.
    LoopbackHttp() {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FFd, 16) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len);
        FPort = ntohs(addr.sin_port);
    }
    // stop() may run twice, here and in a subclass destructor: the thread is joined only once, and
    // FFd is closed only while it is still open.
    virtual ~LoopbackHttp() { stop(); }
    int port() const { return FPort; }
    QString url(const QString& path = QStringLiteral("/")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
    }
    int requests() const { return FCount; }

protected:
    void start() { FThread = std::thread([this] { run(); }); }
    void stop() {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }
    // Called on the server thread, one request at a time; subclasses lock any state the test
    // thread also reads.
    virtual HttpAnswer answer(const HttpRequest& request) = 0;
    bool stopping() const { return FStop; }

    // Reads to the blank line after the headers, then Content-Length more bytes, and returns false
    // if the client closes or the 5 s receive timeout passes. The method and path come from the
    // request line split on spaces, so "PUT /a%20b HTTP/1.1" gives PUT and /a%20b.
    static bool readRequest(int fd, HttpRequest* request) {
        QByteArray data;
        char buffer[65536];
        qsizetype headerEnd = -1;
        qint64 length = 0;
        while (true) {
            if (headerEnd < 0) {
                headerEnd = data.indexOf("\r\n\r\n");
                if (headerEnd >= 0) {
                    for (const QByteArray& line : data.left(headerEnd).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                }
            }
            if (headerEnd >= 0 && data.size() >= headerEnd + 4 + length)
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            data.append(buffer, n);
        }
        request->head = data.left(headerEnd + 4);
        request->body = data.mid(headerEnd + 4, length);
        const QList<QByteArray> first = data.left(data.indexOf("\r\n")).split(' ');
        request->method = first.value(0);
        request->path = first.value(1);
        return true;
    }

    // Loops because one send may take only part of the bytes; it stops quietly when the peer is
    // gone, and MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    static void sendAll(int fd, const QByteArray& bytes) {
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += n;
        }
    }

private:
    void run() {
        while (!FStop) {
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(FFd, nullptr, nullptr);
            if (client < 0)
                continue;
            // A 5 s receive timeout keeps a client that sends only half a request from holding up
            // the single thread.
            timeval timeout{5, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            // Counted before reading, so requests() includes connections that never sent a full
            // request.
            ++FCount;
            HttpRequest request;
            if (readRequest(client, &request)) {
                const HttpAnswer a = answer(request);
                // A negative stallAfter sends the whole reply at once.
                if (a.stallAfter < 0) {
                    sendAll(client, a.reply);
                } else {
                    sendAll(client, a.reply.left(a.stallAfter));
                    // Until the client hangs up, the server ends, or for 20 s at
                    // most (a client that never gives up fails its test).
                    qsizetype at = a.stallAfter;
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (!FStop && std::chrono::steady_clock::now() < until) {
                        // Each round waits up to 100 ms for input; a byte the client sends is read
                        // and dropped, while a read of 0 (hang-up) or an error ends the stall.
                        pollfd c{client, POLLIN, 0};
                        if (::poll(&c, 1, 100) > 0) {
                            char b;
                            if (::recv(client, &b, 1, MSG_DONTWAIT) <= 0)
                                break;
                        }
                        // With dribble 10, a 1000-byte reply stalled at 500 sends 10 more bytes
                        // per round and reaches its end after 50 rounds, then stays silent until
                        // the time limit or a hang-up.
                        if (a.dribble > 0 && at < a.reply.size()) {
                            if (::send(client, a.reply.constData() + at, size_t(std::min<qsizetype>(a.dribble, a.reply.size() - at)),
                                       MSG_NOSIGNAL) <= 0)
                                break;
                            at += a.dribble;
                        }
                    }
                }
            }
            ::close(client);
        }
    }

    int FFd = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FCount{0};
    std::thread FThread;
};

class ScriptedServer : public LoopbackHttp {
public:
    using Script = std::function<HttpAnswer(const HttpRequest&)>;
    // The thread starts only once FScript is set, since answer() calls it.
    explicit ScriptedServer(Script script) : FScript(std::move(script)) { start(); }
    // Stops the thread before FScript, FMutex and FSeen are destroyed, since the thread may be
    // inside answer().
    ~ScriptedServer() override { stop(); }
    // "METHOD path" of every request, in order.
    QStringList seen() {
        QMutexLocker lock(&FMutex);
        return FSeen;
    }

protected:
    // Records the request under the mutex, then runs the script outside it, so seen() never waits
    // on a slow script.
    HttpAnswer answer(const HttpRequest& request) override {
        {
            QMutexLocker lock(&FMutex);
            FSeen << QString::fromLatin1(request.method + ' ' + request.path);
        }
        return FScript(request);
    }

private:
    Script FScript;
    QMutex FMutex;
    QStringList FSeen;
};

// Faults are drawn per request from a seeded generator; `hide` may also name
// paths (a regular expression on the href) left out of every listing.
class HostileProxy : public LoopbackHttp {
public:
    // Each odd is a chance from 0 to 1, taken per request or, for hide and doubled, per listed
    // object.
    struct Odds {
        double hide = 0;    // each object of a listing left out
        double refuse = 0;  // 412, 500 or 507 instead of passing the request on
        double stall = 0;   // the answer stops half-way
        double doubled = 0; // a listing names each object many times
        int times = 20;     // how many times more
    };
    // The same seed gives the same draws, so a run repeats its faults as long as the requests and
    // listings are the same.
    HostileProxy(int upstreamPort, Odds odds, quint32 seed = 1) : FUpstream(upstreamPort), FOdds(odds), FRandom(seed) {
        start();
    }
    ~HostileProxy() override { stop(); }
    void SetOdds(Odds odds) {
        QMutexLocker lock(&FMutex);
        FOdds = odds;
    }
    void SetHidden(const QString& pattern) {
        QMutexLocker lock(&FMutex);
        // An empty pattern clears FHidden, and listings are then thinned only by odds.hide.
        FHidden = pattern.isEmpty() ? QRegularExpression() : QRegularExpression(pattern);
    }
    int faults() const { return FFaults; }

protected:
    // Three numbers are drawn for every request, used or not, so how many draws a request takes
    // does not depend on the odds in force; r1 decides refusal, r2 the status and r3 the stall.
    HttpAnswer answer(const HttpRequest& request) override {
        Odds odds;
        QRegularExpression hidden;
        double r1, r2, r3;
        {
            QMutexLocker lock(&FMutex);
            odds = FOdds;
            hidden = FHidden;
            r1 = FRandom.generateDouble();
            r2 = FRandom.generateDouble();
            r3 = FRandom.generateDouble();
        }
        if (r1 < odds.refuse) {
            ++FFaults;
            static const std::pair<int, const char*> statuses[] = {
                {412, "Precondition Failed"}, {500, "Internal Server Error"}, {507, "Insufficient Storage"}};
            // r2 is below 1, so int(r2 * 3) is 0, 1 or 2; for example 0.5 gives 1, a 500.
            const auto& s = statuses[int(r2 * 3) % 3];
            return {HttpReply(s.first, s.second, "<html><title>no</title><h1>no</h1></html>", "text/html")};
        }
        QByteArray reply = forward(request);
        // Only listings are rewritten, and only when the odds or a pattern could change them.
        if (request.method == "PROPFIND" && (odds.hide > 0 || !hidden.pattern().isEmpty() || odds.doubled > 0))
            reply = rewriteListing(reply, odds, hidden);
        if (r3 < odds.stall) {
            ++FFaults;
            // The stall cuts the possibly rewritten reply at half its bytes.
            return {reply, reply.size() / 2};
        }
        return {reply};
    }

private:
    // Copies the request line and headers without the Connection header and blank lines, then adds
    // Connection: close so the server closes after its answer and the read loop ends there; if
    // connecting fails, the empty reply is what the client gets.
    QByteArray forward(const HttpRequest& request) {
        QByteArray head;
        for (const QByteArray& line : request.head.split('\n')) {
            const QByteArray l = line.trimmed();
            if (!l.isEmpty() && !l.toLower().startsWith("connection:"))
                head += l + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        const int up = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(quint16(FUpstream));
        QByteArray reply;
        if (::connect(up, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            sendAll(up, head + request.body);
            char buffer[65536];
            ssize_t n;
            while ((n = ::recv(up, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, n);
        }
        ::close(up);
        return reply;
    }

    // The answer's body, de-chunked, changed, and sent with a length.
    QByteArray rewriteListing(const QByteArray& reply, const Odds& odds, const QRegularExpression& hidden) {
        const qsizetype end = reply.indexOf("\r\n\r\n");
        if (end < 0)
            return reply;
        QList<QByteArray> lines = reply.left(end).split('\n');
        QByteArray body = reply.mid(end + 4);
        bool chunked = false;
        QByteArray head;
        // Transfer-Encoding and Content-Length are dropped here because the body is replaced and a
        // new length is added at the end.
        for (const QByteArray& line : lines) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("transfer-encoding:")) {
                chunked = l.toLower().contains("chunked");
                continue;
            }
            if (l.toLower().startsWith("content-length:"))
                continue;
            head += l + "\r\n";
        }
        // Walks the chunks, each a hex size line, that many bytes and a CRLF: for
        // "5\r\nhello\r\n0\r\n\r\n" it takes "hello", moves to 10, reads size 0 and stops, so
        // trailers are discarded.
        if (chunked) {
            QByteArray plain;
            qsizetype at = 0;
            while (at < body.size()) {
                const qsizetype eol = body.indexOf("\r\n", at);
                if (eol < 0)
                    break;
                const qint64 size = body.mid(at, eol - at).split(';').first().trimmed().toLongLong(nullptr, 16);
                if (size <= 0)
                    break;
                plain += body.mid(eol + 2, size);
                at = eol + 2 + size + 2;
            }
            body = plain;
        }
        // Matches each response element, with or without a namespace prefix, lazily so that each
        // match ends at its own closing tag; the href's second group is the path.
        static const QRegularExpression response(QStringLiteral("<([A-Za-z]+:)?response[ >].*?</([A-Za-z]+:)?response>"),
                                                 QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression href(QStringLiteral("<([A-Za-z]+:)?href>(.*?)</"));
        QString text = QString::fromUtf8(body);
        QString out;
        qsizetype last = 0;
        bool first = true;
        auto it = response.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            // Text between response elements is copied through unchanged.
            out += text.mid(last, m.capturedStart() - last);
            last = m.capturedEnd();
            const QString block = m.captured();
            const QString path = href.match(block).captured(2);
            // The listed folder itself (the first answer) stays.
            const bool isObject = !first && !path.endsWith(u'/');
            first = false;
            // One number is drawn per response, the first included, under the same mutex as the
            // draws in answer().
            double r;
            {
                QMutexLocker lock(&FMutex);
                r = FRandom.generateDouble();
            }
            // Only objects can be left out, never folders or the listed folder, either by the
            // pattern or when r is below odds.hide.
            if (isObject && ((!hidden.pattern().isEmpty() && hidden.match(path).hasMatch()) || r < odds.hide)) {
                ++FFaults;
                continue;
            }
            out += block;
            // Doubling uses the top of r's range: with doubled 0.2, r above 0.8 writes the block 1
            // + times times, 21 by default; a hidden object never gets here.
            if (isObject && r > 1 - odds.doubled) {
                for (int i = 0; i < odds.times; ++i)
                    out += block;
            }
        }
        out += text.mid(last);
        const QByteArray changed = out.toUtf8();
        // The new head carries no length or encoding from upstream, only the length of the changed
        // body.
        return head + "Content-Length: " + QByteArray::number(changed.size()) + "\r\n\r\n" + changed;
    }

    int FUpstream;
    // Guards FOdds and FHidden, which the test thread changes through SetOdds and SetHidden, and
    // every draw from FRandom.
    QMutex FMutex;
    Odds FOdds;
    QRegularExpression FHidden;
    QRandomGenerator FRandom;
    // Raised for each refusal, stall and hidden object, and read by the test thread through
    // faults().
    std::atomic<int> FFaults{0};
};
