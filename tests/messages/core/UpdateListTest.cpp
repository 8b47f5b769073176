/*
 * Tests how a server's upgrade answer is read against the running version, which update server
 * addresses are accepted, and the form of the query URL. Each table row gives an answer text along
 * with the result, the status text number and whether a list must come back.
 */
#include "messages/core/UpdateList.h"

#include "UpdateFixture.h"
#include "store/TDataTable.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(UpdateAnswer, ReadsStatusesListsAndRefusesWhatIsIncomplete) {
    const UpdateFile good{"a.txt", "alpha"};
    UpdateFile noDigest{"b.txt", "beta"};
    // An empty digest gives an answer whose row lacks the digest cell.
    noDigest.digest = QString();
    UpdateFile shortDigest{"b.txt", "beta"};
    shortDigest.digest = QStringLiteral("abc123");
    UpdateFile climbs{"c.txt", "gamma"};
    climbs.folder = QStringLiteral("..\\..\\");
    UpdateFile absolute{"c.txt", "gamma"};
    absolute.folder = QStringLiteral("\\etc\\");
    UpdateFile slashName{"../c.txt", "gamma"};

    struct Case {
        const char* what;
        QString answer;
        UpgradeAnswer::Result result;
        int statusText;
    };
    // Answers that are not recognised at all ("not an answer", empty) expect text 62. Recognised
    // answers that are cut off or carry a bad list expect 61. 0 means no status text.
    const Case cases[] = {
        {"not an answer", "<html>404</html>", UpgradeAnswer::Try, 62},
        {"empty (network failure)", "", UpgradeAnswer::Try, 62},
        {"cut off", "Version:abc", UpgradeAnswer::Try, 61},
        {"short status", "Version:1001}", UpgradeAnswer::Status, 0},
        {"garbage that does not decipher", "Version:" + QString(40, u'Z') + "}", UpgradeAnswer::Try, 61},
        {"same version", MakeUpgradeAnswer(*MakeUpdateList("1.0.0.0", {good})), UpgradeAnswer::New, 0},
        {"older version", MakeUpgradeAnswer(*MakeUpdateList("0.9", {good})), UpgradeAnswer::New, 0},
        {"newer version", MakeUpgradeAnswer(*MakeUpdateList("1.0.0.1", {good})), UpgradeAnswer::Ok, 0},
        {"a row without digest", MakeUpgradeAnswer(*MakeUpdateList("2.0", {good, noDigest})),
         UpgradeAnswer::Try, 61},
        {"a malformed digest", MakeUpgradeAnswer(*MakeUpdateList("2.0", {shortDigest})), UpgradeAnswer::Try,
         61},
        {"a folder that climbs", MakeUpgradeAnswer(*MakeUpdateList("2.0", {climbs})), UpgradeAnswer::Try, 61},
        {"an absolute folder", MakeUpgradeAnswer(*MakeUpdateList("2.0", {absolute})), UpgradeAnswer::Try, 61},
        {"a name with a path", MakeUpgradeAnswer(*MakeUpdateList("2.0", {slashName})), UpgradeAnswer::Try,
         61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UpgradeAnswer a = ParseUpgradeAnswer(c.answer, "1.0.0.0");
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.statusText, c.statusText);
        // A list comes back only when the result is Ok.
        EXPECT_EQ(a.list != nullptr, c.result == UpgradeAnswer::Ok);
    }
    // For a Status answer, the text between "Version:" and "}" is returned as the status, here
    // "1001".
    EXPECT_EQ(ParseUpgradeAnswer("Version:1001}", "1.0.0.0").status, "1001");
    const UpgradeAnswer ok =
        ParseUpgradeAnswer(MakeUpgradeAnswer(*MakeUpdateList("1.0.0.1", {good})), "1.0.0.0");
    ASSERT_EQ(ok.list->ItemCount(), 1);
    EXPECT_EQ(ok.list->Items(0)->Items(ucName)->Text(), "a.txt");
    // The digest cell comes through as sent: the SHA-256 hex of "alpha".
    EXPECT_EQ(ok.list->Items(0)->Items(ucDigest)->Text(), good.digestCell());
}

TEST(UpdateServer, OnlyHttpsOrTheLoopbackAddress) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://update.example.com", true},
        {"https://update.example.com:8443/x", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.1.2.3", true},
        {"http://localhost:99", true},
        {"http://[::1]:99", true},
        {"http://update.example.com", false},
        {"http://128.0.0.1", false},
        {"http://127.0.0.1.example.com", false},
        {"ftp://127.0.0.1", false},
        {"file:///etc/passwd", false},
        {"", false},
        {"127.0.0.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAllowedUpdateServer(c.url), c.allowed) << c.url;
}

TEST(UpdateList, TheQueryNamesTheEditionTheInstallationAndTheVersion) {
    // The id is percent-encoded, so "AB 12" becomes "AB%2012". The path puts the program name
    // between "/upgrade/" and "/upgrade.php".
    EXPECT_EQ(UpgradeQueryUrl("https://u.example", "jotfolio", "AB 12", "1.0.0.0"),
              "https://u.example/upgrade/jotfolio/upgrade.php?id=AB%2012&ver=1.0.0.0");
}

