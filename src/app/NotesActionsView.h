#pragma once

#include <QString>
#include <QStringList>

class TDataTable;

// What capture and the note actions ask of the notes page and the window around
// it. The running program implements it over the page; tests record the calls.
// Every default does nothing, refuses or cancels.
class NotesActionsView {
public:
    virtual ~NotesActionsView() = default;

    // The list as shown: a category's table or the search results.
    virtual TDataTable* ShownTable() { return nullptr; }
    virtual int CurrentRow() const { return -1; }
    virtual bool SearchMode() const { return false; }
    virtual void LeaveSearch() {}
    // Shows category `typeIndex` (already the store's current one), at the top when asked.
    virtual void ShowCategory(int typeIndex, bool scrollToTop) {
        (void)typeIndex;
        (void)scrollToTop;
    }
    virtual void SelectRow(int row) { (void)row; }
    // A row just filed into the shown list moves to where the list's sort order (a
    // header the user clicked) puts it; its row then.
    virtual int KeepSortOrder(int row) { return row; }
    // No selection and no current row, so that a highlight shows.
    virtual void ClearSelection() {}
    virtual void RefreshList() {}
    virtual bool OpenInEditor(int typeIndex, int row) {
        (void)typeIndex;
        (void)row;
        return false;
    }

    virtual void ShowMainWindow() {}
    virtual void HideMainWindow() {}
    // Paste: the window steps aside so that the program the user came from has the
    // focus again (hidden, also without a tray), and comes back after the keys.
    virtual void HideForPaste() { HideMainWindow(); }
    virtual void AfterPaste() {}
    // Whether one of our windows has the keyboard focus.
    virtual bool OwnWindowActive() const { return false; }
    virtual void BringToFront() {}
    // The page-change message the main window gets after a capture.
    virtual void GoPage(int page) { (void)page; }
    virtual void Status(const QString& text, int line) {
        (void)text;
        (void)line;
    }
    virtual void SetBusy(bool busy) { (void)busy; }
    virtual bool CtrlHeld() const { return false; }

    virtual void ShowMessage(const QString& text) { (void)text; }
    // A failure the user must read: the warning icon.
    virtual void ShowWarning(const QString& text) { ShowMessage(text); }
    // Yes/No, No the default.
    virtual bool Confirm(const QString& text) {
        (void)text;
        return false;
    }
    // The explanation before the first lock: false when cancelled.
    virtual bool ConfirmLocking(const QString& text, bool* notRemind) {
        (void)text;
        (void)notRemind;
        return false;
    }
    // Empty when cancelled.
    virtual QString AskSaveFileName(const QString& suggested, const QString& filter) {
        (void)suggested;
        (void)filter;
        return {};
    }
    virtual QStringList AskOpenFileNames(const QString& filter) {
        (void)filter;
        return {};
    }
};
