// What kind of failure a WebDAV call reports, with which technical line.
#include "web/WebDavClient.h"

#include "HttpTestServer.h"

#include <gtest/gtest.h>

namespace {

struct DavErrorCase {
    const char* status; // the server's status line, or null: nobody listens
    const char* body;
    DavError::Kind kind;
    const char* detail; // the line after the method and address
};

// The status line alone: a body repeats it in HTML or says what it likes.
TEST(WebDavErrors, EachAnswerGivesItsKindAndTheServersStatusLine) {
    qputenv("no_proxy", "127.0.0.1");
    const DavErrorCase cases[] = {
        {"401 Unauthorized", "<h1>Unauthorized</h1>", DavError::LoginRefused, "401 Unauthorized"},
        {"507 Insufficient Storage", "quota exceeded", DavError::NoRoom, "507 Insufficient Storage"},
        {"413 Payload Too Large", "", DavError::NoRoom, "413 Payload Too Large"},
        {"403 Forbidden", "<p>read only   share</p>", DavError::Refused, "403 Forbidden"},
        {"500 Internal Server Error", "", DavError::Refused, "500 Internal Server Error"},
        {nullptr, "", DavError::Unreachable, "Couldn't connect to server"},
    };
    for (const DavErrorCase& c : cases) {
        HttpTestServer server;
        QString url = server.base() + QStringLiteral("/dav/");
        if (c.status)
            server.serveBody("/dav/x", c.body, c.status);
        else
            url = QStringLiteral("http://127.0.0.1:1/dav/");
        WebDavClient dav(url, QStringLiteral("ann"), SecretText(u"pw"));
        dav.SetTimeouts(5, 5);
        QByteArray data;
        DavError error;
        EXPECT_FALSE(dav.Get(QStringLiteral("x"), &data, &error)) << c.detail;
        EXPECT_EQ(error.kind, c.kind) << c.detail;
        EXPECT_EQ(error.detail, QStringLiteral("GET %1x: %2").arg(url, QLatin1String(c.detail)));
        EXPECT_FALSE(error.detail.contains(u'\n'));
    }
}

TEST(WebDavErrors, AListingThatIsNotOneIsABadAnswer) {
    HttpTestServer server;
    server.serveBody("/dav/log/", "<html>hello</html>", "207 Multi-Status");
    WebDavClient dav(server.base() + QStringLiteral("/dav/"), QString(), SecretText());
    QList<DavEntry> entries;
    DavError error;
    EXPECT_FALSE(dav.List(QStringLiteral("log/"), &entries, &error));
    EXPECT_EQ(error.kind, DavError::BadAnswer);
    EXPECT_EQ(error.detail, QStringLiteral("PROPFIND %1/dav/log/: 207").arg(server.base()));
}

TEST(WebDavErrors, AddressesAreRefusedByKindWithoutRepeatingAPassword) {
    const struct {
        const char* url;
        DavError::Kind kind;
        const char* detail;
    } cases[] = {
        {"http://cloud.example.org/dav/", DavError::PlainHttp, "cloud.example.org"},
        {"ftp://127.0.0.1/", DavError::BadAddress, "ftp://127.0.0.1/"},
        {"not an address", DavError::BadAddress, "not an address"},
        {"https://ann:hunter2@cloud.example.org/", DavError::UserInAddress, "https://ann@cloud.example.org/"},
    };
    for (const auto& c : cases) {
        DavError error;
        EXPECT_FALSE(WebDavClient::CheckAddress(QString::fromLatin1(c.url), &error)) << c.url;
        EXPECT_EQ(error.kind, c.kind) << c.url;
        EXPECT_EQ(error.detail, QLatin1String(c.detail)) << c.url;
        // A call on such a client fails the same way, before anything is sent.
        WebDavClient dav(QString::fromLatin1(c.url), QString(), SecretText());
        QByteArray data;
        DavError call;
        EXPECT_FALSE(dav.Get(QStringLiteral("x"), &data, &call));
        EXPECT_EQ(call.kind, c.kind) << c.url;
        EXPECT_FALSE(call.detail.contains(QLatin1String("hunter2")));
    }
}

} // namespace
