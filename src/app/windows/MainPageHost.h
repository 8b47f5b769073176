#pragma once

#include "notes/ui/EditorHost.h"
#include "notes/ui/NotesPage.h"
#include "notes/ui/NotesPageEntry.h"
#include "notes/ui/NotesPageServices.h"
#include "notes/ui/SearchPanel.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class Prompter;
class QWidget;
class Session;
class SkinTable;
class TDataTable;
class TextEditLauncher;
class TfrmMain;

// The notes page and the note editor as parts of the main window: builds both,
// gives them the window's status lines, message boxes, modes and clipboard, and
// answers the text module's and the key hook's calls on the page's behalf.
// Owned by the window; outlives the page it builds.
class MainPageHost final : public NotesPageHost,
                           public EditorHost,
                           public NotesPageEntry,
                           public NotesListKeys {
public:
    MainPageHost(TfrmMain& window, Session& session, Prompter& prompter);
    ~MainPageHost() override;

    // The text module's page factory: the page in `container`, the editor over
    // the external-editor table `editors`.
    QWidget* createPage(QWidget* container, TDataTable& editors);
    NotesPage* page() const { return FPage; }
    // The search panel over the page's category panel; null before createPage().
    // Commands that file notes call its LeaveSearchMode() at their step for it.
    SearchPanel* searchPanel() const { return FSearch; }
    // Null before createPage().
    TextEditLauncher* launcher() const { return FLauncher.get(); }

    // The owners of the page's note actions; null: every action does nothing.
    void setActions(NotesPageActions* actions);
    // Capture entry points whose owner comes with the capture; unset, no-ops.
    std::function<void()> OnQuickNotes;
    std::function<void(int mode, const QString& sourceText, const QString& title)> OnCaptureByHK;
    std::function<void(const QStringList& files)> OnCreateFromTextFiles;

    // Writes the open note back and closes the editor. False when the note could
    // not be written: the editor stays open with the text and has said why.
    bool closeEditor();
    bool externalEditing() const;
    // The main window was shown: a minimised editor left the focus to the page.
    void windowShown();

    static NotesPageSkin skinOf(const SkinTable& skins);

    // NotesPageHost
    void DisplayStateInfo(const QString& text, int line) override;
    void ShowMessage(const QString& text) override;
    bool Confirm(const QString& text) override;
    void SetAutoHideBlocked(bool blocked) override;
    bool ClipboardHasText() override;
    HotKey HotKeyOf(int row) const override;

    // EditorHost
    bool IsTopMost() const override;
    bool IsDocking() const override;
    void SlideLeft(int pauseMs) override;
    void ShowOverlay(bool on) override;
    void PrepareOwnCopy() override;
    bool IsProgramRunning(const QString& path) const override;
    bool OpenUrl(const QUrl& url) override;
    void EditorMinimised() override;

    // NotesPageEntry
    void RefreshInteface() override;
    void RefreshSkin() override;
    void RefreshIdle() override;
    bool Save(QStringList* errors) override;
    void SetAutoCapture(bool on) override;
    void CreateFromClipboard() override;
    void QuickNotes() override;
    void CaptureByHK(int mode, const QString& sourceText, const QString& title) override;
    void CreateFromTextFiles(const QStringList& files) override;
    void CloseSubForms() override;
    bool LockMayCount() const override;
    void FocusList() override;

    // NotesListKeys
    bool ListHasFocus() const override;
    void NavigateCurrent() override;
    bool UpDown(bool up) override;

private:
    class ActionsRelay;

    TfrmMain& FWindow;
    Session& FSession;
    Prompter& FPrompter;
    std::unique_ptr<ActionsRelay> FActions;
    std::unique_ptr<TextEditLauncher> FLauncher;
    QPointer<NotesPage> FPage;
    QPointer<SearchPanel> FSearch;
    bool FFocusPageOnShow = false;
};
