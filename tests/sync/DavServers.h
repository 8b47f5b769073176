/*
 * Starts real WebDAV server processes for sync tests and puts a fault-injecting proxy in front of
 * them. DavServer owns the child process, its temporary folder and the port. RcloneServer and
 * ApacheServer each set up the folder, port and path in their constructor, then start the process
 * through startProcess, which waits until the port accepts connections. Problems are collected as
 * text in FProblem rather than thrown, so a test checks problem() after construction. FaultyProxy
 * listens on its own loopback port, serves requests one after another on a background thread, and
 * forwards to the upstream port those it does not fail.
 */
#pragma once

// WebDAV servers started by the tests on 127.0.0.1, each serving a temporary
// folder: `rclone serve webdav` and Apache with mod_dav, both with a user and
// password so that the password path is used. A test skips (with why) only
// when the program is not installed.

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Listens on port 0 so the system picks a free loopback port, and returns that port once the probe
// closes at the end of the call; 0 means no listener could be opened.
inline int FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Tries to connect about every quarter second (up to 200 ms waiting plus a 50 ms sleep) until
// something accepts on the port or ms has passed; with the 15000 default that is roughly 60 tries.
inline bool WaitForPort(int port, int ms = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

class DavServer {
public:
    // The body runs before the members are destroyed, so the server process has ended before FDir
    // removes the folder it serves; a process still running 5 s after terminate is killed.
    virtual ~DavServer() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(5000)) {
                FProcess.kill();
                FProcess.waitForFinished(2000);
            }
        }
    }
    // Empty when running; else why not (a missing program starts with "missing").
    QString problem() const { return FProblem; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(FPath); }
    int port() const { return FPort; }
    // The folder on disk behind url().
    QString folder() const { return FFolder; }
    QString user() const { return QStringLiteral("jot"); }
    QString password() const { return QStringLiteral("s3cret-pass"); }

protected:
    bool startProcess(const QString& program, const QStringList& args) {
        // Merged channels let readAll() below return both the program's output and its errors for
        // the problem text.
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(program, args);
        // Succeeds only once the process has started and its port accepts a connection, so FPort
        // must be set before this is called.
        if (!FProcess.waitForStarted(5000) || !WaitForPort(FPort)) {
            FProblem = QStringLiteral("%1 did not start: %2").arg(program, QString::fromLocal8Bit(FProcess.readAll()));
            return false;
        }
        return true;
    }

    // Lives as long as the server; subclasses keep the served folder and their configuration files
    // inside it.
    QTemporaryDir FDir;
    QProcess FProcess;
    QString FProblem;
    QString FFolder;
    // Path part of url(); ApacheServer changes it before starting because it serves a subfolder.
    QString FPath = QStringLiteral("/");
    // Stays 0 when the program is missing, since the subclass returns before choosing a port.
    int FPort = 0;
};

class RcloneServer : public DavServer {
public:
    RcloneServer() {
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        if (rclone.isEmpty()) {
            FProblem = QStringLiteral("missing rclone (scripts/install-deps.sh test)");
            return;
        }
        // The served folder is a subfolder of the temporary one, so the configuration file written
        // beside it is outside what clients can reach.
        FFolder = FDir.path() + QStringLiteral("/dav");
        QDir().mkpath(FFolder);
        FPort = FreePort();
        // RCLONE_CONFIG points rclone at a configuration file inside the temporary folder instead
        // of the user's own.
        FProcess.setProcessEnvironment([this] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("RCLONE_CONFIG"), FDir.path() + QStringLiteral("/rclone.conf"));
            return env;
        }());
        // The user and password turn on basic authentication; success or failure ends up in
        // FProblem through startProcess, not in a return value.
        startProcess(rclone, {QStringLiteral("serve"), QStringLiteral("webdav"), FFolder, QStringLiteral("--addr"),
                              QStringLiteral("127.0.0.1:%1").arg(FPort), QStringLiteral("--user"), user(),
                              QStringLiteral("--pass"), password()});
    }
};

// Apache in the foreground with a generated configuration. Its workers may not
// run as root, so they run as www-data (or nobody) over a folder they own.
class ApacheServer : public DavServer {
public:
    ApacheServer() {
        const QString apache = QFile::exists(QStringLiteral("/usr/sbin/apache2"))
                                   ? QStringLiteral("/usr/sbin/apache2")
                                   : QStandardPaths::findExecutable(QStringLiteral("apache2"));
        const QString modules = QStringLiteral("/usr/lib/apache2/modules/");
        // The DAV file-system module is required alongside the program; either one missing gives
        // the "missing" problem that makes tests skip.
        if (apache.isEmpty() || !QFile::exists(modules + QStringLiteral("mod_dav_fs.so"))) {
            FProblem = QStringLiteral("missing apache2 with mod_dav (scripts/install-deps.sh test)");
            return;
        }
        // pw may still be null when neither account exists, and then no folder is handed over.
        const char* account = getpwnam("www-data") ? "www-data" : "nobody";
        const passwd* pw = getpwnam(account);
        // The root is opened to 0755 so that workers under another account can pass through it to
        // the served folder, the lock folder and the password file.
        const QString root = FDir.path();
        ::chmod(QFile::encodeName(root).constData(), 0755);
        FFolder = root + QStringLiteral("/dav");
        QDir().mkpath(FFolder + QStringLiteral("/notes"));
        QDir().mkpath(root + QStringLiteral("/lock"));
        // DocumentRoot is FFolder, so this path maps to FFolder/notes, which clients see as the
        // share.
        FPath = QStringLiteral("/notes/");
        // Handing folders over happens only when running as root, the only case where a User
        // directive is written below; a failed chown is recorded, setup goes on, and the start is
        // then skipped.
        if (pw && geteuid() == 0) {
            for (const QString& p : {FFolder, FFolder + QStringLiteral("/notes"), root + QStringLiteral("/lock")})
                if (::chown(QFile::encodeName(p).constData(), pw->pw_uid, pw->pw_gid) != 0)
                    FProblem = QStringLiteral("cannot hand %1 to %2").arg(p, QString::fromLatin1(account));
        }
        FPort = FreePort();
        // The {SHA} form is the base64 of the password's SHA-1 digest, one of the hash forms
        // Apache password files accept.
        const QByteArray sha = QCryptographicHash::hash(password().toUtf8(), QCryptographicHash::Sha1).toBase64();
        // The password file is made readable by all (0644) right after writing, so workers under
        // another account can read it.
        QFile users(root + QStringLiteral("/users"));
        users.open(QIODevice::WriteOnly);
        users.write(user().toUtf8() + ":{SHA}" + sha + "\n");
        users.close();
        ::chmod(QFile::encodeName(users.fileName()).constData(), 0644);
        // Each listed module is loaded only if its file exists, so a module this install lacks is
        // left out rather than named in a LoadModule line.
        QString conf;
        for (const char* m : {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic", "authz_user", "dav",
                              "dav_fs", "unixd"}) {
            const QString file = modules + QStringLiteral("mod_%1.so").arg(QLatin1String(m));
            if (QFile::exists(file))
                conf += QStringLiteral("LoadModule %1_module %2\n").arg(QLatin1String(m), file);
        }
        // The pid file, error log, runtime files, mutexes and DAV lock database all go under the
        // temporary root; arg() replaces every %2, so each of them gets the same root.
        conf += QStringLiteral("ServerName 127.0.0.1\nListen 127.0.0.1:%1\nPidFile %2/httpd.pid\n"
                               "ErrorLog %2/error.log\nDefaultRuntimeDir %2\nMutex file:%2\n"
                               "DavLockDB %2/lock/DavLock\nDocumentRoot %3\n")
                    .arg(FPort)
                    .arg(root, FFolder);
        // User and Group are written only as root; the group is www-data for that account and
        // nogroup for nobody.
        if (geteuid() == 0)
            conf += QStringLiteral("User %1\nGroup %2\n").arg(QLatin1String(account),
                                                               QLatin1String(account == QByteArray("www-data") ? "www-data" : "nogroup"));
        // Every request under the served folder needs a valid user from the password file, and Dav
        // On enables the WebDAV methods there.
        conf += QStringLiteral("<Directory %1>\n  Dav On\n  AuthType Basic\n  AuthName dav\n"
                               "  AuthUserFile %2/users\n  Require valid-user\n</Directory>\n")
                    .arg(FFolder, root);
        QFile file(root + QStringLiteral("/httpd.conf"));
        file.open(QIODevice::WriteOnly);
        file.write(conf.toUtf8());
        file.close();
        // Skipped when a chown already failed, so the problem text stays that failure.
        if (FProblem.isEmpty())
            startProcess(apache, {QStringLiteral("-f"), file.fileName(), QStringLiteral("-DFOREGROUND")});
        // On any problem the last 400 bytes of Apache's error log are appended to the problem
        // text.
        if (!FProblem.isEmpty()) {
            QFile log(root + QStringLiteral("/error.log"));
            if (log.open(QIODevice::ReadOnly))
                FProblem += QString::fromLocal8Bit(log.readAll().right(400));
        }
    }
};

// A loopback proxy in front of a server that fails every `every`th request,
// in turn: a 500 answer without passing the request on, a connection dropped
// before passing it on, and one dropped after the server did the request (the
// client never hears that it worked). One connection per request.
class FaultyProxy {
public:
    // Binds to port 0 on loopback so the system picks the port, which getsockname reads back; if
    // bind or listen fails, the port stays 0 and no thread is started.
    FaultyProxy(int upstreamPort, int every) : FUpstream(upstreamPort), FEvery(every) {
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
        FThread = std::thread([this] { run(); });
    }
    // FStop lets run() leave its 50 ms poll loop; the thread is joined before the socket it polls
    // is closed.
    ~FaultyProxy() {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        ::close(FFd);
    }
    int port() const { return FPort; }
    // Counts accepted connections, one per request, the failed ones included.
    int requests() const { return FCount; }
    int failures() const { return FFailed; }
    // Takes effect from the next request; 0 or less turns faults off.
    void SetEvery(int every) { FEvery = every; }

private:
    // Reads to the blank line after the headers, then Content-Length more bytes: with the headers
    // ending at 100 and Content-Length: 42 it stops once 146 bytes are in, mid(15) skipping the 15
    // characters of "content-length:". Returns false if the client closes or the receive timeout
    // passes first.
    static bool readRequest(int fd, QByteArray* request) {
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
        *request = data;
        return true;
    }

    void serve(int client, int number) {
        QByteArray request;
        if (!readRequest(client, &request)) {
            ::close(client);
            return;
        }
        // Only every every-th request fails, cycling through the faults by how many times every
        // divides it: with every 3, request 3 gives 1 (dropped before passing on), 6 gives 2
        // (dropped after), 9 gives 0 (a 500), 12 gives 1 again; all others get -1 and pass
        // through.
        const int fault = FEvery > 0 && number % FEvery == 0 ? (number / FEvery) % 3 : -1;
        if (fault == 0) {
            ++FFailed;
            const QByteArray reply = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 14\r\n"
                                     "Connection: close\r\n\r\nserver on fire";
            ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            ::close(client);
            return;
        }
        if (fault == 1) {
            ++FFailed;
            ::close(client);
            return;
        }
        // Our own connection to the server closes after its answer, so its end is the answer's end.
        const qsizetype headerEnd = request.indexOf("\r\n\r\n");
        // The request line and headers are trimmed of their \r and given fresh \r\n endings, with
        // the client's Connection header left out.
        QList<QByteArray> lines = request.left(headerEnd).split('\n');
        QByteArray head;
        for (const QByteArray& line : lines)
            if (!line.toLower().startsWith("connection:"))
                head += line.trimmed() + "\r\n";
        head += "Connection: close\r\n\r\n";
        // The body follows the new header unchanged.
        const QByteArray forward = head + request.mid(headerEnd + 4);
        const int up = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(quint16(FUpstream));
        QByteArray reply;
        // If connecting or sending fails, reply stays empty and the client gets no bytes before
        // the close.
        if (::connect(up, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::send(up, forward.constData(), size_t(forward.size()), MSG_NOSIGNAL) == forward.size()) {
            char buffer[65536];
            ssize_t n;
            while ((n = ::recv(up, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, n);
        }
        ::close(up);
        // The server has already carried out the request, yet the client only sees its connection
        // close.
        if (fault == 2) {
            ++FFailed;
            ::close(client);
            return;
        }
        ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
        ::close(client);
    }

    void run() {
        // Requests are served one at a time on this thread; FCount is raised before each serve(),
        // so request numbers start at 1 and match requests().
        while (!FStop) {
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(FFd, nullptr, nullptr);
            if (client < 0)
                continue;
            // A client killed half-way must not hold the proxy up.
            timeval timeout{5, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            // One at a time: the client under test sends one request at a time.
            serve(client, ++FCount);
        }
    }

    int FUpstream;
    // Atomic because SetEvery runs on the test thread while serve() reads the value on the proxy
    // thread.
    std::atomic<int> FEvery;
    int FFd = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    // Read by the test thread through requests() and failures() while the proxy thread raises
    // them.
    std::atomic<int> FCount{0};
    std::atomic<int> FFailed{0};
    std::thread FThread;
};
