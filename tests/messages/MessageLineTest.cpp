/*
 * Tests the message line THyMsgText, which drives a QLabel from a Msg.dat list written to a
 * temporary folder. It covers the rotation of plain lines, clicks that open only web links, the
 * mouse holding the line, and popups and update offers that go to THyMsgForm windows. The fixture
 * replaces the line's outward hooks (opening URLs, posting to the caller, the screen rectangle,
 * location adjustment) with lambdas that record into its own fields, so each test checks what the
 * line would have done outside. writeList must run before init, because InitData reads the file
 * from the folder.
 */
#include "messages/THyMsgForm.h"
#include "messages/THyMsgText.h"
#include "messages/TfrmMsg.h"
#include "store/TDataTable.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MessageLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reports success without starting a browser; each URL the line wants opened is only
        // recorded.
        line.OpenUrl = [this](const QUrl& u) {
            opened << u.toString();
            return true;
        };
        line.PostToCaller = [this](QObject* c, int param) { posted << qMakePair(c, param); };
        // A fixed 1280x800 screen keeps popup positions the same on every machine.
        line.ScreenRect = [] { return QRect(0, 0, 1280, 800); };
        line.OnMsgAdjustLocation = [this](THyMsgText*) { ++adjusted; };
        label.resize(300, 20);
    }
    void TearDown() override {
        // Hides any popup a test left active; MsgForm(i) is null for slots never used.
        for (int i = 0; i < THyMsgText::MaxPopups; ++i)
            if (line.MsgForm(i))
                line.MsgForm(i)->SetActive(false);
    }

    // kind, title, text, link, version
    void writeList(const QList<QStringList>& rows) {
        // Rows written before AddItem get nine empty cells first, so every Items(0..8) exists when
        // it is filled in.
        TDataTable t(QString(), ByteSet{2, 3, 4, 5});
        for (const QStringList& r : rows) {
            auto* row = new TRow();
            for (int i = 0; i < 9; ++i)
                row->AddItem(QString());
            t.AddItem(row, false);
            row->Items(0)->SetText("0");
            // Cells: 0 pending flag, 1 kind, 2 title, 3 text, 4 hint made from the text, 5 link, 6
            // colour from r[5], 8 version from r[4]; r.value gives an empty string for rows with
            // fewer entries.
            row->Items(1)->SetText(r[0]);
            row->Items(2)->SetText(r[1]);
            row->Items(3)->SetText(r[2]);
            row->Items(4)->SetText("hint of " + r[2]);
            row->Items(5)->SetText(r[3]);
            row->Items(6)->SetText(r.value(5));
            row->Items(8)->SetText(r.value(4));
        }
        ASSERT_TRUE(t.SaveAs(dir.filePath("Msg.dat")));
    }
    // Returns the number of pending messages loaded; the same folder serves as both paths, and
    // posts go to caller.
    int init() { return line.InitData("Jotfolio", dir.path() + "/", "Cool", dir.path() + "/", &caller); }

    QTemporaryDir dir;
    QObject caller;
    QLabel label;
    // Declared after label, so the label exists when the line is built and outlives it on
    // destruction.
    THyMsgText line{label};
    QStringList opened;
    QList<QPair<QObject*, int>> posted;
    int adjusted = 0;
};

} // namespace

TEST_F(MessageLineTest, ShowsTheFirstLineAtOnceAndOpensOnlyWebLinksOnClick) {
    // The colour 255 is 0x0000FF, which in blue-green-red order is the "#ff0000" checked below.
    writeList({{"0", "", "Visit us", "https://jotfolio.example/", "", "255"},
               {"0", "", "Local", "file:///home/user/.bashrc"},
               {"0", "", "<b>not markup</b>", ""}});
    label.setStyleSheet("color: #123456;"); // the skin's colour, as the main window sets it
    EXPECT_EQ(init(), 3);
    EXPECT_TRUE(line.SwitchActive());
    EXPECT_EQ(line.SwitchInterval(), 8000);
    EXPECT_EQ(label.text(), "Visit us");
    EXPECT_EQ(label.toolTip(), "hint of Visit us");
    // Plain text, so the third message's "<b>" shows as characters and not as bold.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // InitData showed the first message at once, which moved the line one time.
    EXPECT_EQ(adjusted, 1);
    // The message's own colour (a blue-green-red number) is declared after the skin's.
    EXPECT_GT(label.styleSheet().lastIndexOf("#ff0000"), label.styleSheet().indexOf("#123456"))
        << label.styleSheet().toStdString();
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor("#ff0000"));

    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"https://jotfolio.example/"});
    line.ShowNext();
    EXPECT_EQ(label.text(), "Local");
    QTest::mouseClick(&label, Qt::LeftButton);
    line.ShowNext();
    EXPECT_EQ(label.text(), "<b>not markup</b>");
    QTest::mouseClick(&label, Qt::LeftButton);
    // The file link and the empty link are both counted as clicks, but only the https link reached
    // OpenUrl.
    EXPECT_EQ(opened.size(), 1); // the file link was counted, not opened
    EXPECT_EQ(line.ClickCount(), 3);

    // Every message has been clicked: the line clears and says so.
    line.ShowNext();
    EXPECT_EQ(label.text(), "");
    ASSERT_TRUE(line.SaveData());
    QLabel label2;
    THyMsgText next(label2);
    // Loading the same folder again finds 0 pending, because all three clicks were saved, and it
    // reads the count of 3 back.
    EXPECT_EQ(next.InitData("Jotfolio", "", "", dir.path() + "/", &caller), 0);
    EXPECT_EQ(next.ClickCount(), 3);
}

TEST_F(MessageLineTest, TheMouseOnTheLineHoldsItAndCloseStopsForGood) {
    writeList({{"0", "", "one", "https://a.example/"}, {"0", "", "two", ""}});
    init();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&label, &enter);
    EXPECT_TRUE(line.MouseIn());
    EXPECT_TRUE(label.styleSheet().contains("underline"));
    // While the mouse is on the line, ShowNext keeps "one" on show.
    line.ShowNext();
    EXPECT_EQ(label.text(), "one");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    line.ShowNext();
    EXPECT_EQ(label.text(), "two");

    // Close stops the rotation and marks the message shown at that moment ("two") as handled.
    line.Close();
    EXPECT_FALSE(line.SwitchActive());
    EXPECT_EQ(label.text(), "");
    EXPECT_EQ(line.List().PendingCount(), 1); // "two" is handled, "one" still pending
}

TEST_F(MessageLineTest, PopupsStackFiveHighAndUpdateOffersAskTheOwner) {
    // Kind 129 keeps 1 in its low seven bits and becomes a popup; kind 2 is an update offer.
    writeList({{"129", "Notice", "popup text", ""},
               {"2", "Update", "Version 9 is out", "", "9.0.0.0"},
               {"2", "Update", "Version 0.1 is out", "", "0.1"}});
    QStringList asked;
    line.OnMsgUpgrade = [&](THyMsgText*, const QString& version, bool& upgrade) {
        asked << version;
        upgrade = version == "9.0.0.0";
    };
    init();
    line.ShowNext();
    line.ShowNext();
    EXPECT_EQ(asked, QStringList({"9.0.0.0", "0.1"}));
    ASSERT_TRUE(line.MsgForm(0) && line.MsgForm(1));
    EXPECT_TRUE(line.MsgForm(0)->Active());
    EXPECT_TRUE(line.MsgForm(1)->Active());
    EXPECT_EQ(line.MsgForm(2), nullptr); // the older offer was never shown
    // The plain notice in slot 0 has respond mode 0: it has no buttons.
    EXPECT_EQ(line.MsgForm(0)->MsgForm().MFInfo().RespondMode, 0);
    EXPECT_EQ(line.List().PendingCount(), 0);

    // Confirming the offer tells the caller: the update check, task 99.
    QTest::mouseClick(line.MsgForm(1)->MsgForm().findChild<QPushButton*>("sbConfirm"), Qt::LeftButton);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].first, &caller);
    EXPECT_EQ(posted[0].second, 99);

    // Slot 0 still holds the notice and slot 1 was freed by the confirm, so popups 0 to 3 fill
    // slots 1 to 4 and popups 4 and 5 find no free slot.
    for (int i = 0; i < 6; ++i)
        line.ShowMsgForm(0, "T", 0, "", QString("popup %1").arg(i));
    QList<QPoint> places;
    for (int i = 0; i < THyMsgText::MaxPopups; ++i) {
        ASSERT_TRUE(line.MsgForm(i)->Active());
        places << line.MsgForm(i)->MsgForm().pos();
    }
    // Each slot sits 50 px left of and 30 px above the one before it, as MsgFormPlace lays them
    // out.
    for (int i = 1; i < THyMsgText::MaxPopups; ++i)
        EXPECT_EQ(places[i], places[i - 1] - QPoint(50, 30)) << i;
    // Slot 0 still had the notice: the sixth text never reached a window.
    QStringList contents;
    for (int i = 0; i < THyMsgText::MaxPopups; ++i)
        contents << line.MsgForm(i)->MsgForm().MFInfo().sContent;
    EXPECT_FALSE(contents.contains("popup 5"));
    EXPECT_FALSE(contents.contains("popup 4"));
}
