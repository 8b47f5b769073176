// The main window with a real window manager (openbox) and tray (trayer) on the
// test's own X server: hide to the tray and back, always on top as the window manager
// sees it, the tray icon's tooltip on hover, and the fallback when there is no tray.
#include "TestSupport.h"
#include "app/windows/DockingController.h"
#include "app/windows/MainTray.h"
#include "app/windows/TfrmMain.h"
#include "app/windows/MenuBinder.h"
#include "app/Session.h"
#include "app/Startup.h"
#include "config/Config.h"
#include "config/InterfaceTexts.h"
#include "config/Texts.h"
#include "FakePlatform.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <climits>
#include <gtest/gtest.h>

namespace {

bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (condition())
            return true;
        QTest::qWait(50);
    }
    return condition();
}

// A desktop client started for the test and ended with it.
class Client {
public:
    bool start(const QString& program, const QStringList& arguments = {}) {
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return false;
        FProcess.start(path, arguments);
        return FProcess.waitForStarted(3000);
    }
    ~Client() { stop(); }
    void stop() {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(3000))
            FProcess.kill();
        FProcess.waitForFinished(1000);
    }

private:
    QProcess FProcess;
};

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(3000);
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
}

// A window manager that has started may not manage windows yet; one that has set its
// check window on the root does. A window mapped before that is never minimised.
bool startWindowManager(Client& wm) {
    // A manager of an earlier test may have left its mark behind.
    run(QStringLiteral("xprop"),
        {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    if (!wm.start(QStringLiteral("openbox")))
        return false;
    if (!waitFor([] {
            return run(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id"));
        }))
        return false;
    // Openbox marks itself before it is done starting, and a window mapped in between
    // stays unmapped for good; it is ready once it shows a window of its own accord.
    for (int attempt = 0; attempt < 10; ++attempt) {
        QWidget probe;
        probe.resize(20, 20);
        probe.show();
        if (QTest::qWaitForWindowExposed(&probe, 1000))
            return true;
    }
    return false;
}

// _NET_WM_STATE of the shown windows with the window's title, as the window manager
// and every other client see them.
QString windowState(const QWidget& window) {
    QString states;
    const QStringList ids =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), window.windowTitle()})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids)
        states += run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
    return states;
}

// The window's top as the X server has it; the toolkit keeps what it asked for when
// the window manager puts the window elsewhere.
int serverTop(const QWidget& window) {
    const QString out = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                        QString::number(window.windowHandle()->winId())});
    const int at = out.indexOf(QLatin1String("Position: "));
    if (at < 0)
        return INT_MIN;
    const QString position = out.mid(at + 10).section(QLatin1Char(' '), 0, 0);
    return position.section(QLatin1Char(','), 1, 1).toInt();
}

// The tray icon's top-left corner on the screen: the icon lives inside the tray's
// window, so only the server knows where it is.
QPoint serverPosition(WId id) {
    const QString out =
        run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::number(id)});
    const int at = out.indexOf(QLatin1String("Position: "));
    if (at < 0)
        return QPoint(-1, -1);
    const QString position = out.mid(at + 10).section(QLatin1Char(' '), 0, 0);
    return QPoint(position.section(QLatin1Char(','), 0, 0).toInt(), position.section(QLatin1Char(','), 1, 1).toInt());
}

QWidget* trayIconWidget() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("QSystemTrayIconSys") && w->isVisible())
            return w;
    return nullptr;
}

struct DesktopFixture : testing::Test {
    TempAppData env;
    FakePrompter prompter;
    std::unique_ptr<Session> session;
    QString locale = QStringLiteral("en_US");

    void SetUp() override {
        Startup::Options o;
        o.programFolder = env.programFolder();
        o.locale = QLocale(locale);
        o.instanceFolder = env.root();
        o.instanceName = QStringLiteral("Jotfolio-x11-test");
        Startup startup(prompter, o);
        ASSERT_EQ(startup.run(), Startup::Outcome::Run);
        Session::Options options = Session::Options::fromStartup(startup);
        options.platform = std::make_unique<FakePlatform>();
        session = std::make_unique<Session>(std::move(options));
    }
    std::unique_ptr<TfrmMain> window() {
        TfrmMain::Options o;
        o.prompter = &prompter;
        // What the real desktop says, as the program asks it.
        o.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
        return std::make_unique<TfrmMain>(*session, o);
    }
    static void clickClose(TfrmMain& w) {
        QTest::mouseClick(w.findChild<QToolButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
    }
};

} // namespace

TEST_F(DesktopFixture, WithoutATrayTheCloseButtonMinimises) {
    Client wm;
    if (!startWindowManager(wm))
        GTEST_SKIP() << "openbox is not installed";
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "no tray on this display yet";
    auto w = window();
    w->showPlaced();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_FALSE(w->tray().available());
    clickClose(*w);
    EXPECT_TRUE(waitFor([&] { return w->isMinimized(); })) << "the window must stay reachable";
    EXPECT_TRUE(w->isVisible());
    w->ShowMainForm();
    EXPECT_TRUE(waitFor([&] { return !w->isMinimized(); }));
}

TEST_F(DesktopFixture, HidesToTheTrayComesBackAndStaysOnTop) {
    Client wm;
    Client tray;
    if (!startWindowManager(wm) || !tray.start(QStringLiteral("trayer")))
        GTEST_SKIP() << "openbox or trayer is not installed";
    ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "trayer took no tray";
    auto w = window();
    w->showPlaced();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_TRUE(w->tray().available());
    EXPECT_TRUE(w->tray().shown());

    clickClose(*w);
    EXPECT_TRUE(waitFor([&] { return !w->isVisible(); }));
    EXPECT_FALSE(QFileInfo::exists(env.dataFolder() + QStringLiteral("Hotkey.dat")))
        << "hidden, still running";
    w->tray().items().action(QStringLiteral("muTrayDisplay"))->trigger();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_FALSE(w->isMinimized());

    EXPECT_FALSE(windowState(*w).contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
    w->tray().items().action(QStringLiteral("muTrayAlwaysTop"))->trigger();
    EXPECT_TRUE(session->config().AlwaysOnTop());
    EXPECT_TRUE(waitFor([&] { return windowState(*w).contains(QStringLiteral("_NET_WM_STATE_ABOVE")); }))
        << qPrintable(windowState(*w));
    w->tray().items().action(QStringLiteral("muTrayAlwaysTop"))->trigger();
    EXPECT_TRUE(waitFor([&] { return !windowState(*w).contains(QStringLiteral("_NET_WM_STATE_ABOVE")); }))
        << qPrintable(windowState(*w));
    EXPECT_TRUE(w->isVisible());

    // Docked, the window is on top whatever property 40 says; the tray icon stays,
    // with its way back to the normal mode.
    w->switchMode(true);
    EXPECT_TRUE(w->tray().shown());
    ASSERT_NE(w->tray().items().action(QStringLiteral("muTrayNormalMode")), nullptr);
    EXPECT_TRUE(waitFor([&] { return windowState(*w).contains(QStringLiteral("_NET_WM_STATE_ABOVE")); }))
        << qPrintable(windowState(*w));
    EXPECT_FALSE(session->config().AlwaysOnTop());
}

// Docked at the top edge, the window slides up until 2 pixels are left and comes back
// when the pointer returns; the window manager must not keep part of it on screen.
TEST_F(DesktopFixture, DockedWindowHidesAboveTheScreenAndComesBack) {
    Client wm;
    if (!startWindowManager(wm))
        GTEST_SKIP() << "openbox is not installed";
    session->config().SetAsBool(cpDockingMode, true);
    auto w = window();
    w->showPlaced();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_TRUE(w->docking().active());
    const int height = w->height();
    QCursor::setPos(w->geometry().center());
    w->move(200, 0);
    ASSERT_TRUE(waitFor([&] { return serverTop(*w) == 0; })) << serverTop(*w);

    QCursor::setPos(1000, 700);
    const int hiddenTop = DockingGeometry::Visible - height;
    EXPECT_TRUE(waitFor([&] { return serverTop(*w) == hiddenTop; }, 3000))
        << "top " << serverTop(*w) << ", expected " << hiddenTop;
    QTest::qWait(600);
    EXPECT_EQ(serverTop(*w), hiddenTop) << "the window stays hidden";
    EXPECT_EQ(w->height(), height);

    QCursor::setPos(300, 0);
    EXPECT_TRUE(waitFor([&] { return serverTop(*w) == 0; }, 3000)) << "top " << serverTop(*w);
    EXPECT_EQ(w->height(), height);

    // Back to normal mode, the window is a plain window again.
    w->switchMode(false);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    const QString type =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->windowHandle()->winId()),
                                      QStringLiteral("_NET_WM_WINDOW_TYPE")});
    EXPECT_TRUE(type.contains(QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL")) &&
                !type.contains(QLatin1String("DOCK")))
        << qPrintable(type);
}

// The pointer resting on the tray icon shows the program's name and whether it
// watches the clipboard, in the interface language, window shown or hidden.
struct TrayToolTipFixture : DesktopFixture, testing::WithParamInterface<const char*> {
    TrayToolTipFixture() { locale = QString::fromLatin1(GetParam()); }
};

TEST_P(TrayToolTipFixture, HoveringTheTrayIconShowsTheToolTip) {
    Client wm;
    Client tray;
    if (!startWindowManager(wm) || !tray.start(QStringLiteral("trayer")))
        GTEST_SKIP() << "openbox or trayer is not installed";
    ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "trayer took no tray";
    auto w = window();
    w->showPlaced();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QWidget* icon = nullptr;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIconWidget()) != nullptr; })) << "no tray icon window";
    QPoint at;
    ASSERT_TRUE(waitFor([&] {
        at = serverPosition(icon->winId());
        return at.x() > 0 && at.y() > 0;
    })) << "the tray took no icon";

    const QString title = session->applicationTitle();
    const QString watching = session->texts().GetLangText(Texts::WatchingClipboard);
    ASSERT_FALSE(title.isEmpty());
    ASSERT_FALSE(watching.isEmpty());
    // The pointer as the user moves it, through the server: a move onto the icon and a
    // small one on it. A window activated meanwhile hides a tooltip, so a few tries.
    const auto pointerTo = [](QPoint p) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    };
    const auto hover = [&] {
        const QPoint centre = at + QPoint(icon->width() / 2, icon->height() / 2);
        for (int attempt = 0; attempt < 3; ++attempt) {
            QToolTip::hideText();
            pointerTo(at + QPoint(300, -300));
            QTest::qWait(200);
            pointerTo(centre);
            QTest::qWait(100);
            pointerTo(centre + QPoint(1, 1));
            if (waitFor([] { return QToolTip::isVisible(); }, 3000))
                return QToolTip::text();
        }
        return QString();
    };

    // Watching turned on from the tray menu, the window shown: no idle turn in between.
    ASSERT_FALSE(session->config().WatchClipboard());
    w->tray().refreshMenu();
    w->tray().items().action(QStringLiteral("muTrayWatchClipboard"))->trigger();
    ASSERT_TRUE(session->config().WatchClipboard());
    QString shown = hover();
    EXPECT_TRUE(shown.startsWith(title) && shown.contains(watching)) << qPrintable(shown);

    // Hidden in the tray and watching off again.
    clickClose(*w);
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
    w->tray().refreshMenu();
    w->tray().items().action(QStringLiteral("muTrayWatchClipboard"))->trigger();
    ASSERT_FALSE(session->config().WatchClipboard());
    EXPECT_EQ(hover(), title);
}

INSTANTIATE_TEST_SUITE_P(Languages, TrayToolTipFixture, testing::Values("en_US", "zh_CN"));
