#include "HttpTestServer.h"
#include "messages/TfrmUpgrade.h"
#include "store/TDataTable.h"
#include "web/WebUtils.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString answerFor(const QByteArray& content, const QByteArray& packed) {
    auto list = NewUpdateList();
    list->SetPropCount(2);
    list->Props(0)->SetText("2.0.0.0");
    list->Props(1)->SetText("v2");
    auto* row = new TRow();
    for (int i = 0; i <= ucDigest; ++i)
        row->AddItem(QString());
    list->AddItem(row, false);
    row->Items(ucDone)->SetText("0");
    row->Items(ucName)->SetText("notes.txt");
    row->Items(ucVersion)->SetText("2.0.0.0");
    row->Items(ucSize)->SetText(QString::number(content.size()));
    row->Items(ucPacked)->SetText("notes.z");
    row->Items(ucPackedSize)->SetText(QString::number(packed.size()));
    row->Items(ucDigest)->SetText(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    return MakeUpgradeAnswer(*list);
}

bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

} // namespace

TEST(UpgradeWindow, HidesWhileWorkingAsksBeforeCancellingAndOffersTheRestart) {
    qputenv("no_proxy", "127.0.0.1");
    HttpTestServer server;
    QTemporaryDir program, user;
    const QByteArray content = "the new notes file";
    const QByteArray packed = qCompress(content, 9).mid(4);
    server.serveBody("/upgrade/jotfolio/upgrade.php", answerFor(content, packed).toUtf8());
    server.serveStall("/upgrade/jotfolio/v2/notes.z", packed);
    SetUrlTimeouts(5, 3);

    UpgradeJob::Settings s;
    s.serverUrl = server.base();
    s.softName = "jotfolio";
    s.programVersion = "1.0.0.0";
    s.programFolder = program.path() + "/";
    s.userFolder = user.path() + "/";
    s.langText = [](TextId id) { return QStringLiteral("t%1/%2").arg(id.group).arg(id.number); };
    s.queryDelayMs = 0;
    s.stepDelayMs = 0;
    TfrmUpgrade window(s);
    QStringList questions, infos;
    bool answer = false;
    window.Ask = [&](const QString&, const QString& text) {
        questions << text;
        return answer;
    };
    window.Inform = [&](const QString&, const QString& text) { infos << text; };
    int restarts = 0;
    window.OnRestart = [&] { ++restarts; };

    window.ShowUpgrade();
    EXPECT_EQ(window.windowTitle(), "t0/57");
    EXPECT_EQ(window.size(), QSize(327, 157));
    ASSERT_TRUE(
        waitFor([&] { return window.findChild<QLabel*>("lblFileName")->text().contains("notes.txt"); }));
    EXPECT_EQ(window.findChild<QLabel*>("lblMsg")->text(), "t0/59 2.0.0.0 ...");

    QTest::mouseClick(window.findChild<QPushButton*>("btnHide"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.Working());
    window.ShowUpgrade(); // only shows it again
    EXPECT_TRUE(window.isVisible());

    // Quitting closes the window without asking; it must not be refused.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(questions.isEmpty());
    window.ShowUpgrade();

    QTest::mouseClick(window.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    EXPECT_EQ(questions, QStringList{"t0/66"});
    EXPECT_TRUE(window.Working()); // "No"
    answer = true;
    QTest::mouseClick(window.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
    EXPECT_FALSE(window.Working());
    EXPECT_TRUE(infos.isEmpty()); // a cancel ends without a message

    // A second run gets the file and offers the restart.
    server.serveBody("/upgrade/jotfolio/v2/notes.z", packed);
    questions.clear();
    window.ShowUpgrade();
    ASSERT_TRUE(waitFor([&] { return !window.Working() && !window.isVisible(); }));
    QTest::qWait(20);
    EXPECT_EQ(questions, QStringList{"t0/64"});
    EXPECT_EQ(restarts, 1);
    QFile installList(user.path() + "/Update/Update.dat");
    ASSERT_TRUE(installList.open(QIODevice::ReadOnly));
    EXPECT_EQ(installList.readAll(), "notes.txt\r\n");
    SetUrlTimeouts(30, 60);
}
