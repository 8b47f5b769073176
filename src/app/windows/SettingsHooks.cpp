/*
 * Joins the interface lock, the password changer and the settings dialog to the main window and
 * the session. The constructor builds the lock from the session's unlock key and config, then the
 * changer on top of that lock, so FLock must be set up before FPasswords, as the member order
 * ensures. It then fills the lock's and the changer's callbacks with calls back into the window
 * and session. The destructor clears the window's settings hook and stops the lock's timer, so
 * nothing calls into this object once it is gone.
 */
#include "app/windows/SettingsHooks.h"

#include "app/windows/TfrmChoosePassword.h"
#include "app/FirstPassword.h"
#include "app/InterfaceLock.h"
#include "app/windows/TfrmMain.h"
#include "app/windows/TfrmOption.h"
#include "app/windows/PageModule.h"
#include "app/PasswordChanger.h"
#include "app/windows/TfrmPassword.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "app/WindowRules.h"
#include "config/Texts.h"
#include "notes/BodyRekey.h"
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
    // A lookup that throws gives an empty caption instead of letting the exception reach the lock.
    FLock->PromptCaption = [this] {
        try {
            return FSession.texts().GetLangText(Texts::EnterPassword);
        } catch (const std::exception&) {
            return QString();
        }
    };
    FLock->Prompt = [this](const PasswordRequest& request) {
        return PasswordPrompt(request, FSession.config().InstallationKey(), FSession.texts(), &FWindow);
    };
    // Asked by the lock each time, so the text module can pause the countdown whenever it needs
    // to.
    FLock->LockMayCount = [this] { return FWindow.textModule().lockMayCount(); };
    FLock->HasLockedNotes = [this] { return AnyLockedNote(FSession.notes()); };
    // FirstPassword receives the lock's HasLockedNotes callback, which is assigned just above and
    // so is already in place here.
    FLock->ChoosePassword = [this] {
        FirstPassword first(FSession.config(), FLock->HasLockedNotes);
        return ChooseFirstPassword(first, FSession.texts(), &FWindow);
    };
    FLock->OfferChange = [this] { offerPasswordChange(); };
    // FWindow is the connection's context object, so the desktop lock stops reaching FLock once
    // the window is destroyed.
    QObject::connect(&FDesktop->watcher, &DesktopLockWatcher::lockRequested, &FWindow,
                     [this] { FLock->LockInterface(); });

    FPasswords->CloseSubForms = [this] { FWindow.textModule().closeSubForms(); };
    FPasswords->Save = [this] { return FWindow.Save(); };
    FWindow.hooks().openSettings = [this] { openSettings(); };
}

SettingsHooks::~SettingsHooks() {
    // Without this, the window's settings item could call openSettings on a destroyed object.
    FWindow.hooks().openSettings = nullptr;
    FLock->StopTimer();
}

void SettingsHooks::offerPasswordChange() {
    const auto text = [this](TextId id) {
        try {
            return FSession.texts().GetLangText(id);
        } catch (const std::exception&) {
            return QString();
        }
    };
    if (!FPrompter.question(FSession.applicationTitle(), text(Texts::AskChooseOwnPassword)))
        return;
    const QStringList labels{text(Texts::CurrentPassword), text(Texts::NewPassword),
                             text(Texts::RepeatPassword)};
    // The changer says itself what went wrong; the window stays open for another try.
    TfrmChoosePassword form(
        FSession.texts(),
        [this, &labels](const SecretText& password, const SecretText& repeat, QString*) {
            // The first-start password stands as the current one; `labels` is captured by
            // reference, which holds because form.exec() returns before this function does.
            return FPasswords->Change(SecretText(FirstPassword::FirstStartPassword()), password, repeat, labels);
        },
        &FWindow);
    form.exec();
}

void SettingsHooks::openSettings() {
    OpenSettings(
        FSession, FPrompter,
        [this](TfrmOption& dialog) {
            // The two-argument setParent keeps the dialog's own window flags; the one-argument
            // form would reset them and embed the dialog as a child widget.
            dialog.setParent(&FWindow, dialog.windowFlags());
            dialog.Passwords = FPasswords.get();
            dialog.OnTransparency = [this](bool on, int alpha) {
                FWindow.setWindowOpacity(WindowOpacity(on, alpha));
            };
            dialog.exec();
        },
        [this] {
            // The editor font is set for the new language before the restart that applies it.
            FWindow.textModule().languageFontReset();
            FWindow.ReRunSoft();
        });
}
