#pragma once

#include "notes/ui/NoteEditorLauncher.h"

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
// launcher goes (the application owns the launcher).
class TextEditLauncher : public NoteEditorLauncher {
public:
    TextEditLauncher(NotesStore& store, NotesEnvironment& environment, Configuration& config,
                     const InterfaceTexts& texts, TDataTable& editors, EditorHost& host);
    ~TextEditLauncher() override;

    // Row `row` of category `typeIndex`'s table.
    void OpenNote(int typeIndex, int row) override;
    // Row `row` of the list the page shows (a category's table or the search
    // results), from a list cell in screen coordinates when there is one.
    bool OpenShown(TDataTable& shown, int row, const QRect& cell = QRect());
    // True while an external program edits the note: the main window does not
    // close and a restore does not start.
    bool EditorBusy() const override;
    void CloseEditor() override;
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
