#pragma once

// How the notes page opens notes in the editor without knowing the window.
class NoteEditorLauncher {
public:
    virtual ~NoteEditorLauncher() = default;
    virtual void OpenNote(int typeIndex, int row) = 0;
    virtual bool EditorBusy() const = 0;
    virtual void CloseEditor() = 0;
};
