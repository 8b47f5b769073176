#pragma once

#include "notes/ui/NotesPageRules.h"

#include <QRect>
#include <QString>

// What the notes page needs from the window around it: the status lines, the
// message boxes and the hot keys. The main window implements it.
class NotesPageHost {
public:
    virtual ~NotesPageHost() = default;
    // Status line 1 or 2 of the notes module; line 2 clears itself after a while.
    virtual void DisplayStateInfo(const QString& text, int line) = 0;
    // An information box with the program's title.
    virtual void ShowMessage(const QString& text) = 0;
    // A Yes/No question, No the default; true for Yes.
    virtual bool Confirm(const QString& text) = 0;
    // The main window must not hide itself while the header menu is open.
    virtual void SetAutoHideBlocked(bool blocked) { (void)blocked; }
    // Whether the clipboard holds text (the hint of the create-from-clipboard button).
    virtual bool ClipboardHasText() { return false; }
    // Hot-key rows 0 (capture) and 1 (append): modifiers (2 Ctrl, 4 Shift, 1 Alt), Qt key.
    struct HotKey {
        bool enabled = false;
        int modifiers = 0;
        int key = 0;
    };
    virtual HotKey HotKeyOf(int row) const {
        (void)row;
        return HotKey();
    }
};

// Opens notes in the note editor; the editor implements it.
class NoteEditorLauncher {
public:
    virtual ~NoteEditorLauncher() = default;
    // Opens row `row` of category `typeIndex`'s shown table; `cell` is the list cell it
    // was opened from in screen coordinates, or empty. False when it did not open.
    virtual bool OpenNote(int typeIndex, int row, const QRect& cell) = 0;
    // The note open in the editor: its category and number, -1 when none.
    virtual int EditTypeIndex() const { return -1; }
    virtual int EditNumber() const { return -1; }
    // True while the editor is shown and an external program edits its note.
    virtual bool ExternalEditing() const { return false; }
    virtual void RefreshIdle() {}
};

class NullNoteEditorLauncher : public NoteEditorLauncher {
public:
    bool OpenNote(int, int, const QRect&) override { return false; }
};

// The actions on notes that capture, search and the note actions carry out.
// The page decides when each is offered; these do the work. Every hook is a
// no-op until its owner overrides it.
class NotesPageActions {
public:
    virtual ~NotesPageActions() = default;
    virtual void CreateFromClipboard() {}
    virtual void CreateNewNote() {}
    virtual void ShowSearch(bool shown) { (void)shown; }
    virtual void AutoCaptureChanged(bool watching) { (void)watching; }
    virtual void CreateFromTextFiles() {}
    virtual void ClearCategory() {}
    // Tag 0: capture hot key, 1: append hot key.
    virtual void ExplainHotKey(int tag) { (void)tag; }
    virtual void DeleteNote() {}
    virtual void RestoreNote() {}
    virtual void PasteNote() {}
    virtual void CopyNote(NotesPageRules::CopyMode mode, bool withMessage) {
        (void)mode;
        (void)withMessage;
    }
    virtual void SetHighlight(bool on) { (void)on; }
    virtual void LockNote() {}
    virtual void UnlockNote() {}
    virtual void SaveNoteAs() {}
};
