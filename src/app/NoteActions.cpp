/*
 * Carries out the notes page's actions on the current row of the shown list: delete and restore,
 * lock and unlock, highlight, copy, paste, save as, emptying a category and importing text files,
 * while the capture items are passed on to CaptureService. Each action starts from current() and
 * keeps only the note number across any prompt or dialog, then looks the row up again with
 * shownNote. In search mode a change is also made to the same note in its category table, found
 * through inCategory. Moves between categories are written at once through saveNotes, and body
 * failures reach the user through bodyError.
 */
#include "app/NoteActions.h"

#include "app/CaptureService.h"
#include "app/ImportRun.h"
#include "app/NotesActionsView.h"
#include "app/Session.h"
#include "config/Config.h"
#include "config/Texts.h"
#include "notes/NoteRow.h"
#include "notes/NotesImport.h"
#include "util/FileUtils.h"
#include "util/LineEnds.h"

#include <QFileInfo>
#include <QSet>

using NotesPageRules::CopyMode;

NoteActions::NoteActions(Session& session, CaptureService& capture, NotesActionsView& view)
    : FSession(session), FCapture(capture), FView(view), FPaste(session, view) {}

QString NoteActions::text(TextId id) const {
    return FSession.texts().GetLangText(id);
}

// The row under the view's current index, or nullptr when no table is shown or the index is -1 or
// past the end, as index 3 of a 3-row table is.
TRow* NoteActions::current() const {
    TDataTable* shown = FView.ShownTable();
    const int index = FView.CurrentRow();
    return shown && index >= 0 && index < shown->ItemCount() ? shown->Items(index) : nullptr;
}

// A linear scan of the shown table by note number; a negative number, a missing table or no match
// gives nullptr, and `index` is written only on a match.
TRow* NoteActions::shownNote(int number, int* index) const {
    TDataTable* shown = FView.ShownTable();
    for (int i = 0; number >= 0 && shown && i < shown->ItemCount(); ++i) {
        if (NotesStore::NoteNumber(shown->Items(i)) == number) {
            if (index)
                *index = i;
            return shown->Items(i);
        }
    }
    return nullptr;
}

// In search mode each hit carries its own category; in category mode every row belongs to the
// store's current TypeIndex.
int NoteActions::categoryOf(const TRow* row) const {
    return FView.SearchMode() ? NoteRow(row).category() : FSession.notes().TypeIndex();
}

// In search mode the table of the hit's category comes from CreateFileDT and is scanned for the
// same number; nullptr when the number is negative or no row matches.
TRow* NoteActions::inCategory(TRow* row) const {
    if (!FView.SearchMode() || !row)
        return row;
    const int number = NotesStore::NoteNumber(row);
    TDataTable* table = number >= 0 ? FSession.notes().CreateFileDT(categoryOf(row)) : nullptr;
    for (int i = 0; table && i < table->ItemCount(); ++i)
        if (NotesStore::NoteNumber(table->Items(i)) == number)
            return table->Items(i);
    return nullptr;
}

// Unlocked notes, and any note while a key is held, pass at once; otherwise the answer to the key
// request decides, and that request may run the event loop.
bool NoteActions::lockCheck(const TRow* row) {
    UnlockKeyHolder& key = FSession.unlockKey();
    if (!NoteRow(row).locked() || key.HasKey())
        return true;
    return key.RequestUnlockKey();
}

// Three messages: Locked, WriteFailed, and every other status gets the generic "unusable, nothing
// done" text.
void NoteActions::bodyError(int status) {
    switch (BodyStatus(status)) {
    case BodyStatus::Locked:
        FView.ShowMessage(text(Texts::NoteLockedUnlockToRetry));
        break;
    case BodyStatus::WriteFailed:
        FView.ShowMessage(text(Texts::NoteNotWrittenNothingChanged));
        break;
    default:
        FView.ShowMessage(text(Texts::NoteTextUnusableNothingDone));
        break;
    }
}

// ---- Capture ---------------------------------------------------------------

void NoteActions::CreateFromClipboard() {
    FCapture.CreateFromClipboard();
}

void NoteActions::CreateNewNote() {
    FCapture.CreateNewNote();
}

// Without a search panel owner set, showing or hiding the search does nothing.
void NoteActions::ShowSearch(bool shown) {
    if (Search)
        Search->ShowSearch(shown);
}

// The watch flag lives in the configuration, where the watcher reads it.
void NoteActions::AutoCaptureChanged(bool) {}

void NoteActions::ExplainHotKey(int tag) {
    FCapture.ExplainHotKey(tag);
}

// ---- Delete and restore ------------------------------------------------------

void NoteActions::DeleteNote() {
    // The number is kept so that the row can be found again after lockCheck's prompt.
    TRow* row = current();
    if (!row)
        return;
    const int number = NotesStore::NoteNumber(row);
    if (!lockCheck(row))
        return;
    int index = -1;
    row = shownNote(number, &index);
    if (!row)
        return;
    NotesStore& notes = FSession.notes();
    TDataTable& shown = *FView.ShownTable();
    // The count before tells whether the row really left the list; deleting index 4 of 5 rows
    // leaves 4 and selects index 3.
    const int before = shown.ItemCount();
    // A note already in the recycle bin is removed for good; a note from any other category moves
    // into the bin.
    if (categoryOf(row) == notes.RecycleBinIndex())
        notes.RemoveText(shown, index, true);
    else
        notes.RecycleText(shown, index);
    // At once, as one change: a move waiting in memory would be split by the next single-table write.
    saveNotes();
    FView.RefreshList();
    // The next note becomes the current one, so that Delete can be pressed again.
    if (shown.ItemCount() < before && shown.ItemCount() > 0)
        FView.SelectRow(qMin(index, shown.ItemCount() - 1));
}

void NoteActions::saveNotes() {
    if (!FSession.notes().Save())
        FView.ShowMessage(text(Texts::ChangeNotWrittenRetried));
}

// Only a row of the recycle bin can be restored; in search mode the note in the bin's own table is
// restored when found, otherwise the hit itself.
void NoteActions::RestoreNote() {
    TRow* row = current();
    NotesStore& notes = FSession.notes();
    const int bin = notes.RecycleBinIndex();
    if (!row || categoryOf(row) != bin)
        return;
    TRow* note = inCategory(row);
    const int target = notes.RestoreText(note ? note : row);
    // A negative target means nothing was restored, so nothing is saved or redrawn.
    if (target < 0)
        return;
    saveNotes();
    // The search hit takes the category it returned to, so that the list shows where it went.
    if (FView.SearchMode())
        MutableNoteRow(row).setCategory(target);
    FView.RefreshList();
}

// ---- Lock, highlight ---------------------------------------------------------

void NoteActions::LockNote() {
    // Lock and Unlock both flip the current state of the note, so either item acts as a toggle.
    toggleLock();
}

void NoteActions::UnlockNote() {
    toggleLock();
}

void NoteActions::toggleLock() {
    TRow* row = current();
    if (!row)
        return;
    const int number = NotesStore::NoteNumber(row);
    UnlockKeyHolder& key = FSession.unlockKey();
    Configuration& config = FSession.config();
    // Without a key, the explanation comes first unless the user chose not to be reminded, then
    // the key request; a cancel at either step ends the action.
    if (!key.HasKey()) {
        if (!config.ModuleBool(mnText, tcNoLockPrompt)) {
            bool notRemind = false;
            if (!FView.ConfirmLocking(text(Texts::AskLockWithPassword), &notRemind))
                return;
            // The "don't remind" choice is stored only when the explanation was confirmed.
            config.SetModuleBool(mnText, tcNoLockPrompt, notRemind);
        }
        if (!key.RequestUnlockKey() || !key.HasKey())
            return;
        // Both dialogs ran the event loop, so the row is found again by its number.
        row = shownNote(number);
        if (!row)
            return;
    }
    TRow* note = inCategory(row);
    if (!note)
        return;
    // The new state is taken from the note in its category, which holds the body.
    const bool lock = !NoteRow(note).locked();
    const BodyStatus status = FSession.notes().SetNoteLocked(note, lock);
    // On any failure the message is shown and neither row's lock flag changes.
    if (status != BodyStatus::Ok) {
        bodyError(int(status));
        return;
    }
    // In search mode the hit is a separate row, so it gets the same flag for the list to show.
    if (note != row)
        MutableNoteRow(row).setLocked(lock);
    FView.Status(text(lock ? Texts::NoteLocked : Texts::NoteUnlocked), 2);
    FView.RefreshList();
}

void NoteActions::SetHighlight(bool on) {
    TRow* row = current();
    if (!row)
        return;
    // Colour 0 clears the highlight; the hit and, in search mode, the note in its category both
    // get it.
    const int colour = on ? HighlightColour : 0;
    MutableNoteRow(row).setHighlight(colour);
    if (TRow* note = inCategory(row); note && note != row)
        MutableNoteRow(note).setHighlight(colour);
    FView.ClearSelection();
}

// ---- Copy, paste, save as ------------------------------------------------------

bool NoteActions::textOf(const TRow* row, CopyMode* mode, QString* result) {
    // Caption mode never reads the body. Otherwise ContentOrCaption resolves to Content when the
    // text has a non-space character and Ctrl is not held, else to Caption, and the resolved mode
    // goes back through `mode`; a body of only "  \n" copies the caption.
    if (!row)
        return false;
    if (*mode != CopyMode::Caption) {
        const BodyRead body = FSession.notes().ReadTextBody(row);
        if (!body.readable()) {
            bodyError(int(body.status));
            return false;
        }
        // Other programs on Linux take "\n" line ends.
        const QString content = WithLfLineEnds(body.text);
        if (*mode == CopyMode::ContentOrCaption)
            *mode = !content.trimmed().isEmpty() && !FView.CtrlHeld() ? CopyMode::Content : CopyMode::Caption;
        if (*mode == CopyMode::Content) {
            *result = content;
            return true;
        }
    }
    *result = NoteRow(row).caption();
    return true;
}

// `mode` may be changed by textOf, so the branch below follows what was really taken.
bool NoteActions::copy(const TRow* row, CopyMode mode, bool withMessage) {
    QString content;
    if (!textOf(row, &mode, &content))
        return false;
    if (mode == CopyMode::Content) {
        // A locked note's text leaves marked, and not for long.
        if (NoteRow(row).locked())
            FSession.clipboard().setSecretText(content);
        else
            FSession.clipboard().setText(content);
        if (withMessage)
            FView.Status(text(Texts::NoteTextCopied), 2);
    } else {
        // Captions always go to the clipboard as plain text, even for a locked note.
        FSession.clipboard().setText(content);
        if (withMessage)
            FView.Status(text(Texts::CaptionCopied), 2);
    }
    return true;
}

void NoteActions::CopyNote(CopyMode mode, bool withMessage) {
    const TRow* row = current();
    const int number = NotesStore::NoteNumber(row);
    // The row is found again after lockCheck, which may have prompted.
    if (row && lockCheck(row))
        copy(shownNote(number), mode, withMessage);
}

void NoteActions::PasteNote() {
    const TRow* row = current();
    const int number = NotesStore::NoteNumber(row);
    if (!row || !lockCheck(row))
        return;
    const TRow* shown = shownNote(number);
    CopyMode mode = CopyMode::ContentOrCaption;
    QString pasted;
    if (!textOf(shown, &mode, &pasted))
        return;
    // The paste is marked secret only when a locked note's content, not its caption, is pasted.
    FPaste.PasteText(pasted, mode == CopyMode::Content && NoteRow(shown).locked());
}

QString NoteActions::FileNameFor(const QString& caption) {
    QString name = caption;
    for (QChar c : QStringLiteral("<>:\"|?\\/"))
        name.replace(c, u'_');
    return name;
}

void NoteActions::SaveNoteAs() {
    const TRow* row = current();
    const int number = NotesStore::NoteNumber(row);
    // The row is found again after the prompt and replaces `row` for the caption.
    if (!row || !lockCheck(row) || !(row = shownNote(number)))
        return;
    QString file = FView.AskSaveFileName(FileNameFor(NoteRow(row).caption()),
                                         text(Texts::TextFilesFilter) + QStringLiteral(" (*.txt)"));
    if (file.isEmpty())
        return;
    // ".txt" is added only when the file name part has no dot: "notes" becomes "notes.txt",
    // "notes.md" stays, and a dot in a folder name does not count.
    if (!QFileInfo(file).fileName().contains(u'.'))
        file += QStringLiteral(".txt");
    if (QFileInfo::exists(file) && !FView.Confirm(text(Texts::AskOverwriteFile)))
        return;
    // The save and overwrite dialogs ran the event loop, so the row is found again before its body
    // is read.
    if (!(row = shownNote(number)))
        return;
    const BodyRead body = FSession.notes().ReadTextBody(row);
    if (!body.readable()) {
        bodyError(int(body.status));
        return;
    }
    // The body is written as read, without the "\n" line ends that a copy gets.
    if (!WriteUtf8File(file, body.text))
        FView.ShowMessage(text(Texts::FileNotWritten) + file);
}

// ---- Empty a category, import ------------------------------------------------

void NoteActions::ClearCategory() {
    TDataTable* shown = FView.ShownTable();
    // Search results are not a category, so there is nothing to empty in search mode, nor in an
    // empty list.
    if (!shown || FView.SearchMode() || shown->ItemCount() == 0)
        return;
    NotesStore& notes = FSession.notes();
    // Only the recycle bin is emptied for good; any other category into the bin.
    const bool bin = notes.TypeIndex() == notes.RecycleBinIndex();
    if (!FView.Confirm(bin ? text(Texts::AskDeleteEveryNote) + QStringLiteral("\n\n") +
                                 text(Texts::NotesDeletedForGood)
                           : text(Texts::AskRecycleEveryNote) + QStringLiteral("\n\n") +
                                 text(Texts::NotesGoToRecycleBin)))
        return;
    // The current category is emptied and written at once, then shown again from the top.
    notes.EmptyCategory(notes.TypeIndex());
    saveNotes();
    FView.ShowCategory(notes.TypeIndex(), true);
}

void NoteActions::CreateFromTextFiles() {
    const QString filter =
        text(Texts::TextFilesFilter) +
        QStringLiteral(" (*.txt *.csv *.log *.htm *.html *.shtml *.xml *.ini *.bat *.js *.css);;") +
        text(Texts::AllFilesFilter) + QStringLiteral(" (*)");
    const QStringList files = FView.AskOpenFileNames(filter);
    if (!files.isEmpty())
        CreateFromTextFiles(files);
}

void NoteActions::CreateFromTextFiles(const QStringList& files) {
    // The window stays busy until the finished handler clears it; leaving search makes the shown
    // list the target category.
    FView.SetBusy(true);
    FView.LeaveSearch();
    FView.Status(QString(), 2);
    // The target is fixed now, so that the report shows the category the files went into even if
    // the user switches meanwhile.
    const int target = FSession.notes().TypeIndex();
    // Parented to FImports, the run counts in ImportsRunning until deleteLater removes it.
    auto* run = new ImportRun(FSession.notes(), FSession.texts().TextCodePage(), &FImports);
    // Whether filing is held is taken from the session once, at the start.
    run->FilingHeld = FSession.SyncPaused;
    // With `run` as the context, both handlers are disconnected when the run is destroyed.
    QObject::connect(run, &ImportRun::progress, run, [this](int done, int total) {
        FView.Status(text(Texts::ImportingFile) + QStringLiteral(" %1 / %2").arg(done).arg(total), 1);
    });
    QObject::connect(run, &ImportRun::finished, run, [this, run, files, target](const NotesImport::Result& result) {
        run->deleteLater();
        // One report at the end: a box per file would stop the import at every failure.
        QStringList failed;
        QSet<QString> unread;
        for (const NotesImport::Failure& failure : result.failures) {
            failed << u'"' + failure.path + QStringLiteral("\": ") + text(Texts::FileEmptyOrUnreadable);
            unread.insert(failure.path);
        }
        // When the notes could not be saved, every file not already reported as unreadable is
        // named too: of three files with one unreadable, three lines result.
        if (!result.saved()) {
            for (const QString& path : files)
                if (!unread.contains(path))
                    failed << u'"' + path + QStringLiteral("\": ") + text(Texts::NoteNotWrittenNothingChanged);
        }
        FView.ShowCategory(target, true);
        const QString summary = text(Texts::ImportedCount).arg(result.imported).arg(result.total);
        FView.Status(summary, 1);
        FView.SetBusy(false);
        if (!failed.isEmpty())
            FView.ShowWarning(summary + QStringLiteral("\n\n") + text(Texts::FilesNotImported) + u'\n' +
                              failed.join(u'\n'));
    });
    run->Start(files, target);
}
