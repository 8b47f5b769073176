#pragma once

#include <QString>
#include <QUrl>

// What the note editor needs from the main window and the desktop. The editor
// library does not link the application; the main window implements this.
// Every call has a harmless default so that tests override only what they watch.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    // Configuration properties 40 and 41.
    virtual bool IsTopMost() const { return false; }
    virtual bool IsDocking() const { return false; }
    // Task 88: the docked main window slides to the screen edge and pauses.
    virtual void SlideLeft(int pauseMs) { (void)pauseMs; }
    // The cover of the notes page while an external program edits a note.
    virtual void ShowOverlay(bool on) { (void)on; }
    // Before the editor copies or cuts: the clipboard watcher's ignore-next-change
    // flag := its watch flag, so that the copy does not come back as a new note.
    virtual void PrepareOwnCopy() {}
    // Whether a process runs the program at this full path.
    virtual bool IsProgramRunning(const QString& path) const {
        (void)path;
        return false;
    }
    virtual bool OpenUrl(const QUrl& url) {
        (void)url;
        return false;
    }
    // The editor was minimised: the main window's notes page takes the focus
    // when the main window is shown.
    virtual void EditorMinimised() {}
};
