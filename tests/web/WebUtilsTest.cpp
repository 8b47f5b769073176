#include "web/WebUtils.h"

#include "HttpTestServer.h"
#include "StoreTestHelpers.h"
#include "util/StrUtils.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray bodyOf(int size) {
    QByteArray b;
    for (int i = 0; b.size() < size; ++i)
        b += QByteArray::number(i) + ',';
    return b.left(size);
}

class WebUtils : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The loopback server must not be reached through a proxy of the machine.
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
    }
    HttpTestServer server;
};

} // namespace

TEST_F(WebUtils, ReadsErrorPagesAsDataWithTheAgentName) {
    server.serveBody("/missing", "no such page here", "404 Not Found");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(UrlGet(server.url("/missing"), buffer));
    EXPECT_EQ(bytes, "no such page here");

    const QByteArray request = server.lastRequest().toLower();
    EXPECT_TRUE(request.contains("\r\nuser-agent: internet explorer\r\n")) << request.constData();
    EXPECT_TRUE(request.contains("\r\ncache-control: no-cache\r\n")) << request.constData();
    EXPECT_FALSE(request.contains("\r\ncookie:")) << request.constData();

    EXPECT_EQ(UrlGetText(server.url("/missing"), CodePage::Western), "no such page here");
}

TEST_F(WebUtils, ProgressComesPerBlockAndCanCancel) {
    const QByteArray body = bodyOf(20000);
    server.serveBody("/big", body);

    QList<qint64> seen;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(UrlGet(server.url("/big"), buffer, [&](bool&, qint64 received) { seen.append(received); }));
    EXPECT_EQ(bytes, body);
    ASSERT_GE(seen.size(), 5);
    EXPECT_EQ(seen.last(), body.size());
    for (qsizetype i = 0; i < seen.size(); ++i)
        EXPECT_LE(seen[i] - (i ? seen[i - 1] : 0), 4096) << "block " << i;

    int calls = 0;
    QByteArray partial;
    QBuffer partialBuffer(&partial);
    partialBuffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(UrlGet(server.url("/big"), partialBuffer, [&](bool& cancel, qint64) {
        ++calls;
        cancel = true;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_GT(partial.size(), 0);
    EXPECT_LE(partial.size(), 4096);

    QTemporaryDir dir;
    const QString file = dir.filePath("update.bin");
    EXPECT_FALSE(UrlDownload(server.url("/big"), file, -1, [](bool& cancel, qint64) { cancel = true; }));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(WebUtils, DownloadChecksSizeAndKeepsOldFile) {
    const QByteArray body = bodyOf(5000);
    server.serveBody("/file", body);
    server.serveBody("/short", body.left(body.size() - 1));
    server.serveBody("/empty", "");
    // Announces more than it sends, then closes.
    server.serve("/cut",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + body.left(2500)});

    QTemporaryDir dir;
    const QString file = dir.filePath("down.bin");
    ASSERT_TRUE(UrlDownload(server.url("/file"), file, body.size()));
    EXPECT_EQ(readAll(file), body);
    ASSERT_TRUE(UrlDownload(server.url("/short"), dir.filePath("any.bin"), -1));
    EXPECT_EQ(readAll(dir.filePath("any.bin")), body.left(body.size() - 1));

    struct Case {
        const char* path;
        qint64 expected;
    };
    const Case failing[] = {{"/short", 5000}, {"/file", 4999}, {"/empty", -1}, {"/empty", 0}, {"/cut", -1}};
    for (const Case& c : failing) {
        EXPECT_FALSE(UrlDownload(server.url(c.path), file, c.expected)) << c.path << " " << c.expected;
        EXPECT_EQ(readAll(file), body) << c.path;
    }
    EXPECT_FALSE(UrlDownload(server.url("/file"), dir.filePath("no/folder/x.bin"), -1));
}

TEST_F(WebUtils, TextIsDecodedByMarkThenUtf8ThenCodePage) {
    const QString han = QString::fromUtf8("更新 2.5.8");
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (QChar c : han) {
        le += char(c.unicode() & 0xFF), le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8), be += char(c.unicode() & 0xFF);
    }
    server.serveBody("/le", le);
    server.serveBody("/be", be);
    server.serveBody("/utf8", han.toUtf8());
    server.serveBody("/utf8bom", "\xEF\xBB\xBF" + han.toUtf8());
    server.serveBody("/gb", QByteArray("\xB8\xFC\xD0\xC2 2.5.8")); // GB18030 of the same text
    server.serveBody("/cp1252", QByteArray("Caf\xE9 \x80"));

    EXPECT_EQ(UrlGetText(server.url("/le"), CodePage::Western), han);
    EXPECT_EQ(UrlGetText(server.url("/be"), CodePage::Western), han);
    EXPECT_EQ(UrlGetText(server.url("/utf8"), CodePage::Western), han);
    EXPECT_EQ(UrlGetText(server.url("/utf8bom"), CodePage::Western), han);
    EXPECT_EQ(UrlGetText(server.url("/gb"), CodePage::Chinese), han);
    EXPECT_EQ(UrlGetText(server.url("/utf8"), CodePage::Chinese), han);
    EXPECT_EQ(UrlGetText(server.url("/cp1252"), CodePage::Western), QString::fromUtf8("Café €"));
}

TEST_F(WebUtils, OnlyHttpAndHttpsAreFetched) {
    server.serve("/to-file",
                 {"HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n"});
    server.serve("/to-ok", {"HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\n\r\n"});
    server.serveBody("/ok", "fine");

    EXPECT_EQ(UrlGetText(server.url("/to-ok"), CodePage::Western), "fine");
    EXPECT_EQ(UrlGetText(server.url("/to-file"), CodePage::Western), "");
    EXPECT_EQ(UrlGetText("file:///etc/hostname", CodePage::Western), "");
    EXPECT_EQ(UrlGetText("ftp://127.0.0.1/x", CodePage::Western), "");
    EXPECT_EQ(UrlGetText("not a url", CodePage::Western), "");
    EXPECT_EQ(UrlGetText("http://127.0.0.1:1/refused", CodePage::Western), "");
}

TEST_F(WebUtils, StalledServerFailsInsteadOfHanging) {
    server.serve("/stall", {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", true});
    SetUrlTimeouts(5, 1);
    QElapsedTimer timer;
    timer.start();
    QTemporaryDir dir;
    EXPECT_FALSE(UrlDownload(server.url("/stall"), dir.filePath("x"), -1));
    SetUrlTimeouts(30, 60);
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST(WebRedirects, HttpsAnywhereHttpOnlyBetweenLoopbackAddresses) {
    const struct {
        const char* from;
        const char* to;
        bool allowed;
    } cases[] = {
        {"https://updates.example.com/a", "https://mirror.example.net/b", true},
        {"http://127.0.0.1:8080/a", "https://updates.example.com/b", true},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/ok", true},
        {"http://localhost/a", "http://[::1]:81/b", true},
        {"https://updates.example.com/a", "http://updates.example.com/b", false},
        {"http://127.0.0.1:8080/a", "http://updates.example.com/b", false},
        {"https://updates.example.com/a", "http://127.0.0.1/admin", false},
        {"http://127.0.0.1/a", "http://127.0.0.1.example.com/b", false},
        {"http://127.0.0.1/a", "ftp://127.0.0.1/b", false},
        {"http://127.0.0.1/a", "file:///etc/hostname", false},
        {"http://127.0.0.1/a", "not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedirectAllowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST_F(WebUtils, RedirectToPlainHttpElsewhereIsNotFollowed) {
    server.serve("/to-http",
                 {"HTTP/1.1 302 Found\r\nLocation: http://updates.example.com/list\r\nContent-Length: 4\r\n\r\n"
                  "away"});
    // Whatever leaves this machine goes through the test server as a proxy, so that
    // a followed redirect shows up there instead of needing the network.
    qputenv("http_proxy", server.base().toUtf8());
    const QString text = UrlGetText(server.url("/to-http"), CodePage::Western);
    qunsetenv("http_proxy");
    EXPECT_EQ(text, "");
    for (const QByteArray& request : server.requests())
        EXPECT_FALSE(request.contains("example.com")) << request.constData();
}

TEST_F(WebUtils, TransfersStopAtTheirLimit) {
    server.serveEndless("/endless", QByteArray(4096, 'x'));
    server.serveBody("/file", bodyOf(5000));

    const struct {
        const char* path;
        qint64 listed;
    } cases[] = {{"/endless", 10000}, {"/file", 4999}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        qint64 most = 0;
        EXPECT_FALSE(UrlDownload(server.url(c.path), dir.filePath("x"), c.listed,
                                 [&](bool&, qint64 received) { most = std::max(most, received); }))
            << c.path;
        EXPECT_LE(most, c.listed) << c.path;
        EXPECT_FALSE(QFile::exists(dir.filePath("x")));
    }
    // The endless answer, read as text, ends at the text limit.
    EXPECT_EQ(UrlGetText(server.url("/endless"), CodePage::Western), "");
}
