#pragma once

#include <memory>

class InterfaceLock;
class PasswordChanger;
class Prompter;
class Session;
class TfrmMain;

// The interface lock, the password prompt and the settings dialog, joined to the
// main window: the key holder asks the password through the lock, the lock counts
// only while the notes page allows it and locks with the desktop, and the settings
// item opens the dialog. Lives while the window does and goes before the session.
class SettingsHooks {
public:
    SettingsHooks(TfrmMain& window, Session& session, Prompter& prompter);
    ~SettingsHooks();
    SettingsHooks(const SettingsHooks&) = delete;
    SettingsHooks& operator=(const SettingsHooks&) = delete;

    InterfaceLock& lock() { return *FLock; }
    void openSettings();

private:
    // Asked once when the first-start password opened locked notes.
    void offerPasswordChange();

    TfrmMain& FWindow;
    Session& FSession;
    Prompter& FPrompter;
    std::unique_ptr<InterfaceLock> FLock;
    std::unique_ptr<PasswordChanger> FPasswords;
    struct Desktop;
    std::unique_ptr<Desktop> FDesktop;
};
