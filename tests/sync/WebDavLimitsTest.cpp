#include "web/WebDavClient.h"

#include "HostileServer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

// What a request puts on the wire, and what of an answer reaches the error line.
TEST(WebDavRequests, TopFolderHasOneSlashAndRefusalsKeepTheStatusLine) {
    const QByteArray page = "<html><head><title>409 Conflict</title></head><body><h1>Conflict</h1>"
                            "<p>Parent folder missing.</p></body></html>";
    ScriptedServer server([&](const HttpRequest& r) {
        if (r.method == "MKCOL" && r.path == "/dav/")
            return HttpAnswer{HttpReply(201, "Created")};
        return HttpAnswer{HttpReply(409, "Conflict", page, "text/html")};
    });
    WebDavClient dav(server.url(QStringLiteral("/dav/")), QString(), SecretText());
    DavError error;
    EXPECT_TRUE(dav.MakeFolder(QString(), &error)) << error.detail.toStdString();
    EXPECT_FALSE(dav.MakeFolder(QStringLiteral("a/b/"), &error));
    EXPECT_EQ(server.seen(), QStringList({QStringLiteral("MKCOL /dav/"), QStringLiteral("MKCOL /dav/a/b/")}));
    EXPECT_EQ(error.kind, DavError::Refused);
    EXPECT_EQ(error.detail, server.url(QStringLiteral("/dav/")).prepend(QStringLiteral("MKCOL ")) +
                                QStringLiteral("a/b/: 409 Conflict"));
}

// A server that stalls or trickles mid-answer fails the request within its
// limits; a cancel from another thread ends it within about a second.
TEST(WebDavRequests, StallsTrickleAndCancelEndInBoundedTime) {
    const QByteArray body(1 << 20, 'x');
    ScriptedServer server([&](const HttpRequest& r) {
        if (r.path.endsWith("/trickle"))
            return HttpAnswer{HttpReply(200, "OK", body), 200, 40}; // 400 bytes a second
        return HttpAnswer{HttpReply(200, "OK", body), 200};
    });
    for (const char* path : {"stall", "trickle"}) {
        WebDavClient dav(server.url(), QString(), SecretText());
        dav.SetTimeouts(2, 2);
        QElapsedTimer timer;
        timer.start();
        QByteArray data;
        DavError error;
        EXPECT_FALSE(dav.Get(QString::fromLatin1(path), &data, &error)) << path;
        EXPECT_EQ(error.kind, DavError::Unreachable) << path;
        EXPECT_LT(timer.elapsed(), 8000) << path;
    }
    {
        WebDavClient dav(server.url(), QString(), SecretText());
        dav.SetTimeouts(2, 5, 2, 1); // only the total limit can end it
        QElapsedTimer timer;
        timer.start();
        QByteArray data;
        DavError error;
        EXPECT_FALSE(dav.Get(QStringLiteral("trickle"), &data, &error)) << "past the total limit";
        EXPECT_LT(timer.elapsed(), 6000);
    }
    std::atomic<bool> cancel{false};
    WebDavClient dav(server.url(), QString(), SecretText());
    dav.SetCancelFlag(&cancel);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cancel = true;
    });
    QElapsedTimer timer;
    timer.start();
    QByteArray data;
    DavError error;
    EXPECT_FALSE(dav.Get(QStringLiteral("stall"), &data, &error));
    stopper.join();
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_TRUE(error.detail.endsWith(QLatin1String(": cancelled"))) << error.detail.toStdString();
    EXPECT_FALSE(dav.Get(QStringLiteral("stall"), &data, &error)) << "nothing more once cancelled";
}

} // namespace
