/*
 * Tests MessageList, which loads the pending rows of Msg.dat from a folder, hands them out one
 * turn at a time through Next, records clicks and handled messages, and writes both back through
 * Save. writeList writes rows in the owner's layout: cell 0 is "-1" for handled or "0" for
 * pending, then kind, title, text, hint, link, colour, a "0", and version. Each test starts from
 * its own temporary folder, and missing, damaged or unreadable files must neither fail nor be
 * overwritten.
 */
#include "messages/core/MessageList.h"

#include "store/TDataTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The defaults let a row give only its kind, title, text and link.
struct Msg {
    int kind;
    QString title;
    QString text;
    QString link;
    QString version = QString();
    QString colour = QString();
    bool handled = false;
};

class MessageListTest : public ::testing::Test {
protected:
    QString folder() const { return dir.path() + u'/'; }

    // Writes "Msg.dat" as the message list's owner would.
    void writeList(const QList<Msg>& messages) {
        TDataTable t(QString(), ByteSet{2, 3, 4, 5});
        t.ReserveLFSet() = ByteSet{3, 4};
        for (const Msg& m : messages) {
            auto* row = new TRow();
            row->AddItem(m.handled ? QStringLiteral("-1") : QStringLiteral("0"));
            row->AddItem(m.kind);
            for (int cell = 2; cell < 9; ++cell)
                row->AddItem(QString());
            t.AddItem(row, false);
            row->Items(2)->SetText(m.title);
            row->Items(3)->SetText(m.text);
            row->Items(4)->SetText(QStringLiteral("hint"));
            row->Items(5)->SetText(m.link);
            row->Items(6)->SetText(m.colour);
            row->Items(7)->SetText(QStringLiteral("0"));
            row->Items(8)->SetText(m.version);
        }
        // On failure the table's own save error is printed.
        ASSERT_TRUE(t.SaveAs(folder() + "Msg.dat")) << t.SaveError().toStdString();
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(MessageListTest, EachKindIsTreatedByItsLowSevenBits) {
    struct Case {
        int kind;
        MessageList::Turn::Type type;
        bool staysPending;
    };
    // Only the low seven bits count, so 128 acts as 0 and 129 as 1. Line kinds stay pending;
    // popup, upgrade and silent kinds are handled on their first turn.
    const Case cases[] = {
        {0, MessageList::Turn::Line, true},      {4, MessageList::Turn::Line, true},
        {5, MessageList::Turn::Line, true},      {128, MessageList::Turn::Line, true},
        {1, MessageList::Turn::Popup, false},    {6, MessageList::Turn::Popup, false},
        {129, MessageList::Turn::Popup, false},  {2, MessageList::Turn::Upgrade, false},
        {3, MessageList::Turn::Silent, false},   {7, MessageList::Turn::Silent, false},
        {127, MessageList::Turn::Silent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        writeList({{c.kind, "Title", "Text", "https://a.example/", "2.0.0.0"}});
        MessageList list;
        ASSERT_EQ(list.Load(folder()), 1);
        const MessageList::Turn turn = list.Next();
        EXPECT_EQ(turn.type, c.type);
        EXPECT_EQ(turn.title, "Title");
        EXPECT_EQ(turn.text, "Text");
        EXPECT_EQ(turn.url, "https://a.example/");
        EXPECT_EQ(turn.version, "2.0.0.0");
        EXPECT_EQ(list.PendingCount(), c.staysPending ? 1 : 0);
        // A handled row goes into Record, so Record holds one item exactly when the row did not
        // stay pending.
        EXPECT_EQ(list.Record().ItemCount(), c.staysPending ? 0 : 1);
    }
}

TEST_F(MessageListTest, RotatesOverPendingRowsAndClearsWhenAllAreHandled) {
    writeList({{0, "", "first", ""},
               {3, "", "silent", ""},
               {0, "", "second", "", "", "", true},
               {0, "", "third", ""}});
    MessageList list;
    // Three of the four rows are loaded: the row written as handled is not counted.
    ASSERT_EQ(list.Load(folder()), 3);
    QStringList shown;
    for (int i = 0; i < 5; ++i) {
        const MessageList::Turn turn = list.Next();
        shown << (turn.type == MessageList::Turn::Line ? turn.text : QStringLiteral("-"));
    }
    // The silent row is handled on its turn and never comes back; the handled one is skipped.
    EXPECT_EQ(shown, QStringList({"first", "-", "third", "first", "third"}));

    // The mouse resting on the line keeps the message on show.
    EXPECT_EQ(list.Next(true).type, MessageList::Turn::Nothing);
    EXPECT_EQ(list.Next().text, "first");

    // Close handles the row on show; once no row is pending, Next returns Clear and no row is
    // shown (-1).
    list.Close();
    EXPECT_EQ(list.Next().text, "third");
    list.Close();
    EXPECT_EQ(list.Next().type, MessageList::Turn::Clear);
    EXPECT_EQ(list.ShownRow(), -1);
}

TEST_F(MessageListTest, AClickedMessageIsNotOfferedAgainEvenInAReplacedList) {
    writeList({{0, "", "Read this", "https://a.example/Page"}, {0, "", "Other", "https://b.example/"}});
    {
        MessageList list;
        ASSERT_EQ(list.Load(folder()), 2);
        ASSERT_EQ(list.Next().text, "Read this");
        EXPECT_EQ(list.Click(), "https://a.example/Page");
        EXPECT_EQ(list.ClickCount(), 1);
        ASSERT_TRUE(list.Save());
    }
    // A new list with the same text and link (link in another case) from the server.
    writeList({{0, "", "Read this", "HTTPS://A.EXAMPLE/page"}, {0, "", "Other", "https://b.example/"}});
    MessageList list;
    EXPECT_EQ(list.Load(folder()), 1);
    EXPECT_EQ(list.Next().text, "Other");
    // With one pending row, every turn gives that row again.
    EXPECT_EQ(list.Next().text, "Other");
    EXPECT_EQ(list.ClickCount(), 1);
}

TEST_F(MessageListTest, EveryClickCountsAlsoWithoutALink) {
    writeList({{0, "", "No link", ""}});
    MessageList list;
    list.Load(folder());
    list.Next();
    // Click returns the link of the row on show, which is empty here, and still counts the click.
    EXPECT_EQ(list.Click(), "");
    EXPECT_EQ(list.Click(), "");
    EXPECT_EQ(list.ClickCount(), 2);
    // One copy in the record however often it was clicked.
    EXPECT_EQ(list.Record().ItemCount(), 1);
    ASSERT_TRUE(list.Save());
    MessageList again;
    again.Load(folder());
    EXPECT_EQ(again.ClickCount(), 2);
}

TEST_F(MessageListTest, MissingOrDamagedFilesGiveAnEmptyListWithoutFailing) {
    MessageList none;
    // With no Msg.dat, Load gives 0. Save then succeeds without writing, since nothing changed.
    EXPECT_EQ(none.Load(folder()), 0);
    EXPECT_EQ(none.Next().type, MessageList::Turn::Nothing);
    EXPECT_TRUE(none.Save());
    EXPECT_FALSE(QFile::exists(folder() + "Msg.dat")); // nothing changed, nothing written

    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("\x01\x02garbage\xff", 11), QByteArray("#a#x,y|1,abc,|,,,")}) {
        QFile f(folder() + "Msg.dat");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        MessageList list;
        list.Load(folder());
        for (int i = 0; i < 4; ++i)
            list.Next(); // must not raise on short or non-numeric cells
        list.Click();
        list.Close();
        SUCCEED();
    }
}

// A list or record the system would not hand over must not be replaced by what
// this run saw (an empty list, one click): both files stay as they are.
TEST_F(MessageListTest, FilesThatCannotBeReadAreNeverSavedOver) {
    // Each pass makes one of the two files unreadable by replacing it with a symlink to a folder.
    for (const char* unreadable : {"Msg.dat", "Msgc.dat"}) {
        // Rebuilds the folder so the previous pass's symlink is gone.
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        writeList({{0, "Line", "first", "https://a.example/"}});
        // Stands for a file that cannot be read (permissions do not stop root).
        ASSERT_TRUE(QDir().mkpath(folder() + "elsewhere"));
        QFile::remove(folder() + unreadable);
        ASSERT_TRUE(QFile::link(folder() + "elsewhere", folder() + unreadable));

        MessageList list;
        list.Load(folder());
        // Unreadable names exactly the path that could not be read.
        EXPECT_EQ(list.Unreadable(), QStringList{folder() + unreadable});
        list.Next();
        list.Click();
        TDataTable replacement(QString(), ByteSet{2, 3, 4, 5});
        replacement.AddItem(QStringLiteral("0,0,New,news,,,,0,"));
        // A new list and a click are changes that would normally be written.
        list.SetData(replacement);
        QString error;
        // Save still reports success; it leaves the unreadable file alone instead of failing.
        EXPECT_TRUE(list.Save(&error)) << error.toStdString();
        EXPECT_TRUE(QFileInfo(folder() + unreadable).isSymLink()) << unreadable;
    }
}
