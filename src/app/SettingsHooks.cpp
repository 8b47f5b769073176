/*
 * Ties the settings dialog, the interface lock and password changes to the main window. The
 * constructor builds the lock and the password changer from the session, points their callbacks at
 * the window, and installs openSettings as the window's hook. The destructor clears that hook and
 * stops the lock's timer.
 */
#include "app/SettingsHooks.h"

#include "app/InterfaceLock.h"
#include "app/MainWindow.h"
#include "app/OptionForm.h"
#include "app/PageModule.h"
#include "app/PasswordChanger.h"
#include "app/PasswordForm.h"
#include "app/Session.h"
#include "app/WindowRules.h"
#include "platform/DesktopLockWatcher.h"

#include <stdexcept>

struct SettingsHooks::Desktop {
    DesktopLockWatcher watcher;
};

SettingsHooks::SettingsHooks(TfrmMain& window, Session& session, Prompter& prompter)
    : FWindow(window), FSession(session), FPrompter(prompter),
      FLock(std::make_unique<InterfaceLock>(session.unlockKey(), session.config())),
      FPasswords(std::make_unique<PasswordChanger>(session.config(), session.texts(), *FLock, session.notes(),
                                                   prompter, session.applicationTitle())),
      FDesktop(std::make_unique<Desktop>()) {
    // A failed text lookup gives an empty caption instead of an exception out of the lock.
    FLock->PromptCaption = [this] {
        try {
            return FSession.texts().GetLangText(12, 50);
        } catch (const std::exception&) {
            return QString();
        }
    };
    FLock->Prompt = [this](const PasswordRequest& request) {
        return PasswordPrompt(request, FSession.config().InstallationKey(), FSession.texts(), &FWindow);
    };
    FLock->LockMayCount = [this] { return FWindow.textModule().lockMayCount(); };
    // The window is the connection's context, so a desktop lock request stops reaching the lock
    // once the window is gone.
    QObject::connect(&FDesktop->watcher, &DesktopLockWatcher::lockRequested, &FWindow,
                     [this] { FLock->LockInterface(); });

    FPasswords->CloseSubForms = [this] { FWindow.textModule().closeSubForms(); };
    FPasswords->Save = [this] { return FWindow.Save(); };
    FWindow.hooks().openSettings = [this] { openSettings(); };
}

SettingsHooks::~SettingsHooks() {
    FWindow.hooks().openSettings = nullptr;
    FLock->StopTimer();
}

void SettingsHooks::openSettings() {
    OpenSettings(
        FSession, FPrompter,
        [this](TfrmOption& dialog) {
            // The dialog is parented to the main window with its own flags kept, and transparency
            // changes are applied to the window while it is open.
            dialog.setParent(&FWindow, dialog.windowFlags());
            dialog.Passwords = FPasswords.get();
            dialog.OnTransparency = [this](bool on, int alpha) {
                FWindow.setWindowOpacity(WindowOpacity(on, alpha));
            };
            dialog.exec();
        },
        [this] {
            FWindow.textModule().languageFontReset();
            FWindow.ReRunSoft();
        });
}
