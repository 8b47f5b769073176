/*
 * Decides whether the saved digest is still the one the factory password gives under the
 * installation key and, if so, whether the user must pick a password or is only offered a change
 * once. InUse makes that comparison. MustChoose and TakeChangeOffer build on it, and Choose
 * replaces the digest after the same checks a password change makes.
 */
#include "app/FirstPassword.h"

#include "config/Configuration.h"
#include "crypto/BuiltinSettings.h"

FirstPassword::FirstPassword(Configuration& config, std::function<bool()> hasLockedNotes)
    : FConfig(config), FHasLockedNotes(std::move(hasLockedNotes)) {}

QString FirstPassword::FirstStartPassword() {
    return QString::fromUtf16(kFactoryPassword);
}

QString FirstPassword::FirstStartDigest(const QString& installationKey) {
    return PasswordDigestOf(installationKey, FirstStartPassword());
}

bool FirstPassword::InUse() const {
    return FConfig.PasswordDigest() == FirstStartDigest(FConfig.InstallationKey());
}

bool FirstPassword::MustChoose() const {
    // An unset callback counts as no locked notes, so the user is made to choose.
    return InUse() && !(FHasLockedNotes && FHasLockedNotes());
}

bool FirstPassword::TakeChangeOffer() {
    if (!InUse() || FConfig.AsBool(cpFirstPasswordOffered))
        return false;
    FConfig.SetAsBool(cpFirstPasswordOffered, true);
    // A failed save only offers it once more.
    FConfig.Save();
    return true;
}

PasswordChangeCheck FirstPassword::Choose(const SecretText& password, const SecretText& repeat,
                                          QString* saveError) {
    const QString installationKey = FConfig.InstallationKey();
    // The current password is not asked: nothing is locked under the first-start one.
    const PasswordChangeCheck check =
        CheckPasswordChange(FirstStartPassword(), password.borrow(), repeat.borrow(),
                            FirstStartDigest(installationKey), installationKey);
    if (check != PasswordChangeCheck::Ok)
        return check;
    const QString before = FConfig.PasswordDigest();
    FConfig.SetPasswordDigest(PasswordDigestOf(installationKey, password.borrow()));
    if (!FConfig.Save(saveError))
        FConfig.SetPasswordDigest(before);
    return check;
}
