/*
 * Tests ChannelServer over a real local socket in a temporary folder, and ChannelClient against a
 * server on another thread. The server tests cover framing of bytes into lines, the size limit,
 * per-connection timeouts, the connection cap, the peer check, holding note changes while a dialog
 * is open, and handlers that answer later. The fixture gives each test a listening server with
 * small limits (1 KB requests, 400 ms timeout, 3 connections) and a CountingHandler. RawPeer
 * drives a socket from the test thread and pumps the event loop while it waits, which is what lets
 * the server in the same thread run. Replies are read one line at a time, so successive reply
 * calls check the order on one connection.
 */
#include "channel/net/ChannelServer.h"

#include "channel/net/ChannelClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class CountingHandler : public RequestHandler {
public:
    // calls is atomic because the client test runs the handler on the server's thread while the
    // test thread reads the count.
    RequestResult handle(const Request& request) override {
        ++calls;
        // A request that takes longer than the connection's timeout, as a large import does.
        if (request.text == QLatin1String("slow"))
            QThread::msleep(700);
        return RequestResult::success({{"echo", request.text}});
    }
    std::atomic<int> calls = 0;
};

// A peer that speaks raw bytes, in the test's own thread: every wait lets the server run.
class RawPeer {
public:
    explicit RawPeer(const QString& path) {
        FSocket.connectToServer(path);
        EXPECT_TRUE(FSocket.waitForConnected(2000)) << FSocket.errorString().toStdString();
    }

    void send(const QByteArray& bytes) {
        FSocket.write(bytes);
        FSocket.flush();
    }

    // The next reply line, or an empty object when none came within `ms`.
    QJsonObject reply(int ms = 3000) {
        QDeadlineTimer deadline(ms);
        while (!FSocket.canReadLine() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!FSocket.canReadLine())
            return QJsonObject();
        return QJsonDocument::fromJson(FSocket.readLine()).object();
    }

    // True once the server has closed the connection.
    bool closed(int ms = 3000) {
        QDeadlineTimer deadline(ms);
        while (FSocket.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return FSocket.state() == QLocalSocket::UnconnectedState;
    }

    QLocalSocket FSocket;
};

QByteArray request(const char* id, const char* text = "t") {
    // The id and text are inserted without JSON escaping, so callers pass only plain characters.
    return QStringLiteral(R"({"v":1,"id":"%1","cmd":"notes.add","text":"%2"})").arg(id, text).toUtf8() + '\n';
}

class ChannelServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/test.sock");
        // Fields not set here keep the defaults of Limits; the limits and handler are set before
        // listen.
        ChannelServer::Limits limits;
        limits.maxRequestBytes = 1024;
        limits.requestTimeoutMs = 400;
        limits.maxConnections = 3;
        server.setLimits(limits);
        server.setHandler(&handler);
        QString error;
        ASSERT_TRUE(server.listen(path, &error)) << error.toStdString();
    }

    QTemporaryDir dir;
    QString path;
    CountingHandler handler;
    ChannelServer server;
};

// The first half of "c" leaves a partial line in the buffer, but the two whole lines before it are
// still answered before "c" is completed.
TEST_F(ChannelServerTest, RequestsAreAnsweredInOrderHoweverTheBytesArrive) {
    RawPeer peer(path);
    // Two in one write, then one in two halves.
    peer.send(request("a") + request("b"));
    const QByteArray third = request("c", "split");
    peer.send(third.left(10));
    EXPECT_EQ(peer.reply()["id"].toString(), "a");
    EXPECT_EQ(peer.reply()["id"].toString(), "b");
    peer.send(third.mid(10));
    const QJsonObject reply = peer.reply();
    EXPECT_EQ(reply["id"].toString(), "c");
    EXPECT_EQ(reply["echo"].toString(), "split");
    EXPECT_EQ(handler.calls, 3);
}

TEST_F(ChannelServerTest, ALongRequestIsReadWholeThroughTheSmallReadBuffer) {
    // A fresh Limits raises the request size to 1 MB; its other fields are back at their default
    // values.
    ChannelServer::Limits limits;
    limits.maxRequestBytes = 1024 * 1024;
    server.setLimits(limits);
    // 300 KB must be gathered over many reads before the line is whole.
    const QByteArray text(300 * 1024, 'n');
    RawPeer peer(path);
    peer.send(request("long", text.constData()));
    const QJsonObject reply = peer.reply();
    EXPECT_EQ(reply["echo"].toString().toLatin1(), text);
    EXPECT_EQ(handler.calls, 1);
}

TEST_F(ChannelServerTest, MalformedAndUnknownLinesAreAnsweredAndTheConnectionGoesOn) {
    RawPeer peer(path);
    // Five lines but four replies: the empty line between the unknown command and the wrong
    // version gets no answer.
    peer.send("garbage\n{\"v\":1,\"cmd\":\"notes.burn\"}\n\n{\"v\":9}\n" + request("ok"));
    EXPECT_EQ(peer.reply()["code"].toString(), RequestError::Malformed);
    EXPECT_EQ(peer.reply()["code"].toString(), RequestError::UnknownCommand);
    EXPECT_EQ(peer.reply()["code"].toString(), RequestError::Version);
    EXPECT_EQ(peer.reply()["ok"], true);
    EXPECT_EQ(handler.calls, 1);
}

// 2000 bytes exceeds the 1024-byte limit, whether or not a newline has arrived; after the TooLarge
// reply the server closes that connection.
TEST_F(ChannelServerTest, OversizedRequestsEndTheirConnectionOnly) {
    // Whole but too long, and too long without an end: both refused, both closed.
    for (const QByteArray& bytes : {QByteArray(2000, 'x') + '\n', QByteArray(2000, 'x')}) {
        RawPeer big(path);
        big.send(bytes);
        EXPECT_EQ(big.reply()["code"].toString(), RequestError::TooLarge);
        EXPECT_TRUE(big.closed());
    }
    RawPeer other(path);
    other.send(request("after"));
    EXPECT_EQ(other.reply()["ok"], true);
    EXPECT_EQ(handler.calls, 1);
}

// The unfinished line leaves slow waiting without a reply while quick is served.
TEST_F(ChannelServerTest, AHalfSentRequestTimesOutWithoutStallingOthers) {
    RawPeer slow(path);
    slow.send(R"({"v":1,"cmd":"notes.add","te)");
    // Another peer is served while the first one dawdles, long before its time is up.
    RawPeer quick(path);
    quick.send(request("quick"));
    EXPECT_EQ(quick.reply()["ok"], true);
    EXPECT_EQ(slow.FSocket.bytesAvailable(), 0);
    EXPECT_EQ(slow.FSocket.state(), QLocalSocket::ConnectedState);

    // Once 400 ms pass without a whole line, slow gets a Timeout reply and is closed.
    const QJsonObject reply = slow.reply();
    EXPECT_EQ(reply["code"].toString(), RequestError::Timeout);
    EXPECT_TRUE(slow.closed());
    EXPECT_EQ(handler.calls, 1);
    // An idle connection is closed as well, without a word.
    RawPeer idle(path);
    EXPECT_TRUE(idle.closed());
}

// The handler sleeps 700 ms, past the timeout, and the connection must still be open for the
// second request.
TEST_F(ChannelServerTest, ALongRequestLeavesItsConnectionOpenForTheNext) {
    RawPeer peer(path);
    peer.send(request("first", "slow"));
    EXPECT_EQ(peer.reply()["id"].toString(), "first");
    // The timeout counts from the reply, not from the request.
    QThread::msleep(100);
    peer.send(request("second"));
    EXPECT_EQ(peer.reply()["id"].toString(), "second");
    EXPECT_EQ(handler.calls, 2);
}

TEST_F(ChannelServerTest, APeerOfAnotherUserIsDroppedUnanswered) {
    const qint64 me = PeerCredentials::currentUser();
    // The check accepts only uid me + 1, so this process fails it.
    server.setPeerCheck([me](const PeerCredentials& peer) { return peer.uid == me + 1; });
    QSignalSpy refused(&server, &ChannelServer::peerRefused);
    RawPeer stranger(path);
    stranger.send(request("x"));
    EXPECT_TRUE(stranger.closed());
    // A refused peer gets no bytes, and the handler is never called.
    EXPECT_TRUE(stranger.FSocket.readAll().isEmpty());
    EXPECT_EQ(handler.calls, 0);
    ASSERT_EQ(refused.count(), 1);
    // The kernel's word on who connected: this very process.
    const auto peer = refused.at(0).at(0).value<PeerCredentials>();
    EXPECT_EQ(peer.uid, me);
    EXPECT_EQ(peer.pid, ::getpid());
}

TEST_F(ChannelServerTest, ChangesWaitForTheDialogToCloseWhileReadsAreAnswered) {
    bool dialog = true;
    // While the predicate returns true, notes.add is held and notes.list is answered.
    server.setChangesHeld([&dialog] { return dialog; });
    RawPeer writer(path), reader(path);
    // The notes.list queued behind the held add on the same connection waits too, keeping the
    // connection's order.
    writer.send(request("change") + R"({"v":1,"id":"after","cmd":"notes.list"})"
                                    "\n");
    reader.send(R"({"v":1,"id":"read","cmd":"notes.list"})"
                "\n");
    EXPECT_EQ(reader.reply()["id"], "read");
    reader.send(request("change too"));
    EXPECT_TRUE(reader.reply(200).isEmpty());
    // Held past the request timeout: the line is whole, the dialog is what it waits for.
    EXPECT_TRUE(writer.reply(900).isEmpty());
    // Only the reader's list has run so far.
    EXPECT_EQ(handler.calls, 1);

    dialog = false;
    // In the order they were held, and what queued behind on the same connection after them.
    EXPECT_EQ(writer.reply()["id"], "change");
    EXPECT_EQ(writer.reply()["id"], "after");
    EXPECT_EQ(reader.reply()["id"], "change too");
    EXPECT_EQ(handler.calls, 4);
}

TEST_F(ChannelServerTest, AChangeHeldTooLongIsRefusedAndNeverRunsLater) {
    ChannelServer::Limits limits;
    limits.requestTimeoutMs = 400;
    // maxHoldMs is shorter than the request timeout, so the hold limit triggers first.
    limits.maxHoldMs = 300;
    server.setLimits(limits);
    bool dialog = true;
    server.setChangesHeld([&dialog] { return dialog; });
    RawPeer peer(path);
    peer.send(request("held") + R"({"v":1,"id":"read","cmd":"notes.list"})"
                                "\n");
    const QJsonObject refused = peer.reply();
    EXPECT_EQ(refused["id"], "held");
    // The held change is refused as Busy with its own id, and the read queued behind it is then
    // answered.
    EXPECT_EQ(refused["code"], RequestError::Busy);
    EXPECT_EQ(peer.reply()["id"], "read");
    dialog = false;
    // Ending the hold later does not run the refused change.
    EXPECT_TRUE(peer.reply(300).isEmpty());
    EXPECT_EQ(handler.calls, 1);
}

TEST_F(ChannelServerTest, BusyWhileStartingAndBeyondTheConnectionLimit) {
    // Without a handler, requests are answered Busy with their id.
    server.setHandler(nullptr);
    RawPeer early(path);
    early.send(request("early"));
    const QJsonObject reply = early.reply();
    EXPECT_EQ(reply["code"].toString(), RequestError::Busy);
    EXPECT_EQ(reply["id"].toString(), "early");
    server.setHandler(&handler);

    RawPeer second(path), third(path);
    // early, second and third fill the three allowed connections; fourth gets an unprompted Busy
    // reply and is closed.
    RawPeer fourth(path);
    EXPECT_EQ(fourth.reply()["code"].toString(), RequestError::Busy);
    EXPECT_TRUE(fourth.closed());
    // The ones within the limit work.
    third.send(request("third"));
    EXPECT_EQ(third.reply()["ok"], true);
}

QByteArray syncRequest(const char* id) {
    return QStringLiteral(R"({"v":1,"id":"%1","cmd":"sync"})").arg(id).toUtf8() + '\n';
}

// Answers "sync" later, when the test says so; everything else at once.
class LaterHandler : public CountingHandler {
public:
    // Returning false hands the request to handle, which counts it; returning true means the
    // handler answers through reply, now or later. Because sync goes through this path, it is
    // never counted in calls.
    bool handleLater(const Request& request, const LaterReply& reply) override {
        if (request.command != RequestCommand::Sync)
            return false;
        if (answerAtOnce) {
            reply(RequestResult::success({{"round", 0}}));
            return true;
        }
        pending.append(reply);
        return true;
    }
    bool answerAtOnce = false;
    QList<LaterReply> pending;
};

TEST_F(ChannelServerTest, ALaterAnswerWaitsPastTheTimeoutAndKeepsItsConnectionsOrder) {
    LaterHandler later;
    server.setHandler(&later);
    RawPeer syncing(path);
    syncing.send(syncRequest("sync") + request("after"));
    // Longer than the request timeout (400 ms): nothing is refused and nothing overtakes.
    EXPECT_TRUE(syncing.reply(900).isEmpty());
    RawPeer other(path);
    other.send(request("other"));
    EXPECT_EQ(other.reply()["id"], "other");
    ASSERT_EQ(later.pending.size(), 1);
    // The single counted call is "other"; sync goes through handleLater, not handle.
    EXPECT_EQ(later.calls, 1);

    // Answering the stored reply releases sync and then "after", in that order.
    later.pending.takeFirst()(RequestResult::success({{"uploaded", 2}}));
    const QJsonObject reply = syncing.reply();
    EXPECT_EQ(reply["id"], "sync");
    EXPECT_EQ(reply["uploaded"], 2);
    EXPECT_EQ(syncing.reply()["id"], "after");
    EXPECT_EQ(later.calls, 2);
    // The connection's own timeout counts again once it was answered.
    EXPECT_TRUE(syncing.closed());
}

TEST_F(ChannelServerTest, ALaterAnswerGivenAtOnceOrToAGonePeerIsHandledSafely) {
    LaterHandler later;
    server.setHandler(&later);
    later.answerAtOnce = true;
    {
        RawPeer peer(path);
        peer.send(syncRequest("s") + request("next"));
        // A reply given inside handleLater arrives before the request queued after it.
        EXPECT_EQ(peer.reply()["round"], 0);
        EXPECT_EQ(peer.reply()["id"], "next");
    }
    later.answerAtOnce = false;
    {
        RawPeer gone(path);
        gone.send(syncRequest("s"));
        QDeadlineTimer deadline(2000);
        while (later.pending.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(later.pending.size(), 1);
    }
    // The peer left before the round ended; its connection goes, the reply is dropped.
    QDeadlineTimer deadline(2000);
    // The peer's socket is gone at the end of its block; the server drops the connection even
    // though a reply is still pending.
    while (server.connectionCount() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(server.connectionCount(), 0);
    // Calling the stored reply after its connection is gone leaves the server still serving new
    // peers.
    later.pending.takeFirst()(RequestResult::success());
    RawPeer next(path);
    next.send(request("still"));
    EXPECT_EQ(next.reply()["id"], "still");
}

// The blocking client against a server on its own thread, as jotctl meets the program.
TEST(ChannelClient, CallsTheServerAndReportsWhenItIsGone) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/client.sock");
    CountingHandler handler;
    // The server is created and deleted on the worker thread's event loop, while the blocking
    // client waits in this thread.
    QThread thread;
    thread.start();
    QObject context;
    context.moveToThread(&thread);
    ChannelServer* server = nullptr;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            server = new ChannelServer;
            server->setHandler(&handler);
            server->listen(path);
        },
        Qt::BlockingQueuedConnection);

    ChannelClient client(path);
    Request request;
    request.command = RequestCommand::NotesAppend;
    request.text = QStringLiteral("over the wire \xe4\xb8\xad\n");
    // Both calls go over one connection.
    for (int i = 0; i < 2; ++i) { // one connection, several requests
        const RequestResult result = client.call(request, 3000);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.fields["echo"].toString(), request.text);
    }
    EXPECT_EQ(handler.calls, 2);

    // Deleting the server on its own thread closes the socket before the client calls again.
    QMetaObject::invokeMethod(
        &context, [&] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    // With the server gone, the call fails with Unreachable, and a new client cannot connect and
    // reports why.
    EXPECT_EQ(client.call(request, 1000).code, ChannelClient::Unreachable);
    ChannelClient nobody(path);
    QString error;
    EXPECT_FALSE(nobody.connectToServer(500, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
