#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class TfrmMain;

// The main window's saving and closing: the ten-minute save, each save failure shown
// once, a close that asks before it loses what could not be written, and one final
// save when the window closes, is destroyed or the application quits. What a save
// writes is the window's Save(), which calls save() here.
class MainLifecycle {
public:
    explicit MainLifecycle(TfrmMain& window);

    // Starts the ten-minute save.
    void startSaving();
    // The final save at the application's end; everything written when the desktop
    // session asks, in case it ends us hard.
    void followApplication();

    // Writes the window's place and every changed table. False when something could not
    // be written; each failure is logged, and shown once unless the window is closing.
    bool save();
    // The window's close: false leaves it open (the update window is open and the user
    // stays, the open note could not be written, or a failed save and the user keeps
    // the window). True after the final save.
    bool closeRequested();
    // The final save, once, and only after the window has loaded.
    void finish();

    bool saveTimerActive() const { return FTimerSave.isActive(); }
    // Runs before the final save: the window stops what would act during it.
    std::function<void()> StopWork;

private:
    void onTimerSave();
    void showSaveFailure(const QStringList& errors);

    TfrmMain& W;
    QTimer FTimerSave;
    bool FFinished = false;
    bool FClosing = false; // the close's own save asks instead of showing its failure
    QString FSaveErrorShown;
};
