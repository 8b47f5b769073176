#include "notes/ui/TextEditLauncher.h"

#include "notes/NotesStore.h"
#include "notes/ui/TextEdit.h"

TextEditLauncher::TextEditLauncher(NotesStore& store, NotesEnvironment& environment, Configuration& config,
                                   const InterfaceTexts& texts, TDataTable& editors, EditorHost& host)
    : FStore(store), FEnvironment(environment), FConfig(config), FTexts(texts), FEditors(editors),
      FHost(host) {}

TextEditLauncher::~TextEditLauncher() = default;

TfrmTextEdit& TextEditLauncher::EnsureEditor() {
    if (!FEditor)
        FEditor = std::make_unique<TfrmTextEdit>(FStore, FEnvironment, FConfig, FTexts, FEditors, FHost);
    return *FEditor;
}

void TextEditLauncher::OpenNote(int typeIndex, int row) {
    if (TDataTable* table = FStore.CreateFileDT(typeIndex))
        OpenShown(*table, row);
}

bool TextEditLauncher::OpenShown(TDataTable& shown, int row, const QRect& cell) {
    return EnsureEditor().OpenNote(shown, row, cell);
}

bool TextEditLauncher::EditorBusy() const {
    return FEditor && FEditor->ExternalEditing();
}

void TextEditLauncher::CloseEditor() {
    if (FEditor && FEditor->isVisible())
        FEditor->close();
    else if (FEditor)
        FEditor->EditFinished();
}

bool TextEditLauncher::TextLocked() const {
    return FEditor && FEditor->NoteOpen() && FEditor->TextLocked();
}
