// "Check for updates" in the main window against a loopback update server: what the
// user sees for a program installed by a package and for one run from a folder of
// the user's own. Nothing is downloaded either way.
#include "HttpTestServer.h"
#include "TestSupport.h"
#include "app/Session.h"
#include "app/Startup.h"
#include "app/windows/MenuBinder.h"
#include "app/windows/MessageHooks.h"
#include "app/windows/TfrmMain.h"
#include "config/Config.h"
#include "config/Texts.h"
#include "FakePlatform.h"
#include "messages/TfrmUpgrade.h"
#include "messages/core/UpdateList.h"
#include "store/TDataTable.h"
#include "web/WebUtils.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// The same fixed day goes to both the startup and the window options, so both see one date.
const QDate kUpdateCheckDay(2026, 12, 14);

QByteArray offerOfVersion2() {
    const QByteArray content = "the new program";
    auto list = NewUpdateList();
    list->SetPropCount(3);
    list->Props(0)->SetText("2.0.0.0");
    list->Props(1)->SetText("v2");
    list->Props(2)->SetText("Faster search.");
    auto* row = new TRow();
    // Each column up to ucDigest gets an empty item first, so every Items(uc...) call below has a
    // cell to write into.
    for (int i = 0; i <= ucDigest; ++i)
        row->AddItem(QString());
    list->AddItem(row, false);
    row->Items(ucDone)->SetText("0");
    row->Items(ucName)->SetText("jotfolio");
    row->Items(ucVersion)->SetText("2.0.0.0");
    row->Items(ucSize)->SetText(QString::number(content.size()));
    row->Items(ucPacked)->SetText("jotfolio.z");
    // qCompress puts a 4-byte length in front of the stream, and subtracting it leaves the packed
    // size alone. The 15-byte content is compressed at level 9, and that size minus 4 is what goes
    // here.
    row->Items(ucPackedSize)->SetText(QString::number(qCompress(content, 9).size() - 4));
    // The SHA-256 of the unpacked content, as 64 hex characters.
    row->Items(ucDigest)->SetText(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    return MakeUpgradeAnswer(*list).toUtf8();
}

// One loopback server and one prompter serve both rounds of the test, while the session is rebuilt
// for each round by startSession.
struct UpdateCheckFixture : testing::Test {
    TempAppData env;
    FakePrompter prompter;
    HttpTestServer server;
    std::unique_ptr<Session> session;

    QString dpkgInfo() const { return env.root() + QStringLiteral("/dpkg-info"); }

    // A start as the program makes it, with its skins and dpkg's database standing in.
    void startSession(bool packaged) {
        // The earlier round's session is dropped before a new start reuses the same folders and
        // instance name.
        session.reset();
        const QDir skins(QStringLiteral(JOT_BIN_DIR "/Skin"));
        ASSERT_TRUE(QDir().mkpath(env.programFolder() + QStringLiteral("Skin")));
        for (const QString& name : skins.entryList(QDir::Files))
            QFile::copy(skins.filePath(name), env.programFolder() + QStringLiteral("Skin/") + name);
        // The dpkg folder is cleared on every start, so the folder round finds no list left over
        // from the package round.
        QDir(dpkgInfo()).removeRecursively();
        if (packaged) {
            // A jotfolio.list that names the cleaned program folder makes the start report
            // InstallKind::Package, as the test later asserts.
            ASSERT_TRUE(WriteFileBytes(dpkgInfo() + QStringLiteral("/jotfolio.list"),
                                       QDir::cleanPath(env.programFolder()).toUtf8() + "\n"));
        }
        Startup::Options o;
        o.programFolder = env.programFolder();
        o.locale = QLocale(QStringLiteral("en_US"));
        o.today = kUpdateCheckDay;
        o.instanceFolder = env.root();
        o.instanceName = QStringLiteral("Jotfolio-update-test");
        o.dpkgInfoFolder = dpkgInfo();
        Startup startup(prompter, o);
        ASSERT_EQ(startup.run(), Startup::Outcome::Run);
        Session::Options options = Session::Options::fromStartup(startup);
        // The session gets a FakePlatform in place of the real platform.
        options.platform = std::make_unique<FakePlatform>();
        session = std::make_unique<Session>(std::move(options));
    }
    TfrmMain::Options windowOptions() {
        TfrmMain::Options o;
        o.today = kUpdateCheckDay;
        o.screen = QSize(1280, 1024);
        o.prompter = &prompter;
        // The skin draw returns 0, and a tray is always reported as available.
        o.drawSkin = [] { return 0; };
        o.trayAvailable = [] { return true; };
        return o;
    }
    QString lang(TextId id) const { return session->texts().GetLangText(id); }
};

} // namespace

TEST_F(UpdateCheckFixture, CheckForUpdatesTellsOfANewerVersionAndHowToGetIt) {
    // Keeps the request to the loopback server off any proxy set in the environment. The shortened
    // timeouts are set back at the end of the test.
    qputenv("no_proxy", "127.0.0.1");
    SetUrlTimeouts(5, 3);
    server.serveBody("/upgrade/jotfolio/upgrade.php", offerOfVersion2());
    // The server's counts run on across both rounds, so each check compares a difference from the
    // count taken before it.
    for (const bool packaged : {true, false}) {
        SCOPED_TRACE(packaged ? "installed by a package" : "run from a folder of the user's own");
        startSession(packaged);
        ASSERT_EQ(session->installKind(), packaged ? InstallKind::Package : InstallKind::OwnFolder);
        TfrmMain window(*session, windowOptions());
        MessageParts messages(window, *session);
        MenuBinder& items = window.mainMenuItems();

        // With the built-in placeholder address there is no check to offer.
        session->config().SetText(cpUpdateServer, QStringLiteral("http://127.0.0.1:8080"));
        // Emitting aboutToShow makes the menu work out again whether the item is visible for the
        // current server address.
        emit window.mainMenu()->aboutToShow();
        EXPECT_FALSE(items.action(QStringLiteral("muCheckUpdate"))->isVisible());
        const int before = server.count("/upgrade/");
        items.action(QStringLiteral("muCheckUpdate"))->trigger();
        EXPECT_EQ(messages.upgrade(), nullptr);
        // Triggering the hidden item sent no query.
        EXPECT_EQ(server.count("/upgrade/"), before);

        session->config().SetText(cpUpdateServer, server.base());
        emit window.mainMenu()->aboutToShow();
        QAction* check = items.action(QStringLiteral("muCheckUpdate"));
        ASSERT_TRUE(check->isVisible());
        EXPECT_EQ(check->text(), lang(Texts::CheckForUpdates));
        const int queries = server.count("/upgrade/");
        check->trigger();
        ASSERT_NE(messages.upgrade(), nullptr);
        auto* notice = messages.upgrade()->findChild<QPlainTextEdit*>(QStringLiteral("txtNotice"));
        // The answer arrives asynchronously. Events are pumped in 20 ms slices until the notice
        // shows, for at most 15 seconds.
        QDeadlineTimer deadline(15000);
        while (!notice->isVisible() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(notice->isVisible());

        const QString available = "Jotfolio 2.0.0.0 is available; this is " + ProgramVersion + ".";
        const QString howTo = packaged ? QStringLiteral("Update Jotfolio with your system's software updater or apt.")
                                       : "This copy runs from " + QDir::cleanPath(env.programFolder()) +
                                             ", a folder of your own: replace it with the new version.";
        EXPECT_EQ(notice->toPlainText(), available + "\n\nChanges:\nFaster search.\n\n" + howTo);
        // The line may cut a long sentence; the whole of it is the message.
        EXPECT_EQ(window.messageText(), available + " " + howTo);
        EXPECT_TRUE(prompter.boxes.isEmpty());
        // The query alone went out; nothing was written for an installation.
        EXPECT_EQ(server.count("/upgrade/") - queries, 1);
        EXPECT_EQ(server.count("/upgrade/jotfolio/v2"), 0);
        EXPECT_FALSE(QFileInfo::exists(env.userFolder() + QStringLiteral("Update")));
        // The dialog is hidden before the next round builds a new window.
        messages.upgrade()->hide();
    }
    // The timeouts go back to 30 and 60.
    SetUrlTimeouts(30, 60);
}
