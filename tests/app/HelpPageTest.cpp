/*
 * Tests the help-page lookup and the check made on a web address before it is offered. The page is
 * looked up in the program folder's Help subfolder for the interface language, with the English
 * page as the fallback. File and ftp addresses, loopback and unspecified hosts, and an https
 * address with no host are refused.
 */
#include "app/HelpPage.h"
#include "config/Language.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(HelpPage, ThePageOfTheLanguageElseTheOther) {
    QTemporaryDir dir;
    const QString program = dir.path() + "/";
    // With no file yet nothing is found, though HelpPageExpected still names the path the page
    // should have.
    EXPECT_TRUE(HelpPageFile(program, LangEnglish).isEmpty());
    EXPECT_EQ(HelpPageExpected(program, LangChinese), program + "Help/help-zh.html");
    ASSERT_TRUE(QDir().mkpath(program + "Help"));
    QFile english(program + "Help/help-en.html");
    ASSERT_TRUE(english.open(QIODevice::WriteOnly));
    english.close();
    EXPECT_EQ(HelpPageFile(program, LangEnglish), program + "Help/help-en.html");
    // With only the English page present, the Chinese interface gets that page as well.
    EXPECT_EQ(HelpPageFile(program, LangChinese), program + "Help/help-en.html") << "better than none";
}

TEST(HelpPage, OnlyARealWebSiteIsOffered) {
    const struct {
        const char* address;
        bool offered;
    } cases[] = {
        {"http://127.0.0.1:8080", false}, // the built-in placeholder
        {"http://localhost", false},
        {"http://[::1]:8080", false},
        {"http://0.0.0.0", false},
        {"", false},
        {"file:///usr/bin/xterm", false},
        {"ftp://example.org", false},
        {"https://", false},
        {"https://jotfolio.example.org", true},
        {"http://192.0.2.7", true},
        {" https://example.org/jot ", true},
    };
    // Leading and trailing spaces do not stop an address from being offered.
    for (const auto& c : cases)
        EXPECT_EQ(IsPublicWebAddress(QString::fromLatin1(c.address)), c.offered) << c.address;
}

} // namespace
