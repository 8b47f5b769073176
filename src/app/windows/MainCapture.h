#pragma once

#include "app/CaptureService.h"
#include "app/NoteActions.h"
#include "app/NotesActionsView.h"

#include <functional>
#include <memory>

class NotesPage;
class Prompter;
class RemindConfirmDialog;
class Session;
class MainPageHost;
class TfrmMain;

// Capture and the note actions in the running program: the hot keys of rows 0
// to 2, the page's actions, and through the page host clipboard watching, quick
// notes, dropped files; the hot-key conflict report after start. All go to one
// CaptureService and one NoteActions that work on the notes page and the main
// window. The main window owns it; the host outlives it.
class MainCapture : public NotesActionsView {
public:
    MainCapture(Session& session, TfrmMain& window, Prompter& prompter, MainPageHost& host);
    ~MainCapture() override;
    MainCapture(const MainCapture&) = delete;
    MainCapture& operator=(const MainCapture&) = delete;

    CaptureService& capture() { return FCapture; }
    // The page's actions (NotesPageParts::actions).
    NoteActions& actions() { return FActions; }
    // The after-start prompt: the keys that could not be registered, when any.
    void reportHotKeyConflicts();
    // Once a run, after the window is up: what the desktop does not let us do, when anything.
    void reportDesktopGap();

    // Leaves search mode; unset: the page shows its category again.
    std::function<void()> LeaveSearchMode;

    // NotesActionsView over the page and the window.
    TDataTable* ShownTable() override;
    int CurrentRow() const override;
    bool SearchMode() const override;
    void LeaveSearch() override;
    void ShowCategory(int typeIndex, bool scrollToTop) override;
    void SelectRow(int row) override;
    int KeepSortOrder(int row) override;
    void ClearSelection() override;
    void RefreshList() override;
    bool OpenInEditor(int typeIndex, int row) override;
    void ShowMainWindow() override;
    void HideMainWindow() override;
    void HideForPaste() override;
    void AfterPaste() override;
    bool OwnWindowActive() const override;
    void BringToFront() override;
    void GoPage(int page) override;
    void Status(const QString& text, int line) override;
    void SetBusy(bool busy) override;
    bool CtrlHeld() const override;
    void ShowMessage(const QString& text) override;
    void ShowWarning(const QString& text) override;
    bool Confirm(const QString& text) override;
    bool ConfirmLocking(const QString& text, bool* notRemind) override;
    QString AskSaveFileName(const QString& suggested, const QString& filter) override;
    QStringList AskOpenFileNames(const QString& filter) override;

private:
    NotesPage* page() const;
    void reportDesktopKeys(const QMap<quint32, QString>& bound, const QList<quint32>& missing);
    // A notice about the desktop in a box that blocks nothing, once for `name`.
    void showNoticeOnce(const QString& name, const QString& report);

    Session& FSession;
    TfrmMain& FWindow;
    Prompter& FPrompter;
    MainPageHost& FHost;
    CaptureService FCapture;
    NoteActions FActions;
    std::unique_ptr<RemindConfirmDialog> FLockConfirm;
    bool FHiddenForPaste = false;
};
