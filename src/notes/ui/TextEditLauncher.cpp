/*
 * Holds the single TfrmTextEdit, creates it on first need, and forwards note opening and editor
 * queries to it. With no editor yet, the queries answer -1 or false, CloseEditor answers true, and
 * RefreshIdle does nothing, so none of them builds the window. Only EnsureEditor builds it,
 * reached through OpenNote and OpenShown, and it runs OnEditorCreated right after creating the
 * window.
 */
#include "notes/ui/TextEditLauncher.h"

#include "notes/NotesStore.h"
#include "notes/ui/TfrmTextEdit.h"

TextEditLauncher::TextEditLauncher(NotesStore& store, NotesEnvironment& environment, Configuration& config,
                                   const InterfaceTexts& texts, TDataTable& editors, EditorHost& host)
    : FStore(store), FEnvironment(environment), FConfig(config), FTexts(texts), FEditors(editors),
      FHost(host) {}

TextEditLauncher::~TextEditLauncher() = default;

TfrmTextEdit& TextEditLauncher::EnsureEditor() {
    if (!FEditor) {
        FEditor = std::make_unique<TfrmTextEdit>(FStore, FEnvironment, FConfig, FTexts, FEditors, FHost);
        if (OnEditorCreated)
            OnEditorCreated(*FEditor);
    }
    return *FEditor;
}

bool TextEditLauncher::OpenNote(int typeIndex, int row, const QRect& cell) {
    TDataTable* table = FShownTable ? FShownTable() : nullptr;
    // With no shown-table hook, or a hook that returns null, the category's table from the store
    // is used. If that is also null, the result is false.
    if (!table)
        table = FStore.CreateFileDT(typeIndex);
    return table && OpenShown(*table, row, cell);
}

bool TextEditLauncher::OpenShown(TDataTable& shown, int row, const QRect& cell) {
    return EnsureEditor().OpenNote(shown, row, cell);
}

int TextEditLauncher::EditTypeIndex() const {
    return FEditor ? FEditor->EditDTIndex() : -1;
}

int TextEditLauncher::EditNumber() const {
    return FEditor ? FEditor->EditItemId() : -1;
}

bool TextEditLauncher::ExternalEditing() const {
    return FEditor && FEditor->ExternalEditing();
}

void TextEditLauncher::RefreshIdle() {
    if (FEditor && FEditor->isVisible())
        FEditor->RefreshIdle();
}

bool TextEditLauncher::CloseEditor() {
    if (!FEditor)
        return true;
    // A visible editor answers with the result of close(); a hidden one answers with EditFinished.
    if (FEditor->isVisible())
        return FEditor->close();
    return FEditor->EditFinished();
}

bool TextEditLauncher::TextLocked() const {
    // Only a note that is actually open can count as text-locked; the editor's own flag is asked
    // only then.
    return FEditor && FEditor->NoteOpen() && FEditor->TextLocked();
}
