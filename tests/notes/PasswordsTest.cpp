/*
 * Tests the password helpers. A password digest is the 40-character uppercase HashToHex of salt
 * plus password. It can be compared whole or by its first and last count characters. The unlock
 * key is the unsalted digest encrypted under the empty key. The remaining tests cover which keys a
 * password may be typed with, the order in which a password change is checked, and how WipeString
 * treats shared strings.
 */
#include "notes/Passwords.h"

#include "crypto/CrypUtils.h"

#include <gtest/gtest.h>

namespace {

const QString kSalt = QStringLiteral("k3Y9pQ2z");

TEST(Passwords, DigestComparesWholeOrByBothEnds) {
    const QString digest = PasswordDigestOf(kSalt, QStringLiteral("970153"));
    ASSERT_EQ(digest.size(), 40);
    EXPECT_EQ(digest, HashToHex(kSalt + QStringLiteral("970153"), 2));
    EXPECT_EQ(digest, digest.toUpper());
    // shortDigest is the first 10 and the last 10 characters. With count 10 only these ends are
    // compared, while with count 0 the 20-character short digest fails against the whole one.
    const QString shortDigest = digest.left(10) + digest.right(10);

    struct Case {
        const char* name;
        QString expected;
        QString password;
        int count;
        bool matches;
    };
    const Case cases[] = {
        {"whole, right", digest, "970153", 0, true},
        {"whole, wrong", digest, "970154", 0, false},
        {"short, right", shortDigest, "970153", 10, true},
        {"short, wrong", shortDigest, "970154", 10, false},
        {"short digest against a whole comparison", shortDigest, "970153", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PasswordMatches(c.expected, kSalt, c.password, c.count), c.matches);
    }
    EXPECT_FALSE(PasswordMatches(digest, kSalt.toUpper(), QStringLiteral("970153"), 0))
        << "the salt is part of it";
}

// An empty password still gets a digest, that of the salt alone, so it matches only that digest
// and not the digest of a real password.
TEST(Passwords, EmptyPasswordMatchesTheDigestOfThePrefixAlone) {
    EXPECT_TRUE(PasswordMatches(HashToHex(kSalt, 2), kSalt, QString(), 0));
    EXPECT_FALSE(PasswordMatches(PasswordDigestOf(kSalt, QStringLiteral("x")), kSalt, QString(), 0));
}

// Encrypting is randomised, so two keys for one secret differ, yet both decrypt under the empty
// key to the same unsalted digest. An empty secret gives an empty key.
TEST(Passwords, UnlockKeyIsTheUnsaltedDigestUnderTheEmptyKey) {
    const QString a = MakeUnlockKey(SecretText(u"secret")).view().toString();
    const QString b = MakeUnlockKey(SecretText(u"secret")).view().toString();
    EXPECT_NE(a, b) << "random cipher and salt each time";
    EXPECT_EQ(DecryptText(a, QString()), HashToHex(QStringLiteral("secret"), 2));
    EXPECT_EQ(DecryptText(b, QString()), HashToHex(QStringLiteral("secret"), 2));
    EXPECT_TRUE(MakeUnlockKey(SecretText()).isEmpty());
    // Two installations: different digests, one body key.
    EXPECT_NE(PasswordDigestOf(QStringLiteral("AAAA1111"), "secret"),
              PasswordDigestOf(QStringLiteral("BBBB2222"), "secret"));
}

// Allowed are "-", ".", ";", "=", brackets, digits, ASCII letters and backspace. Space, other
// punctuation, other control characters and non-ASCII characters are refused.
TEST(Passwords, SettingsPasswordKeys) {
    for (const QChar c : QStringLiteral("-.;=[]09azAZ\b"))
        EXPECT_TRUE(IsAllowedPasswordKey(c)) << int(c.unicode());
    for (const QChar c : QStringLiteral(" !,/:@\\_`{~\r\t\x16\u00e9\u5bc6"))
        EXPECT_FALSE(IsAllowedPasswordKey(c)) << int(c.unicode());
}

// Checks run in a fixed order: a blank old password, a blank new one, a blank repeat, a new one
// under six characters, a repeat that differs, and last an old password that does not match the
// digest. Whitespace alone counts as blank.
TEST(Passwords, ChangeChecksInOrder) {
    const QString digest = PasswordDigestOf(kSalt, QStringLiteral("970153"));
    using C = PasswordChangeCheck;
    struct Case {
        const char* oldPassword;
        const char* newPassword;
        const char* repeat;
        C expected;
    };
    const Case cases[] = {
        {"  ", "abcdef", "abcdef", C::OldBlank},     {"970153", "", "", C::NewBlank},
        {"970153", "abcdef", " ", C::RepeatBlank},   {"970153", "abcde", "abcde", C::TooShort},
        {"970153", "abcdef", "abcdeg", C::Mismatch}, {"wrong", "abcdef", "abcdef", C::WrongOld},
        {"wrong", "abcde", "abcdf", C::TooShort}, // length before the current password
        {"970153", "abcdef", "abcdef", C::Ok},    // six characters are enough
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.oldPassword) + "/" + c.newPassword + "/" + c.repeat);
        EXPECT_EQ(CheckPasswordChange(c.oldPassword, c.newPassword, c.repeat, digest, kSalt), c.expected);
    }
}

// The unshared string is left empty. For the shared one only the other holder's copy is checked.
TEST(Passwords, WipeLeavesNothingInAnUnsharedString) {
    QString text = QStringLiteral("secret").repeated(2);
    WipeString(text);
    EXPECT_TRUE(text.isEmpty());
    QString shared = QStringLiteral("shared");
    const QString other = shared;
    WipeString(shared);
    EXPECT_EQ(other, QStringLiteral("shared")) << "a copy someone else holds is not touched";
}

} // namespace
