/*
 * Defines the main window's three private event types, posts them, and carries out the task
 * events. Each eventType registers its type on the first call and returns that same value
 * afterwards. handle passes WMDoMisson to runTask and swallows the other two unhandled. runTask
 * maps task codes to platform session actions, to the slide to the left edge with its pause, or to
 * the update window through hooks the window sets.
 */
#include "app/MainTasks.h"

#include "app/Prompter.h"
#include "config/Texts.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFileInfo>

QEvent::Type WMDoMisson::eventType() {
    // Registered lazily on the first call; the number may differ between runs, so it is never
    // stored.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QEvent::Type WMDoGoPage::eventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QEvent::Type WMDoImage::eventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void PostDoMisson(QObject* window, int task, qintptr param) {
    // postEvent takes ownership of the event and delivers it later from the event loop, never
    // inside this call.
    QCoreApplication::postEvent(window, new WMDoMisson(task, param));
}

void PostDoGoPage(QObject* window, int module) {
    QCoreApplication::postEvent(window, new WMDoGoPage(module));
}

void PostDoImage(QObject* window) {
    QCoreApplication::postEvent(window, new WMDoImage());
}

MainTasks::MainTasks(Platform& platform, Prompter& prompter, QString userFolder)
    : FPlatform(platform), FPrompter(prompter), FUserFolder(std::move(userFolder)) {}

bool MainTasks::handle(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == WMDoMisson::eventType()) {
        const auto* task = static_cast<WMDoMisson*>(event);
        runTask(task->task(), task->param());
        return true;
    }
    // Go-page and image events are reported as handled without any action, so they never reach
    // QWidget::event.
    return type == WMDoGoPage::eventType() || type == WMDoImage::eventType();
}

void MainTasks::runTask(int task, qintptr param) {
    using Action = Platform::SessionAction;
    switch (task) {
    case mtSuspend:
        FPlatform.runSessionAction(Action::Suspend);
        break;
    case mtPowerOff:
        FPlatform.runSessionAction(Action::PowerOff);
        break;
    case mtRestart:
        FPlatform.runSessionAction(Action::Restart);
        break;
    case mtLogOff:
        FPlatform.runSessionAction(Action::LogOff);
        break;
    case mtLockScreen:
        FPlatform.runSessionAction(Action::LockScreen);
        break;
    case mtSlideLeft:
        // Already at the edge: no slide and no pause either.
        if (!WindowLeft || WindowLeft() == 0)
            break;
        // With no slide hook, only the pause runs.
        if (SlideToLeftEdge)
            SlideToLeftEdge();
        if (param > 0)
            FPlatform.wait(int(qMin<qintptr>(param, 10000)));
        break;
    case mtCheckUpdate:
        checkUpdate();
        break;
    // Unknown codes are ignored.
    default:
        break;
    }
}

// Nothing waits for installation any more (the program installs no updates), so the
// check always asks the server.
void MainTasks::checkUpdate() {
    if (ShowUpdateWindow)
        ShowUpdateWindow();
}
