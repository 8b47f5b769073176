#pragma once

#include <QString>
#include <QStringList>

// What the text module and the main window ask of the notes page. The page implements
// it; until it does, the module treats every call as done and the key hook as absent.
class NotesPageEntry {
public:
    virtual ~NotesPageEntry() = default;

    virtual void RefreshInteface() = 0;
    virtual void RefreshSkin() = 0;
    virtual void RefreshIdle() = 0;
    // False when a table could not be written; `errors` says which.
    virtual bool Save(QStringList* errors) = 0;
    // Shows or hides the watch mark; the flag itself is the configuration's.
    virtual void SetAutoCapture(bool on) = 0;
    virtual void CreateFromClipboard() = 0;
    virtual void QuickNotes() = 0;
    // Mode 0 files the selection as a new note, 1 appends it to the category's first.
    virtual void CaptureByHK(int mode, const QString& sourceText, const QString& title) = 0;
    virtual void CreateFromTextFiles(const QStringList& files) = 0;
    // Closes the note editor window when it is shown.
    virtual void CloseSubForms() = 0;
    // False while the note editor shows a locked note: the interface lock waits then.
    virtual bool LockMayCount() const = 0;
    virtual void FocusList() = 0;
};

// The notes list as the application-wide key hook sees it.
class NotesListKeys {
public:
    virtual ~NotesListKeys() = default;
    virtual bool ListHasFocus() const = 0;
    // Opens the current note.
    virtual void NavigateCurrent() = 0;
    // Moves the current row when the list has the focus; true when the key was used.
    virtual bool UpDown(bool up) = 0;
};
