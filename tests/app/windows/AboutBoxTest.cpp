/*
 * Checks that the about dialog shows the program's name, version and optional extras, and that
 * every link it can follow goes through OpenWebLink before it reaches the platform. OpenWebLink is
 * first tested alone over a table of links. The dialog is then built three times over one
 * FakePlatform. The count of opened URLs therefore carries across the blocks, and the last checks
 * compare against the single donate link opened in the first block.
 */
#include "app/windows/AboutBox.h"

#include "FakePlatform.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Only http or https with a host is opened. The scheme is matched without regard to case, so the
// upper-case HTTPS row passes. A bare scheme with nothing after it, an empty link, local paths and
// other schemes are refused.
TEST(WebLinks, OnlyHttpAndHttpsAreOpened) {
    const struct {
        const char* link;
        bool opened;
    } cases[] = {
        {"http://jotfolio.example/index.php?hl=2&nm=donate", true},
        {"HTTPS://jotfolio.example", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://jotfolio.example", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // A fresh platform for each row keeps the opened count to that row alone: one for an
        // accepted link, none for a refused one.
        FakePlatform platform;
        EXPECT_EQ(OpenWebLink(platform, QString::fromLatin1(c.link)), c.opened) << c.link;
        EXPECT_EQ(platform.openedUrls().size(), c.opened ? 1 : 0) << c.link;
    }
}

TEST(AboutBox, ShowsNameVersionAndOpensOnlyWebLinks) {
    FakePlatform platform;
    AboutBox::Content content{"Jotfolio",
                              "1.0.0.0",
                              "http://jotfolio.example",
                              "http://jotfolio.example/index.php?hl=2&nm=donate",
                              "About",
                              "Donate",
                              "Close"};
    {
        AboutBox box(content, platform);
        box.show();
        EXPECT_EQ(box.windowTitle(), "About");
        EXPECT_FALSE(box.findChild<QLabel*>("imgProgram")->pixmap().isNull());
        EXPECT_EQ(box.findChild<QLabel*>("lblVersion")->text(), "1.0.0.0");
        // This Content gives no data folder or local help text, so both labels stay hidden even
        // after show().
        EXPECT_FALSE(box.findChild<QLabel*>("lblDataFolder")->isVisible()) << "none given";
        EXPECT_FALSE(box.findChild<QLabel*>("lblLocalHelp")->isVisible());
        QTest::mouseClick(box.findChild<QPushButton*>("btnDonate"), Qt::LeftButton);
        ASSERT_EQ(platform.openedUrls().size(), 1);
        EXPECT_EQ(platform.openedUrls()[0].toString(), content.donateLink);
        // OK ends the dialog as accepted and hides it.
        QTest::mouseClick(box.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        EXPECT_EQ(box.result(), QDialog::Accepted);
        EXPECT_FALSE(box.isVisible());
    }
    // The data folder to copy, and the help on this computer.
    {
        AboutBox::Content local = content;
        local.dataFolder = "/home/me/.config/Jotfolio/Data/";
        local.dataFolderText = "Data folder";
        local.helpText = "Help on this computer";
        int helps = 0;
        // The help link calls this callback instead of handing a URL to the platform.
        local.openHelp = [&helps] { ++helps; };
        AboutBox box(local, platform);
        box.show();
        auto* folder = box.findChild<QLabel*>("lblDataFolder");
        EXPECT_TRUE(folder->isVisible());
        EXPECT_EQ(folder->text(), "Data folder: /home/me/.config/Jotfolio/Data/");
        EXPECT_TRUE(folder->textInteractionFlags() & Qt::TextSelectableByMouse);
        auto* help = box.findChild<QLabel*>("lblLocalHelp");
        EXPECT_TRUE(help->isVisible());
        emit help->linkActivated("help");
        EXPECT_EQ(helps, 1);
        // Still one: the donate URL from the first block, on the same platform.
        EXPECT_EQ(platform.openedUrls().size(), 1) << "nothing handed to the desktop";
    }
    // A server address edited into something else is shown but never started.
    content.serverAddress = "file:///usr/bin/xterm";
    // The donate link is built from the edited address, so it carries the same file scheme and
    // must be refused too.
    content.donateLink = content.serverAddress + "/index.php?hl=2&nm=donate";
    AboutBox box(content, platform);
    auto* home = box.findChild<QLabel*>("lblHome");
    emit home->linkActivated(content.serverAddress);
    QTest::mouseClick(box.findChild<QPushButton*>("btnDonate"), Qt::LeftButton);
    // Neither the home label's link nor the donate button opens anything, so the count stays at
    // the one from the first block.
    EXPECT_EQ(platform.openedUrls().size(), 1);
}

} // namespace
