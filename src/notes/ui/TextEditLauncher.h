#pragma once

#include <QRect>
#include <memory>

class Configuration;
class EditorHost;
class InterfaceTexts;
class NotesEnvironment;
class NotesStore;
class TDataTable;
class TfrmTextEdit;

// Holds the one editor window of a run: created on first use, kept until the
// launcher goes (the application owns the launcher). Its calls match what the
// notes page asks of an editor (NoteEditorLauncher).
class TextEditLauncher {
public:
    TextEditLauncher(NotesStore& store, NotesEnvironment& environment, Configuration& config,
                     const InterfaceTexts& texts, TDataTable& editors, EditorHost& host);
    ~TextEditLauncher();

    // Row `row` of category `typeIndex`'s table. False when it did not open.
    bool OpenNote(int typeIndex, int row);
    // Row `row` of the list the page shows (a category's table or the search
    // results), from a list cell in screen coordinates when there is one.
    bool OpenShown(TDataTable& shown, int row, const QRect& cell = QRect());
    // The open note's category and number, -1 when none.
    int EditTypeIndex() const;
    int EditNumber() const;
    // True while the editor is shown and an external program edits its note:
    // the main window does not close and a restore does not start.
    bool ExternalEditing() const;
    bool EditorBusy() const { return ExternalEditing(); }
    void RefreshIdle();
    // Closes the window, writing the note back (search mode starts, the main
    // window closes or hides its sub-windows). False when it stayed open.
    bool CloseEditor();
    // While true the interface lock's idle time does not advance.
    bool TextLocked() const;

    // Null before the first note was opened.
    TfrmTextEdit* Editor() const { return FEditor.get(); }
    TfrmTextEdit& EnsureEditor();

private:
    NotesStore& FStore;
    NotesEnvironment& FEnvironment;
    Configuration& FConfig;
    const InterfaceTexts& FTexts;
    TDataTable& FEditors;
    EditorHost& FHost;
    std::unique_ptr<TfrmTextEdit> FEditor;
};
