#pragma once

#include "crypto/SecretText.h"

#include <QString>

// The lock password: never stored, only its salted digest (configuration property
// 31, salted with the installation key). Locked bodies are keyed with the unsalted
// digest, so two installations with the same password read each other's bodies.

// SHA-1 of prefix + password as 40 uppercase hex digits.
QString PasswordDigestOf(const QString& prefix, const QString& password);

// The form a digest is compared in: whole for count 0, else its first and last
// `count` characters joined (the short digest a backup archive keeps).
QString ComparedDigest(const QString& digest, int count);

// Whether `password` under `prefix` gives `expected` in the compared form. An
// expected digest of the prefix alone matches the empty password.
bool PasswordMatches(const QString& expected, const QString& prefix, const QString& password, int count);

// The unlock key made from a password: the unsalted digest as a protected string
// under the empty key. Empty for an empty password.
SecretText MakeUnlockKey(const SecretText& password);

// Characters a password typed in the settings may hold: "-", ".", digits, ";",
// "=", letters, "[" and "]". Backspace (8) is let through as well.
bool IsAllowedPasswordKey(QChar c);

// The checks of a password change, in the order they are made.
enum class PasswordChangeCheck {
    Ok,
    OldBlank, // an edit is empty after trimming
    NewBlank,
    RepeatBlank,
    TooShort, // new password of 5 characters or fewer
    Mismatch, // new and repeat differ
    WrongOld, // the current password does not give the stored digest
};
PasswordChangeCheck CheckPasswordChange(const QString& oldPassword, const QString& newPassword,
                                        const QString& repeat, const QString& digest,
                                        const QString& installationKey);

// Overwrites the characters of a string the caller is about to drop, so a typed
// password does not linger in freed memory. Only a string not shared with others
// is overwritten; a shared one is merely detached from.
void WipeString(QString& text);
