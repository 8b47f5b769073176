#pragma once

#include "notes/Passwords.h"

#include <QString>
#include <functional>

class Configuration;

// The password every installation starts with is known to anyone who has the
// program, so it must not lock anything. While the digest is still the first-start
// one and no note is locked, the first need of a password lets the user choose
// their own instead; a data folder whose notes are already locked under it keeps
// opening with it and is offered a change once.
class FirstPassword {
public:
    FirstPassword(Configuration& config, std::function<bool()> hasLockedNotes);

    static QString FirstStartDigest(const QString& installationKey);
    static QString FirstStartPassword();

    // The saved digest is the first-start one.
    bool InUse() const;
    // The user chooses a password before any prompt for one: nothing is locked yet.
    bool MustChoose() const;
    // The first-start password just opened locked notes and no change was offered
    // before: true once per data folder, remembered in the configuration.
    bool TakeChangeOffer();

    // Checks a chosen password and its repetition (the checks of a password change,
    // the current password aside) and saves its digest, so that it is in place
    // before anything is enciphered. Ok, NewBlank, RepeatBlank, TooShort or
    // Mismatch; Ok with `saveError` set when the configuration could not be
    // written (the digest then stays as it was).
    PasswordChangeCheck Choose(const SecretText& password, const SecretText& repeat, QString* saveError);

private:
    Configuration& FConfig;
    std::function<bool()> FHasLockedNotes;
};
