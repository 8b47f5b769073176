/*
 * Implements NotesActionsView for the running program, forwarding the view calls of CaptureService
 * and NoteActions to the notes page, the main window and the prompter. The constructor wires the
 * hot-key table and page-host callbacks to those two services, and the destructor clears them
 * again. Desktop reports on hot keys and capabilities become status text, log lines and non-modal
 * notices shown once per name. Calls that need the page return quietly or a neutral value when the
 * host has none.
 */
#include "app/windows/MainCapture.h"

#include "app/windows/MainPageHost.h"
#include "app/windows/MainTray.h"
#include "app/MainTasks.h"
#include "app/windows/TfrmMain.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "app/StartNotices.h"
#include "config/Config.h"
#include "config/Language.h"
#include "config/Texts.h"
#include "controls/THyDataGrid.h"
#include "notes/ui/FileDialogs.h"
#include "notes/ui/NotesPage.h"
#include "notes/ui/TfrmRemindConfirm.h"
#include "notes/ui/TextEditLauncher.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>

MainCapture::MainCapture(Session& session, TfrmMain& window, Prompter& prompter, MainPageHost& host)
    : FSession(session), FWindow(window), FPrompter(prompter), FHost(host), FCapture(session, *this),
      FActions(session, FCapture, *this) {
    HotKeyTable& keys = FSession.hotKeys();
    keys.OnCapture = [this](int mode) { FCapture.CaptureByHK(mode); };
    keys.OnQuickNote = [this] { FCapture.QuickNotes(); };
    keys.OnInformation = [this](const QString& text) {
        FPrompter.information(FSession.applicationTitle(), text);
    };
    FHost.setActions(&FActions);
    FHost.OnQuickNotes = [this] { FCapture.QuickNotes(); };
    // The two strings the host passes are dropped; only the mode reaches CaptureByHK.
    FHost.OnCaptureByHK = [this](int mode, const QString&, const QString&) { FCapture.CaptureByHK(mode); };
    FHost.OnCreateFromTextFiles = [this](const QStringList& files) { FActions.CreateFromTextFiles(files); };
    // A hook the window set beforehand is kept; only an empty one is filled.
    if (!FWindow.hooks().hotKeyConflicts)
        FWindow.hooks().hotKeyConflicts = [this] { reportHotKeyConflicts(); };
    // The desktop's answer where it binds the keys itself (the shortcuts portal).
    QObject::connect(&FSession.platform(), &Platform::hotKeysBound, &FWindow,
                     [this](const QMap<quint32, QString>& bound, const QList<quint32>& missing) {
                         reportDesktopKeys(bound, missing);
                     });
}

void MainCapture::reportDesktopKeys(const QMap<quint32, QString>& bound, const QList<quint32>& missing) {
    const QString boundText = FCapture.DesktopBoundText(bound);
    if (!boundText.isEmpty())
        Status(boundText, 2);
    const QString report = FCapture.DesktopMissingText(missing);
    if (report.isEmpty())
        return;
    qWarning("jotfolio: %s", qPrintable(QString(report).replace(u'\n', u' ')));
    showNoticeOnce(QStringLiteral("desktop-keys"), report);
}

MainCapture::~MainCapture() {
    HotKeyTable& keys = FSession.hotKeys();
    // Clearing every callback stops the hot-key table and the host, which outlive this object,
    // from calling into it after destruction.
    keys.OnCapture = nullptr;
    keys.OnQuickNote = nullptr;
    keys.OnInformation = nullptr;
    FHost.setActions(nullptr);
    FHost.OnQuickNotes = nullptr;
    FHost.OnCaptureByHK = nullptr;
    FHost.OnCreateFromTextFiles = nullptr;
}

void MainCapture::reportHotKeyConflicts() {
    const QString report = FSession.hotKeys().conflictReport();
    if (report.isEmpty())
        return;
    if (!FSession.platform().hasGlobalHotKeys()) {
        // Nobody holds the keys; the desktop has none to give. A box at every start
        // would say the wrong thing and stand in the way of the desktop's shortcuts.
        qWarning("jotfolio: this desktop gives no program keys of its own; bind \"jotfolio --capture\", "
                 "\"--append\" and \"--quick-note\" in its keyboard settings");
        return;
    }
    // With global hot keys available, the conflict report shows in an information box.
    FPrompter.information(FSession.applicationTitle(), report);
}

void MainCapture::reportDesktopGap() {
    const QString report = FCapture.DesktopGapText(FSession.platform().desktopGap());
    if (report.isEmpty())
        return;
    // Also for the log of a session started from a terminal or a desktop file.
    qWarning("jotfolio: %s", qPrintable(QString(report).replace(u'\n', u' ')));
    // The gap's numeric value is part of the notice name, so each kind of gap gets its own
    // one-time notice.
    showNoticeOnce(QStringLiteral("desktop-gap-%1").arg(int(FSession.platform().desktopGap())), report);
}

void MainCapture::showNoticeOnce(const QString& name, const QString& report) {
    // Once, not at every start, and never modal: a modal box would hold every
    // request (the desktop shortcuts it names among them) until it is closed.
    if (!StartNotices(FSession.config()).firstTime(name))
        return;
    auto* box = new QMessageBox(QMessageBox::Information, FSession.applicationTitle(), report, QMessageBox::Ok,
                                &FWindow);
    box->setObjectName(QStringLiteral("DesktopGapNotice"));
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    // A non-zero JOTFOLIO_TRACE adds a stderr line for each notice shown.
    if (qEnvironmentVariableIntValue("JOTFOLIO_TRACE") != 0)
        std::fprintf(stderr, "jotfolio: notice %s shown\n", qPrintable(name));
}

NotesPage* MainCapture::page() const {
    return FHost.page();
}

TDataTable* MainCapture::ShownTable() {
    if (NotesPage* p = page())
        return p->ShownTable();
    // Without a page, the table comes from CreateFileDT for the current category index.
    return FSession.notes().CreateFileDT(FSession.notes().TypeIndex());
}

int MainCapture::CurrentRow() const {
    NotesPage* p = page();
    TDataTable* table = p ? p->ShownTable() : nullptr;
    // -1 means no row: there is no page or no shown table, or the table itself reports -1.
    return table ? table->RowIndex() : -1;
}

bool MainCapture::SearchMode() const {
    NotesPage* p = page();
    return p && p->SearchMode();
}

void MainCapture::LeaveSearch() {
    if (!SearchMode())
        return;
    // A LeaveSearchMode callback takes precedence. Otherwise, clearing the page's search table
    // returns the page to its category.
    if (LeaveSearchMode)
        LeaveSearchMode();
    else if (NotesPage* p = page())
        p->SetSearchTable(nullptr);
}

void MainCapture::ShowCategory(int typeIndex, bool scrollToTop) {
    NotesPage* p = page();
    if (!p)
        return;
    // The data loads first so the refresh shows it; scrolling to the top comes last.
    p->LoadData(typeIndex);
    p->List().RefreshListAndData();
    if (scrollToTop)
        p->List().SetScrollPosition(0);
}

void MainCapture::SelectRow(int row) {
    NotesPage* p = page();
    TDataTable* table = p ? p->ShownTable() : nullptr;
    // Rows outside the table are ignored, so row 5 of a five-row table does nothing.
    if (!table || row < 0 || row >= table->ItemCount())
        return;
    // The table's current row is set before the list selection, so both point at the same row.
    table->SetRowIndex(row);
    p->List().SelectItem(selRow, row);
}

int MainCapture::KeepSortOrder(int row) {
    NotesPage* p = page();
    // Without a page the row comes back unchanged.
    return p ? p->KeepSortOrder(row) : row;
}

void MainCapture::ClearSelection() {
    NotesPage* p = page();
    if (!p)
        return;
    // The list is deselected and the table's row index set to -1 before the refresh, so the
    // refreshed list shows nothing selected.
    p->List().SelectItem(selNone, -1);
    if (TDataTable* table = p->ShownTable())
        table->SetRowIndex(-1);
    p->List().RefreshListAndData();
}

void MainCapture::RefreshList() {
    if (NotesPage* p = page())
        p->List().RefreshListAndData();
}

bool MainCapture::OpenInEditor(int typeIndex, int row) {
    TextEditLauncher* editor = FHost.launcher();
    // Returns false when the host has no launcher; an empty QRect is passed as the note's
    // rectangle.
    return editor && editor->OpenNote(typeIndex, row, QRect());
}

void MainCapture::ShowMainWindow() {
    FWindow.ShowMainForm();
}

void MainCapture::HideMainWindow() {
    FWindow.HideMainForm();
    // Processing events lets the hide take effect before the caller goes on.
    QCoreApplication::processEvents();
}

void MainCapture::HideForPaste() {
    // Hidden even without a tray: a minimised window keeps the focus where the
    // window manager ignores minimising (sway); it comes back minimised afterwards.
    FHiddenForPaste = FWindow.isVisible() && !FSession.config().DockingMode() && !FWindow.tray().available();
    // FHiddenForPaste records that the plain hide() path was taken; AfterPaste restores the window
    // only in that case.
    if (FHiddenForPaste)
        FWindow.hide();
    else
        FWindow.HideMainForm();
    QCoreApplication::processEvents();
}

void MainCapture::AfterPaste() {
    if (!FHiddenForPaste)
        return;
    // The flag is cleared first, so a second call does nothing.
    FHiddenForPaste = false;
    FWindow.showMinimized();
}

bool MainCapture::OwnWindowActive() const {
    // True when any window of this application has focus, not only the main window.
    return QGuiApplication::focusWindow() != nullptr;
}

void MainCapture::BringToFront() {
    FWindow.bringToFront();
}

void MainCapture::GoPage(int page) {
    WMDoGoPage event(page);
    // sendEvent delivers the page change synchronously, before GoPage returns.
    QCoreApplication::sendEvent(&FWindow, &event);
}

void MainCapture::Status(const QString& text, int line) {
    FWindow.DisplayStateInfo(mnText, text, line);
}

void MainCapture::SetBusy(bool busy) {
    // Override cursors stack, so each busy call needs a matching not-busy call.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool MainCapture::CtrlHeld() const {
    // Reads the keyboard state at the time of the call, not the modifiers of the last event.
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

void MainCapture::ShowMessage(const QString& text) {
    FPrompter.information(FSession.applicationTitle(), text);
}

void MainCapture::ShowWarning(const QString& text) {
    FPrompter.warning(FSession.applicationTitle(), text);
}

bool MainCapture::Confirm(const QString& text) {
    // The box title is the language text for Question.
    return FPrompter.question(FSession.texts().GetLangText(Texts::Question), text);
}

bool MainCapture::ConfirmLocking(const QString& text, bool* notRemind) {
    // The dialog is created on first use and reused afterwards. Its Chinese layout is fixed from
    // the configuration at creation.
    if (!FLockConfirm)
        FLockConfirm = std::make_unique<RemindConfirmDialog>(
            FSession.texts(), FSession.config().Language() == LangChinese, &FWindow);
    const RemindConfirmResult result = FLockConfirm->ask(RemindConfirmLayout::LockExplanation(), text);
    *notRemind = result.notRemind;
    return result.accepted;
}

QString MainCapture::AskSaveFileName(const QString& suggested, const QString& filter) {
    return AskSaveAsFileName(&FWindow, FSession.config(), suggested, filter);
}

QStringList MainCapture::AskOpenFileNames(const QString& filter) {
    // An empty list comes back when the dialog is cancelled.
    return QFileDialog::getOpenFileNames(&FWindow, QString(), QString(), filter);
}
