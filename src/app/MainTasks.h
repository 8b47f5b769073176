#pragma once

#include "config/TextId.h"

#include <QEvent>
#include <QString>
#include <functional>

class Platform;
class Prompter;
class QObject;

// The main window's private messages, posted as queued events so that a sender never
// runs the task inside its own call.

// A task by code (below); `param` is the pause in milliseconds of task 88.
class WMDoMisson : public QEvent {
public:
    WMDoMisson(int task, qintptr param) : QEvent(eventType()), FTask(task), FParam(param) {}
    static QEvent::Type eventType();
    int task() const { return FTask; }
    qintptr param() const { return FParam; }

private:
    int FTask;
    qintptr FParam;
};

// Show the page of a module (the low byte); this edition has one page and ignores it.
class WMDoGoPage : public QEvent {
public:
    explicit WMDoGoPage(int module) : QEvent(eventType()), FModule(module & 0xFF) {}
    static QEvent::Type eventType();
    int module() const { return FModule; }

private:
    int FModule;
};

// The screenshot module's message; ignored in this edition.
class WMDoImage : public QEvent {
public:
    WMDoImage() : QEvent(eventType()) {}
    static QEvent::Type eventType();
};

enum MainTask {
    mtSuspend = 12,
    mtPowerOff = 14,
    mtRestart = 16,
    mtLogOff = 18,
    mtLockScreen = 20,
    mtSlideLeft = 88,
    mtCheckUpdate = 99,
};

void PostDoMisson(QObject* window, int task, qintptr param = 0);
void PostDoGoPage(QObject* window, int module);
void PostDoImage(QObject* window);

// Carries out the private messages; the window's event() hands each event here first.
class MainTasks {
public:
    MainTasks(Platform& platform, Prompter& prompter, QString userFolder);

    // An interface text.
    std::function<QString(TextId id)> LangText;
    // The window's left edge, and its slide to the left screen edge.
    std::function<int()> WindowLeft;
    std::function<void()> SlideToLeftEdge;
    // Shows the online update window, creating it when there is none.
    std::function<void()> ShowUpdateWindow;

    // True when `event` was one of the three messages (whatever it did).
    bool handle(QEvent* event);
    void runTask(int task, qintptr param);

private:
    void checkUpdate();

    Platform& FPlatform;
    Prompter& FPrompter;
    QString FUserFolder;
};
