/*
 * Exercises TfrmMain, the frameless main window, together with the window rules it relies on and
 * the notes page it hosts. MainFixture runs the real Startup in a temporary application-data
 * folder after copying the built skins into it. It then builds a Session on FakePlatform and
 * StubFileEnv, so link openings can be recorded and disk writes made to fail while a FailingWrites
 * object exists. Every window receives a fixed today, a fixed screen size, a skin draw of 0 and a
 * switchable tray through TfrmMain::Options, and FakePrompter records each message box. Several
 * tests call SetUp again partway through to model a fresh start in the same folders.
 */
#include "StoreTestHelpers.h"
#include "TestSupport.h"
#include "app/windows/DockingController.h"
#include "app/windows/SkinColor.h"
#include "app/windows/MainPageHost.h"
#include "app/windows/MainTray.h"
#include "app/windows/TfrmMain.h"
#include "app/windows/MenuBinder.h"
#include "app/windows/SyncStatusLine.h"
#include "app/Session.h"
#include "app/StartPrompts.h"
#include "app/Startup.h"
#include "app/WindowRules.h"
#include "config/Config.h"
#include "config/Language.h"
#include "config/Texts.h"
#include "crypto/ProtectedFile.h"
#include "controls/THyDataGrid.h"
#include "notes/NoteEditorRules.h"
#include "notes/ui/NotesPage.h"
#include "notes/ui/TfrmTextEdit.h"
#include "notes/ui/TextEditLauncher.h"
#include "FakePlatform.h"
#include "store/TDataTable.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace {

// Passed to both Startup and the window, so date-dependent behaviour such as the backup reminder
// gives the same result on every run.
const QDate kMainToday(2026, 12, 13);
// Used as the screen size instead of whatever screen the test machine has.
const QSize kMainScreen(1280, 1024);

// Copies each file of the build's Skin folder into to + "Skin/", leaving files that already exist
// alone so a repeated SetUp in the same folder still succeeds; to must end with a separator
// because it is joined by plain concatenation, and false is returned on the first failed mkpath or
// copy.
bool copySkins(const QString& to) {
    const QDir from(QStringLiteral(JOT_BIN_DIR "/Skin"));
    if (!QDir().mkpath(to + QStringLiteral("Skin")))
        return false;
    for (const QString& name : from.entryList(QDir::Files))
        if (!QFileInfo::exists(to + QStringLiteral("Skin/") + name) &&
            !QFile::copy(from.filePath(name), to + QStringLiteral("Skin/") + name))
            return false;
    return true;
}

struct MainFixture : testing::Test {
    TempAppData env;
    FakePrompter prompter;
    // Handed to the Session as a raw pointer; it is declared before session, so it is destroyed
    // after session and outlives every use.
    StubFileEnv disk;
    std::unique_ptr<Session> session;
    // Read by the trayAvailable callback each time it is called, so setting it after SetUp affects
    // the next window built.
    bool tray = true;

    // Also a fresh start in the same folders, the previous run ended first.
    void SetUp() override {
        // The previous Session is destroyed before Startup runs again, so two sessions never work
        // on the same folders at once.
        session.reset();
        ASSERT_TRUE(copySkins(env.programFolder()));
        Startup::Options o;
        o.programFolder = env.programFolder();
        o.locale = QLocale(QStringLiteral("en_US"));
        o.today = kMainToday;
        o.instanceFolder = env.root();
        o.instanceName = QStringLiteral("Jotfolio-test");
        Startup startup(prompter, o);
        // Any outcome other than Run leaves no session to test, so the fixture stops here.
        ASSERT_EQ(startup.run(), Startup::Outcome::Run);
        Session::Options options = Session::Options::fromStartup(startup);
        options.platform = std::make_unique<FakePlatform>();
        options.files = &disk;
        session = std::make_unique<Session>(std::move(options));
    }
    TfrmMain::Options options(QStringList arguments = {}) {
        TfrmMain::Options o;
        o.today = kMainToday;
        o.screen = kMainScreen;
        o.prompter = &prompter;
        o.arguments = arguments;
        // A draw of 0 always selects row 0 of the skin table as the first skin.
        o.drawSkin = [] { return 0; };
        o.trayAvailable = [this] { return tray; };
        return o;
    }
    Configuration& config() { return session->config(); }
    QString text(int group, int number) const { return session->texts().GetLangText(group, number); }
    static QWidget* child(QWidget& w, const char* name) { return w.findChild<QWidget*>(QLatin1String(name)); }
    static QString labelText(QWidget& w, const char* name) {
        // Assumes the named child is a QLabel; for a name that has no child this dereferences
        // null.
        return static_cast<QLabel*>(child(w, name))->text();
    }
};

} // namespace

TEST(WindowRules, CloseButtonAndTrayClick) {
    // A true first argument gives Exit whatever the second says; otherwise the second chooses
    // between hiding to the tray and minimising.
    EXPECT_EQ(CloseButtonAction(false, true), CloseAction::HideToTray);
    EXPECT_EQ(CloseButtonAction(false, false), CloseAction::Minimise) << "no tray: never lose the window";
    EXPECT_EQ(CloseButtonAction(true, true), CloseAction::Exit);
    EXPECT_EQ(CloseButtonAction(true, false), CloseAction::Exit);
    // Only the pattern true, false picks anything other than Show: Raise when the third flag is
    // false and Hide when it is true.
    EXPECT_EQ(TrayClickAction(false, false, false), TrayClick::Show);
    EXPECT_EQ(TrayClickAction(true, true, false), TrayClick::Show);
    EXPECT_EQ(TrayClickAction(true, true, true), TrayClick::Show);
    EXPECT_EQ(TrayClickAction(true, false, false), TrayClick::Raise) << "behind other windows";
    EXPECT_EQ(TrayClickAction(true, false, true), TrayClick::Hide) << "the second click";
    // With the second argument true the third is appended in parentheses; with false the name
    // alone is returned.
    EXPECT_EQ(TrayToolTip("Jotfolio", false, "watching"), "Jotfolio");
    EXPECT_EQ(TrayToolTip("Jotfolio", true, "watching"), "Jotfolio (watching)");
}

TEST(WindowRules, StatusLabelsAndOpacity) {
    // Index 1 names the base label, and every index above 1 names the "2" label, so 5 gives the
    // same name as 2.
    EXPECT_EQ(StatusLabelName(mnText, 1), QStringLiteral("lblStateText"));
    EXPECT_EQ(StatusLabelName(mnText, 2), QStringLiteral("lblStateText2"));
    EXPECT_EQ(StatusLabelName(mnText, 5), QStringLiteral("lblStateText2"));
    EXPECT_EQ(StatusLabelName(mnImage, 1), QStringLiteral("lblStateImage"));
    EXPECT_EQ(StatusLabelName(mnImage, 2), QStringLiteral("lblStateImage2"));
    // A module with no status labels gets an empty name.
    EXPECT_TRUE(StatusLabelName(mnMusic, 1).isEmpty());
    EXPECT_DOUBLE_EQ(WindowOpacity(false, 10), 1.0);
    EXPECT_DOUBLE_EQ(WindowOpacity(true, 255), 1.0);
    // With transparency on the opacity is alpha / 255, so 128 gives about 0.502; with it off the
    // result is 1.0 whatever the alpha.
    EXPECT_NEAR(WindowOpacity(true, 128), 128 / 255.0, 1e-9);
    // An alpha of 0 is held above 0.1 rather than mapped to 0.
    EXPECT_GT(WindowOpacity(true, 0), 0.1) << "a window that cannot be seen cannot be fixed";
}

TEST_F(MainFixture, ControlsAreNamedAndLaidOutForTheSkinAfterResizeAndSkinChange) {
    TfrmMain window(*session, options());
    EXPECT_EQ(window.objectName(), QStringLiteral("TfrmMain"));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    for (const char* name :
         {"pnlTitle", "lblTitle", "Image1", "btnClose", "btnMaximize", "btnMinimize", "btnMenu",
          "btnDockLeft", "pnlContainer", "lblStateText", "lblStateText2", "lblStateImage", "lblStateImage2",
          "lblMessage", "sbCloseMessage", "lblCorner", "DockShapeRight", "frmText"})
        EXPECT_NE(child(window, name), nullptr) << name;
    // Draw 0 picks row 0 of the shipped table as the first skin.
    const QString first = window.skins().table().Items(0)->Items(0)->Text();
    EXPECT_EQ(config().SkinName(), first);
    EXPECT_EQ(window.skins().currentRow(), 0);

    // Recomputes the expected geometry from the current window size and the current skin's
    // metrics, so any control left where an older size or skin put it fails here.
    auto expectLayout = [&](const char* when) {
        MainLayoutInput in;
        in.window = window.size();
        const MainLayout l = LayOutMainWindow(in, window.skins().current().metrics);
        EXPECT_EQ(child(window, "btnClose")->geometry(), l.close) << when;
        EXPECT_EQ(child(window, "btnMenu")->geometry(), l.menu) << when;
        EXPECT_EQ(child(window, "pnlContainer")->geometry(), l.container) << when;
        EXPECT_EQ(child(window, "frmText")->geometry(), l.page) << when;
        EXPECT_EQ(child(window, "lblCorner")->geometry(), l.corner) << when;
        EXPECT_EQ(child(window, "lblStateText")->y(), l.statusTop) << when;
    };
    window.show();
    // Resized after show, so the layout is redone by the window's resize handling rather than at
    // construction.
    window.resize(700, 500);
    expectLayout("after a resize");
    const int cool = window.skins().rowOf(QStringLiteral("Cool"));
    ASSERT_GE(cool, 0);
    // Skin menu actions are named muSkin followed by the skin's row in the table.
    window.mainMenuItems().action(QStringLiteral("muSkin%1").arg(cool))->trigger();
    EXPECT_EQ(config().SkinName(), QStringLiteral("Cool"));
    EXPECT_TRUE(window.isVisible());
    // A skin change also replaces the application's style sheet with the new skin's.
    EXPECT_EQ(qApp->styleSheet(), window.skins().current().styleSheet);
    EXPECT_EQ(child(window, "btnClose")->y(), 5) << "Cool puts its buttons at top 5";
    expectLayout("after a skin change");
}

TEST_F(MainFixture, MenusFollowTheConfigurationEachTimeTheyOpen) {
    config().SetAsBool(cpAlwaysOnTop, true);
    TfrmMain window(*session, options());
    // Emitting aboutToShow directly runs the same refresh that opening the menu would, without
    // showing it.
    emit window.mainMenu()->aboutToShow();
    MenuBinder& items = window.mainMenuItems();
    EXPECT_TRUE(items.action(QStringLiteral("muAlwaysTop"))->isChecked());
    EXPECT_TRUE(items.action(QStringLiteral("muAlwaysTop"))->isVisible());
    EXPECT_TRUE(items.action(QStringLiteral("muOperationMode"))->isVisible()) << "the mode switch is offered";
    EXPECT_FALSE(items.action(QStringLiteral("muForum"))->isVisible()) << "the built-in address is a placeholder";
    EXPECT_FALSE(items.action(QStringLiteral("muCheckUpdate"))->isVisible());
    EXPECT_TRUE(items.action(QStringLiteral("muSkin0"))->isChecked());
    // The Close item takes its caption from interface text group 0, number 23.
    EXPECT_EQ(items.action(QStringLiteral("muClose"))->text(), text(0, 23));

    config().SetAsBool(cpAlwaysOnTop, false);
    emit window.mainMenu()->aboutToShow();
    EXPECT_FALSE(items.action(QStringLiteral("muAlwaysTop"))->isChecked());

    // The tray's quick note carries its hot key; unassigned, the caption says so.
    window.tray().refreshMenu();
    // The tray menu's captions are rebuilt by refreshMenu, so the action is read after that call.
    QAction* quick = window.tray().items().action(QStringLiteral("muTrayQuickNotes"));
    EXPECT_TRUE(quick->text().startsWith(text(0, 28))) << qPrintable(quick->text());
    // Turning off row 2 of the hot-key table makes its hot key unassigned, which the caption
    // reflects once the menu is refreshed.
    session->hotKeys().Table()->Items(2)->Items(0)->SetAsBool(false);
    window.tray().refreshMenu();
    EXPECT_TRUE(quick->text().contains(text(12, 105))) << qPrintable(quick->text());
    EXPECT_FALSE(window.tray().items().action(QStringLiteral("muPickColor"))->isVisible());
    EXPECT_FALSE(window.tray().items().action(QStringLiteral("muTrayCreateFromClipboard"))->isEnabled())
        << "nothing on the clipboard";
}

TEST_F(MainFixture, AlwaysOnTopAndTheModeSwitch) {
    TfrmMain window(*session, options());
    // showPlaced puts the window where the configuration says before showing it.
    window.showPlaced();
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QAction* top = window.tray().items().action(QStringLiteral("muTrayAlwaysTop"));
    // The tray's action sets the configuration and must give the visible window the stays-on-top
    // flag.
    top->trigger();
    EXPECT_TRUE(config().AlwaysOnTop());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible()) << "new window flags must not hide it";

    // The main menu's mode items switch.
    emit window.mainMenu()->aboutToShow();
    // Docking mode also turns the window into a tool window and swaps the maximise button for the
    // dock button.
    window.mainMenuItems().action(QStringLiteral("muDockingMode"))->trigger();
    EXPECT_TRUE(config().DockingMode());
    EXPECT_TRUE(window.docking().active());
    EXPECT_TRUE(window.tray().shown()) << "the way back stays reachable";
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool)) << "no taskbar button";
    EXPECT_TRUE(child(window, "btnDockLeft")->isVisible());
    EXPECT_FALSE(child(window, "btnMaximize")->isVisible());

    emit window.mainMenu()->aboutToShow();
    window.mainMenuItems().action(QStringLiteral("muNormalMode"))->trigger();
    EXPECT_FALSE(config().DockingMode());
    EXPECT_FALSE(config().AlwaysOnTop()) << "normal mode switches always-on-top off";
    EXPECT_FALSE(window.docking().active());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(child(window, "btnDockLeft")->isVisible());

    // So do the tray's.
    window.tray().refreshMenu();
    // Offered only while docking is off; after the switch the next refresh hides it and the
    // normal-mode action takes its place.
    QAction* dock = window.tray().items().action(QStringLiteral("muTrayDockingMode"));
    ASSERT_TRUE(dock->isVisible());
    dock->trigger();
    EXPECT_TRUE(config().DockingMode());
    window.tray().refreshMenu();
    EXPECT_FALSE(dock->isVisible());
    window.tray().items().action(QStringLiteral("muTrayNormalMode"))->trigger();
    EXPECT_FALSE(config().DockingMode());
    // Leaving docking mode through the tray must keep the window on screen.
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainFixture, HelpOpensTheShippedPageAndALinkNothingOpensIsReported) {
    TfrmMain window(*session, options());
    auto& fake = dynamic_cast<FakePlatform&>(session->platform());
    QAction* help = window.mainMenuItems().action(QStringLiteral("muHelp"));
    help->trigger();
    // With no help files yet, the command shows one box naming the path it tried and opens
    // nothing.
    ASSERT_EQ(prompter.boxes.size(), 1);
    EXPECT_TRUE(prompter.boxes.last().text.startsWith(text(0, 140))) << "missing: says where it looked";
    EXPECT_TRUE(prompter.boxes.last().text.endsWith("Help/help-en.html"));
    EXPECT_TRUE(fake.openedUrls().isEmpty());

    const QString pages = env.programFolder() + QStringLiteral("Help/");
    ASSERT_TRUE(QDir().mkpath(pages));
    // Empty files are enough, because only their existence decides which page is opened.
    for (const char* name : {"help-en.html", "help-zh.html"}) {
        QFile page(pages + QLatin1String(name));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    help->trigger();
    ASSERT_EQ(fake.openedUrls().size(), 1);
    EXPECT_EQ(fake.openedUrls().last(), QUrl::fromLocalFile(pages + "help-en.html"));
    // Switching the configured language to Chinese selects help-zh.html on the next trigger.
    config().SetLanguage(LangChinese);
    help->trigger();
    EXPECT_EQ(fake.openedUrls().last(), QUrl::fromLocalFile(pages + "help-zh.html"));

    // Without a browser the desktop says nothing; the program does.
    fake.setNothingOpensLinks(true);
    // The fake now reports that the link could not be opened; the program's own box appears only
    // after some event-loop turns, hence the wait of up to 5 s.
    help->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompter.boxes.size() == 2; }, 5000));
    EXPECT_TRUE(prompter.boxes.last().text.startsWith(text(0, 141)));
    EXPECT_TRUE(prompter.boxes.last().text.endsWith(pages + "help-zh.html"));
}

TEST_F(MainFixture, CloseButtonHidesToTrayMinimisesWithoutOneAndExitsWhenDocked) {
    // Hotkey.dat is written when the program ends, so whether it exists tells an exit apart from a
    // hide.
    const QString hotKeys = env.dataFolder() + QStringLiteral("Hotkey.dat");
    {
        TfrmMain window(*session, options());
        window.showPlaced();
        QTest::mouseClick(static_cast<QToolButton*>(child(window, "btnClose")), Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(QFileInfo::exists(hotKeys)) << "hidden, not ended";
        window.tray().items().action(QStringLiteral("muTrayDisplay"))->trigger();
        EXPECT_TRUE(window.isVisible());
    }
    // A fresh start in the same folders; the window from the block above has already been
    // destroyed.
    SetUp();
    // Set before options() is called, so this window's tray callback reports that there is no
    // tray.
    tray = false;
    {
        TfrmMain window(*session, options());
        window.showPlaced();
        QTest::mouseClick(static_cast<QToolButton*>(child(window, "btnClose")), Qt::LeftButton);
        EXPECT_TRUE(window.isMinimized()) << "no tray to come back from";
        EXPECT_TRUE(window.isVisible());
    }
    SetUp();
    // Docking is switched on in the configuration before the window is built, so the window starts
    // docked.
    config().SetAsBool(cpDockingMode, true);
    TfrmMain window(*session, options());
    window.showPlaced();
    QTest::mouseClick(static_cast<QToolButton*>(child(window, "btnClose")), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(QFileInfo::exists(hotKeys)) << "docked, the close button exits";
}

TEST_F(MainFixture, ExitWaitsForTheExternalEditorAndAsksWhenASaveFails) {
    TfrmMain window(*session, options());
    window.showPlaced();
    bool waiting = true;
    // While this hook returns true, Close shows text group 7, number 79 and the window stays open.
    window.hooks().editorWaitingForExternal = [&] { return waiting; };
    window.mainMenuItems().action(QStringLiteral("muClose"))->trigger();
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(prompter.boxes.size(), 1);
    EXPECT_EQ(prompter.boxes[0].text, text(7, 79));

    // A save that fails on the way out: No keeps the program (and the data) alive.
    waiting = false;
    // Changing the skin name gives the configuration something to write, so the exit save touches
    // Config.db while writes fail.
    config().SetSkinName(QStringLiteral("Plain"));
    {
        FailingWrites full(disk);
        // Answering No to the failed-save question keeps the program running.
        prompter.answer = false;
        window.mainMenuItems().action(QStringLiteral("muClose"))->trigger();
        EXPECT_TRUE(window.isVisible());
        ASSERT_EQ(prompter.boxes.size(), 2);
        EXPECT_TRUE(prompter.boxes[1].question);
        EXPECT_TRUE(prompter.boxes[1].text.contains(QStringLiteral("Config.db")));
    }
    // With FailingWrites gone, writes succeed again and Close ends the window without a further
    // box.
    window.mainMenuItems().action(QStringLiteral("muClose"))->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(prompter.boxes.size(), 2);
}

TEST_F(MainFixture, StatusTextsAndTheTransientSecondLine) {
    TfrmMain window(*session, options());
    window.showPlaced();
    // The third argument picks the label through StatusLabelName: 1 gives lblStateText and 2 gives
    // lblStateImage2 for the image module.
    window.DisplayStateInfo(mnText, QStringLiteral("38 notes"), 1);
    window.DisplayStateInfo(mnImage, QStringLiteral("shot"), 2);
    EXPECT_EQ(labelText(window, "lblStateText"), QStringLiteral("38 notes"));
    EXPECT_EQ(labelText(window, "lblStateImage2"), QStringLiteral("shot"));
    QCoreApplication::processEvents(); // the idle update
    EXPECT_TRUE(child(window, "lblStateText")->isVisible());
    EXPECT_FALSE(child(window, "lblStateText2")->isVisible()) << "no text, not shown";

    auto* timer = window.findChild<QTimer*>(QStringLiteral("TimerState2"));
    ASSERT_NE(timer, nullptr);
    // Six seconds is how long a transient second line stays up before it is cleared.
    EXPECT_EQ(timer->interval(), 6000);
    timer->setInterval(1); // its job without waiting six seconds
    const struct {
        QString text;
        bool cleared;
    } cases[] = {{text(7, 2), true}, {text(7, 3), true}, {QStringLiteral("Saved as draft"), false}};
    for (const auto& c : cases) {
        window.DisplayStateInfo(mnText, c.text, 2);
        // Every non-empty second-line text starts the timer, whether or not it will be cleared.
        EXPECT_TRUE(window.stateTimerActive()) << qPrintable(c.text);
        QCoreApplication::processEvents();
        // Once the idle update has run, the second label's left edge follows from the first
        // label's geometry through SecondStatusLeft.
        EXPECT_EQ(child(window, "lblStateText2")->x(),
                  SecondStatusLeft(child(window, "lblStateText")->geometry()));
        // A loaded machine may take longer than the timer's 1 ms to get to it.
        (void)QTest::qWaitFor([&] { return !window.stateTimerActive(); }, 2000);
        EXPECT_FALSE(window.stateTimerActive());
        EXPECT_EQ(labelText(window, "lblStateText2").isEmpty(), c.cleared) << qPrintable(c.text);
    }
    // An empty text clears the second line at once.
    window.DisplayStateInfo(mnText, QString(), 2);
    EXPECT_FALSE(window.stateTimerActive()) << "clearing starts no timer";
}

// Two messages on the bottom line never overlap, and a message wider than its
// room is cut at its end with the whole sentence in the tooltip.
TEST_F(MainFixture, TheMessageLineNeverOverlapsTheStatusTextsNorLeavesTheWindow) {
    TfrmMain window(*session, options());
    window.showPlaced();
    auto* line = window.findChild<QLabel*>(QStringLiteral("lblMessage"));
    ASSERT_NE(line, nullptr);
    const QString shortText = QStringLiteral("Sync: 1 sent, 0 received.");
    QString longText = QStringLiteral("Sync failed: The server cannot be reached or refused a request (PROPFIND ");
    // Twenty repeats of the same path segment make the message far wider than the window, so it
    // has to be cut.
    for (int i = 0; i < 20; ++i)
        longText += QStringLiteral("http://127.0.0.1:1/J/log/ab12/");
    longText += QStringLiteral(": Couldn't connect to server).");
    struct Case {
        const char* what;
        QString status; // the second status text, "The note is locked" and the like
        QString message;
        bool cut;
    };
    const Case cases[] = {
        {"short alone", QString(), shortText, false},
        {"short beside the locked note", text(7, 31), shortText, false},
        {"long alone", QString(), longText, true},
        {"long beside the locked note", text(7, 31), longText, true},
    };
    for (const Case& c : cases) {
        // The second status is cleared first so each case starts from the same bottom line; the
        // message is set before the status, so showing the status must lay the message out again.
        window.DisplayStateInfo(mnText, QString(), 2);
        window.setMessageText(c.message);
        window.DisplayStateInfo(mnText, c.status, 2);
        QCoreApplication::processEvents(); // the idle update shows the lines
        const QRect message = line->geometry();
        EXPECT_GE(message.left(), 0) << c.what;
        EXPECT_LE(message.right(), window.width()) << c.what;
        for (const char* status : {"lblStateText", "lblStateText2"}) {
            QWidget* label = child(window, status);
            // Hidden labels keep a geometry but take no room, so only visible ones are checked for
            // overlap.
            if (label->isVisible()) {
                EXPECT_FALSE(label->geometry().intersects(message)) << c.what << " " << status;
            }
        }
        EXPECT_EQ(window.messageText(), c.message) << c.what;
        // A message counts as cut exactly when the label's text differs from the stored message.
        EXPECT_EQ(line->text() != c.message, c.cut) << c.what;
        EXPECT_EQ(line->toolTip(), c.cut ? c.message : QString()) << c.what;
        if (c.cut) {
            EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << c.what;
            // The shown text without its trailing ellipsis must be a prefix of the whole message,
            // so the cut falls only at the end.
            EXPECT_TRUE(c.message.startsWith(line->text().chopped(1))) << c.what;
        }
    }
    // The status going away gives the message its room back.
    window.setMessageText(shortText);
    // Clearing the second status lets the short message be shown whole again.
    window.DisplayStateInfo(mnText, QString(), 2);
    EXPECT_EQ(line->text(), shortText);
}

namespace {
// A window whose periodic save fails the way a broken table would.
class ThrowingSaveWindow : public TfrmMain {
public:
    using TfrmMain::TfrmMain;
    bool throws = false;
    // Counts every call, including those that throw, so the test can see whether the timer fires
    // again.
    int saves = 0;
    // The counter goes up before the throw, so a save that throws is still counted.
    bool Save() override {
        ++saves;
        if (throws)
            throw std::runtime_error("broken table");
        return TfrmMain::Save();
    }
};
} // namespace

TEST_F(MainFixture, PeriodicSaveStopsAfterAnExceptionAndShowsEachFailureOnce) {
    ThrowingSaveWindow window(*session, options());
    auto* timer = window.findChild<QTimer*>(QStringLiteral("TimerSave"));
    ASSERT_NE(timer, nullptr);
    // The periodic save runs every 600000 ms, which is ten minutes.
    EXPECT_EQ(timer->interval(), 600000);
    ASSERT_TRUE(window.saveTimerActive());
    timer->setInterval(1);
    // start() restarts the timer with the new 1 ms interval.
    timer->start();

    // A failed write is shown, once per reason, and the timer keeps trying.
    config().SetSkinName(QStringLiteral("Plain"));
    {
        FailingWrites full(disk);
        (void)QTest::qWaitFor([&] { return window.saves >= 2; }, 2000);
        // Two or more failing saves show a single box, because each reason is shown only once.
        EXPECT_GE(window.saves, 2);
        EXPECT_TRUE(window.saveTimerActive());
        ASSERT_EQ(prompter.boxes.size(), 1);
        EXPECT_TRUE(prompter.boxes[0].text.contains(QStringLiteral("Config.db")));
    }
    window.throws = true;
    (void)QTest::qWaitFor([&] { return !window.saveTimerActive(); }, 2000);
    // After an exception the timer stays stopped, while a failed write leaves it running.
    EXPECT_FALSE(window.saveTimerActive()) << "switched off until the next start";
    const int saves = window.saves;
    QTest::qWait(20);
    // No call in the 20 ms after stopping confirms that the timer is really off.
    EXPECT_EQ(window.saves, saves);
    window.throws = false;
    // throws is reset first so the final save on close can write Hotkey.dat.
    window.close(); // the final save still runs
    EXPECT_TRUE(QFileInfo::exists(env.dataFolder() + QStringLiteral("Hotkey.dat")));
}

TEST_F(MainFixture, AfterStartPrompts) {
    // The backup reminder comes first and, cancelled, ends the handler.
    config().SetValue(cpBackupInterval, 7);
    // With the interval and the recorded last backup set, the fixed today makes the reminder due;
    // the expected text carries 12 as its number.
    config().SetText(cpLastBackup, QStringLiteral("12/1/26"));
    config().SetAsBool(cpStartMinimised, true);
    {
        TfrmMain window(*session, options({QStringLiteral("ss")}));
        QString reminded;
        // Returning false stands for the user cancelling the reminder.
        window.hooks().remindBackup = [&](const QString& message) {
            reminded = message;
            return false;
        };
        bool backup = false;
        window.hooks().openBackup = [&] { return backup = true; };
        window.showPlaced();
        // The start prompts wait on a timer after showPlaced; the test calls runStartPrompts
        // directly instead of waiting for it.
        EXPECT_TRUE(window.promptTimerActive());
        window.runStartPrompts();
        EXPECT_EQ(reminded, BackupReminderText(text(0, 85), 12, text(0, 86)));
        EXPECT_FALSE(backup);
        EXPECT_TRUE(window.isVisible()) << "cancelled: nothing further, not even the hide";
        reminded.clear();
        // A second call finds the prompts already done and shows nothing.
        window.runStartPrompts();
        EXPECT_TRUE(reminded.isEmpty()) << "runs once";
    }
    // No reminder: started from autostart with start-minimised, it hides to the tray.
    SetUp();
    config().SetValue(cpBackupInterval, 0);
    config().SetAsBool(cpStartMinimised, true);
    int conflicts = 0;
    {
        TfrmMain window(*session, options({QStringLiteral("ss")}));
        window.hooks().hotKeyConflicts = [&] { ++conflicts; };
        window.showPlaced();
        window.runStartPrompts();
        EXPECT_FALSE(window.isVisible());
        // With no reminder due, the hot-key conflict check runs exactly once, and the window hides
        // because of start-minimised and the argument.
        EXPECT_EQ(conflicts, 1);
    }
    // The Chinese interface gets the donation notice once, instead of the conflicts,
    // when there is a web site to donate through.
    SetUp();
    // conflicts is not reset, so it still holds 1 from the block above; an unchanged 1 after this
    // block means the conflicts hook was not called here.
    config().SetValue(cpBackupInterval, 0);
    config().SetLanguage(LangChinese);
    config().SetAsBool(cpDonationShown, false);
    // A server address is what gives the donation notice a site to point to.
    config().SetText(cpServerAddress, QStringLiteral("https://example.org/"));
    {
        TfrmMain window(*session, options());
        int donations = 0;
        window.hooks().donationPrompt = [&] { ++donations; };
        window.hooks().hotKeyConflicts = [&] { ++conflicts; };
        window.showPlaced();
        window.runStartPrompts();
        EXPECT_EQ(donations, 1);
        EXPECT_EQ(conflicts, 1);
        // The flag is stored, so the notice does not come again on a later start.
        EXPECT_TRUE(config().AsBool(cpDonationShown));
        EXPECT_TRUE(window.isVisible()) << "started by hand";
    }
}

namespace {

struct NotesPageInWindow : MainFixture {
    static THyDataGrid& list(QWidget& window) {
        // Dereferences the lookup, so it assumes the page's grid named FList exists.
        return *window.findChild<THyDataGrid*>(QStringLiteral("FList"));
    }
    static QPoint cellCentre(THyDataGrid& grid, int row, int column) {
        return grid.CellRect(row, column).center();
    }
    // Reads the row from the current category's table, as the page shows it.
    TRow* note(int row) { return session->notes().CreateFileDT(session->notes().TypeIndex())->Items(row); }
    QString bodyOf(int row) { return session->notes().ReadTextBody(note(row)).text; }
};

} // namespace

TEST_F(NotesPageInWindow, ThePageListsTheCategoryAndTheEditorWritesBackBeforeTheWindowCloses) {
    TfrmMain window(*session, options());
    window.showPlaced();
    auto* page = qobject_cast<NotesPage*>(child(window, "frmText"));
    ASSERT_NE(page, nullptr) << "the real page, not a stand-in";
    EXPECT_EQ(page->parentWidget(), window.pageContainer());
    ASSERT_TRUE(
        session->notes().CreateText(QStringLiteral("Older body"), -1, {}, 0, {}, QStringLiteral("Older")));
    ASSERT_TRUE(
        session->notes().CreateText(QStringLiteral("Newer body"), -1, {}, 0, {}, QStringLiteral("Newer")));
    EXPECT_EQ(page->ShownTable(), session->notes().CreateFileDT(session->notes().TypeIndex()));
    EXPECT_EQ(page->ShownTable()->ItemCount(), 2) << "the page follows the store";

    // The icon opens the note; the editor's first place is 20/8 off the cell on the screen.
    THyDataGrid& grid = list(window);
    // A click in column 0, the icon column, of row 1 opens the Older note in the editor.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 1, 0));
    TfrmTextEdit* editor = window.pageHost().launcher()->Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    auto* text = editor->findChild<QPlainTextEdit*>(QStringLiteral("txtEditor"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Older body"));
    const QRect cell = grid.CellRect(1, 0);
    const QRect cellOnScreen(grid.viewport()->mapToGlobal(cell.topLeft()), cell.size());
    // The expected position comes from the cell's rectangle mapped to the screen, the editor's
    // frame size and the screen's available area.
    const QPoint first = FirstEditorPosition(cellOnScreen, editor->frameGeometry().size(),
                                             editor->screen()->availableGeometry());
    EXPECT_EQ(editor->pos(), first);
    // The same position is stored in the configuration; the -100 defaults make a missing entry
    // fail the comparison.
    EXPECT_EQ(QPoint(config().ModuleValue(mnText, tcEditorLeft, -100),
                     config().ModuleValue(mnText, tcEditorTop, -100)),
              first);

    text->setPlainText(QStringLiteral("Edited in the editor"));
    // Closing the window writes the editor's text back to its note before the editor closes.
    window.close();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(bodyOf(1), QStringLiteral("Edited in the editor"));
    EXPECT_EQ(bodyOf(0), QStringLiteral("Newer body"));
    EXPECT_TRUE(prompter.boxes.isEmpty());
}

TEST_F(NotesPageInWindow, ANoteThatCannotBeWrittenKeepsTheEditorAndTheWindowOpen) {
    TfrmMain window(*session, options());
    window.showPlaced();
    ASSERT_TRUE(session->notes().CreateText(QStringLiteral("Kept body")));
    // With no current row, navigation opens no editor at all.
    window.pageHost().NavigateCurrent(); // no current row: nothing opens
    EXPECT_EQ(window.pageHost().launcher()->Editor(), nullptr);
    auto* page = qobject_cast<NotesPage*>(child(window, "frmText"));
    page->ShownTable()->SetRowIndex(0);
    window.pageHost().NavigateCurrent();
    TfrmTextEdit* editor = window.pageHost().launcher()->Editor();
    ASSERT_NE(editor, nullptr);
    editor->findChild<QPlainTextEdit*>(QStringLiteral("txtEditor"))->setPlainText(QStringLiteral("New text"));
    {
        FailingWrites full(disk);
        // With writes failing, the close is refused: the window and the editor both stay, and a
        // single box that is not a question is shown.
        window.close();
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(editor->isVisible()) << "the text is still there to save";
        ASSERT_EQ(prompter.boxes.size(), 1);
        EXPECT_FALSE(prompter.boxes[0].question);
    }
    // The stored body keeps its old text until a later write succeeds.
    EXPECT_EQ(bodyOf(0), QStringLiteral("Kept body"));
    // With writes working again, the same close writes the edited text and ends the window.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(bodyOf(0), QStringLiteral("New text"));
}

TEST_F(NotesPageInWindow, KeyHookMovesTheRowAndEnterOpensIt) {
    TfrmMain window(*session, options());
    window.showPlaced();
    for (const char* body : {"C", "B", "A"})
        ASSERT_TRUE(session->notes().CreateText(QLatin1String(body)));
    auto* page = qobject_cast<NotesPage*>(child(window, "frmText"));
    THyDataGrid& grid = list(window);
    // Key clicks reach the focus widget only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 0, 1)); // caption: copies
    ASSERT_EQ(page->ShownTable()->RowIndex(), 0);
    grid.setFocus();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Delivered to the focus widget as a key press from anywhere in the program.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(page->ShownTable()->RowIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_NE(window.pageHost().launcher()->Editor(), nullptr);
    EXPECT_EQ(window.pageHost()
                  .launcher()
                  ->Editor()
                  ->findChild<QPlainTextEdit*>(QStringLiteral("txtEditor"))
                  ->toPlainText(),
              QStringLiteral("B"));
    // The editor is bound to the note's number, here that of row 1.
    EXPECT_EQ(window.pageHost().launcher()->EditNumber(), NotesStore::NoteNumber(note(1)));
}

TEST_F(NotesPageInWindow, ASkinChangeRecoloursTheList) {
    TfrmMain window(*session, options());
    window.showPlaced();
    ASSERT_TRUE(session->notes().CreateText(QStringLiteral("Coloured")));
    THyDataGrid& grid = list(window);
    auto colours = [&] {
        // Row 0, column 1 is the caption cell, whose background and text colours come from the
        // skin.
        const THyCell cell = grid.FilledCell(0, 1);
        return std::pair{cell.Color, cell.FontColor};
    };
    EXPECT_EQ(colours(), std::pair(SkinColor(window.skins(), scListBackground), SkinColor(window.skins(), scListText)));
    const auto before = colours();
    // changeSkin takes the skin's table row, which rowOf looks up by name.
    window.changeSkin(window.skins().rowOf(QStringLiteral("Cool")));
    ASSERT_EQ(config().SkinName(), QStringLiteral("Cool"));
    EXPECT_EQ(colours(), std::pair(SkinColor(window.skins(), scListBackground), SkinColor(window.skins(), scListText)));
    EXPECT_NE(colours(), before) << "the skins' list colours differ";
}

namespace {

// A sync account as a setup leaves it, for a server where nobody listens.
void writeUnreachableSyncAccount(Session& session) {
    // The account file and the key are written with WriteProtectedFile under the installation key,
    // and Load must then accept them as a finished setup.
    const QString folder = session.syncAccount().SyncFolder();
    const QString key = session.config().InstallationKey();
    ASSERT_TRUE(QDir().mkpath(folder));
    // An interval of 0 means no timed rounds, so only the tray command starts one; the address is
    // loopback port 1, where nothing listens.
    const QString account = QStringLiteral(R"({"format":1,"url":"http://127.0.0.1:1/J/","user":"ann",)"
                                           R"("interval":0,"computer":"ab12cd34","name":"test"})");
    ASSERT_TRUE(WriteProtectedFile(folder + QStringLiteral("key"), QString::fromLatin1(QByteArray(32, 'k').toBase64()),
                                   key, false));
    ASSERT_TRUE(WriteProtectedFile(folder + QStringLiteral("account"), account, key, false));
    ASSERT_TRUE(session.syncAccount().Load());
}

} // namespace

TEST_F(MainFixture, TheTraysSyncNowRunsARoundAndTheMessageLineSaysWhyItFailed) {
    TfrmMain window(*session, options());
    // Links the scheduler's progress to the window's message line, and must stay alive for the
    // whole round.
    SyncStatusLine line(window, *session);
    window.tray().refreshMenu();
    QAction* sync = window.tray().items().action(QStringLiteral("muTraySyncNow"));
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->text(), session->texts().GetLangText(Texts::SyncNow));
    EXPECT_FALSE(sync->isEnabled()) << "not set up";

    writeUnreachableSyncAccount(*session);
    window.tray().refreshMenu();
    ASSERT_TRUE(sync->isEnabled());
    std::optional<SyncSummary> finished;
    // Connected before the trigger, with the window as context, so the finished signal cannot be
    // missed.
    QObject::connect(&session->sync(), &SyncScheduler::finished, &window,
                     [&finished](const SyncSummary& s) { finished = s; });
    sync->trigger();
    // The round starts at once, and the message line shows the sending text before any answer
    // comes.
    EXPECT_TRUE(session->sync().running());
    EXPECT_EQ(labelText(window, "lblMessage"), session->texts().GetLangText(Texts::SyncSending));
    window.tray().refreshMenu();
    EXPECT_FALSE(sync->isEnabled()) << "not while the round runs";
    QDeadlineTimer deadline(20000);
    // The failed connection reaches finished only through the event loop, so events are processed
    // in 20 ms steps for at most 20 s.
    while (!finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(finished);
    const SyncSummary summary = *finished;
    EXPECT_EQ(summary.error.kind, SyncError::Unreachable);
    // The detail begins with the request that failed, the PROPFIND to the account's log folder.
    EXPECT_TRUE(summary.error.detail.startsWith(QLatin1String("PROPFIND http://127.0.0.1:1/J/log/")))
        << qPrintable(summary.error.detail);
    // The message line says it in the interface's words, curl's inside.
    const auto lang = [this](TextId id) { return session->texts().GetLangText(id); };
    // The detail goes into SyncErrorServer, and that result goes into SyncFailed, both through
    // QString::arg.
    EXPECT_EQ(window.messageText(),
              lang(Texts::SyncFailed).arg(lang(Texts::SyncErrorServer).arg(summary.error.detail)));
    window.tray().refreshMenu();
    // Once the round has finished, the command is enabled again.
    EXPECT_TRUE(sync->isEnabled());
}
