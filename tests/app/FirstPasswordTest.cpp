/*
 * Tests the first-start password. A new installation holds the digest of a known password, and
 * before any unlock key is handed out the user either chooses their own password or keeps the
 * known one. The known one is kept when notes are already locked under it, and a change is then
 * offered once. The fixture opens a session in a temporary folder and wires the interface lock's
 * hooks to counters. Prompt answers with the first-start password, ChoosePassword chooses through
 * FirstPassword (which saves the digest), and OfferChange only counts. The tests drive
 * RequestUnlockKey, PasswordChanger and the choose window, and reread the configuration file to
 * check what was stored.
 */
#include "app/FirstPassword.h"

#include "TestSupport.h"
#include "app/windows/TfrmChoosePassword.h"
#include "app/InterfaceLock.h"
#include "app/PasswordChanger.h"
#include "app/Session.h"
#include "app/UnlockKeyHolder.h"
#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "config/Texts.h"
#include "crypto/CrypUtils.h"
#include "FakePlatform.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A new installation: the configuration still holds the first-start digest.
struct FirstPasswordTest : testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Session> session;
    std::unique_ptr<InterfaceLock> lock;
    // Answers HasLockedNotes both for the lock and for every FirstPassword made by first(). Tests
    // set it before asking.
    bool lockedNotes = false;
    // Call counts of the Prompt, ChoosePassword and OfferChange hooks.
    int prompts = 0, choices = 0, offers = 0;
    QString chosen = QStringLiteral("mine-123");

    void SetUp() override {
        Session::Options options = Session::Options::inFolder(dir.path());
        options.platform = std::make_unique<FakePlatform>();
        session = std::make_unique<Session>(std::move(options));
        session->Open();
        // A fresh configuration must still hold the first-start digest, or every test below starts
        // from the wrong state.
        ASSERT_TRUE(first().InUse());
        lock = std::make_unique<InterfaceLock>(session->unlockKey(), config());
        lock->HasLockedNotes = [this] { return lockedNotes; };
        lock->Prompt = [this](const PasswordRequest&) {
            ++prompts;
            // Answers with the first-start password, the one a new installation opens with.
            return PasswordResult{SecretText(FirstPassword::FirstStartPassword()), false};
        };
        // Chooses as the window does: through FirstPassword, which saves the digest.
        lock->ChoosePassword = [this] {
            ++choices;
            QString error;
            FirstPassword chooser = first();
            const SecretText password(chosen);
            // A refused choice returns a default result, and no key is then held.
            if (chooser.Choose(password, password, &error) != PasswordChangeCheck::Ok)
                return PasswordResult{};
            return PasswordResult{password.clone(), false};
        };
        lock->OfferChange = [this] { ++offers; };
    }
    Configuration& config() { return session->config(); }
    FirstPassword first() {
        // Builds a new FirstPassword over the live configuration on each call, so each one sees
        // the digest saved so far.
        return FirstPassword(config(), [this] { return lockedNotes; });
    }
    QString keyOf(const QString& password) {
        // The unlock key expected to be held for a given password, compared with heldKey().
        return HashToHex(password, 2);
    }
    // Reads the held key back as text so it can be compared with keyOf().
    QString heldKey() { return DecryptText(session->unlockKey().UnlockKey().borrow(), QString()); }
};

TEST_F(FirstPasswordTest, WithNothingLockedTheUserChoosesTheirOwnBeforeAnyKeyIsHeld) {
    // No notes are locked, so the first-start password must be replaced.
    EXPECT_TRUE(first().MustChoose());
    EXPECT_TRUE(session->unlockKey().RequestUnlockKey());
    // One choice and no prompt: the key comes from the chosen password.
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(prompts, 0) << "nobody can know the first-start password";
    EXPECT_EQ(heldKey(), keyOf(chosen));
    EXPECT_TRUE(PasswordMatches(config().PasswordDigest(), config().InstallationKey(), chosen, 0));
    // Saved before the key was handed out, so nothing is enciphered under an unsaved password.
    Configuration reread(OpenConfig(session->folders().data, false, NotesKeyCheck{}).table);
    // The reread file already holds the new digest, which shows it was on disk by the time the key
    // was held.
    EXPECT_EQ(reread.PasswordDigest(), config().PasswordDigest());

    // From then on the password is asked for as always.
    session->unlockKey().Forget();
    lock->Prompt = [this](const PasswordRequest& request) {
        ++prompts;
        EXPECT_TRUE(PasswordMatches(request.expectedDigest, request.prefix, chosen, 0));
        return PasswordResult{SecretText(chosen), false};
    };
    EXPECT_TRUE(session->unlockKey().RequestUnlockKey());
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(prompts, 1);
    // The offer is posted, so events are run before checking that none came.
    QCoreApplication::processEvents();
    EXPECT_EQ(offers, 0);
}

TEST_F(FirstPasswordTest, AChoiceCancelledOrNotSavedHoldsNoKey) {
    // false stands for a cancelled window, and true for a window that reports a password whose
    // digest was never saved. In both cases no key may be held and the first-start digest stays.
    for (const bool saves : {false, true}) {
        SCOPED_TRACE(saves ? "window says chosen, digest unchanged" : "cancelled");
        lock->ChoosePassword = [saves] {
            return saves ? PasswordResult{SecretText(u"not-saved"), false} : PasswordResult{};
        };
        EXPECT_FALSE(session->unlockKey().RequestUnlockKey());
        EXPECT_FALSE(session->unlockKey().HasKey());
        // No key is held, so the lock's timer is not running.
        EXPECT_FALSE(lock->TimerActive());
        EXPECT_TRUE(first().InUse());
    }
}

TEST_F(FirstPasswordTest, NotesLockedUnderTheFirstStartPasswordKeepOpeningAndAChangeIsOfferedOnce) {
    // Notes locked under the first-start password keep it in use, so no choice is forced.
    lockedNotes = true;
    EXPECT_FALSE(first().MustChoose());
    EXPECT_TRUE(session->unlockKey().RequestUnlockKey());
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(choices, 0);
    EXPECT_EQ(heldKey(), keyOf(FirstPassword::FirstStartPassword()));
    // The offer is posted rather than run, so the caller of RequestUnlockKey finishes with the key
    // first. The offer arrives once events run.
    EXPECT_EQ(offers, 0) << "not while the caller still uses the key";
    QCoreApplication::processEvents();
    EXPECT_EQ(offers, 1);

    // Locking and unlocking again gives no second offer, because the flag was stored.
    lock->LockInterface();
    EXPECT_TRUE(session->unlockKey().RequestUnlockKey());
    QCoreApplication::processEvents();
    EXPECT_EQ(offers, 1);
    // Remembered in the configuration file, not only in this run.
    Configuration reread(OpenConfig(session->folders().data, false, NotesKeyCheck{}).table);
    EXPECT_TRUE(reread.AsBool(cpFirstPasswordOffered));
}

TEST_F(FirstPasswordTest, ChoiceChecks) {
    struct Case {
        const char16_t* password;
        const char16_t* repeat;
        PasswordChangeCheck check;
    };
    // A blank new password is checked before a blank repeat, and length before match. "abcde" is
    // refused as too short, while six characters pass.
    const Case cases[] = {
        {u"", u"", PasswordChangeCheck::NewBlank},
        {u"abcdef", u"", PasswordChangeCheck::RepeatBlank},
        {u"abcde", u"abcde", PasswordChangeCheck::TooShort},
        {u"abcdef", u"abcdeg", PasswordChangeCheck::Mismatch},
        {u"abcdef", u"abcdef", PasswordChangeCheck::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.password).toStdString() + "/" + QString::fromUtf16(c.repeat).toStdString());
        QString error;
        FirstPassword chooser = first();
        EXPECT_EQ(chooser.Choose(SecretText(c.password), SecretText(c.repeat), &error), c.check);
        // The outcome comes only through the returned check, and the error text stays empty in
        // every case.
        EXPECT_TRUE(error.isEmpty());
        // Only an accepted choice replaces the first-start digest.
        EXPECT_EQ(chooser.InUse(), c.check != PasswordChangeCheck::Ok);
    }
}

TEST_F(FirstPasswordTest, ThePasswordChangeDoesNotAskForAFirstStartPasswordThatLocksNothing) {
    FakePrompter prompter;
    PasswordChanger changer(config(), session->texts(), *lock, session->notes(), prompter, "Jotfolio");
    // While the first-start digest locks nothing, an empty current password is accepted.
    EXPECT_TRUE(changer.Change(SecretText(), SecretText(u"mine-123"), SecretText(u"mine-123"), {"a", "b", "c"}));
    EXPECT_TRUE(PasswordMatches(config().PasswordDigest(), config().InstallationKey(), "mine-123", 0));
    // Once it is the user's own, the current one is asked for again.
    EXPECT_FALSE(changer.Change(SecretText(), SecretText(u"other-123"), SecretText(u"other-123"), {"a", "b", "c"}));
    // A wrong current password: the warning icon, not the information one.
    EXPECT_FALSE(changer.Change(SecretText(u"wrong-123"), SecretText(u"other-123"), SecretText(u"other-123"),
                                {"a", "b", "c"}));
    // The last message box holds the wrong-password text with the warning flag set.
    ASSERT_FALSE(prompter.boxes.isEmpty());
    EXPECT_EQ(prompter.boxes.last().text, session->texts().GetLangText(Texts::CurrentPasswordWrong));
    EXPECT_TRUE(prompter.boxes.last().warning);
}

// The window: a choice refused stays open with its reason; a good one saves the
// digest and hands the password out; both languages have their texts.
TEST_F(FirstPasswordTest, ChooseWindow) {
    // Each language gets its own pass. The digest is reset at the end so the second pass starts as
    // a new installation.
    for (const int language : {LangEnglish, LangChinese}) {
        SCOPED_TRACE(language);
        InterfaceTexts texts;
        ASSERT_TRUE(texts.Load(language));
        FirstPassword chooser = first();
        QStringList messages;
        QString title;
        const PasswordResult result = ChooseFirstPassword(chooser, texts, nullptr, [&](TfrmChoosePassword& form) {
            // A zero-delay timer on the form fires once the window's event loop runs, so the
            // clicks act on a shown window.
            QTimer::singleShot(0, &form, [&] {
                title = form.windowTitle();
                const auto enter = [&](const QString& a, const QString& b) {
                    form.newEdit()->setText(a);
                    form.repeatEdit()->setText(b);
                    form.findChild<QPushButton*>("btnOk")->click();
                    // Records the refusal text shown under the fields, or an empty string when
                    // none is shown.
                    messages.append(form.message()->isVisible() ? form.message()->text() : QString());
                };
                // The entries are too short, mismatched, a blank repeat, then accepted.
                // messages[0] to messages[3] are checked against them in this order.
                enter("abc", "abc");
                enter("abcdef", "abcdeg");
                enter("abcdef", "");
                enter("abcdef", "abcdef");
            });
        });
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.text.view(), u"abcdef");
        EXPECT_TRUE(PasswordMatches(config().PasswordDigest(), config().InstallationKey(), "abcdef", 0));
        // Texts 1/75, 1/71, 1/72 and 1/43 come from the loaded language, so both languages must
        // contain them.
        EXPECT_EQ(title, texts.GetLangText(1, 75));
        EXPECT_FALSE(title.isEmpty());
        ASSERT_EQ(messages.size(), 4);
        EXPECT_EQ(messages[0], texts.GetLangText(1, 71));
        EXPECT_EQ(messages[1], texts.GetLangText(1, 72));
        // The blank-repeat message only contains text 1/43, so contains() is used instead of
        // equality.
        EXPECT_TRUE(messages[2].contains(texts.GetLangText(1, 43))) << messages[2].toStdString();
        EXPECT_EQ(messages[3], QString());
        // Back to a new installation for the other language.
        config().SetPasswordDigest(FirstPassword::FirstStartDigest(config().InstallationKey()));
    }
}

TEST_F(FirstPasswordTest, CancellingTheWindowKeepsTheFirstStartPassword) {
    FirstPassword chooser = first();
    const PasswordResult result = ChooseFirstPassword(chooser, session->texts(), nullptr, [](TfrmChoosePassword& form) {
        QTimer::singleShot(0, &form, [&form] {
            form.newEdit()->setText("abcdef");
            // Cancelling with text already typed still gives an empty result and keeps the
            // first-start password.
            form.findChild<QPushButton*>("btnCancel")->click();
        });
    });
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.text.isEmpty());
    EXPECT_TRUE(chooser.InUse());
}

} // namespace
