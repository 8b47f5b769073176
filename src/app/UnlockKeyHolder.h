#pragma once

#include "notes/NotesEnvironment.h"

#include <QString>
#include <functional>

// The unlock key of locked notes, held in memory only while the interface is
// unlocked. The key lives in a buffer of its own that Forget() (and the destructor)
// overwrites before releasing, so that it does not linger in freed memory; the copies
// UnlockKey() hands out are wiped the same way when dropped.
//
// A request for the key goes to the prompt the interface lock installs; without
// one the holder answers "no key".
class UnlockKeyHolder : public UnlockKeyProvider {
public:
    UnlockKeyHolder() = default;
    UnlockKeyHolder(const UnlockKeyHolder&) = delete;
    UnlockKeyHolder& operator=(const UnlockKeyHolder&) = delete;

    SecretText UnlockKey() const override { return FKey.clone(); }
    // Asks the user through the installed prompt; false when cancelled or when none is installed.
    bool RequestUnlockKey() override { return FPrompt ? FPrompt() : false; }
    // True when the key was given. Unset: requests answer "no key".
    void SetPrompt(std::function<bool()> prompt) { FPrompt = std::move(prompt); }

    void SetUnlockKey(SecretText key) { FKey = std::move(key); }
    bool HasKey() const { return !FKey.isEmpty(); }
    void Forget() { FKey.clear(); }

private:
    SecretText FKey;
    std::function<bool()> FPrompt;
};
