#pragma once

#include "notes/NotesEnvironment.h"

#include <QString>
#include <functional>
#include <vector>

// The unlock key of locked notes, held in memory only while the interface is
// unlocked. The key lives in a buffer of its own that Forget() (and the destructor)
// overwrites before releasing, so that it does not linger in freed memory; the copies
// UnlockKey() hands out are the caller's to drop.
//
// A request for the key goes to the prompt the interface lock installs; without
// one the holder answers "no key".
class UnlockKeyHolder : public UnlockKeyProvider {
public:
    UnlockKeyHolder() = default;
    ~UnlockKeyHolder() override;
    UnlockKeyHolder(const UnlockKeyHolder&) = delete;
    UnlockKeyHolder& operator=(const UnlockKeyHolder&) = delete;

    QString UnlockKey() const override;
    // Asks the user through the installed prompt; false when cancelled or when none is installed.
    bool RequestUnlockKey() override { return FPrompt ? FPrompt() : false; }
    // True when the key was given. Unset: requests answer "no key".
    void SetPrompt(std::function<bool()> prompt) { FPrompt = std::move(prompt); }

    void SetUnlockKey(const QString& key);
    bool HasKey() const { return !FKey.empty(); }
    void Forget();

private:
    std::vector<char16_t> FKey;
    std::function<bool()> FPrompt;
};
