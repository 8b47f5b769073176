/*
 * Checks MainTasks, which runs numbered tasks for the main window, against a fake platform and
 * prompter. The fixture stubs language texts, window position, sliding to the left edge and the
 * update window with lambdas that count calls, so each test sees which side effects a task code
 * causes. Tasks run directly through runTask or are posted as events that a window passes to
 * handle when the event loop delivers them.
 */
#include "app/MainTasks.h"

#include "TestSupport.h"
#include "FakePlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Action = Platform::SessionAction;

class MainTasksTest : public testing::Test {
protected:
    void SetUp() override {
        // Language texts come back as group/number, so any shown text names its own id.
        tasks.LangText = [](TextId id) { return QStringLiteral("%1/%2").arg(id.group).arg(id.number); };
        tasks.WindowLeft = [this] { return left; };
        tasks.SlideToLeftEdge = [this] {
            ++slides;
            left = 0;
        };
        tasks.ShowUpdateWindow = [this] { ++updateWindows; };
    }
    QString userFolder() const { return dir.path() + "/"; }

    QTemporaryDir dir;
    FakePlatform platform;
    FakePrompter prompter;
    // Declared after dir, platform and prompter so it is built after them; userFolder reads dir,
    // which must already exist.
    MainTasks tasks{platform, prompter, userFolder()};
    // The window starts 120 pixels from the left, so the first slide has somewhere to go.
    int left = 120;
    int slides = 0;
    int updateWindows = 0;
};

TEST_F(MainTasksTest, SessionTasksGoToTheDesktopAndOtherCodesDoNothing) {
    // None of these codes has any effect: no session action, slide, update window, wait or message
    // box.
    for (int code : {0, 1, 11, 13, 19, 21, 87, 98, 100, -12})
        tasks.runTask(code, 300);
    EXPECT_TRUE(platform.sessionActions().isEmpty());
    EXPECT_EQ(slides + updateWindows, 0);
    EXPECT_EQ(platform.waitedMs(), 0);
    EXPECT_TRUE(prompter.boxes.isEmpty());

    for (int code : {12, 14, 16, 18, 20})
        tasks.runTask(code, 0);
    // Codes 12, 14, 16, 18 and 20 map in that order to suspend, power off, restart, log off and
    // lock screen.
    EXPECT_EQ(platform.sessionActions(), (QList<Action>{Action::Suspend, Action::PowerOff, Action::Restart,
                                                        Action::LogOff, Action::LockScreen}));
}

TEST_F(MainTasksTest, SlideLeftMovesThenPausesButNotAtTheEdge) {
    tasks.runTask(mtSlideLeft, 300);
    EXPECT_EQ(slides, 1);
    // The second argument of runTask is the pause in milliseconds after the slide.
    EXPECT_EQ(platform.waitedMs(), 300);

    // Already at left 0: no slide and no pause at all.
    tasks.runTask(mtSlideLeft, 300);
    EXPECT_EQ(slides, 1);
    EXPECT_EQ(platform.waitedMs(), 300);
}

TEST_F(MainTasksTest, UpdateCheckOpensTheUpdateWindowEvenWithALeftoverInstallList) {
    // An install list of an older version is no reason to say "installs at the next
    // start": nothing installs it.
    ASSERT_TRUE(QDir().mkpath(userFolder() + "Update"));
    ASSERT_TRUE(WriteFileBytes(userFolder() + "Update/Update.dat", "list"));
    // The stale Update.dat written above neither stops the update window nor brings up a message
    // box.
    tasks.runTask(mtCheckUpdate, 0);
    EXPECT_EQ(updateWindows, 1);
    EXPECT_TRUE(prompter.boxes.isEmpty());
}

// A window whose event() hands the messages to the dispatcher, as the main window does.
class TaskWindow : public QObject {
public:
    explicit TaskWindow(MainTasks& tasks) : FTasks(tasks) {}
    int handled = 0;
    // Events accepted by handle are counted and consumed; all others go on to QObject.
    bool event(QEvent* e) override {
        if (FTasks.handle(e)) {
            ++handled;
            return true;
        }
        return QObject::event(e);
    }

private:
    MainTasks& FTasks;
};

TEST_F(MainTasksTest, PostedMessagesRunLaterFromTheEventLoop) {
    TaskWindow window(tasks);
    PostDoMisson(&window, mtLockScreen);
    PostDoMisson(&window, mtSlideLeft, 300);
    PostDoGoPage(&window, 0x107); // low byte 7: the notes page, nothing to switch here
    PostDoImage(&window);
    EXPECT_TRUE(platform.sessionActions().isEmpty());
    EXPECT_EQ(slides, 0);
    // Nothing runs at posting time; sendPostedEvents delivers all four, and only the lock screen
    // and the slide leave visible effects.
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(window.handled, 4);
    EXPECT_EQ(platform.sessionActions(), QList<Action>{Action::LockScreen});
    EXPECT_EQ(slides, 1);
    EXPECT_EQ(WMDoGoPage(0x107).module(), 7);
    // Three distinct event types of their own.
    EXPECT_NE(WMDoMisson::eventType(), WMDoGoPage::eventType());
    EXPECT_NE(WMDoGoPage::eventType(), WMDoImage::eventType());
    EXPECT_GE(int(WMDoMisson::eventType()), int(QEvent::User));
}

} // namespace
