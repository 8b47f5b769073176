#include "app/InterfaceLock.h"

#include "app/UnlockKeyHolder.h"
#include "config/Configuration.h"
#include "notes/Passwords.h"

void QtLockClock::start(std::function<void()> tick) {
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
    SetUnlockKey(result.text);
    WipeString(result.text);
    FEffectTime = 0;
    FClock->start([this] { TimerEffect(); });
    return false;
}

void InterfaceLock::LockInterface() {
    FClock->stop();
    FHolder.Forget();
}

void InterfaceLock::TimerEffect() {
    if (LockMayCount && !LockMayCount())
        return;
    ++FEffectTime;
    if (FEffectTime >= FConfig.LockDelay() * 60)
        LockInterface();
}

void InterfaceLock::SetUnlockKey(const QString& password) {
    if (password.isEmpty())
        return;
    QString key = MakeUnlockKey(password);
    FHolder.SetUnlockKey(key);
    WipeString(key);
}

bool InterfaceLock::IsUnlocked() const {
    return FHolder.HasKey();
}
