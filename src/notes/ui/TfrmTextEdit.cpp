#include "notes/ui/TfrmTextEdit.h"

#include "config/Config.h"
#include "config/Configuration.h"
#include "config/InterfaceTexts.h"
#include "config/Texts.h"
#include "controls/WorkAreaFit.h"
#include "notes/NoteDisplay.h"
#include "notes/NoteEditorRules.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "notes/ui/EditorHost.h"
#include "notes/ui/FileDialogs.h"
#include "notes/ui/NoteTextView.h"
#include "store/TDataTable.h"
#include "util/FileUtils.h"
#include "util/UserFolders.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Not-yet-placed marker of the position cells.
constexpr int kNotPlaced = -100;

} // namespace

QString TfrmTextEdit::selectionText(const QPlainTextEdit* editor) {
    // The cursor gives paragraph separators for line breaks.
    return editor->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

TfrmTextEdit::TfrmTextEdit(NotesStore& store, NotesEnvironment& environment, Configuration& config,
                           const InterfaceTexts& texts, TDataTable& editors, EditorHost& host,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), FStore(store), FEnvironment(environment), FConfig(config), FTexts(texts),
      FEditors(editors), FHost(host) {
    setObjectName(QStringLiteral("frmTextEdit"));
    AskSaveFileName = [this](const QString& suggested, const QString& filter) {
        return AskSaveAsFileName(this, FConfig, suggested, filter);
    };
    AskProgram = [this](const QString& filter) {
        return ChooseProgram(this, filter, FEditors.Path(FEditors.Chosen()));
    };
    AskYesNo = [this](const QString& text) {
        return QMessageBox::question(this, lang(Texts::Question), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    ShowInfo = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };

    buildControls();
    applyTexts();
    applyInterfaceFont();
    applyFont();
    fillEditors();
    resize(641, 462);

    connect(&FRun, &ExternalEditRun::finished, this, &TfrmTextEdit::externalEnded);
    // The buttons follow what can change them; an editor left open costs no CPU.
    FIdle.setSingleShot(true);
    FIdle.setInterval(0);
    connect(&FIdle, &QTimer::timeout, this, &TfrmTextEdit::RefreshIdle);
    auto refreshSoon = [this] {
        if (!FIdle.isActive())
            FIdle.start(0);
    };
    connect(txtEditor, &QPlainTextEdit::selectionChanged, this, refreshSoon);
    connect(txtEditor, &QPlainTextEdit::undoAvailable, this, refreshSoon);
    connect(txtEditor, &QPlainTextEdit::textChanged, this, refreshSoon);
    connect(editSearch, &QLineEdit::textChanged, this, refreshSoon);
    connect(sbFind, &QToolButton::toggled, this, refreshSoon);
    connect(&FRun, &ExternalEditRun::finished, this, refreshSoon);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, refreshSoon);
    RefreshIdle();
    FLoaded = true;
}

TfrmTextEdit::~TfrmTextEdit() {
    removeTempFiles();
}

void TfrmTextEdit::removeTempFiles() {
    for (const QString& file : std::as_const(FTempFiles))
        QFile::remove(file);
    FTempFiles.clear();
}

QString TfrmTextEdit::lang(TextId id, bool addColon) const {
    try {
        return FTexts.GetLangText(id, addColon);
    } catch (const std::exception&) {
        return QString();
    }
}

void TfrmTextEdit::setModuleCell(int cell, const QString& value) {
    TDataTable& table = FConfig.Table();
    if (table.ItemCount() <= mnText)
        return;
    TRow* row = table.Items(mnText);
    while (row->ItemCount() <= cell)
        row->AddItem(QString());
    row->Items(cell)->SetText(value);
}

void TfrmTextEdit::fillEditors() {
    cbEditor->clear();
    cbEditor->addItems(FEditors.Names());
    cbEditor->setCurrentIndex(FEditors.Chosen());
}

void TfrmTextEdit::editorChosen(int index) {
    if (index == 0) {
        const QString program = AskProgram ? AskProgram(lang(Texts::ProgramsFilter)) : QString();
        if (!program.isEmpty() && !QFileInfo(program).isExecutable())
            ShowInfo(lang(Texts::NotAProgram) + QLatin1Char(' ') + program);
        else if (!program.isEmpty())
            FEditors.AddProgram(program);
        fillEditors();
        return;
    }
    FEditors.Choose(index);
    if (FLoaded)
        txtEditor->setFocus();
}

TDataTable* TfrmTextEdit::categoryTable() const {
    return FEditDTIndex >= 0 ? FStore.CreateFileDT(FEditDTIndex) : nullptr;
}

TRow* TfrmTextEdit::shownRow() const {
    if (!FEditDT || FEditItemId < 0)
        return nullptr;
    const int index = FEditDT->IndexOfValue(NotesStore::ncNumber, FEditItemId);
    return index >= 0 ? FEditDT->Items(index) : nullptr;
}

TRow* TfrmTextEdit::categoryRow() const {
    TDataTable* table = categoryTable();
    if (!table || FEditItemId < 0)
        return nullptr;
    const int index = table->IndexOfValue(NotesStore::ncNumber, FEditItemId);
    return index >= 0 ? table->Items(index) : nullptr;
}

QString TfrmTextEdit::bodyError(int status) const {
    switch (BodyStatus(status)) {
    case BodyStatus::Damaged:
        return lang(Texts::NoteTextDamagedNotOpened);
    case BodyStatus::Locked:
        return lang(Texts::NoteLockedUnlockToOpen);
    default:
        return lang(Texts::NoteTextUnreadableNotOpened);
    }
}

bool TfrmTextEdit::OpenNote(TDataTable& shown, int row, const QRect& cell) {
    if (row < 0 || row >= shown.ItemCount())
        return false;
    TRow* note = shown.Items(row);
    // The body is read before the open note is let go, so that a note that
    // cannot be opened leaves the editor as it was.
    const BodyRead body = FStore.ReadTextBody(note);
    if (!body.readable()) {
        ShowInfo(bodyError(int(body.status)));
        return false;
    }
    const int number = NotesStore::NoteNumber(note);
    // Opened again, an empty new note stays for the user to fill.
    FReopening = number == FEditItemId;
    const bool finished = EditFinished();
    FReopening = false;
    if (!finished)
        return false;
    // The note left may have gone (an empty new note), moving the rows after it.
    row = shown.IndexOfValue(NotesStore::ncNumber, number);
    if (row < 0)
        return false;
    note = shown.Items(row);
    int typeIndex = -1;
    for (size_t i = 0; i < FStore.DTArray().size(); ++i)
        if (FStore.DTArray()[i].get() == &shown)
            typeIndex = int(i);
    if (typeIndex < 0 && note->ItemCount() > NotesStore::ncCategory)
        typeIndex = note->Items(NotesStore::ncCategory)->Text().toInt();

    RefreshContent(shown, typeIndex, row, body);
    SyncSrcFile();
    if (isVisible() && isMinimized()) {
        showNormal();
        activateWindow();
        txtEditor->setFocus();
        return true;
    }
    placeWindow(cell);
    return true;
}

void TfrmTextEdit::RefreshContent(TDataTable& shown, int typeIndex, int row, const BodyRead& body) {
    TRow* note = shown.Items(row);
    FPending = true;
    FEditDT = &shown;
    FEditDTIndex = typeIndex;
    FEditItemId = NotesStore::NoteNumber(note);
    auto cellText = [note](int i) { return i < note->ItemCount() ? note->Items(i)->Text() : QString(); };
    editCaption->setText(cellText(NotesStore::ncCaption));
    editCaption->setCursorPosition(0);
    spCreateTime->setText(lang(Texts::Created, true) + QLatin1Char(' ') +
                          NoteDisplay::TimeText(cellText(NotesStore::ncCreated), FConfig.ProgramFormat()));
    showModified(cellText(NotesStore::ncCreated), cellText(NotesStore::ncModified));
    spSize->setText(lang(Texts::Size, true) + QLatin1Char(' ') + cellText(NotesStore::ncSize));
    // Window titles can be long: the panel takes what room is left and shows the rest as a tip.
    const QString capturedFrom = cellText(NotesStore::ncSource).simplified();
    spSource->setVisible(!capturedFrom.isEmpty());
    // The size panel keeps its design width only when it has the row's end to itself.
    spSize->setMinimumWidth(capturedFrom.isEmpty() ? 196 : 0);
    spSource->setText(capturedFrom.isEmpty()
                          ? QString()
                          : lang(Texts::CapturedFrom, true) + QLatin1Char(' ') + capturedFrom);
    spSource->setToolTip(spSource->text());

    const QString source = cellText(NotesStore::ncSourceFile);
    const bool hasSource = !source.isEmpty() && QFileInfo(source).isFile();
    sbSync->setChecked(false);
    if (hasSource) {
        sbSync->setChecked(cellText(NotesStore::ncSyncSource).toInt() != 0);
        sbSync->setToolTip(lang(Texts::KeepInStepWithSource) + QLatin1Char('\n') + lang(Texts::SourceFile) +
                           QStringLiteral(":  ") + source);
    }
    spSkinBevel4->setVisible(hasSource);
    sbSync->setVisible(hasSource);

    FFileName = FStore.BodyPath(note);
    // A new note keeps the default caption until its text gives it one.
    FUntitled = body.text.isEmpty() &&
                cellText(NotesStore::ncCaption) == FEnvironment.langText(Texts::Untitled.number);
    FLineEnd = LineEndOf(body.text);
    txtEditor->setNoteText(body.text);
    if (body.status == BodyStatus::Ok)
        FTextLocked = cellText(NotesStore::ncLocked).toInt() != 0;
    FEditMode = 0;
    txtEditor->document()->setModified(false);
    sbFind->setChecked(false);
    FPending = false;
}

void TfrmTextEdit::placeWindow(const QRect& cell) {
    const bool firstPlacement = FConfig.ModuleValue(mnText, tcEditorLeft, kNotPlaced) == kNotPlaced &&
                                FConfig.ModuleValue(mnText, tcEditorTop, kNotPlaced) == kNotPlaced;
    QRect work(0, 0, 1024, 768);
    auto placeBy = [&] {
        const QPoint at = FirstEditorPosition(cell, frameGeometry().size(), work);
        setModuleCell(tcEditorLeft, QString::number(at.x()));
        setModuleCell(tcEditorTop, QString::number(at.y()));
        return at;
    };
    if (firstPlacement) {
        QScreen* where = cell.isValid() ? QGuiApplication::screenAt(cell.center()) : nullptr;
        if (!where)
            where = screen() ? screen() : QGuiApplication::primaryScreen();
        if (where)
            work = where->availableGeometry();
        placeBy();
    }
    move(FConfig.ModuleValue(mnText, tcEditorLeft, 200), FConfig.ModuleValue(mnText, tcEditorTop, 50));
    // Before the window is mapped, where the window manager takes the place as given: a
    // place remembered from a larger screen or scale would leave part of it off this one.
    WorkAreaFit::fit(*this);
    const bool wasMinimized = isMinimized();
    show();
    // The first show sets the window's real size (style sheet, layout minimum):
    // the clamp to the screen is checked again with it.
    if (firstPlacement) {
        const QPoint at = placeBy();
        if (at != pos())
            move(at);
    }
    raise();
    activateWindow();
    txtEditor->setFocus();
    if (wasMinimized)
        showNormal();
}

void TfrmTextEdit::syncToggled(bool on) {
    if (FPending)
        return;
    for (TRow* row : {shownRow(), categoryRow()})
        if (row && row->ItemCount() > NotesStore::ncSyncSource)
            row->Items(NotesStore::ncSyncSource)->SetAsBool(on);
}

void TfrmTextEdit::SyncSrcFile() {
    if (sbSync->isHidden() || !sbSync->isChecked())
        return;
    TRow* row = shownRow();
    if (!row || row->ItemCount() <= NotesStore::ncSourceFile)
        return;
    const QString source = row->Items(NotesStore::ncSourceFile)->Text();
    const QDateTime written = FileDate(source, FileWritten);
    if (!SourceIsNewer(row->Items(NotesStore::ncModified)->Text(), FConfig.ProgramFormat(), written))
        return;
    const QString text = ReadTextFile(source, FTexts.TextCodePage());
    // An unreadable or binary file reads as empty: that is no reason to empty the note.
    if (text.isEmpty() && FileSize(source) != 0)
        return;
    txtEditor->setNoteText(text);
    setModified(FEnvironment.dateTimeText(written));
}

void TfrmTextEdit::setModified(const QString& text) {
    for (TRow* row : {shownRow(), categoryRow()})
        if (row)
            row->Items(NotesStore::ncModified)->SetText(text);
    const TRow* row = shownRow();
    showModified(row ? row->Items(NotesStore::ncCreated)->Text() : QString(), text);
}

void TfrmTextEdit::showModified(const QString& created, const QString& modified) {
    const DateTimeFormat& format = FConfig.ProgramFormat();
    const QDateTime time = NoteDisplay::ModifiedTime(created, modified, format);
    spModifyTime->setText(lang(Texts::Modified, true) + QLatin1Char(' ') +
                          (time.isValid() ? NoteTimeText(format, time) : modified));
}

void TfrmTextEdit::captionFromText(const QString& text) {
    if (!FUntitled || (FEditMode & emCaption) || text.trimmed().isEmpty())
        return;
    const QString caption = NoteDisplay::CaptionFromText(text);
    if (caption.trimmed().isEmpty())
        return;
    FUntitled = false;
    FPending = true;
    editCaption->setText(caption);
    editCaption->setCursorPosition(0);
    FPending = false;
    for (TRow* row : {shownRow(), categoryRow()})
        if (row)
            row->Items(NotesStore::ncCaption)->SetText(caption);
}

void TfrmTextEdit::textEdited() {
    updateSize();
    if (!FPending)
        FEditMode |= emText;
}

void TfrmTextEdit::updateSize() {
    // Counted as the list counts the stored text: a "\r\n" is two characters.
    const int breaks = FLineEnd == LineEnd::CrLf ? txtEditor->lineBreaks() : 0;
    spSize->setText(lang(Texts::Size, true) + QLatin1Char(' ') + QString::number(txtEditor->noteLength() + breaks));
}

QString TfrmTextEdit::storedText() const {
    return WithLineEnds(txtEditor->noteText(), FLineEnd);
}

bool TfrmTextEdit::EditFinished() {
    if (!NoteOpen())
        return true;
    if (isVisible() && !isMinimized()) {
        setModuleCell(tcEditorLeft, QString::number(pos().x()));
        setModuleCell(tcEditorTop, QString::number(pos().y()));
    }
    TRow* category = categoryRow();
    TRow* shown = shownRow();
    if (shown == category)
        shown = nullptr;
    const QString text = storedText();
    if (FEditMode & emText) {
        TRow* target = category ? category : shown;
        const BodyStatus status = target ? FStore.WriteTextBody(target, text) : BodyStatus::Ok;
        if (status != BodyStatus::Ok) {
            ShowInfo(lang(Texts::NoteNotSavedReason) + bodyError(int(status)));
            return false;
        }
    }
    captionFromText(text);
    const QString now = FEnvironment.dateTimeText(FEnvironment.now());
    for (TRow* row : {category, shown}) {
        if (!row)
            continue;
        if (FEditMode & emCaption)
            row->Items(NotesStore::ncCaption)->SetText(editCaption->text());
        if (FEditMode & emText)
            row->Items(NotesStore::ncSize)->SetValue(NoteDisplay::TextSize(text));
        if (FEditMode)
            row->Items(NotesStore::ncModified)->SetText(now);
    }
    if (FUntitled && !FReopening && !(FEditMode & emCaption) && text.trimmed().isEmpty())
        discardEmptyNote();
    FEditDT = nullptr;
    FEditDTIndex = -1;
    FEditItemId = -1;
    FEditMode = 0;
    return true;
}

void TfrmTextEdit::discardEmptyNote() {
    TRow* note = categoryRow();
    if (!note || NoteRow(note).locked())
        return;
    // What is on disk decides: another writer (an append) may have filled it meanwhile.
    const BodyRead body = FStore.ReadTextBody(note);
    if (!body.readable() || !body.text.trimmed().isEmpty())
        return;
    // Through the shown list, so that search results lose their copy too.
    TDataTable* shown = shownRow() ? FEditDT : categoryTable();
    const int index = shown->IndexOfValue(NotesStore::ncNumber, FEditItemId);
    if (index < 0)
        return;
    FStore.RemoveText(*shown, index, true);
    // The body goes with the save that drops the row; a failed save leaves both for the next one.
    FStore.Save();
}

bool TfrmTextEdit::Save() {
    if (!(FEditMode & emText))
        return true;
    TRow* shown = shownRow();
    TRow* category = categoryRow();
    TRow* target = category ? category : shown;
    if (!target)
        return false;
    const QString text = storedText();
    const BodyStatus status = FStore.WriteTextBody(target, text);
    if (status != BodyStatus::Ok) {
        ShowInfo(lang(Texts::NoteNotSavedReason) + bodyError(int(status)));
        return false;
    }
    captionFromText(text);
    for (TRow* row : {shown, category})
        if (row)
            row->Items(NotesStore::ncSize)->SetValue(NoteDisplay::TextSize(text));
    setModified(FEnvironment.dateTimeText(FEnvironment.now()));
    FEditMode &= ~emText;
    txtEditor->document()->setModified(false);
    RefreshIdle();
    return true;
}

bool TfrmTextEdit::SaveAs() {
    const QString filter = lang(Texts::TextFilesFilter) + QStringLiteral(" (*.txt)");
    QString name =
        AskSaveFileName ? AskSaveFileName(SaveAsDefaultName(editCaption->text()), filter) : QString();
    if (name.isEmpty())
        return false;
    name = SaveAsFileName(name);
    if (QFileInfo::exists(name) && !(AskYesNo && AskYesNo(lang(Texts::AskOverwriteFile))))
        return false;
    if (!WriteUtf8File(name, txtEditor->noteText())) {
        ShowInfo(lang(Texts::FileNotWritten) + name);
        return false;
    }
    return true;
}

void TfrmTextEdit::FindNext() {
    findMatch(true);
}

void TfrmTextEdit::FindPrevious() {
    findMatch(false);
}

FindOptions TfrmTextEdit::findOptions() const {
    return {chkCaseSensitive->isChecked(), chkWholeWords->isChecked()};
}

bool TfrmTextEdit::findMatch(bool forward) {
    const QString what = editSearch->text();
    if (what.isEmpty()) {
        lblFindCount->clear();
        sbFind->setChecked(true);
        editSearch->setFocus();
        return false;
    }
    // Matched on the note's text: a match may span a break the view only shows.
    const QList<int> matches = FindAll(txtEditor->noteText(), what, findOptions());
    if (matches.isEmpty()) {
        QApplication::beep();
        lblFindCount->setText(lang(Texts::NoMatches));
        return false;
    }
    QTextCursor cursor = txtEditor->textCursor();
    // Past the last match the search goes round, as editors do.
    qsizetype index = 0;
    if (forward) {
        const int from = txtEditor->notePosition(cursor.selectionEnd());
        const auto next = std::lower_bound(matches.begin(), matches.end(), from);
        index = next == matches.end() ? 0 : next - matches.begin();
    } else {
        const int from = txtEditor->notePosition(cursor.selectionStart());
        const auto next = std::lower_bound(matches.begin(), matches.end(), from);
        index = next == matches.begin() ? matches.size() - 1 : next - matches.begin() - 1;
    }
    const int at = matches.at(index);
    cursor.setPosition(txtEditor->documentPosition(at, true));
    cursor.setPosition(txtEditor->documentPosition(at + int(what.size()), false), QTextCursor::KeepAnchor);
    txtEditor->setTextCursor(cursor);
    lblFindCount->setText(lang(Texts::MatchPosition).arg(index + 1).arg(matches.size()));
    RefreshIdle();
    return true;
}

void TfrmTextEdit::ReplaceOne() {
    // A selection that is not a match is found first; the next Replace replaces it.
    if (IsMatch(txtEditor->selectedNoteText(), editSearch->text(), findOptions()))
        txtEditor->textCursor().insertText(editReplace->text());
    findMatch(true);
}

void TfrmTextEdit::ReplaceAll() {
    const QString what = editSearch->text();
    if (what.isEmpty()) {
        ShowInfo(lang(Texts::EnterTextToFind));
        editSearch->setFocus();
        return;
    }
    const QString with = editReplace->text();
    const QList<int> matches = FindAll(txtEditor->noteText(), what, findOptions());
    // Every match placed in the document before the first edit, then replaced from the
    // last: an edit moves nothing before it, and a soft break inside a match goes with it.
    QList<std::pair<int, int>> spans;
    spans.reserve(matches.size());
    for (int at : matches)
        spans.append({txtEditor->documentPosition(at, true),
                      txtEditor->documentPosition(at + int(what.size()), false)});
    QTextCursor cursor(txtEditor->document());
    cursor.beginEditBlock();
    for (auto span = spans.crbegin(); span != spans.crend(); ++span) {
        cursor.setPosition(span->first);
        cursor.setPosition(span->second, QTextCursor::KeepAnchor);
        cursor.insertText(with);
    }
    cursor.endEditBlock();
    const int count = int(matches.size());
    lblFindCount->setText(count ? lang(Texts::ReplacedCount).arg(count) : lang(Texts::NoMatches));
}

void TfrmTextEdit::OpenLink() {
    const QUrl url = LinkFromSelection(selectionText(txtEditor));
    if (!url.isValid()) {
        ShowInfo(lang(Texts::OnlyWebAddressesOpen));
        return;
    }
    FHost.OpenUrl(url);
}

void TfrmTextEdit::StartExternalEdit() {
    const int chosen = FEditors.Chosen();
    if (chosen < 0 || FRun.Running() || !NoteOpen())
        return;
    const QString program = FEditors.Path(chosen);
    if (!QFileInfo(program).isFile()) {
        ShowInfo(lang(Texts::ProgramFileNotFound));
        return;
    }
    if (FHost.IsProgramRunning(program)) {
        ShowInfo(lang(Texts::ExternalProgramStart) + QLatin1Char('(') + FEditors.Name(chosen) +
                 QLatin1Char(')') + lang(Texts::AlreadyRunningEnd));
        return;
    }
    // A locked note's text sits in this file while it is edited: only in a folder
    // no one else can enter, under a name no one can guess, in a file of its own.
    QString why;
    const QString folder = FTempFolder.isEmpty() ? PrivateEditFolder(&why) : QDir::cleanPath(FTempFolder);
    if (folder.isEmpty() || !IsPrivateFolder(folder, &why)) {
        ShowInfo(lang(Texts::FileNotWritten) + why);
        return;
    }
    // As the program expects its files: UTF-8 with "\n" line ends and no byte-order mark.
    QByteArray bytes = txtEditor->noteText().toUtf8();
    FTempFile = CreatePrivateFile(folder, ExternalTempFilePrefix(FEditDTIndex, FEditItemId), ExternalTempSuffix,
                                  bytes, &why);
    bytes.fill('\0');
    if (FTempFile.isEmpty()) {
        ShowInfo(lang(Texts::FileNotWritten) + why);
        return;
    }
    FTempFiles.append(FTempFile);
    if (!FRun.Start(program, FTempFile)) {
        QFile::remove(FTempFile);
        FTempFiles.removeAll(FTempFile);
        return;
    }
    FExternalItemId = FEditItemId;
    FHost.ShowOverlay(true);
    RefreshIdle();
    if (FHost.IsTopMost() || FHost.IsDocking())
        QTimer::singleShot(0, this, &QWidget::showMinimized);
    if (FHost.IsDocking())
        FHost.SlideLeft(300);
}

void TfrmTextEdit::externalEnded(const QString& file) {
    if (FHost.IsTopMost() || FHost.IsDocking())
        showNormal();
    FHost.ShowOverlay(false);
    RefreshIdle();
    if (!QFileInfo::exists(file)) {
        FTempFiles.removeAll(file);
        return;
    }
    const QString text = ReadTextFile(file, FTexts.TextCodePage());
    // Another note opened meanwhile (a quick note, a search) must not receive
    // this text; the file stays for the user until the window closes.
    if (FExternalItemId != FEditItemId || (text.isEmpty() && FileSize(file) != 0)) {
        // Kept, so that what was typed in the other program can still be found.
        ShowInfo(lang(Texts::ExternalTextUnreadable) + file);
        return;
    }
    txtEditor->setNoteText(text);
    QFile::remove(file);
    FTempFiles.removeAll(file);
    if (NoteOpen())
        setModified(FEnvironment.dateTimeText(FEnvironment.now()));
}

void TfrmTextEdit::RefreshIdle() {
    const bool running = FRun.Running();
    btnEdit->setEnabled(!running);
    // Replace finds first when nothing is selected, so a search text is all either needs.
    const bool searchable = !editSearch->text().isEmpty();
    btnReplace->setEnabled(searchable);
    btnReplaceAll->setEnabled(searchable);
    pnlMsg->setVisible(running);
    if (running)
        pnlMsg->raise();
    pnlFind->setVisible(sbFind->isChecked());
    const bool selected = txtEditor->textCursor().hasSelection();
    const struct {
        QToolButton* button;
        bool enabled;
    } states[] = {{sbCut, selected},
                  {sbCopy, selected},
                  {sbPaste, txtEditor->canPaste()},
                  {sbUndo, txtEditor->document()->isUndoAvailable()},
                  {sbSave, (FEditMode & emText) != 0}};
    // A button under the pointer keeps its state, so that it does not flicker
    // between press and release.
    for (const auto& s : states) {
        if (!s.button->underMouse())
            s.button->setEnabled(s.enabled);
        else if (s.button->isEnabled() != s.enabled)
            FIdle.start(250); // again once the pointer has left
    }
}

void TfrmTextEdit::escape() {
    if (pnlFind->isVisible() && pnlFind->isAncestorOf(QApplication::focusWidget())) {
        sbFind->setChecked(false);
        txtEditor->setFocus();
        return;
    }
    close();
}

void TfrmTextEdit::placePanel() {
    const QSize size(qMin(width() - 40, 360), 80);
    pnlMsg->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void TfrmTextEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePanel();
}

void TfrmTextEdit::closeEvent(QCloseEvent* event) {
    if (FRun.Running()) {
        if (!(AskYesNo && AskYesNo(lang(Texts::AskCloseWhileExternalRuns)))) {
            event->ignore();
            return;
        }
        // The note keeps the text it had here; the file with its text goes with
        // the window, whatever the program still does with it.
        FRun.Abandon();
        FHost.ShowOverlay(false);
    }
    if (!EditFinished()) {
        event->ignore();
        return;
    }
    removeTempFiles();
    event->accept();
}

void TfrmTextEdit::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        FHost.EditorMinimised();
    else if (event->type() == QEvent::ActivationChange && isActiveWindow() && isMinimized())
        showNormal();
}
