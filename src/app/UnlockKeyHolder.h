#pragma once

#include "notes/NotesEnvironment.h"

#include <QString>
#include <vector>

// The unlock key of locked notes, held in memory only while the interface is
// unlocked. The key lives in a buffer of its own that Forget() (and the destructor)
// overwrites before releasing, so that it does not linger in freed memory; the copies
// UnlockKey() hands out are the caller's to drop.
//
// Until the password prompt exists the holder answers a request with "no key";
// tests and the prompt to come override RequestUnlockKey().
class UnlockKeyHolder : public UnlockKeyProvider {
public:
    UnlockKeyHolder() = default;
    ~UnlockKeyHolder() override;
    UnlockKeyHolder(const UnlockKeyHolder&) = delete;
    UnlockKeyHolder& operator=(const UnlockKeyHolder&) = delete;

    QString UnlockKey() const override;
    bool RequestUnlockKey() override { return false; }

    void SetUnlockKey(const QString& key);
    bool HasKey() const { return !FKey.empty(); }
    void Forget();

private:
    std::vector<char16_t> FKey;
};
