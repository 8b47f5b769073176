#pragma once

#include <QString>
#include <functional>

// What the main window asks of the dialogs built around it. The notes page is reached
// through its PageModule. An empty hook falls back to what the window can do alone:
// the item does nothing, a check says "no", a dialog that is missing counts as
// cancelled; the reminder, the donation notice and the About box have their own.
struct MainWindowHooks {
    // Main menu.
    std::function<void()> openSettings;    // muOption
    std::function<void()> openListColours; // muOption with Shift held and Glossmith present
    std::function<bool()> openBackup;      // muData; true when it ended with OK
    std::function<void()> showAbout;       // muAbout

    // After-start prompts. The backup reminder returns true for "continue".
    std::function<bool(const QString& message)> remindBackup;
    std::function<void()> hotKeyConflicts;
    std::function<void()> donationPrompt;

    // Closing: the note editor waits for an external editor; the update window is open.
    std::function<bool()> editorWaitingForExternal;
    std::function<bool()> updateWindowOpen;
    std::function<void()> showUpdateWindow; // task 99
};
