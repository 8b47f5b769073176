#pragma once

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
    // The wait for the window the user came from to be in front again, and the
    // one before a docked window comes back.
    static constexpr int PasteWaitMs = 400;
    static constexpr int DockReturnWaitMs = 500;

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
    void toggleLock();
    // Writes a change between categories at once; says so when it could not.
    void saveNotes();
    // Appends a copy of `row` to `table`, padded to every note cell.
    void bodyError(int status);

    Session& FSession;
    CaptureService& FCapture;
    NotesActionsView& FView;
    // Owns the running imports, so that none outlives the actions.
    QObject FImports;
};
