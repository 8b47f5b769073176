#pragma once

#include "notes/ui/NotesPageServices.h"

#include <QRect>
#include <functional>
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

    // The list the notes page shows (NotesPage::ShownTable): in search mode the
    // row numbers of OpenNote are rows of the search results. Unset or null:
    // the category's table.
    void SetShownTable(std::function<TDataTable*()> shown) { FShownTable = std::move(shown); }

    // Row `row` of the shown table. False when it did not open.
    bool OpenNote(int typeIndex, int row, const QRect& cell) override;
    // Row `row` of the list the page shows (a category's table or the search
    // results), from a list cell in screen coordinates when there is one.
    bool OpenShown(TDataTable& shown, int row, const QRect& cell = QRect());
    // The open note's category and number, -1 when none.
    int EditTypeIndex() const override;
    int EditNumber() const override;
    // True while the editor is shown and an external program edits its note:
    // the main window does not close and a restore does not start.
    bool ExternalEditing() const override;
    bool EditorBusy() const { return ExternalEditing(); }
    void RefreshIdle() override;
    // Closes the window, writing the note back (search mode starts, the main
    // window closes or hides its sub-windows). False when it stayed open.
    bool CloseEditor();
    // While true the interface lock's idle time does not advance.
    bool TextLocked() const;

    // Runs once, when the editor window has been built (dialogs to replace).
    std::function<void(TfrmTextEdit&)> OnEditorCreated;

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
    std::function<TDataTable*()> FShownTable;
    std::unique_ptr<TfrmTextEdit> FEditor;
};
