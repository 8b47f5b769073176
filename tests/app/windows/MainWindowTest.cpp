/*
 * Tests the main window's start-up, placement and saving over a real session in a temporary
 * application-data folder, plus the standalone placement, storage and search-history helpers. The
 * fixture runs Startup for a given day, then builds a Session whose platform is a FakePlatform.
 * Each window is created inside a block, so destroying it saves. The configuration and search
 * files are then read back from disk. The screen is 1280 by 1024 throughout, which fixes the
 * centred positions the tests expect.
 */
#include "app/windows/TfrmMain.h"

#include "TestSupport.h"
#include "app/Session.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/WindowLifecycle.h"
#include "FakePlatform.h"
#include "store/TDataTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QDate kWindowToday(2026, 12, 13);
const QSize kWindowScreen(1280, 1024);

struct WindowFixture : testing::Test {
    TempAppData env;
    FakePrompter prompter;
    std::unique_ptr<Session> session;

    void SetUp() override { ASSERT_TRUE(begin(kWindowToday)); }
    // Returns false unless Startup decides to run; each caller asserts on the result.
    bool begin(QDate today) {
        Startup::Options o;
        o.programFolder = env.programFolder();
        o.locale = QLocale(QStringLiteral("en_US"));
        o.today = today;
        o.instanceFolder = env.root();
        o.instanceName = QStringLiteral("Jotfolio-test");
        session.reset(); // the previous run ends first
        Startup startup(prompter, o);
        if (startup.run() != Startup::Outcome::Run)
            return false;
        Session::Options options = Session::Options::fromStartup(startup);
        // The platform is set before the Session is built, which platform() relies on for its
        // static_cast.
        options.platform = std::make_unique<FakePlatform>();
        session = std::make_unique<Session>(std::move(options));
        return true;
    }
    FakePlatform& platform() { return static_cast<FakePlatform&>(session->platform()); }
    TfrmMain::Options options(QDate today = kWindowToday) {
        TfrmMain::Options o;
        o.today = today;
        o.screen = kWindowScreen;
        o.prompter = &prompter;
        o.drawSkin = [] { return 0; };
        return o;
    }
    QString prop(int i) const { return session->config().Text(i); }
    // Loads a table file straight from the data folder, apart from the session's own copy.
    std::unique_ptr<TDataTable> onDisk(const QString& name, const QString& key = QString()) const {
        auto t = std::make_unique<TDataTable>(key);
        t->Load(env.dataFolder() + name);
        return t;
    }
};

} // namespace

TEST_F(WindowFixture, FirstWindowIsCentredAndSavesOnClose) {
    {
        TfrmMain window(*session, options(kWindowToday));
        EXPECT_EQ(window.windowTitle(), session->texts().GetLangText(0, 120));
        EXPECT_EQ(window.geometry().size(), QSize(550, 630));
        // A first start centres the 550 by 630 default: (1280 − 550) / 2 = 365 and (1024 − 630) /
        // 2 = 197. The same values are stored as left and top.
        EXPECT_EQ(window.pos(), QPoint((1280 - 550) / 2, (1024 - 630) / 2));
        EXPECT_TRUE(window.saveTimerActive());
        EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("pnlContainer")), nullptr);
        EXPECT_EQ(prop(11), QStringLiteral("365"));
        EXPECT_EQ(prop(12), QStringLiteral("197"));
        EXPECT_EQ(prop(13), QStringLiteral("550"));
        EXPECT_EQ(prop(14), QStringLiteral("630"));
        EXPECT_EQ(prop(39), QStringLiteral("2-100-261213"));
        EXPECT_EQ(prop(17), QStringLiteral("http://127.0.0.1:8080"));
        // Property 24 starts out equal to property 17.
        EXPECT_EQ(prop(24), prop(17));
        // Both counters begin at one. The next test shows 54 rising with each start and 53 with
        // each new day.
        EXPECT_EQ(prop(53), QStringLiteral("1"));
        EXPECT_EQ(prop(54), QStringLiteral("1"));
        window.show();
        window.move(100, 50);
        window.resize(600, 700);
        // Closing after a move and resize stores the new size; state 0 is read back from disk.
        window.close();
    }
    auto config = onDisk(QStringLiteral("Config.db"));
    EXPECT_EQ(config->Props(0)->Text(), QStringLiteral("16"));
    EXPECT_EQ(config->Props(13)->Text(), QStringLiteral("600"));
    EXPECT_EQ(config->Props(14)->Text(), QStringLiteral("700"));
    EXPECT_EQ(config->Props(15)->Text(), QStringLiteral("0"));
    EXPECT_EQ(config->Props(54)->Text(), QStringLiteral("1"));
    auto search = onDisk(QStringLiteral("Search.dat"), prop(32));
    // The search history file holds 15 rows and is keyed with property 32.
    EXPECT_EQ(search->ItemCount(), 15);
    // Keyed with the installation key: without it the file does not read back.
    EXPECT_NE(onDisk(QStringLiteral("Search.dat"))->ItemCount(), 15);
}

TEST_F(WindowFixture, StartsAndDaysAreCounted) {
    { TfrmMain window(*session, options(kWindowToday)); }
    ASSERT_TRUE(begin(kWindowToday));
    { TfrmMain window(*session, options(kWindowToday)); }
    EXPECT_EQ(prop(53), QStringLiteral("1"));
    EXPECT_EQ(prop(54), QStringLiteral("2"));
    // A new day raises both counters and stores that day in month/day/year form in property 51.
    // Property 39 keeps the value from the first start.
    ASSERT_TRUE(begin(kWindowToday.addDays(1)));
    { TfrmMain window(*session, options(kWindowToday.addDays(1))); }
    EXPECT_EQ(prop(53), QStringLiteral("2"));
    EXPECT_EQ(prop(54), QStringLiteral("3"));
    EXPECT_EQ(prop(51), QStringLiteral("12/14/2026"));
    EXPECT_EQ(prop(39), QStringLiteral("2-100-261213")); // made once
}

TEST_F(WindowFixture, SecondStartActivatesTheRunningWindow) {
    TfrmMain window(*session, options(kWindowToday));
    // Answers an activation request by bringing the window to the front.
    struct : RequestHandler {
        TfrmMain* window = nullptr;
        RequestResult handle(const Request&) override {
            window->bringToFront();
            return RequestResult::success();
        }
    } handler;
    handler.window = &window;
    session->instance()->server().setHandler(&handler);
    window.showMinimized();
    SingleInstance second(QStringLiteral("Jotfolio-test"), env.root());
    // The running session holds the instance name, so a second instance cannot become first.
    ASSERT_FALSE(second.tryBecomeFirst());
    // The second start waits for the answer, so it runs beside this thread's event loop.
    std::atomic<int> answered = -1;
    // activateRunning blocks for up to 5000 ms waiting for a reply that this thread's event loop
    // must deliver, so it runs on its own thread.
    std::thread starter([&] { answered = second.activateRunning(5000) ? 1 : 0; });
    // 250 rounds of up to 20 ms cover the same five seconds, and the loop stops as soon as the
    // answer arrives.
    for (int i = 0; i < 250 && answered < 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    starter.join();
    EXPECT_EQ(answered, 1);
    EXPECT_FALSE(window.isMinimized());
    // The handler is a local, so it is unhooked before it goes out of scope.
    session->instance()->server().setHandler(nullptr);
}

// Properties 7 and 11 to 15 are remember, left, top, width, height and state. A left and top of -1
// centre the default 550 by 630. State 2 keeps the stored size and centres it: (1280 − 600) / 2 =
// 340 and (1024 − 624) / 2 = 200. Without remember the position is kept but the size falls back to
// the default, and 0,0 is then centred. Off-screen positions are not pulled back.
TEST(WindowPlacement, FromTheStoredProperties) {
    const struct {
        const char* name;
        int left, top, width, height, state;
        bool remember;
        QRect expected;
        bool maximised;
    } cases[] = {
        {"first start", -1, -1, 0, 0, 0, true, QRect(365, 197, 550, 630), false},
        {"remembered", 10, 20, 700, 800, 0, true, QRect(10, 20, 700, 800), false},
        {"off screen is kept", 5000, -300, 600, 600, 0, true, QRect(5000, -300, 600, 600), false},
        {"maximised is centred again", 10, 20, 600, 624, 2, true, QRect(340, 200, 600, 624), true},
        {"not remembered", 10, 20, 700, 800, 0, false, QRect(10, 20, 550, 630), false},
        {"not remembered at 0,0", 0, 0, 700, 800, 0, false, QRect(365, 197, 550, 630), false},
        {"first start, not remembered", -1, -1, 700, 800, 0, false, QRect(365, 197, 550, 630), false},
    };
    for (const auto& c : cases) {
        TDataTable config;
        config.SetPropCount(60);
        config.Props(7)->SetAsBool(c.remember);
        config.Props(11)->SetValue(c.left);
        config.Props(12)->SetValue(c.top);
        config.Props(13)->SetValue(c.width);
        config.Props(14)->SetValue(c.height);
        config.Props(15)->SetValue(c.state);
        const WindowPlacement p = PlaceWindow(config, kWindowScreen);
        EXPECT_EQ(p.geometry, c.expected) << c.name;
        EXPECT_EQ(p.maximised, c.maximised) << c.name;
    }
}

// A hand-edited or damaged configuration must not stop the window from opening.
TEST(WindowPlacement, UnreadableCoordinatesCountAsNotPlaced) {
    // Text that is not a number ends up as -1 and is written back. When both coordinates are
    // unreadable the window is centred. When only one is unreadable, the other coordinate and the
    // size follow the cases above.
    const struct {
        const char* name;
        const char *left, *top;
        bool remember;
        QRect expected;
    } cases[] = {
        {"both", "x", "y", true, QRect(365, 197, 550, 630)},
        {"top only", "10", "y", true, QRect(10, -1, 700, 800)},
        {"left only, not remembered", "x", "20", false, QRect(-1, 20, 550, 630)},
    };
    for (const auto& c : cases) {
        TDataTable config;
        config.SetPropCount(60);
        config.Props(7)->SetAsBool(c.remember);
        config.Props(11)->SetText(QString::fromLatin1(c.left));
        config.Props(12)->SetText(QString::fromLatin1(c.top));
        config.Props(13)->SetValue(700);
        config.Props(14)->SetValue(800);
        WindowPlacement p;
        EXPECT_NO_THROW(p = PlaceWindow(config, kWindowScreen)) << c.name;
        EXPECT_EQ(p.geometry, c.expected) << c.name;
        // The placed coordinates are written back into the properties, replacing the unreadable
        // text.
        EXPECT_EQ(config.Props(11)->Text().toInt(), c.expected.left()) << c.name;
        EXPECT_EQ(config.Props(12)->Text().toInt(), c.expected.top()) << c.name;
    }
}

TEST(SearchHistory, NewGetsFifteenRowsAndAnUnreadableOneIsNeverSavedOver) {
    QTemporaryDir dir;
    const QString data = dir.path() + "/";
    // A missing file gives a new table of 15 rows, and saving it creates Search.dat.
    auto fresh = LoadSearchTable(data, "key");
    EXPECT_EQ(fresh->ItemCount(), 15);
    ASSERT_TRUE(fresh->Save(false));
    EXPECT_TRUE(QFileInfo(data + "Search.dat").isFile());

    // Opening a folder fails as an unreadable file does, also for root.
    ASSERT_TRUE(QFile::remove(data + "Search.dat"));
    ASSERT_TRUE(QDir(data).mkdir("elsewhere"));
    // A link to a folder now stands where the file was, so the load fails as it would for an
    // unreadable file.
    ASSERT_TRUE(QFile::link(data + "elsewhere", data + "Search.dat"));
    auto unreadable = LoadSearchTable(data, "key");
    // The failed load still gives 15 rows, but the save leaves the link in place.
    EXPECT_EQ(unreadable->ItemCount(), 15);
    unreadable->Items(7)->AddItem("typed");
    unreadable->Save(false);
    EXPECT_TRUE(QFileInfo(data + "Search.dat").isSymLink());
}

TEST(WindowPlacement, StoredFromTheWindow) {
    TDataTable config;
    config.SetPropCount(60);
    // A negative left is stored as 0. The height stored is the separate value passed, 500, not the
    // rectangle's 480.
    StoreWindow(config, QRect(-20, 30, 640, 480), false, 500, 0);
    EXPECT_EQ(config.Props(11)->Text(), QStringLiteral("0"));
    EXPECT_EQ(config.Props(12)->Text(), QStringLiteral("30"));
    EXPECT_EQ(config.Props(13)->Text(), QStringLiteral("640"));
    EXPECT_EQ(config.Props(14)->Text(), QStringLiteral("500")); // the remembered height
    EXPECT_EQ(config.Props(15)->Text(), QStringLiteral("0"));
    // A maximised window stores the default 550 by 630 and state 2, whatever its rectangle.
    StoreWindow(config, QRect(0, 0, 1280, 1000), true, 1000, 0);
    EXPECT_EQ(config.Props(13)->Text(), QStringLiteral("550"));
    EXPECT_EQ(config.Props(14)->Text(), QStringLiteral("630"));
    EXPECT_EQ(config.Props(15)->Text(), QStringLiteral("2"));
}
