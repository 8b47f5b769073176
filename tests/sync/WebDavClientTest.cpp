#include "web/WebDavClient.h"

#include "DavServers.h"

#include <gtest/gtest.h>

namespace {

TEST(WebDavAddress, HttpsOnlyButForLoopbackNumbers) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://cloud.example.org/remote.php/dav/files/ann/notes/", true},
        {"http://127.0.0.1:8080/dav/", true},
        {"http://[::1]:8080/", true},
        {"http://cloud.example.org/dav/", false},
        {"http://localhost:8080/", false}, // a name could be made to point elsewhere
        {"http://10.0.0.2/", false},
        {"ftp://127.0.0.1/", false},
        {"https://ann:secret@cloud.example.org/", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases) {
        DavError error;
        EXPECT_EQ(WebDavClient::CheckAddress(QString::fromLatin1(c.url), &error), c.ok) << c.url;
        EXPECT_EQ(error.kind == DavError::None, c.ok) << c.url;
    }
}

TEST(WebDavListing, ReadsMembersAndLeavesTheFolderOut) {
    const QByteArray xml = R"(<?xml version="1.0"?>
<D:multistatus xmlns:D="DAV:">
 <D:response><D:href>/dav/log/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop></D:propstat></D:response>
 <D:response><D:href>http://127.0.0.1:9/dav/log/ab%2012/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop></D:propstat></D:response>
 <D:response><D:href>/dav/log/0000000007</D:href><D:propstat><D:prop><D:resourcetype/><D:getcontentlength>123</D:getcontentlength></D:prop></D:propstat></D:response>
</D:multistatus>)";
    QList<DavEntry> entries;
    ASSERT_TRUE(WebDavClient::ParseMultistatus(xml, QStringLiteral("/dav/log/"), &entries));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, QStringLiteral("ab 12"));
    EXPECT_TRUE(entries[0].folder);
    EXPECT_EQ(entries[1].name, QStringLiteral("0000000007"));
    EXPECT_FALSE(entries[1].folder);
    EXPECT_EQ(entries[1].size, 123);
}

TEST(WebDavListing, OddOrHostileAnswersAreRefusedWithoutACrash) {
    QByteArray deep = "<D:multistatus xmlns:D=\"DAV:\">";
    for (int i = 0; i < 100000; ++i)
        deep += "<D:response>";
    const QByteArray laughs = R"(<?xml version="1.0"?><!DOCTYPE m [<!ENTITY a "aaaaaaaaaa">
<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">]>
<D:multistatus xmlns:D="DAV:"><D:response><D:href>&e;&e;&e;&e;&e;&e;&e;&e;</D:href></D:response></D:multistatus>)";
    for (const QByteArray& xml : {QByteArray(), QByteArray("<html>Not found</html>"), QByteArray("<D:multistatus"),
                                  QByteArray("<D:multistatus xmlns:D=\"DAV:\"><D:response>"), deep, laughs,
                                  QByteArray("\xff\xfe<\0x\0", 6)}) {
        QList<DavEntry> entries;
        EXPECT_FALSE(WebDavClient::ParseMultistatus(xml, QStringLiteral("/"), &entries)) << xml.left(40).data();
    }
}

TEST(WebDavServer, ConditionalWritesNeverOverwrite) {
    RcloneServer server;
    if (server.problem().startsWith(QLatin1String("missing")))
        GTEST_SKIP() << server.problem().toStdString();
    ASSERT_TRUE(server.problem().isEmpty()) << server.problem().toStdString();
    WebDavClient dav(server.url(), server.user(), SecretText(server.password()));
    DavError error;
    bool flag = false;

    ASSERT_TRUE(dav.MakeFolder(QStringLiteral("log/"), &error)) << error.detail.toStdString();
    EXPECT_TRUE(dav.MakeFolder(QStringLiteral("log/"), &error)) << "a folder that is there counts as made";
    ASSERT_TRUE(dav.Put(QStringLiteral("log/t1"), "first", true, &error)) << error.detail.toStdString();
    EXPECT_FALSE(dav.Put(QStringLiteral("log/t1"), "second", true, &error, &flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(dav.Put(QStringLiteral("log/t2"), "other", true, &error));
    EXPECT_FALSE(dav.Move(QStringLiteral("log/t2"), QStringLiteral("log/t1"), &error, &flag));
    EXPECT_TRUE(flag);
    QByteArray data;
    ASSERT_TRUE(dav.Get(QStringLiteral("log/t1"), &data, &error));
    EXPECT_EQ(data, QByteArray("first"));
    ASSERT_TRUE(dav.Move(QStringLiteral("log/t2"), QStringLiteral("log/0001"), &error)) << error.detail.toStdString();

    QList<DavEntry> entries;
    ASSERT_TRUE(dav.List(QStringLiteral("log/"), &entries, &error)) << error.detail.toStdString();
    QStringList names;
    for (const DavEntry& e : entries)
        names << e.name;
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("0001"), QStringLiteral("t1")}));

    EXPECT_FALSE(dav.Get(QStringLiteral("log/none"), &data, &error, &flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(dav.List(QStringLiteral("nothing/"), &entries, &error, &flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(dav.Delete(QStringLiteral("log/t1"), &error));
    EXPECT_FALSE(dav.Get(QStringLiteral("log/t1"), &data, &error));

    WebDavClient refused(server.url(), server.user(), SecretText(u"wrong"));
    EXPECT_FALSE(refused.Get(QStringLiteral("log/0001"), &data, &error));
    EXPECT_EQ(error.kind, DavError::LoginRefused);
    EXPECT_TRUE(error.detail.startsWith(QLatin1String("GET http://127.0.0.1:"))) << error.detail.toStdString();
    EXPECT_TRUE(error.detail.contains(QLatin1String("/log/0001: 401"))) << error.detail.toStdString();
    EXPECT_FALSE(error.detail.contains(u'\n'));

    WebDavClient nobody(QStringLiteral("http://127.0.0.1:%1/").arg(FreePort()), QString(), SecretText());
    EXPECT_FALSE(nobody.Get(QStringLiteral("x"), &data, &error));
    EXPECT_EQ(error.kind, DavError::Unreachable);
    EXPECT_TRUE(error.detail.startsWith(QLatin1String("GET http://127.0.0.1:"))) << error.detail.toStdString();
}

} // namespace
