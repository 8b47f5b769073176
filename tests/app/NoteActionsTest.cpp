/*
 * Drives NoteActions through the NotesActionsTest fixture, whose view, platform and unlock objects
 * script dialog answers, the focus, the clipboard and password prompts. Each test sets view->row
 * (and fields such as ctrl, yes, saveAs or answer) before calling an action. It then checks the
 * category tables, the body files on disk, the clipboard, the status lines and the recorded
 * prompts. Notes go in with fill(), which puts the last filled note at row 0. searchFor() builds
 * search results that the actions must keep in step with the notes they copy.
 */
#include "NotesActionsFixture.h"
#include "config/Config.h"
#include "config/Texts.h"
#include "notes/NoteRow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using NotesPageRules::CopyMode;

namespace {

// A file that cannot be opened reads as empty, so a missing file compares equal to an empty
// QByteArray.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// gtest's ASSERT_* returns from the function on failure, which is why this helper returns void.
// The open must succeed before any bytes are written.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class NoteActionsTestBase : public NotesActionsTest {
protected:
    // Search results holding copies of the given notes of `typeIndex`, as the search makes them.
    TDataTable& searchFor(int typeIndex, std::initializer_list<int> rows) {
        // Replaces any earlier results, so a second call destroys the table a previous call
        // returned; references to that table must not be used afterward.
        results = std::make_unique<TDataTable>();
        for (int r : rows) {
            TRow* hit = results->AddItem(table(typeIndex).Items(r), true);
            // Padding to ncCells makes sure the ncCategory cell exists before it is written.
            while (hit->ItemCount() < NotesStore::ncCells)
                hit->AddItem(QString());
            // Each hit records the category it came from as a number, which the actions read back
            // to find the stored note.
            hit->Items(NotesStore::ncCategory)->SetText(QString::number(typeIndex));
        }
        // view->search only points at the table, while the fixture keeps ownership through
        // results.
        view->search = results.get();
        return *results;
    }
    bool locked(int typeIndex, int row) { return NoteRow(table(typeIndex).Items(row)).locked(); }
    std::unique_ptr<TDataTable> results;
};

using NoteActionsTest = NoteActionsTestBase;

TEST_F(NoteActionsTest, DeletedNoteWaitsInTheRecycleBinAndComesBackWithItsText) {
    fill(ordinary(), {"second", "first"});
    // The path is taken before the delete so the file can be tracked through the recycle bin and
    // back.
    const QString path = notes().BodyPath(table(ordinary()).Items(0));
    view->row = 0;
    actions->DeleteNote();
    ASSERT_EQ(table(ordinary()).ItemCount(), 1);
    ASSERT_EQ(table(bin()).ItemCount(), 1);
    // ncOrigin records the category the note came from, which RestoreNote uses to send it back.
    EXPECT_EQ(cell(bin(), 0, NotesStore::ncOrigin), QString::number(ordinary()));
    EXPECT_TRUE(QFileInfo::exists(path));

    notes().SetTypeIndex(bin());
    view->row = 0;
    actions->RestoreNote();
    EXPECT_EQ(table(bin()).ItemCount(), 0);
    ASSERT_EQ(table(ordinary()).ItemCount(), 2);
    // The restored note comes back at row 1, after "second".
    EXPECT_EQ(body(ordinary(), 1), "first");

    // Deleting inside the recycle bin is for good.
    notes().SetTypeIndex(ordinary());
    view->row = 1;
    actions->DeleteNote();
    notes().SetTypeIndex(bin());
    view->row = 0;
    actions->DeleteNote();
    EXPECT_EQ(table(bin()).ItemCount(), 0);
    // The body file survived the first delete, and only the delete inside the bin removes it.
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Delete, Delete, Delete: each time the next note is the current one.
TEST_F(NoteActionsTest, AfterDeleteTheNextNoteIsCurrent) {
    // Rows start as a, b, c. Deleting b leaves c at row 1. Deleting c, the last row, moves the
    // current row back to 0.
    fill(ordinary(), {"c", "b", "a"});
    view->row = 1;
    actions->DeleteNote();
    EXPECT_EQ(view->row, 1);
    EXPECT_EQ(caption(ordinary(), 1), "c");
    actions->DeleteNote();
    EXPECT_EQ(view->row, 0) << "the last row gone: the one before it";
    actions->DeleteNote();
    EXPECT_EQ(table(ordinary()).ItemCount(), 0);
    EXPECT_EQ(table(bin()).ItemCount(), 3);
}

TEST_F(NoteActionsTest, RestoringIntoADeletedCategoryUsesTheFirstCategory) {
    fill(3, {"orphan"});
    view->row = 0;
    actions->DeleteNote();
    table(bin());
    // The note's category is marked deleted only after the note reached the bin, so the restore
    // finds its origin gone.
    notes().TypeDT().Items(3)->Items(NotesStore::tcDeleted)->SetText("1");
    notes().SetTypeIndex(bin());
    view->row = 0;
    actions->RestoreNote();
    ASSERT_EQ(table(0).ItemCount(), 1);
    EXPECT_EQ(body(0, 0), "orphan");
    EXPECT_EQ(table(3).ItemCount(), 0);
}

TEST_F(NoteActionsTest, LockedNoteIsDeletedOnlyAfterThePassword) {
    unlock->SetUnlockKey(SecretText(pw));
    fill(ordinary(), {"hidden"});
    ASSERT_EQ(notes().SetNoteLocked(table(ordinary()).Items(0), true), BodyStatus::Ok);
    // With the key forgotten, the first delete prompts, gets no answer and keeps the note. The
    // second delete prompts again, gets pw and goes through, which makes two prompts in all.
    unlock->Forget();
    view->row = 0;
    actions->DeleteNote();
    EXPECT_EQ(table(ordinary()).ItemCount(), 1);
    unlock->answer = pw;
    actions->DeleteNote();
    EXPECT_EQ(table(ordinary()).ItemCount(), 0);
    EXPECT_EQ(unlock->prompts, 2);
}

TEST_F(NoteActionsTest, SearchHitsCarryEveryChangeToTheirNote) {
    fill(ordinary(), {"other", "found"});
    TDataTable& hits = searchFor(ordinary(), {0});
    view->row = 0;

    actions->SetHighlight(true);
    // The highlight is written into both the stored row and the search hit, and the action clears
    // the current row, so the next step selects it again.
    EXPECT_EQ(cell(ordinary(), 0, NotesStore::ncHighlight), QString::number(0xA6FFFF));
    EXPECT_EQ(hits.Items(0)->Items(NotesStore::ncHighlight)->Text(), QString::number(0xA6FFFF));
    EXPECT_EQ(view->row, -1);

    view->row = 0;
    unlock->answer = pw;
    // Locking also marks the hit, and the body still reads because the key is held after the
    // prompt.
    actions->LockNote();
    EXPECT_TRUE(locked(ordinary(), 0));
    EXPECT_TRUE(NoteRow(hits.Items(0)).locked());
    EXPECT_EQ(body(ordinary(), 0), "found");

    actions->DeleteNote();
    EXPECT_EQ(hits.ItemCount(), 0);
    ASSERT_EQ(table(ordinary()).ItemCount(), 1);
    EXPECT_EQ(caption(ordinary(), 0), "other");
    ASSERT_EQ(table(bin()).ItemCount(), 1);
    EXPECT_EQ(cell(bin(), 0, NotesStore::ncOrigin), QString::number(ordinary()));
    // The category cell is cleared on the row that goes into the bin.
    EXPECT_EQ(cell(bin(), 0, NotesStore::ncCategory), "");

    // Restored from the results: the hit stays and names its new category.
    TDataTable& binHits = searchFor(bin(), {0});
    view->row = 0;
    actions->RestoreNote();
    EXPECT_EQ(table(bin()).ItemCount(), 0);
    EXPECT_EQ(table(ordinary()).ItemCount(), 2);
    EXPECT_EQ(binHits.Items(0)->Items(NotesStore::ncCategory)->Text(), QString::number(ordinary()));
}

TEST_F(NoteActionsTest, LockingAsksOnceThenTogglesWithTheKey) {
    fill(ordinary(), {"private"});
    view->row = 0;

    // Declining the explanation question ends the lock before any password prompt.
    view->lockContinue = false;
    actions->LockNote();
    EXPECT_FALSE(locked(ordinary(), 0));
    EXPECT_EQ(unlock->prompts, 0);

    view->lockContinue = true;
    view->lockNotRemind = true;
    // The "do not remind" choice is saved even though the password prompt is cancelled.
    actions->LockNote(); // prompt cancelled
    EXPECT_FALSE(locked(ordinary(), 0));
    EXPECT_TRUE(session->config().ModuleBool(mnText, tcNoLockPrompt));

    unlock->answer = pw;
    view->questions.clear();
    actions->LockNote();
    EXPECT_TRUE(view->questions.isEmpty()) << "the explanation was turned off";
    EXPECT_TRUE(locked(ordinary(), 0));
    EXPECT_EQ(view->status[2], lang(7, 31));
    unlock->Forget();
    // Once the key is forgotten, the body file reads back as Locked, so locking encrypts what is
    // stored.
    EXPECT_EQ(notes().ReadTextBody(table(ordinary()).Items(0)).status, BodyStatus::Locked);

    unlock->SetUnlockKey(SecretText(pw));
    const int prompts = unlock->prompts;
    actions->UnlockNote();
    // With the key already held, unlocking asks for nothing and shows status text 7/32.
    EXPECT_EQ(unlock->prompts, prompts) << "the key is held: nothing asked";
    EXPECT_FALSE(locked(ordinary(), 0));
    EXPECT_EQ(view->status[2], lang(7, 32));
    unlock->Forget();
    EXPECT_EQ(body(ordinary(), 0), "private");
}

TEST_F(NoteActionsTest, CopyModesPickCaptionOrContent) {
    // After filling, row 0 is "Body text" and row 1 is blank ("   ").
    fill(ordinary(), {"   ", "Body text"});
    const struct {
        int row;
        CopyMode mode;
        bool ctrl;
        const char* clipboard;
        int statusText;
    } cases[] = {
        {0, CopyMode::Content, false, "Body text", 2},
        {0, CopyMode::Caption, false, "Body text", 3},
        {0, CopyMode::ContentOrCaption, false, "Body text", 2},
        {0, CopyMode::ContentOrCaption, true, "Body text", 3}, // the caption, which reads the same
        {1, CopyMode::ContentOrCaption, false, "", 3},         // blank body: caption
    };
    // Row 0's caption is set to match its body, so the first cases can check only which status
    // text appears.
    table(ordinary()).Items(0)->Items(0)->SetText("Body text");
    for (const auto& c : cases) {
        view->row = c.row;
        view->ctrl = c.ctrl;
        platform->setClipboardText("before");
        actions->CopyNote(c.mode, true);
        // For row 1 the expected text is that row's caption, so the empty clipboard field of the
        // last case is not used.
        const QString expected = c.row == 1 ? caption(ordinary(), 1) : QString::fromUtf8(c.clipboard);
        EXPECT_EQ(platform->clipboardText(), expected) << c.row << int(c.mode) << c.ctrl;
        EXPECT_EQ(view->status[2], lang(7, c.statusText)) << c.row << int(c.mode) << c.ctrl;
    }
    // Ctrl turns content into caption: with a caption that differs from the body.
    table(ordinary()).Items(0)->Items(0)->SetText("Caption");
    view->row = 0;
    view->ctrl = true;
    actions->CopyNote(CopyMode::ContentOrCaption, false);
    EXPECT_EQ(platform->clipboardText(), "Caption");
}

TEST_F(NoteActionsTest, CopiedTextHasLinuxLineEnds) {
    fill(ordinary(), {"one\r\ntwo\r\n"});
    view->row = 0;
    actions->CopyNote(CopyMode::Content, false);
    // Each "\r\n" becomes "\n" on the way to the clipboard.
    EXPECT_EQ(platform->clipboardText(), "one\ntwo\n");
}

TEST_F(NoteActionsTest, UnreadableOrCancelledNotesLeaveTheClipboardAlone) {
    fill(ordinary(), {"text"});
    view->row = 0;
    // Overwriting the body file makes the note unreadable, so the copy reports message 7/89 and
    // leaves "before" in place.
    writeBytes(notes().BodyPath(table(ordinary()).Items(0)), "garbage");
    platform->setClipboardText("before");
    actions->CopyNote(CopyMode::Content, true);
    EXPECT_EQ(platform->clipboardText(), "before");
    EXPECT_EQ(view->messages, QStringList{lang(7, 89)});

    fill(ordinary(), {"secret"});
    unlock->SetUnlockKey(SecretText(pw));
    ASSERT_EQ(notes().SetNoteLocked(table(ordinary()).Items(0), true), BodyStatus::Ok);
    unlock->Forget();
    // Copying the caption of a locked note still asks for the password, and so does pasting; both
    // are cancelled, so there are two prompts and no change.
    actions->CopyNote(CopyMode::Caption, true);
    actions->PasteNote();
    EXPECT_EQ(platform->clipboardText(), "before");
    EXPECT_TRUE(platform->pastes().isEmpty());
    EXPECT_EQ(unlock->prompts, 2);
}

TEST_F(NoteActionsTest, ALockedNotesTextLeavesMarkedSecretAndNotForLong) {
    fill(ordinary(), {"public", "private"}); // the last filled comes first
    unlock->SetUnlockKey(SecretText(pw));
    ASSERT_EQ(notes().SetNoteLocked(table(ordinary()).Items(0), true), BodyStatus::Ok);
    // 50 ms is short enough for the 2 s QTRY waits below to see the clear.
    session->clipboard().SecretClearMs = 50;

    // Copied on purpose: marked, then gone.
    view->row = 0;
    actions->CopyNote(CopyMode::Content, true);
    EXPECT_EQ(platform->clipboardText(), "private");
    EXPECT_TRUE(platform->ownCopyIsSecret());
    QTRY_COMPARE_WITH_TIMEOUT(platform->clipboardText(), QString(), 2000);

    // Pasted into another program: the same.
    actions->PasteNote();
    EXPECT_EQ(platform->pastes(), QStringList{"private"});
    EXPECT_TRUE(platform->ownCopyIsSecret());
    QTRY_COMPARE_WITH_TIMEOUT(platform->clipboardText(), QString(), 2000);

    // What was copied after it stays, ours or another program's.
    actions->CopyNote(CopyMode::Content, true);
    // Several secret copies and an outside copy come before the final public copy.
    platform->copyFromOutside("copied elsewhere");
    actions->CopyNote(CopyMode::Content, true);
    view->row = 1;
    actions->CopyNote(CopyMode::Content, true);
    EXPECT_FALSE(platform->ownCopyIsSecret());
    // The wait outlasts every earlier clear timer, and the public text survives them, so a timer
    // clears only the secret copy it started with.
    QTest::qWait(200);
    EXPECT_EQ(platform->clipboardText(), "public");
}

TEST_F(NoteActionsTest, PasteWaitsForTheFocusToLeaveThenTypesAndComesBackOnlyWhenDocked) {
    fill(ordinary(), {"to paste"});
    view->row = 0;
    // The focus leaves at once: no longer wait than the settling moment.
    actions->PasteNote();
    EXPECT_EQ(platform->pastes(), QStringList{"to paste"});
    // The window hides, then returns ("back") after the paste. Because the focus left at once,
    // only the settle time is waited.
    EXPECT_EQ(view->events, (QStringList{"hide", "back"}));
    EXPECT_EQ(platform->waitedMs(), PasteService::SettleMs);
    EXPECT_TRUE(view->status[2].isEmpty()) << "no message";

    session->config().SetAsBool(cpDockingMode, true);
    view->events.clear();
    view->active = true;
    actions->PasteNote();
    EXPECT_EQ(view->events, (QStringList{"hide", "back", "show"}));
    // Docked, the window shows again, and the wait adds up to the settle time, then the dock
    // return wait, then a second settle time.
    EXPECT_EQ(platform->waitedMs(), 2 * PasteService::SettleMs + PasteService::DockReturnWaitMs);
}

// Sway ignores minimising: the window kept the focus and Ctrl+V went into it.
TEST_F(NoteActionsTest, PasteNeverTypesIntoItsOwnWindowAndLeavesTheNoteOnTheClipboard) {
    fill(ordinary(), {"to paste"});
    view->row = 0;
    view->keepsFocus = true;
    actions->PasteNote();
    EXPECT_TRUE(platform->pastes().isEmpty());
    EXPECT_EQ(platform->clipboardText(), "to paste");
    // When the focus never leaves, the window shows again after FocusWaitMs, nothing is typed, and
    // the note stays on the clipboard with status text 7/94.
    EXPECT_EQ(view->events, (QStringList{"hide", "show"}));
    EXPECT_EQ(view->status[2], lang(7, 94));
    EXPECT_EQ(platform->waitedMs(), PasteService::FocusWaitMs) << "a bounded wait";

    // The focus leaves late, within the time: still pasted.
    view->status.clear();
    int polls = 0;
    // The fifth wait drops the focus, so the poll keeps going until the focus leaves or the time
    // runs out.
    platform->OnWait = [&](int) {
        if (++polls == 5)
            view->active = false;
    };
    actions->PasteNote();
    EXPECT_EQ(platform->pastes(), QStringList{"to paste"});
    EXPECT_TRUE(view->status[2].isEmpty());
}

TEST_F(NoteActionsTest, TerminalsGetCtrlShiftVAndTheSettingChoosesTheKeys) {
    using K = Platform::PasteKeys;
    fill(ordinary(), {"ls -l"});
    view->row = 0;
    const struct {
        const char* setting;
        const char* appId;
        // An empty setting or "auto" chooses keys from the foreground app id, which gives
        // Ctrl+Shift+V for terminals. Settings are matched without regard to case, and an unknown
        // setting such as "nonsense" falls back to detection.
        K keys;
    } cases[] = {
        {"", "foot", K::CtrlShiftV},
        {"", "org.gnome.Terminal", K::CtrlShiftV},
        {"", "Gnome-terminal", K::CtrlShiftV},
        {"", "Xfce4-terminal", K::CtrlShiftV},
        {"", "Alacritty", K::CtrlShiftV},
        {"", "kitty", K::CtrlShiftV},
        {"auto", "gedit", K::CtrlV},
        {"", "org.gnome.TextEditor", K::CtrlV},
        {"", "", K::CtrlV},
        {"ctrl+v", "foot", K::CtrlV},
        {"Ctrl+Shift+V", "gedit", K::CtrlShiftV},
        {"shift+insert", "foot", K::ShiftInsert},
        {"nonsense", "foot", K::CtrlShiftV},
    };
    for (const auto& c : cases) {
        session->config().SetPasteKeys(QString::fromUtf8(c.setting));
        platform->setForegroundAppId(QString::fromUtf8(c.appId));
        view->active = true;
        actions->PasteNote();
        ASSERT_FALSE(platform->pasteKeys().isEmpty());
        EXPECT_EQ(platform->pasteKeys().last(), c.keys) << c.setting << " " << c.appId;
    }
    // Keys that could not be sent: the note waits, and the status line names the right keys.
    platform->setKeysWork(false);
    session->config().SetPasteKeys(QString());
    platform->setForegroundAppId("foot");
    view->active = true;
    actions->PasteNote();
    EXPECT_EQ(view->status[2], session->texts().GetLangText(Texts::NoteOnClipboardPasteTerminal));
    EXPECT_EQ(platform->clipboardText(), "ls -l");
}

TEST_F(NoteActionsTest, WithoutPasteKeysTheNoteWaitsOnTheClipboardAndTheWindowStays) {
    platform->setCanPaste(false);
    fill(ordinary(), {"to paste by hand"});
    view->row = 0;
    actions->PasteNote();
    EXPECT_EQ(platform->clipboardText(), "to paste by hand");
    EXPECT_TRUE(platform->pastes().isEmpty());
    // Without paste keys, the window is never hidden and the note waits on the clipboard with
    // status text 7/94.
    EXPECT_TRUE(view->events.isEmpty()) << "not hidden";
    EXPECT_EQ(view->status[2], lang(7, 94));
}

TEST_F(NoteActionsTest, SaveAsWritesUtf8ForLinuxToolsAndAsksBeforeOverwriting) {
    fill(ordinary(), {"Grüße\r\nzwei"});
    table(ordinary()).Items(0)->Items(0)->SetText("a/b:c?");
    view->row = 0;
    QDir(dir.path()).mkpath("out.d");
    view->saveAs = dir.path() + "/out.d/report";
    actions->SaveNoteAs();
    // "/", ":" and "?" each become "_" in the suggested file name.
    EXPECT_EQ(view->suggestedName, "a_b_c_");
    const QString saved = dir.path() + "/out.d/report.txt";
    // ".txt" is added to a name without an extension, and the text is written as UTF-8 without a
    // byte order mark, with "\r\n" turned into "\n".
    EXPECT_EQ(readBytes(saved), QString("Grüße\nzwei").toUtf8()) << "no mark, \\n line ends";

    writeBytes(saved, "keep me");
    view->yes = false;
    actions->SaveNoteAs();
    // Answering no to the overwrite question (12/53) keeps the existing file.
    EXPECT_EQ(view->questions, QStringList{lang(12, 53)});
    EXPECT_EQ(readBytes(saved), "keep me");

    view->saveAs.clear();
    actions->SaveNoteAs();
    // A cancelled save dialog asks no further question.
    EXPECT_EQ(view->questions.size(), 1);
}

// An ordinary category empties into the recycle bin; only the bin empties for good.
TEST_F(NoteActionsTest, EmptyingACategoryKeepsItsLockedNotes) {
    // After filling, the rows read c, locked 2, b, locked 1, a, so rows 1 and 3 are the locked
    // notes, and row 0 is "c", whose body path is kept.
    fill(ordinary(), {"a", "locked 1", "b", "locked 2", "c"});
    unlock->SetUnlockKey(SecretText(pw));
    for (int row : {1, 3})
        ASSERT_EQ(notes().SetNoteLocked(table(ordinary()).Items(row), true), BodyStatus::Ok);
    const QString gone = notes().BodyPath(table(ordinary()).Items(0));

    view->yes = false;
    actions->ClearCategory();
    // Declining the question leaves all five notes in place.
    EXPECT_EQ(table(ordinary()).ItemCount(), 5);

    view->yes = true;
    actions->ClearCategory();
    EXPECT_EQ(view->questions.last(), lang(11, 30) + "\n\n" + lang(11, 31));
    ASSERT_EQ(table(ordinary()).ItemCount(), 2);
    EXPECT_EQ(caption(ordinary(), 0), "locked 2");
    EXPECT_EQ(caption(ordinary(), 1), "locked 1");
    EXPECT_TRUE(QFileInfo::exists(gone));
    // The three unlocked notes move to the bin in their old order (c, b, a), and c's body file
    // stays on disk.
    ASSERT_EQ(table(bin()).ItemCount(), 3);
    EXPECT_EQ(caption(bin(), 0), "c");
    EXPECT_EQ(caption(bin(), 2), "a");

    // Written at once, as one change.
    {
        FixedUnlockKey none;
        // A second store opened without a key reads both tables from disk, which shows the clear
        // was saved before returning.
        NotesStore reread(notes().DataFolder(), notes().Environment(), none);
        reread.Open();
        EXPECT_EQ(reread.CreateFileDT(ordinary())->ItemCount(), 2);
        EXPECT_EQ(reread.CreateFileDT(bin())->ItemCount(), 3);
    }

    notes().SetTypeIndex(bin());
    actions->ClearCategory();
    // Clearing the bin asks a different question (12/70 and 7/86) and deletes the body files.
    EXPECT_EQ(view->questions.last(), lang(12, 70) + "\n\n" + lang(7, 86));
    EXPECT_EQ(table(bin()).ItemCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(gone));
}

TEST_F(NoteActionsTest, ImportFilesTheLastFileFirstAndReportsTheUnreadable) {
    const QString folder = dir.path() + "/in/";
    QDir().mkpath(folder);
    writeBytes(folder + "a.txt", "alpha");
    // The byte order mark is stripped, so the note body is "beta".
    writeBytes(folder + "b.log", "\xEF\xBB\xBF"
                                 "beta");
    writeBytes(folder + "empty.txt", "");
    writeBytes(folder + "c.txt", "gamma");
    notes().SetTypeIndex(ordinary());
    actions->CreateFromTextFiles(
        {folder + "a.txt", folder + "b.log", folder + "empty.txt", folder + "missing.txt", folder + "c.txt"});
    // Imports run in the background, so the test waits until none is left running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions->ImportsRunning() == 0; }));

    TDataTable& t = table(ordinary());
    ASSERT_EQ(t.ItemCount(), 3);
    // Files are imported in reverse order, so the last file ends up at row 0. Each caption is the
    // file's base name.
    EXPECT_EQ(caption(ordinary(), 0), "c");
    EXPECT_EQ(caption(ordinary(), 1), "b");
    EXPECT_EQ(caption(ordinary(), 2), "a");
    EXPECT_EQ(body(ordinary(), 1), "beta");
    EXPECT_EQ(cell(ordinary(), 2, NotesStore::ncSourceFile), folder + "a.txt");
    // One warning names the count and every file left out, with its reason.
    EXPECT_TRUE(view->messages.isEmpty());
    // Text 7/97 is filled in with the imported count and the given count: 3 of 5 here.
    const QString summary = lang(7, 97).arg(3).arg(5);
    EXPECT_EQ(view->status[1], summary);
    ASSERT_EQ(view->warnings.size(), 1);
    const QStringList lines = view->warnings[0].split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], summary);
    EXPECT_EQ(lines[2], lang(7, 98));
    EXPECT_EQ(lines[3], "\"" + folder + "empty.txt\": " + lang(7, 5));
    EXPECT_TRUE(lines[4].startsWith("\"" + folder + "missing.txt\""));
    // The busy state is set once for the whole import and cleared when it ends.
    EXPECT_EQ(view->events, (QStringList{"busy", "idle"}));

    // Dropped on the recycle bin, files stay there.
    notes().SetTypeIndex(bin());
    actions->CreateFromTextFiles({folder + "a.txt"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions->ImportsRunning() == 0; }));
    EXPECT_EQ(table(bin()).ItemCount(), 1);
    EXPECT_EQ(view->warnings.size(), 1) << "no warning when every file came in";
    EXPECT_EQ(view->status[1], lang(7, 97).arg(1).arg(1));
}

TEST_F(NoteActionsTest, ImportFromTheDialogTakesItsFilesAndCancelDoesNothing) {
    notes().SetTypeIndex(ordinary());
    // With no file list, the open dialog is used; it returns nothing here, so nothing happens and
    // no busy state is shown.
    actions->CreateFromTextFiles();
    EXPECT_TRUE(view->events.isEmpty());
    writeBytes(dir.path() + "/x.txt", "x");
    view->openFiles = {dir.path() + "/x.txt"};
    actions->CreateFromTextFiles();
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions->ImportsRunning() == 0; }));
    EXPECT_EQ(table(ordinary()).ItemCount(), 1);
}
