/*
 * Sets up tests of the note actions: a real Session over a temporary folder with a fake platform,
 * an unlock-key holder whose prompt the test scripts, and a view that records each call the
 * actions make instead of drawing anything. SetUp builds these in a fixed order. The session is
 * built from options that take ownership of the platform and the holder, while the fixture keeps
 * raw pointers to both. It is opened, and only then are the view, capture service and actions
 * made, each taking references to what came before. Tests steer the view through its public fields
 * and read its record lists afterwards.
 */
#pragma once

#include "app/CaptureService.h"
#include "app/NoteActions.h"
#include "app/NotesActionsView.h"
#include "app/Session.h"
#include "crypto/CrypUtils.h"
#include "FakePlatform.h"
#include "store/TDataTable.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A holder whose password prompt the test answers.
class AnsweringHolder : public UnlockKeyHolder {
public:
    // Counts the prompt and runs the test's hook as if inside the dialog's event loop. It then
    // either grants `answer` as the held key or, when the answer is empty, reports a cancel
    // without touching the held key.
    bool RequestUnlockKey() override {
        ++prompts;
        // What happens while the prompt's event loop runs.
        if (during)
            during();
        if (answer.isEmpty())
            return false;
        SetUnlockKey(SecretText(answer));
        return true;
    }
    QString answer; // empty: the prompt is cancelled
    int prompts = 0;
    // Hook run inside each prompt before it answers, so a test can change state while the dialog
    // is open; empty unless a test sets it.
    std::function<void()> during;
};

// The page as the actions see it: shows what the store holds and records the rest.
class RecordingView : public NotesActionsView {
public:
    // The store is held by reference, so it must outlive the view; the fixture declares the view
    // after the session, so the view is destroyed first.
    explicit RecordingView(NotesStore& notes) : FNotes(notes) {}

    // With no search table set, this returns the store's table for the store's current category,
    // so tests see whatever the actions filed there.
    TDataTable* ShownTable() override { return search ? search : FNotes.CreateFileDT(FNotes.TypeIndex()); }
    int CurrentRow() const override { return row; }
    bool SearchMode() const override { return search != nullptr; }
    void LeaveSearch() override { search = nullptr; }
    void ShowCategory(int typeIndex, bool scrollToTop) override {
        search = nullptr;
        shown.append(typeIndex);
        // As the page does: a category shown anew starts with an empty status line.
        status.remove(1);
        status.remove(2);
        // Only a scroll to the top drops the row; otherwise the previous row stays, and -1 means
        // no row here as in ClearSelection.
        if (scrollToTop)
            row = -1;
    }
    void SelectRow(int r) override { row = r; }
    void ClearSelection() override {
        row = -1;
        ++cleared;
    }
    bool OpenInEditor(int typeIndex, int r) override {
        opened.append({typeIndex, r});
        return true;
    }
    void ShowMainWindow() override { events.append("show"); }
    void HideMainWindow() override { events.append("hide"); }
    void HideForPaste() override {
        events.append("hide");
        // A window manager that ignores hiding and minimising keeps us in front.
        active = keepsFocus;
    }
    void AfterPaste() override { events.append("back"); }
    bool OwnWindowActive() const override { return active; }
    void BringToFront() override { events.append("front"); }
    void GoPage(int page) override { goPages.append(page); }
    void Status(const QString& text, int line) override { status[line] = text; }
    void SetBusy(bool on) override { events.append(on ? "busy" : "idle"); }
    bool CtrlHeld() const override { return ctrl; }
    void ShowMessage(const QString& text) override { messages.append(text); }
    void ShowWarning(const QString& text) override { warnings.append(text); }
    bool Confirm(const QString& text) override {
        questions.append(text);
        return yes;
    }
    // Records the question and hands back two scripted answers: the return says whether to go on,
    // and notRemind says whether the user asked not to be reminded. notRemind is written without a
    // check, so callers must pass a valid pointer.
    bool ConfirmLocking(const QString& text, bool* notRemind) override {
        questions.append(text);
        *notRemind = lockNotRemind;
        return lockContinue;
    }
    // Keeps the suggested name so tests can check it, and returns saveAs, which is empty unless a
    // test sets it.
    QString AskSaveFileName(const QString& suggested, const QString&) override {
        suggestedName = suggested;
        return saveAs;
    }
    QStringList AskOpenFileNames(const QString&) override { return openFiles; }

    // Scripted inputs, set by a test before it calls an action; a non-null search puts the view in
    // search mode and replaces the shown table.
    TDataTable* search = nullptr;
    int row = -1;
    bool ctrl = false;
    bool yes = true;
    bool lockContinue = true;
    bool lockNotRemind = false;
    bool active = true;
    // Value HideForPaste leaves in `active`; false models a window that really went to the back.
    bool keepsFocus = false;
    QString saveAs, suggestedName;
    QStringList openFiles;

    // Records of what the actions asked of the view, in call order; status keeps the last text for
    // each status line number.
    QList<int> shown;
    QList<QPair<int, int>> opened;
    QList<int> goPages;
    QStringList events, messages, warnings, questions;
    QMap<int, QString> status;
    int cleared = 0;

private:
    NotesStore& FNotes;
};

// A session over a temporary folder with the fake desktop, the notes store open.
class NotesActionsTest : public ::testing::Test {
protected:
    // ASSERT_TRUE here stops SetUp, and gtest then skips the test body.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Session::Options options = Session::Options::inFolder(dir.path());
        auto fake = std::make_unique<FakePlatform>();
        // Each raw pointer is taken before its unique_ptr is moved into the options, because after
        // the move only the session owns the object.
        platform = fake.get();
        options.platform = std::move(fake);
        auto holder = std::make_unique<AnsweringHolder>();
        unlock = holder.get();
        options.unlockKey = std::move(holder);
        session = std::make_unique<Session>(std::move(options));
        session->Open();
        view = std::make_unique<RecordingView>(session->notes());
        capture = std::make_unique<CaptureService>(*session, *view);
        // The actions come last because they take the capture service and the view, both of which
        // are built over the opened session.
        actions = std::make_unique<NoteActions>(*session, *capture, *view);
    }

    NotesStore& notes() { return session->notes(); }
    TDataTable& table(int typeIndex) { return *notes().CreateFileDT(typeIndex); }
    QString caption(int typeIndex, int row) { return table(typeIndex).Items(row)->Items(0)->Text(); }
    QString cell(int typeIndex, int row, int c) { return table(typeIndex).Items(row)->Items(c)->Text(); }
    QString body(int typeIndex, int row) { return notes().ReadTextBody(table(typeIndex).Items(row)).text; }
    QString lang(int group, int number) { return session->texts().GetLangText(group, number); }
    // Files notes into `typeIndex`, the last one first, and shows that category.
    void fill(int typeIndex, const QStringList& texts) {
        // ASSERT_TRUE in a void helper returns only from the helper, so the calling test keeps
        // running after a failed create.
        for (const QString& t : texts)
            ASSERT_TRUE(notes().CreateText(t, typeIndex));
        notes().SetTypeIndex(typeIndex);
    }
    int ordinary() const { return 1; }
    int bin() { return notes().RecycleBinIndex(); }
    int drafts() { return notes().DraftsIndex(); }

    // An unlock key as the password prompt leaves it.
    const QString pw = EncryptTextRandom(HashToHex("pw", 2), QString());
    QTemporaryDir dir;
    FakePlatform* platform = nullptr;
    AnsweringHolder* unlock = nullptr;
    std::unique_ptr<Session> session;
    std::unique_ptr<RecordingView> view;
    std::unique_ptr<CaptureService> capture;
    std::unique_ptr<NoteActions> actions;
};
