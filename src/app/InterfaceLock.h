#pragma once

#include "crypto/SecretText.h"

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class Configuration;
class UnlockKeyHolder;

// What the lock asks the password prompt, and what it answers.
struct PasswordRequest {
    QString caption;
    QString expectedDigest;
    QString prefix;     // empty: the installation key
    bool plain = false; // the result is the typed password, not its digest
    int count = 0;      // 0 compares whole digests, n the first and last n characters
    int mode = 0;       // 0 normal, else keystroke mode
};
struct PasswordResult {
    SecretText text;
    bool cancelled = true;
};

// The one-second tick of the lock countdown; tests drive it by hand.
class LockClock {
public:
    virtual ~LockClock() = default;
    virtual void start(std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class QtLockClock : public LockClock {
public:
    void start(std::function<void()> tick) override;
    void stop() override { FTimer.stop(); }
    bool isActive() const override { return FTimer.isActive(); }

private:
    QTimer FTimer;
};

// The interface lock: the unlock key is given through the password prompt and
// forgotten after the lock delay (minutes, counted only while the lock may count,
// so an open locked note holds the countdown), on a password change, or when the
// desktop locks or sleeps. Installs itself as the key holder's prompt.
class InterfaceLock {
public:
    InterfaceLock(UnlockKeyHolder& holder, Configuration& config, std::unique_ptr<LockClock> clock = nullptr);
    ~InterfaceLock();
    InterfaceLock(const InterfaceLock&) = delete;
    InterfaceLock& operator=(const InterfaceLock&) = delete;

    // Asks for the lock password and, when given, sets the unlock key and starts
    // the countdown. Returns the cancelled flag.
    bool CancelPassword();
    // Forgets the unlock key and stops the countdown; nothing when locked already.
    void LockInterface();
    // One tick of the countdown.
    void TimerEffect();
    // Sets the unlock key from a password; nothing for an empty one.
    void SetUnlockKey(const SecretText& password);

    bool IsUnlocked() const;
    int EffectTime() const { return FEffectTime; }
    bool TimerActive() const { return FClock->isActive(); }
    // The window closes: the countdown ends with it.
    void StopTimer() { FClock->stop(); }

    // The password prompt; unset counts as cancelled.
    std::function<PasswordResult(const PasswordRequest&)> Prompt;
    // Language text 12/50, the prompt's caption.
    std::function<QString()> PromptCaption;
    // False while a locked note is open in the editor; unset counts as true.
    std::function<bool()> LockMayCount;

    // Whether any note is locked; unset counts as none.
    std::function<bool()> HasLockedNotes;
    // Lets the user choose their own password in place of the first-start one,
    // whose digest it has saved when it returns the password. Unset: the
    // first-start password is asked for like any other.
    std::function<PasswordResult()> ChoosePassword;
    // Offers once to change a first-start password that opened locked notes. Runs
    // from the event loop, after whatever wanted the key has used it.
    std::function<void()> OfferChange;

private:
    void unlockWith(const SecretText& password);

    UnlockKeyHolder& FHolder;
    Configuration& FConfig;
    std::unique_ptr<LockClock> FClock;
    int FEffectTime = 0;
    bool FPrompting = false;
    QObject FQueue;
};
