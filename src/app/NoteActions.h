#pragma once

#include "app/PasteService.h"
#include "config/TextId.h"
#include "notes/ui/NotesPageServices.h"

#include <QObject>
#include <QString>
#include <QStringList>

class CaptureService;
class NotesActionsView;
class Session;
class TDataTable;
class TRow;

// The notes list's and header menu's actions on the current row of the shown
// list, in category mode and in search mode (where each change also reaches the
// note in its category, found by number). The UI thread only.
class NoteActions : public NotesPageActions {
public:
    static constexpr int HighlightColour = 0xA6FFFF; // pale yellow, 0x00BBGGRR

    NoteActions(Session& session, CaptureService& capture, NotesActionsView& view);

    void CreateFromClipboard() override;
    void CreateNewNote() override;
    void ShowSearch(bool shown) override;
    void AutoCaptureChanged(bool watching) override;
    void CreateFromTextFiles() override;
    void ClearCategory() override;
    void ExplainHotKey(int tag) override;
    void DeleteNote() override;
    void RestoreNote() override;
    void PasteNote() override;
    void CopyNote(NotesPageRules::CopyMode mode, bool withMessage) override;
    void SetHighlight(bool on) override;
    void LockNote() override;
    void UnlockNote() override;
    void SaveNoteAs() override;

    // The search panel's owner: entering and leaving search mode go there.
    NotesPageActions* Search = nullptr;

    // Pastes a text into the program the user came from (see PasteService); every
    // paste of the program goes through here.
    PasteService::Result PasteText(const QString& text, bool secret = false) { return FPaste.PasteText(text, secret); }

    // Files each path as a note of the current category; the last ends up first.
    // The files are read on a worker: the window keeps turning, the status line
    // counts them, and the report comes when they are filed.
    void CreateFromTextFiles(const QStringList& files);
    // Imports still reading or filing.
    int ImportsRunning() const { return int(FImports.children().size()); }
    // A caption as a file name: the characters file systems or shells trip over become "_".
    static QString FileNameFor(const QString& caption);

private:
    QString text(TextId id) const;
    TRow* current() const;
    // The prompt and the dialogs run the event loop, where the list may change
    // (a request from jotctl, a capture): rows are found again by note number
    // after each. The row of the shown list, with its index; nullptr when gone.
    TRow* shownNote(int number, int* index = nullptr) const;
    // The note a search hit stands for, in its category; the row itself in category mode.
    TRow* inCategory(TRow* row) const;
    int categoryOf(const TRow* row) const;
    bool lockCheck(const TRow* row);
    bool copy(const TRow* row, NotesPageRules::CopyMode mode, bool withMessage);
    // The text a copy of `row` takes; false (with the error shown) when its body cannot be read.
    bool textOf(const TRow* row, NotesPageRules::CopyMode* mode, QString* text);
    void toggleLock();
    // Writes a change between categories at once; says so when it could not.
    void saveNotes();
    // Appends a copy of `row` to `table`, padded to every note cell.
    void bodyError(int status);

    Session& FSession;
    CaptureService& FCapture;
    NotesActionsView& FView;
    PasteService FPaste;
    // Owns the running imports, so that none outlives the actions.
    QObject FImports;
};
