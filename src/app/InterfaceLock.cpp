/*
 * Keeps the unlock key behind a password prompt and drops it after the configured minutes of
 * counted ticks. CancelPassword is installed as the holder's prompt. While the first-start
 * password is in use with nothing locked, it lets the user choose a password; otherwise it asks
 * for the saved one. Either way unlockWith stores the key and restarts the one-second countdown,
 * which TimerEffect advances until LockInterface forgets the key.
 */
#include "app/InterfaceLock.h"

#include "app/FirstPassword.h"
#include "app/UnlockKeyHolder.h"
#include "config/Configuration.h"
#include "notes/Passwords.h"

void QtLockClock::start(std::function<void()> tick) {
    // Dropping earlier connections keeps a restart from running two ticks per second.
    FTimer.disconnect();
    QObject::connect(&FTimer, &QTimer::timeout, std::move(tick));
    FTimer.start(1000);
}

InterfaceLock::InterfaceLock(UnlockKeyHolder& holder, Configuration& config, std::unique_ptr<LockClock> clock)
    : FHolder(holder), FConfig(config), FClock(clock ? std::move(clock) : std::make_unique<QtLockClock>()) {
    FHolder.SetPrompt([this] { return !CancelPassword(); });
}

InterfaceLock::~InterfaceLock() {
    FHolder.SetPrompt(nullptr);
    FClock->stop();
}

bool InterfaceLock::CancelPassword() {
    // A second request while the prompt is up (a capture behind the modal window)
    // is turned down rather than stacking another prompt.
    if (FPrompting)
        return true;
    FirstPassword first(FConfig, HasLockedNotes);
    if (ChoosePassword && first.MustChoose()) {
        FPrompting = true;
        PasswordResult chosen = ChoosePassword();
        FPrompting = false;
        // Nothing may be enciphered under a password whose digest is not saved.
        const bool saved = !chosen.cancelled && !first.InUse() &&
                           PasswordMatches(FConfig.PasswordDigest(), FConfig.InstallationKey(),
                                           chosen.text.borrow(), 0);
        if (saved)
            unlockWith(chosen.text);
        return !saved;
    }
    PasswordRequest request;
    request.caption = PromptCaption ? PromptCaption() : QString();
    request.expectedDigest = FConfig.PasswordDigest();
    request.prefix = FConfig.InstallationKey();
    request.plain = true;
    FPrompting = true;
    PasswordResult result = Prompt ? Prompt(request) : PasswordResult();
    FPrompting = false;
    if (result.cancelled)
        return true;
    unlockWith(result.text);
    if (OfferChange && first.TakeChangeOffer())
        QTimer::singleShot(0, &FQueue, [this] {
            if (OfferChange)
                OfferChange();
        });
    return false;
}

void InterfaceLock::unlockWith(const SecretText& password) {
    SetUnlockKey(password);
    FEffectTime = 0;
    FClock->start([this] { TimerEffect(); });
}

void InterfaceLock::LockInterface() {
    FClock->stop();
    FHolder.Forget();
}

void InterfaceLock::TimerEffect() {
    if (LockMayCount && !LockMayCount())
        return;
    ++FEffectTime;
    // With a delay of 5 the key is forgotten on the 300th counted tick.
    if (FEffectTime >= FConfig.LockDelay() * 60)
        LockInterface();
}

void InterfaceLock::SetUnlockKey(const SecretText& password) {
    // An empty password leaves the held key as it was.
    if (!password.isEmpty())
        FHolder.SetUnlockKey(MakeUnlockKey(password));
}

bool InterfaceLock::IsUnlocked() const {
    return FHolder.HasKey();
}
