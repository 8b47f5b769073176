#pragma once

#include "config/TextId.h"
#include "notes/ExternalEditRun.h"
#include "notes/ExternalEditors.h"
#include "notes/NotesStore.h"
#include "notes/TextSearch.h"
#include "util/LineEnds.h"

#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>

class Configuration;
class EditorHost;
class InterfaceTexts;
class NotesEnvironment;
class NoteTextView;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TDataTable;
class TRow;

// The note editor: one note at a time, its caption and text, find and replace,
// saving, save as, and editing in an external program. One window per run,
// reused for every note. The rules live in window-free helpers (TextSearch,
// NoteEditorRules, ExternalEditors, ExternalEditRun); this class wires them to
// the controls and to the store.
//
// A note whose body cannot be read is never opened for writing, and a write that
// fails keeps the note open with its text: nothing here loses a note.
class TfrmTextEdit : public QWidget {
    Q_OBJECT
public:
    // Bits of FEditMode.
    enum { emCaption = 1, emText = 2 };

    TfrmTextEdit(NotesStore& store, NotesEnvironment& environment, Configuration& config,
                 const InterfaceTexts& texts, TDataTable& editors, EditorHost& host,
                 QWidget* parent = nullptr);
    ~TfrmTextEdit() override;

    // Opens row `row` of `shown` (a category's table or the search results),
    // optionally from a list cell (screen coordinates) for the first placement.
    // False when the open note could not be written back or the new one cannot
    // be read; the user was told why.
    bool OpenNote(TDataTable& shown, int row, const QRect& cell = QRect());
    // Loads row `row` of `shown` with its body, read by the caller.
    void RefreshContent(TDataTable& shown, int typeIndex, int row, const BodyRead& body);
    void SyncSrcFile();
    // Writes the open note back; false when the body could not be written (the
    // note then stays open and changed). A new note ("Untitled", opened empty) left
    // without any text and without a caption of its own is removed instead.
    bool EditFinished();
    void RefreshIdle();

    bool NoteOpen() const { return FEditItemId >= 0; }
    bool ExternalEditing() const { return FRun.Running() && isVisible(); }
    bool TextLocked() const { return FTextLocked; }
    int EditMode() const { return FEditMode; }
    int EditDTIndex() const { return FEditDTIndex; }
    int EditItemId() const { return FEditItemId; }
    ExternalEditRun& ExternalRun() { return FRun; }
    // Where the files of external editing go; empty (the default) for PrivateEditFolder().
    void SetTempFolder(const QString& folder) { FTempFolder = folder; }

    // Toolbar and menu actions.
    bool Save();
    bool SaveAs();
    // Both go round past the last (first) match; the find panel counts the matches.
    void FindNext();
    void FindPrevious();
    // Replaces the selection when it is a match, then selects the next one.
    void ReplaceOne();
    void ReplaceAll();
    void StartExternalEdit();
    void OpenLink();

    // Dialogs, replaceable by tests. Defaults: the Qt dialogs.
    std::function<QString(const QString& suggested, const QString& filter)> AskSaveFileName;
    std::function<QString(const QString& filter)> AskProgram;
    std::function<bool(const QString& text)> AskYesNo;
    std::function<void(const QString& text)> ShowInfo;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void applyTexts();
    void applyFont();
    // The Chinese interface font of the window's own controls; the text keeps its own.
    void applyInterfaceFont();
    void fillEditors();
    void editorChosen(int index);
    void externalEnded(const QString& file);
    // The files of external editing this window still has: gone with the window.
    void removeTempFiles();
    void setModified(const QString& text);
    void syncToggled(bool on);
    void textEdited();
    void updateSize();
    // The editor's text with the note's own line ends, as it is stored.
    QString storedText() const;
    // A new note closed without any text leaves nothing behind.
    void discardEmptyNote();
    // A note opened empty and untitled takes its first line as caption when it
    // is written, unless the user typed a caption.
    void captionFromText(const QString& text);
    // The later of the two times: an imported note holds its file's older time.
    void showModified(const QString& created, const QString& modified);
    FindOptions findOptions() const;
    bool findMatch(bool forward);
    // Escape: the find panel first, then the window.
    void escape();
    void placePanel();
    void placeWindow(const QRect& cell);
    QString lang(TextId id, bool addColon = false) const;
    // The selection with line breaks as "\n".
    static QString selectionText(const QPlainTextEdit* editor);
    QString bodyError(int status) const;
    TDataTable* categoryTable() const;
    // Rows of the open note: in the shown table and in its category's table (the
    // same row unless the search results are shown).
    TRow* shownRow() const;
    TRow* categoryRow() const;
    void setModuleCell(int cell, const QString& value);

    NotesStore& FStore;
    NotesEnvironment& FEnvironment;
    Configuration& FConfig;
    const InterfaceTexts& FTexts;
    ExternalEditors FEditors;
    EditorHost& FHost;
    ExternalEditRun FRun;
    QTimer FIdle;
    QString FTempFolder;

    TDataTable* FEditDT = nullptr;
    int FEditDTIndex = -1;
    int FEditItemId = -1;
    int FEditMode = 0;
    QString FFileName;
    QString FTempFile;
    QStringList FTempFiles;
    int FExternalItemId = -1; // the note the external program was started for
    bool FLoaded = false;
    bool FPending = false;
    bool FTextLocked = false;
    bool FUntitled = false;
    bool FReopening = false; // OpenNote of the note already open
    // The line ends the note was stored with; the editor's "\n" go back as these.
    LineEnd FLineEnd = LineEnd::Lf;

    QLabel* lblCaption = nullptr;
    QLineEdit* editCaption = nullptr;
    QFontComboBox* cbFontName = nullptr;
    QComboBox* cbFontSize = nullptr;
    QToolButton* sbCut = nullptr;
    QToolButton* sbCopy = nullptr;
    QToolButton* sbPaste = nullptr;
    QToolButton* sbUndo = nullptr;
    QToolButton* sbFind = nullptr;
    QToolButton* sbSave = nullptr;
    QLabel* lblUse = nullptr;
    QComboBox* cbEditor = nullptr;
    QPushButton* btnEdit = nullptr;
    QFrame* spSkinBevel4 = nullptr;
    QToolButton* sbSync = nullptr;
    QToolButton* sbMenu = nullptr;
    QWidget* pnlFind = nullptr;
    QCheckBox* chkCaseSensitive = nullptr;
    QCheckBox* chkWholeWords = nullptr;
    QLabel* lblFindText = nullptr;
    QLineEdit* editSearch = nullptr;
    QPushButton* btnSearch = nullptr;
    QLabel* lblReplaceText = nullptr;
    QLineEdit* editReplace = nullptr;
    QPushButton* btnReplace = nullptr;
    QPushButton* btnReplaceAll = nullptr;
    QLabel* lblFindCount = nullptr;
    NoteTextView* txtEditor = nullptr;
    QLabel* pnlMsg = nullptr;
    QLabel* spCreateTime = nullptr;
    QLabel* spSource = nullptr; // the window a capture came from
    QLabel* spModifyTime = nullptr;
    QLabel* spSize = nullptr;
    QMenu* pmEdit = nullptr;
    QMenu* pmMenu = nullptr;
};
