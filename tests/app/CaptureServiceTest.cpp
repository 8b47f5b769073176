/*
 * Exercises CaptureService through the NotesActionsTest fixture. Its fake platform supplies the
 * foreground selection, window title, clipboard, waits and sounds, and its fake view records pages
 * shown, messages, events and status lines. The cases cover capturing a selection into the drafts,
 * appending to the first note of a category, notes from the clipboard, quick notes and clipboard
 * watching. They also cover the texts that explain hot keys and desktop gaps. Each test drives the
 * service through its public calls and then checks the notes tables and the fakes.
 */
#include "NotesActionsFixture.h"
#include "config/Config.h"
#include "config/Texts.h"
#include "app/HotKeyTable.h"

using CaptureTest = NotesActionsTest;

TEST_F(CaptureTest, CaptureFilesTheSelectionInTheDraftsWithTheWindowTitle) {
    // Once from an ordinary category and once from the recycle bin: either way the note lands in
    // the drafts, which become the category shown.
    for (int shownFirst : {ordinary(), bin()}) {
        notes().SetTypeIndex(shownFirst);
        const int before = table(drafts()).ItemCount();
        platform->setForegroundSelection("selected in the editor");
        platform->setForegroundTitle("notes.txt - Editor");
        // Cleared each round so the check sees only this capture's page change.
        view->goPages.clear();

        ASSERT_TRUE(capture->CaptureByHK(CaptureService::Capture)) << shownFirst;
        EXPECT_EQ(notes().TypeIndex(), drafts());
        ASSERT_EQ(table(drafts()).ItemCount(), before + 1);
        EXPECT_EQ(body(drafts(), 0), "selected in the editor");
        EXPECT_EQ(cell(drafts(), 0, NotesStore::ncSource), "notes.txt - Editor");
        EXPECT_EQ(view->shown.last(), drafts());
        EXPECT_EQ(view->goPages, QList<int>{CaptureService::GoPageAfterCapture});
        EXPECT_EQ(platform->sounds().last(), capture->SoundFile());
    }
    // A copy that arrives at once is not waited for.
    EXPECT_EQ(platform->waitedMs(), 0);
}

TEST_F(CaptureTest, NothingSelectedMakesNoNoteAndSkipsTheNextChangeWhileWatching) {
    session->config().SetWatchClipboard(true);
    notes().SetTypeIndex(ordinary());
    EXPECT_FALSE(capture->CaptureByHK(CaptureService::Capture));
    EXPECT_EQ(table(drafts()).ItemCount(), 0);
    EXPECT_TRUE(platform->sounds().isEmpty());
    EXPECT_TRUE(view->shown.isEmpty());
    EXPECT_EQ(notes().TypeIndex(), ordinary());
    // With nothing copied, capture waits out the whole copy timeout and leaves the watcher set to
    // ignore the next clipboard change.
    EXPECT_EQ(platform->waitedMs(), ClipboardWatcher::kCopyTimeoutMs);
    EXPECT_TRUE(session->clipboard().IgnoreNextChange());
}

TEST_F(CaptureTest, ACopyThatComesLateIsStillCaptured) {
    // OnWait runs on each wait; the copy appears once 1200 ms have been waited, and capture stops
    // waiting right then, so no more time is counted.
    platform->OnWait = [&](int) {
        if (platform->waitedMs() >= 1200)
            platform->copyFromOutside("slow program");
    };
    ASSERT_TRUE(capture->CaptureByHK(CaptureService::Capture));
    EXPECT_EQ(body(drafts(), 0), "slow program");
    EXPECT_EQ(platform->waitedMs(), 1200);
}

TEST_F(CaptureTest, AppendExtendsTheFirstNoteOrStartsOneAndIsRefusedInTheRecycleBin) {
    // fill leaves "first" at row 0, and append extends that note after a CRLF; the note count
    // stays at two.
    fill(ordinary(), {"older", "first"});
    platform->setForegroundSelection("more");
    ASSERT_TRUE(capture->CaptureByHK(CaptureService::Append));
    EXPECT_EQ(body(ordinary(), 0), "first\r\nmore");
    EXPECT_EQ(table(ordinary()).ItemCount(), 2);
    EXPECT_EQ(view->shown.last(), ordinary());

    // Category 2 holds no notes, so append starts one whose caption is the appended text.
    notes().SetTypeIndex(2);
    ASSERT_TRUE(capture->CaptureByHK(CaptureService::Append));
    ASSERT_EQ(table(2).ItemCount(), 1);
    EXPECT_EQ(caption(2, 0), "more");

    notes().SetTypeIndex(bin());
    const int sounds = int(platform->sounds().size());
    EXPECT_FALSE(capture->CaptureByHK(CaptureService::Append));
    EXPECT_EQ(table(bin()).ItemCount(), 0);
    // Refused in the recycle bin: one message, the window brought up ("show"), no sound and no
    // note.
    EXPECT_EQ(view->messages, QStringList{lang(7, 87)});
    EXPECT_EQ(view->events, QStringList{"show"});
    EXPECT_EQ(platform->sounds().size(), sounds);
}

TEST_F(CaptureTest, AppendToALockedNoteWhosePromptIsCancelledChangesNothing) {
    unlock->SetUnlockKey(SecretText(pw));
    fill(ordinary(), {"hidden"});
    // Locking needs the key; Forget then drops it so that append has to prompt, and the prompt
    // counts as cancelled.
    ASSERT_EQ(notes().SetNoteLocked(table(ordinary()).Items(0), true), BodyStatus::Ok);
    unlock->Forget();
    platform->setForegroundSelection("more");
    EXPECT_FALSE(capture->CaptureByHK(CaptureService::Append));
    EXPECT_EQ(unlock->prompts, 1);
    EXPECT_TRUE(platform->sounds().isEmpty());
    EXPECT_TRUE(view->messages.isEmpty());
    // The key is given again only so the body can be read for the check.
    unlock->SetUnlockKey(SecretText(pw));
    EXPECT_EQ(body(ordinary(), 0), "hidden");
}

TEST_F(CaptureTest, AppendOverADamagedFirstNoteSaysSoAndKeepsIt) {
    fill(ordinary(), {"first"});
    const QString path = notes().BodyPath(table(ordinary()).Items(0));
    // Replaces the body file with bytes that do not read as a body; append must refuse with a
    // message and leave the file as it was.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a body");
    file.close();
    platform->setForegroundSelection("more");
    EXPECT_FALSE(capture->CaptureByHK(CaptureService::Append));
    EXPECT_EQ(view->messages, QStringList{lang(7, 89)});
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "not a body");
}

TEST_F(CaptureTest, ClipboardAndNewNoteGoToTheDraftsFromTheRecycleBin) {
    notes().SetTypeIndex(bin());
    platform->copyFromOutside("from the clipboard");
    ASSERT_TRUE(capture->CreateFromClipboard());
    EXPECT_EQ(body(drafts(), 0), "from the clipboard");
    EXPECT_EQ(view->shown.first(), drafts());

    notes().SetTypeIndex(bin());
    ASSERT_TRUE(capture->CreateNewNote());
    EXPECT_EQ(caption(drafts(), 0), lang(7, 6));
    EXPECT_EQ(body(drafts(), 0), "");
    // The new note is selected at row 0 and opened in the editor, unlike the clipboard note.
    EXPECT_EQ(view->row, 0);
    EXPECT_EQ(view->opened, (QList<QPair<int, int>>{{drafts(), 0}})) << "Ctrl+N opens the editor on it";
    // One sound for each of the two notes made.
    EXPECT_EQ(platform->sounds().size(), 2);
    EXPECT_EQ(table(bin()).ItemCount(), 0);

    // An ordinary category keeps the note; an empty clipboard makes none.
    notes().SetTypeIndex(ordinary());
    // The clipboard still holds the earlier text, so a note is made in this category; an empty
    // clipboard text is then refused.
    ASSERT_TRUE(capture->CreateFromClipboard());
    EXPECT_EQ(table(ordinary()).ItemCount(), 1);
    platform->copyFromOutside("");
    EXPECT_FALSE(capture->CreateFromClipboard());
    EXPECT_EQ(table(ordinary()).ItemCount(), 1);
}

TEST_F(CaptureTest, QuickNoteOpensAnEmptyDraftWithoutSound) {
    notes().SetTypeIndex(ordinary());
    ASSERT_TRUE(capture->QuickNotes());
    EXPECT_EQ(notes().TypeIndex(), drafts());
    EXPECT_EQ(caption(drafts(), 0), lang(7, 6));
    EXPECT_EQ(cell(drafts(), 0, NotesStore::ncSize), "0");
    EXPECT_EQ(body(drafts(), 0), "");
    EXPECT_EQ(view->opened, (QList<QPair<int, int>>{{drafts(), 0}}));
    EXPECT_EQ(view->events, QStringList{"front"});
    EXPECT_TRUE(platform->sounds().isEmpty());
}

TEST_F(CaptureTest, WatchingCapturesOutsideCopiesButNotOurOwnNorSecrets) {
    ClipboardWatcher& watcher = session->clipboard();
    // Stubs the watcher as loaded and sends each capture it triggers into CreateFromClipboard.
    watcher.IsLoaded = [] { return true; };
    watcher.OnCapture = [this] { capture->CreateFromClipboard(); };
    session->config().SetWatchClipboard(true);
    fill(ordinary(), {"a note"});
    view->row = 0;

    // Copying one of our own notes fills the clipboard, but the watcher does not file it again.
    actions->CopyNote(NotesPageRules::CopyMode::Content, true);
    EXPECT_EQ(platform->clipboardText(), "a note");
    EXPECT_EQ(table(ordinary()).ItemCount(), 1);
    // A second argument of true marks the copy as a secret, which is skipped until
    // cpCaptureSecrets is set.
    platform->copyFromOutside("password", true);
    EXPECT_EQ(table(ordinary()).ItemCount(), 1);
    platform->copyFromOutside("outside");
    ASSERT_EQ(table(ordinary()).ItemCount(), 2);
    EXPECT_EQ(body(ordinary(), 0), "outside");

    session->config().SetAsBool(cpCaptureSecrets, true);
    platform->copyFromOutside("password", true);
    EXPECT_EQ(table(ordinary()).ItemCount(), 3);

    session->config().SetWatchClipboard(false);
    platform->copyFromOutside("unwatched");
    EXPECT_EQ(table(ordinary()).ItemCount(), 3);
    // The capture hot key works with watching off.
    platform->setForegroundSelection("by hot key");
    EXPECT_TRUE(capture->CaptureByHK(CaptureService::Capture));
}

TEST_F(CaptureTest, HotKeyExplanationNamesTheKeyOfItsRow) {
    // Row 0 keeps its default key; once row 1 is given 'k', its text shows "Ctrl+Alt+K" and
    // ExplainHotKey puts that text in a message.
    EXPECT_EQ(capture->ExplainHotKeyText(0), lang(7, 9) + " [Ctrl+Alt+1] " + lang(7, 10));
    session->hotKeys().setKey(1, 'k');
    capture->ExplainHotKey(1);
    EXPECT_EQ(view->messages, QStringList{lang(7, 9) + " [Ctrl+Alt+K] " + lang(7, 11)});
}

// Where the desktop hands out the selection (Wayland), capture reads it without a
// copy; with nothing selected the clipboard stands in and the status line says so.
TEST_F(CaptureTest, ADesktopThatHandsOutTheSelectionIsReadWithoutACopy) {
    platform->setDirectSelection(true);
    platform->setForegroundSelection("selected natively");
    ASSERT_TRUE(capture->CaptureByHK(CaptureService::Capture));
    EXPECT_EQ(body(drafts(), 0), "selected natively");
    // With direct selection, the fake's copy counter stays at zero because no simulated copy is
    // made.
    EXPECT_EQ(platform->copies(), 0);
    EXPECT_TRUE(view->status[2].isEmpty());

    platform->setForegroundSelection(QString());
    platform->copyFromOutside("copied before");
    ASSERT_TRUE(capture->CaptureByHK(CaptureService::Append));
    EXPECT_EQ(view->status[2], lang(7, 93));
    EXPECT_EQ(platform->copies(), 0);

    // Neither: no note, no claim about the clipboard.
    view->status[2].clear();
    platform->clearClipboard();
    const int before = table(drafts()).ItemCount();
    EXPECT_FALSE(capture->CaptureByHK(CaptureService::Capture));
    EXPECT_EQ(table(drafts()).ItemCount(), before);
    EXPECT_TRUE(view->status[2].isEmpty());
}

TEST_F(CaptureTest, DesktopGapsAreExplainedAndNoGapSaysNothing) {
    EXPECT_TRUE(capture->DesktopGapText(Platform::DesktopGap::None).isEmpty());
    EXPECT_EQ(capture->DesktopGapText(Platform::DesktopGap::GnomeWithoutDataControl), lang(7, 95));
    EXPECT_EQ(capture->DesktopGapText(Platform::DesktopGap::NoDataControl), lang(7, 96));
    EXPECT_TRUE(lang(7, 95).contains("JOTFOLIO_PLATFORM=x11"));
}

// Where the desktop binds the keys (the shortcuts portal): the keys it bound go to the
// status line by their settings names, those it did not into a notice that says how
// to bind the desktop-shortcut commands instead.
TEST_F(CaptureTest, TheDesktopsAnswerNamesTheKeysItBoundAndThoseItDidNot) {
    HotKeyTable& keys = session->hotKeys();
    keys.registerAll();
    // The ids the hot key table registered, by row; the desktop's answer maps them to the keys it
    // bound.
    const auto id = [&](int row) { return quint32(keys.cell(row, HotKeyTable::IdCell)); };
    // Row 2 comes back with an empty key, so it is named without one ("Quick note"), while row 0
    // carries "Ctrl+1".
    const QString bound = capture->DesktopBoundText({{id(0), "Ctrl+1"}, {id(2), ""}});
    EXPECT_EQ(bound, session->texts().GetLangText(Texts::DesktopBoundKeys).arg("Capture Ctrl+1, Quick note"));
    // Row 1 was not bound, so "Append" goes into a notice that includes the command to bind
    // instead.
    const QString missing = capture->DesktopMissingText({id(1)});
    EXPECT_EQ(missing, session->texts().GetLangText(Texts::DesktopKeysNotBound).arg("Append"));
    EXPECT_TRUE(missing.contains("jotfolio --append"));
    EXPECT_TRUE(capture->DesktopBoundText({}).isEmpty());
    EXPECT_TRUE(capture->DesktopMissingText({}).isEmpty());
    EXPECT_TRUE(capture->DesktopMissingText({0xdead}).isEmpty()) << "not one of ours";
}

TEST_F(CaptureTest, ASecretIsNeverFiledByTheButtonNorByCaptureFromTheClipboard) {
    platform->copyFromOutside("hunter2", true);
    notes().SetTypeIndex(ordinary());
    EXPECT_FALSE(capture->CreateFromClipboard());
    EXPECT_EQ(table(ordinary()).ItemCount(), 0);
    EXPECT_EQ(view->status[2], session->texts().GetLangText(Texts::SecretNotCaptured));

    // Nothing selected where the desktop hands out the selection: the clipboard's
    // secret is not taken in its place, by capture nor by append.
    platform->setDirectSelection(true);
    // Cleared so the check below sees only the status text written by the two captures.
    view->status.clear();
    const int before = table(drafts()).ItemCount();
    EXPECT_FALSE(capture->CaptureByHK(CaptureService::Capture));
    EXPECT_FALSE(capture->CaptureByHK(CaptureService::Append));
    EXPECT_EQ(table(drafts()).ItemCount(), before);
    EXPECT_EQ(table(ordinary()).ItemCount(), 0);
    EXPECT_EQ(view->status[2], session->texts().GetLangText(Texts::SecretNotCaptured));
}
