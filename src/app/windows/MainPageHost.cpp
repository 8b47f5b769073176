/*
 * Connects the notes page to the main window and session by implementing the host interfaces the
 * page, the editor launcher and the list keys call. createPage builds the text editor launcher
 * first, then the page, and adds a search panel only when the session has a search history table.
 * The page's actions go through a relay, so the page can be built before the object that handles
 * them exists. Most entries check FPage or FLauncher first, which makes calls made before
 * createPage harmless.
 */
#include "app/windows/MainPageHost.h"
#include "app/windows/SkinColor.h"

#include "app/windows/DockingController.h"
#include "app/MainTasks.h"
#include "app/windows/TfrmMain.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "app/SkinTable.h"
#include "config/Texts.h"
#include "controls/THyDataGrid.h"
#include "notes/ui/NotesPage.h"
#include "notes/ui/SearchPanel.h"
#include "notes/ui/TfrmTextEdit.h"
#include "notes/ui/TextEditLauncher.h"
#include "platform/SysUtils.h"

#include <QApplication>
#include <QFileInfo>

// The page takes its action hooks by reference when it is built; their owners
// arrive later, so the page gets this relay and the relay the owners.
class MainPageHost::ActionsRelay final : public NotesPageActions {
public:
    // The object that receives the page's actions, set later by setActions; until then calls go to
    // FNone.
    NotesPageActions* target = nullptr;
    // A QPointer becomes null when the panel is deleted, and ShowSearch then falls back to the
    // target.
    QPointer<SearchPanel> search;

    void CreateFromClipboard() override { to().CreateFromClipboard(); }
    void CreateNewNote() override { to().CreateNewNote(); }
    // While a search panel exists, it handles ShowSearch itself; otherwise the request goes to the
    // target.
    void ShowSearch(bool shown) override {
        if (search)
            search->ShowSearch(shown);
        else
            to().ShowSearch(shown);
    }
    void AutoCaptureChanged(bool watching) override { to().AutoCaptureChanged(watching); }
    void CreateFromTextFiles() override { to().CreateFromTextFiles(); }
    void ClearCategory() override { to().ClearCategory(); }
    void ExplainHotKey(int tag) override { to().ExplainHotKey(tag); }
    void DeleteNote() override { to().DeleteNote(); }
    void RestoreNote() override { to().RestoreNote(); }
    void PasteNote() override { to().PasteNote(); }
    void CopyNote(NotesPageRules::CopyMode mode, bool withMessage) override {
        to().CopyNote(mode, withMessage);
    }
    void SetHighlight(bool on) override { to().SetHighlight(on); }
    void LockNote() override { to().LockNote(); }
    void UnlockNote() override { to().UnlockNote(); }
    void SaveNoteAs() override { to().SaveNoteAs(); }

private:
    // With no target set, each call goes to a default-constructed NotesPageActions.
    NotesPageActions& to() { return target ? *target : FNone; }
    NotesPageActions FNone;
};

// The relay is created here, before createPage, so the reference the page keeps to it stays valid
// for this object's lifetime.
MainPageHost::MainPageHost(TfrmMain& window, Session& session, Prompter& prompter)
    : FWindow(window), FSession(session), FPrompter(prompter), FActions(std::make_unique<ActionsRelay>()) {}

MainPageHost::~MainPageHost() = default;

// The launcher is built first because the page's parts take it by reference. Each editor it
// creates reports messages and asks its questions through this host's prompter.
QWidget* MainPageHost::createPage(QWidget* container, TDataTable& editors) {
    FLauncher = std::make_unique<TextEditLauncher>(FSession.notes(), FSession.notesEnvironment(),
                                                   FSession.config(), FSession.texts(), editors, *this);
    FLauncher->OnEditorCreated = [this](TfrmTextEdit& editor) {
        editor.ShowInfo = [this](const QString& text) { ShowMessage(text); };
        editor.AskYesNo = [this](const QString& text) { return Confirm(text); };
    };
    FPage = new NotesPage(NotesPageParts{FSession.notes(), FSession.config(), FSession.texts(),
                                         FSession.unlockKey(), *this, *FActions, *FLauncher},
                          container);
    if (TDataTable* history = FSession.searchHistory()) {
        FSearch = new SearchPanel(SearchPanelParts{*FPage, FSession.notes(), *history, FSession.texts(),
                                                   *this, [this] { closeEditor(); }});
        FSearch->Engine().SetIndex(&FSession.searchIndex());
        FActions->search = FSearch;
    }
    // Row numbers the page passes are rows of the list it shows, search results included.
    FLauncher->SetShownTable([this] { return FPage ? FPage->ShownTable() : nullptr; });
    return FPage;
}

void MainPageHost::setActions(NotesPageActions* actions) {
    FActions->target = actions;
}

// With no launcher there is no editor to close, so closing counts as done and true is returned.
bool MainPageHost::closeEditor() {
    return !FLauncher || FLauncher->CloseEditor();
}

bool MainPageHost::externalEditing() const {
    return FLauncher && FLauncher->ExternalEditing();
}

// This runs once after EditorMinimised asked for focus while the window was hidden or minimised,
// then clears that request.
void MainPageHost::windowShown() {
    if (!FFocusPageOnShow)
        return;
    FFocusPageOnShow = false;
    FocusList();
}

NotesPageSkin MainPageHost::skinOf(const SkinTable& skins) {
    return NotesPageSkin{{SkinColor(skins, scListBackground), SkinColor(skins, scListText),
                          SkinColor(skins, scListCurrentBackground), SkinColor(skins, scListCurrentText)},
                         SkinColor(skins, scListLine),
                         SkinColor(skins, scListSortArrow)};
}

// ---- NotesPageHost ----

void MainPageHost::DisplayStateInfo(const QString& text, int line) {
    FWindow.DisplayStateInfo(mnText, text, line);
}

void MainPageHost::ShowMessage(const QString& text) {
    FPrompter.information(FSession.applicationTitle(), text);
}

bool MainPageHost::Confirm(const QString& text) {
    return FPrompter.question(FSession.texts().GetLangText(Texts::Question), text);
}

void MainPageHost::SetAutoHideBlocked(bool blocked) {
    FWindow.docking().geometry().setEnableHide(!blocked);
}

bool MainPageHost::ClipboardHasText() {
    return FSession.platform().clipboardHasText();
}

NotesPageHost::HotKey MainPageHost::HotKeyOf(int row) const {
    const HotKeyTable& keys = FSession.hotKeys();
    return HotKey{keys.enabled(row), keys.cell(row, HotKeyTable::ModifiersCell),
                  keys.cell(row, HotKeyTable::KeyCell)};
}

// ---- EditorHost ----

bool MainPageHost::IsTopMost() const {
    return FSession.config().AlwaysOnTop();
}

bool MainPageHost::IsDocking() const {
    return FSession.config().DockingMode();
}

void MainPageHost::SlideLeft(int pauseMs) {
    // The slide is posted to the window as a task with its pause, not run at once.
    PostDoMisson(&FWindow, mtSlideLeft, pauseMs);
}

void MainPageHost::ShowOverlay(bool) {
    // The page shows its cover from the editor's state in its idle work.
    if (FPage)
        FPage->RefreshIdle();
}

void MainPageHost::PrepareOwnCopy() {
    // The next clipboard change is ignored only while the clipboard is watched, because that
    // change is the program's own copy.
    FSession.clipboard().SetIgnoreNextChange(FSession.config().WatchClipboard());
}

// Paths are compared in canonical form. A path with no canonical form gives an empty string and so
// false; processes with no path are skipped.
bool MainPageHost::IsProgramRunning(const QString& path) const {
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return false;
    for (const ProcessInfo& process : ProcessTable())
        if (!process.path.isEmpty() && QFileInfo(process.path).canonicalFilePath() == wanted)
            return true;
    return false;
}

bool MainPageHost::OpenUrl(const QUrl& url) {
    return FSession.platform().openOnDesktop(url);
}

void MainPageHost::EditorMinimised() {
    // With the window on screen, focus returns to the list at once; otherwise it waits for
    // windowShown.
    if (FWindow.isVisible() && !FWindow.isMinimized()) {
        FWindow.activateWindow();
        FocusList();
    } else {
        FFocusPageOnShow = true;
    }
}

// ---- NotesPageEntry ----

void MainPageHost::RefreshInteface() {
    if (FPage)
        FPage->RefreshInteface();
    if (FSearch)
        FSearch->RefreshInteface();
}

void MainPageHost::RefreshSkin() {
    if (FPage)
        FPage->RefreshSkin(skinOf(FWindow.skins()));
}

void MainPageHost::RefreshIdle() {
    if (FPage)
        FPage->RefreshIdle();
}

// Returns true whatever happens; errors are left to the session's save.
bool MainPageHost::Save(QStringList*) {
    // The store's failures are reported, with their reasons, by the session's save
    // that follows; here the page writes its settings.
    if (FPage)
        FPage->Save();
    return true;
}

void MainPageHost::SetAutoCapture(bool on) {
    if (FPage)
        FPage->SetAutoCapture(on);
}

void MainPageHost::CreateFromClipboard() {
    FActions->CreateFromClipboard();
}

void MainPageHost::QuickNotes() {
    if (OnQuickNotes)
        OnQuickNotes();
}

void MainPageHost::CaptureByHK(int mode, const QString& sourceText, const QString& title) {
    if (OnCaptureByHK)
        OnCaptureByHK(mode, sourceText, title);
}

void MainPageHost::CreateFromTextFiles(const QStringList& files) {
    if (OnCreateFromTextFiles)
        OnCreateFromTextFiles(files);
}

void MainPageHost::CloseSubForms() {
    closeEditor();
}

// The lock counts unless an editor launcher exists and its text is locked.
bool MainPageHost::LockMayCount() const {
    return !(FLauncher && FLauncher->TextLocked());
}

void MainPageHost::FocusList() {
    if (FPage && FPage->isVisible())
        FPage->List().setFocus();
}

// ---- NotesListKeys ----

bool MainPageHost::ListHasFocus() const {
    // True when the focused widget is the list or any widget inside it.
    if (!FPage)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    const QWidget& list = FPage->List();
    return focus && (focus == &list || list.isAncestorOf(focus));
}

void MainPageHost::NavigateCurrent() {
    if (FPage)
        FPage->NavigateCurrent();
}

bool MainPageHost::UpDown(bool up) {
    // Returns false without a page or when the list lacks focus; otherwise the list reports
    // through `handled` whether it took the key.
    if (!FPage || !ListHasFocus())
        return false;
    bool handled = false;
    FPage->List().UpDown(up, handled);
    return handled;
}
