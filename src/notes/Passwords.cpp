#include "notes/Passwords.h"

#include "crypto/CrypUtils.h"

#include <cstring>

namespace {
constexpr int kSha1 = 2;
constexpr int kMinimumLength = 6;
} // namespace

QString PasswordDigestOf(const QString& prefix, const QString& password) {
    return HashToHex(prefix + password, kSha1);
}

QString ComparedDigest(const QString& digest, int count) {
    if (count <= 0)
        return digest;
    return digest.left(count) + digest.right(count);
}

bool PasswordMatches(const QString& expected, const QString& prefix, const QString& password, int count) {
    return ComparedDigest(PasswordDigestOf(prefix, password), count) == expected;
}

QString MakeUnlockKey(const QString& password) {
    if (password.isEmpty())
        return QString();
    return EncryptTextRandom(HashToHex(password, kSha1), QString());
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
    if (oldPassword.trimmed().isEmpty())
        return PasswordChangeCheck::OldBlank;
    if (newPassword.trimmed().isEmpty())
        return PasswordChangeCheck::NewBlank;
    if (repeat.trimmed().isEmpty())
        return PasswordChangeCheck::RepeatBlank;
    if (newPassword.size() < kMinimumLength)
        return PasswordChangeCheck::TooShort;
    if (newPassword != repeat)
        return PasswordChangeCheck::Mismatch;
    if (PasswordDigestOf(installationKey, oldPassword) != digest)
        return PasswordChangeCheck::WrongOld;
    return PasswordChangeCheck::Ok;
}

void WipeString(QString& text) {
    if (!text.isEmpty() && !text.isDetached()) {
        text = QString();
        return;
    }
    if (!text.isEmpty())
        ::explicit_bzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}
