#include "HttpTestServer.h"
#include "messages/TfrmUpgrade.h"
#include "messages/core/UpdateList.h"
#include "store/TDataTable.h"
#include "web/WebUtils.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The answer of a server that offers 2.0.0.0 with a list of changes.
QByteArray answer() {
    // The props hold the version, a name and the list of changes, which the notice prints under
    // "Changes:".
    const QByteArray content = "the new program";
    auto list = NewUpdateList();
    list->SetPropCount(3);
    list->Props(0)->SetText("2.0.0.0");
    list->Props(1)->SetText("v2");
    list->Props(2)->SetText("Faster search.");
    auto* row = new TRow();
    // Adds empty cells up to ucDigest, so every uc column exists before it is set.
    for (int i = 0; i <= ucDigest; ++i)
        row->AddItem(QString());
    list->AddItem(row, false);
    row->Items(ucDone)->SetText("0");
    row->Items(ucName)->SetText("jotfolio");
    row->Items(ucVersion)->SetText("2.0.0.0");
    row->Items(ucSize)->SetText(QString::number(content.size()));
    row->Items(ucPacked)->SetText("jotfolio.z");
    // qCompress puts a 4-byte length header before the zlib data, so the size minus 4 is the
    // length of the packed stream.
    row->Items(ucPackedSize)->SetText(QString::number(qCompress(content, 9).size() - 4));
    // The digest is the SHA-256 of the unpacked content, written as hex.
    row->Items(ucDigest)->SetText(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    return MakeUpgradeAnswer(*list).toUtf8();
}

// Polls every 10 ms and keeps the event loop running through qWait. It returns done() once more at
// the end, so a success at the time limit still counts.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

// The interface's English words for the notice (resources/lang/lang2.txt).
QString english(TextId id) {
    // Only the four notice texts in group 11 are worded; any other id comes back as
    // "t<group>/<number>", which is how the tests match "t0/57", "t12/38" and "t0/66".
    if (id.group == 11) {
        switch (id.number) {
        case 230:
            return "%1 %2 is available; this is %3.";
        case 231:
            return "Update %1 with your system's software updater or apt.";
        case 232:
            return "This copy runs from %1, a folder of your own: replace it with the new version.";
        case 233:
            return "Changes:";
        }
    }
    return QStringLiteral("t%1/%2").arg(id.group).arg(id.number);
}

struct Seen {
    QStringList questions, infos, lines;
};

// A window over `server` whose notice is worded for a program in `programFolder`,
// as the main window words it; what the message line gets lands in `seen.lines`.
std::unique_ptr<TfrmUpgrade> makeWindow(const HttpTestServer& server, const QString& programFolder,
                                        const QString& dpkgInfo, Seen& seen) {
    UpgradeJob::Settings s;
    s.serverUrl = server.base();
    s.softName = "jotfolio";
    s.programVersion = "1.0.0.0";
    s.langText = english;
    // No delay before the query, so it starts as soon as the window asks for it.
    s.queryDelayMs = 0;
    auto window = std::make_unique<TfrmUpgrade>(s);
    // Always answers Yes and records the question text.
    window->Ask = [&seen](const QString&, const QString& text) {
        seen.questions << text;
        return true;
    };
    window->Inform = [&seen](const QString&, const QString& text) { seen.infos << text; };
    UpdateNoticeInput notice;
    notice.runningVersion = "1.0.0.0";
    notice.title = "Jotfolio";
    notice.programFolder = programFolder;
    // The install kind comes from the program folder and the dpkg info folder.
    notice.kind = InstallKindOf(programFolder, dpkgInfo);
    // Captured by value and mutable: each call fills its own copy of the notice with the offer it
    // receives.
    window->NoticeText = [notice](const UpdateOffer& offer) mutable {
        notice.offer = offer;
        return UpdateNoticeText(notice, english);
    };
    window->OnOffer = [notice, &seen](const UpdateOffer& offer) mutable {
        notice.offer = offer;
        seen.lines << UpdateNoticeLine(notice, english);
    };
    return window;
}

QString shownNotice(TfrmUpgrade& window) {
    auto* notice = window.findChild<QPlainTextEdit*>("txtNotice");
    // Empty while the notice widget is missing or hidden, so waitFor waits until it is actually on
    // show.
    return notice && notice->isVisible() ? notice->toPlainText() : QString();
}

} // namespace

TEST(UpgradeWindow, APackagedProgramIsToldToUpdateThroughThePackageManager) {
    // Keeps requests to the local server away from any proxy set in the environment.
    qputenv("no_proxy", "127.0.0.1");
    HttpTestServer server;
    server.serveBody("/upgrade/jotfolio/upgrade.php", answer());
    SetUrlTimeouts(5, 3);
    QTemporaryDir root;
    const QString program = root.path() + "/usr/lib/jotfolio/";
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QDir().mkpath(root.path() + "/dpkg"));
    QFile list(root.path() + "/dpkg/jotfolio.list");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The dpkg list names the program folder without its trailing slash, as QDir::cleanPath writes
    // it; this makes the program count as packaged.
    list.write(QDir::cleanPath(program).toUtf8() + "\n");
    list.close();

    Seen seen;
    auto window = makeWindow(server, program, root.path() + "/dpkg", seen);
    window->ShowUpgrade();
    // Not worded by english(), so the title is the fallback "t0/57".
    EXPECT_EQ(window->windowTitle(), "t0/57");
    ASSERT_TRUE(waitFor([&] { return !shownNotice(*window).isEmpty(); }));
    EXPECT_TRUE(window->isVisible());
    // The window joins the parts with blank lines and includes the changes; the message line text
    // below joins them with one space and leaves the changes out.
    EXPECT_EQ(shownNotice(*window), "Jotfolio 2.0.0.0 is available; this is 1.0.0.0.\n\n"
                                    "Changes:\nFaster search.\n\n"
                                    "Update Jotfolio with your system's software updater or apt.");
    EXPECT_EQ(seen.lines, QStringList{"Jotfolio 2.0.0.0 is available; this is 1.0.0.0. "
                                      "Update Jotfolio with your system's software updater or apt."});
    EXPECT_TRUE(seen.questions.isEmpty()) << "no question whose Yes could do nothing";
    EXPECT_TRUE(seen.infos.isEmpty());
    // Nothing but the query went to the server, and nothing was written for the user.
    EXPECT_EQ(server.count("/upgrade/jotfolio/upgrade.php"), 1);
    EXPECT_EQ(server.requests().size(), 1);

    // The notice's one button closes it; checking again asks again.
    auto* close = window->findChild<QPushButton*>("btnCancel");
    // The button's text is the fallback for id 12/38.
    EXPECT_EQ(close->text(), "t12/38");
    EXPECT_FALSE(window->findChild<QPushButton*>("btnHide")->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    window->ShowUpgrade();
    ASSERT_TRUE(waitFor([&] { return !shownNotice(*window).isEmpty(); }));
    // Showing the window again sent a second query and produced a second message line.
    EXPECT_EQ(server.count("/upgrade/jotfolio/upgrade.php"), 2);
    EXPECT_EQ(seen.lines.size(), 2);
    SetUrlTimeouts(30, 60);
}

TEST(UpgradeWindow, ACopyInAFolderOfTheUsersOwnIsToldToReplaceItAndTheQueryCanBeCancelled) {
    qputenv("no_proxy", "127.0.0.1");
    HttpTestServer server;
    SetUrlTimeouts(5, 3);
    QTemporaryDir build;
    // The dpkg folder passed below is never created, so the copy is not treated as packaged.
    const QString program = build.path() + "/build/bin/";
    ASSERT_TRUE(QDir().mkpath(program));

    // A server that does not answer: the window can be hidden, and cancelled with a question.
    server.serveStall("/upgrade/jotfolio/upgrade.php", answer());
    Seen seen;
    auto window = makeWindow(server, program, build.path() + "/no-dpkg", seen);
    window->ShowUpgrade();
    // Waits until the query has actually reached the server.
    ASSERT_TRUE(waitFor([&] { return server.count("/upgrade/") == 1; }));
    // The window has this size while the query is running.
    EXPECT_EQ(window->size(), QSize(327, 157));
    QTest::mouseClick(window->findChild<QPushButton*>("btnHide"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->Working());
    window->ShowUpgrade(); // only shows it again
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(server.count("/upgrade/"), 1);
    // Quitting closes the window without asking; it must not be refused.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(seen.questions.isEmpty());
    window->ShowUpgrade();
    // Cancelling a running query asks "t0/66" first; Ask answers Yes, so the query ends.
    QTest::mouseClick(window->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    EXPECT_EQ(seen.questions, QStringList{"t0/66"});
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
    EXPECT_FALSE(window->Working());
    EXPECT_TRUE(seen.infos.isEmpty()); // a cancel ends without a message
    EXPECT_TRUE(seen.lines.isEmpty());

    // The server answers: the notice says where this copy runs from.
    server.serveBody("/upgrade/jotfolio/upgrade.php", answer());
    window->ShowUpgrade();
    ASSERT_TRUE(waitFor([&] { return !shownNotice(*window).isEmpty(); }));
    const QString replace = "This copy runs from " + QDir::cleanPath(program) +
                            ", a folder of your own: replace it with the new version.";
    EXPECT_EQ(shownNotice(*window),
              "Jotfolio 2.0.0.0 is available; this is 1.0.0.0.\n\nChanges:\nFaster search.\n\n" + replace);
    EXPECT_EQ(seen.lines, QStringList{"Jotfolio 2.0.0.0 is available; this is 1.0.0.0. " + replace});
    // The query that succeeded asked nothing more.
    EXPECT_EQ(seen.questions.size(), 1) << "no question after the first";
    // Only the build folder is left in the temporary folder, so nothing was downloaded or written
    // next to the program.
    EXPECT_TRUE(QDir(build.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries) == QStringList{"build"});
    SetUrlTimeouts(30, 60);
}
