/*
 * Hashes lock passwords with a salt prefix, compares them against stored digests, builds the
 * unlock key from a password and checks a password change. PasswordDigestOf joins prefix and
 * password in one buffer, hashes it and wipes the buffer. PasswordMatches goes through
 * ComparedDigest, so a stored digest can be the whole one or a shortened one. CheckPasswordChange
 * runs its checks in a fixed order and reports the first that fails.
 */
#include "notes/Passwords.h"

#include "crypto/CrypUtils.h"


namespace {
// Hash choice handed to HashToHex; the header gives its result as 40 uppercase hex digits.
constexpr int kSha1 = 2;
constexpr int kMinimumLength = 6;
} // namespace

QString PasswordDigestOf(const QString& prefix, const QString& password) {
    // Sized up front: a buffer that grows leaves a copy of the password behind.
    QString joined;
    // Reserving both lengths first means the two appends never reallocate, so no earlier copy
    // holding part of the password is freed unwiped.
    joined.reserve(prefix.size() + password.size());
    joined.append(prefix);
    joined.append(password);
    const QString digest = HashToHex(joined, kSha1);
    WipeString(joined);
    return digest;
}

QString ComparedDigest(const QString& digest, int count) {
    if (count <= 0)
        return digest;
    // For count 4 and a 40-digit digest, the result is 8 characters: the first 4 followed by the
    // last 4.
    return digest.left(count) + digest.right(count);
}

bool PasswordMatches(const QString& expected, const QString& prefix, const QString& password, int count) {
    return ComparedDigest(PasswordDigestOf(prefix, password), count) == expected;
}

SecretText MakeUnlockKey(const SecretText& password) {
    if (password.isEmpty())
        return SecretText();
    // The digest is the key itself: it never rests in a string that is not wiped.
    QString digest = HashToHex(password.borrow(), kSha1);
    // The digest passes into a SecretText at once, and the wrapped form below does the same, so
    // neither rests only in a plain QString.
    const SecretText plain = SecretText::take(digest);
    QString wrapped = EncryptTextRandom(plain.borrow(), QString());
    return SecretText::take(wrapped);
}

bool IsAllowedPasswordKey(QChar c) {
    const char16_t u = c.unicode();
    if (u == 8 || u == '-' || u == '.' || u == ';' || u == '=' || u == '[' || u == ']')
        return true;
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

PasswordChangeCheck CheckPasswordChange(const QString& oldPassword, const QString& newPassword,
                                        const QString& repeat, const QString& digest,
                                        const QString& installationKey) {
    // Views: a trimmed copy would be one more password left in memory.
    if (QStringView(oldPassword).trimmed().isEmpty())
        return PasswordChangeCheck::OldBlank;
    if (QStringView(newPassword).trimmed().isEmpty())
        return PasswordChangeCheck::NewBlank;
    if (QStringView(repeat).trimmed().isEmpty())
        return PasswordChangeCheck::RepeatBlank;
    // Counts the untrimmed length in UTF-16 units, so "  abcd" (two spaces, four letters) is 6
    // long, passes the blank check above and is accepted.
    if (newPassword.size() < kMinimumLength)
        return PasswordChangeCheck::TooShort;
    if (newPassword != repeat)
        return PasswordChangeCheck::Mismatch;
    // Compares the whole salted digest, with no shortened form, against the stored one; it runs
    // last, so a blank or mismatched entry never costs a hash.
    if (PasswordDigestOf(installationKey, oldPassword) != digest)
        return PasswordChangeCheck::WrongOld;
    return PasswordChangeCheck::Ok;
}

void WipeString(QString& text) {
    WipeQString(text);
}
