/*
 * Checks the settings' three password entries and, when they pass, moves every locked note body to
 * the new key through BodyRekey, saving the new digest in the configuration in the middle of that
 * swap. Change is the only entry point; it calls the optional CloseSubForms, Save and Busy
 * callbacks around the work and reports each outcome through the Prompter under the application
 * title. The interface is locked before the bodies move and again when Change ends after them, on
 * failure through fail.
 */
#include "app/PasswordChanger.h"

#include "app/FirstPassword.h"
#include "app/InterfaceLock.h"
#include "app/Prompter.h"
#include "config/Configuration.h"
#include "config/InterfaceTexts.h"
#include "config/Texts.h"
#include "notes/NotesStore.h"
#include "notes/Passwords.h"

#include <QDir>
#include <stdexcept>

namespace {

// Drops one final colon, ':' or U+FF1A, so that a label fits in quotes: "New password:" gives "New
// password".
QString withoutColon(QString caption) {
    if (caption.endsWith(QLatin1Char(':')) || caption.endsWith(QChar(0xFF1A)))
        caption.chop(1);
    return caption;
}

} // namespace

PasswordChanger::PasswordChanger(Configuration& config, const InterfaceTexts& texts, InterfaceLock& lock,
                                 NotesStore& store, Prompter& prompter, QString applicationTitle)
    : Ops(BodyRekey::realOps(store.Environment().files())), FConfig(config), FTexts(texts), FLock(lock),
      FStore(store), FPrompter(prompter), FTitle(std::move(applicationTitle)) {}

// A text that cannot be looked up shows as empty instead of throwing out of Change.
QString PasswordChanger::lang(TextId id) const {
    try {
        return FTexts.GetLangText(id);
    } catch (const std::exception&) {
        return QString();
    }
}

void PasswordChanger::inform(const QString& text) {
    FPrompter.information(FTitle, text);
}

// The busy notice goes before the message box, so the error is not shown under it.
void PasswordChanger::fail(const QString& error) {
    FLock.LockInterface();
    if (Busy)
        Busy(false);
    inform(error);
}

bool PasswordChanger::Change(const SecretText& oldPassword, const SecretText& newPassword, const SecretText& repeat,
                             const QStringList& labels, Field* focus) {
    // Reset first, so a caller never sees a field left from an earlier call.
    if (focus)
        *focus = NoField;
    if (CloseSubForms)
        CloseSubForms();

    const QString digest = FConfig.PasswordDigest();
    const QString installationKey = FConfig.InstallationKey();
    // Nothing is locked under the first-start password: the user, who need not know
    // it, is not asked for it.
    const bool firstChoice = FirstPassword(FConfig, [this] { return AnyLockedNote(FStore); }).MustChoose();
    // When the first password must be chosen, the entered old password is ignored and the
    // first-start one is checked instead.
    const SecretText current = firstChoice ? SecretText(FirstPassword::FirstStartPassword()) : oldPassword.clone();
    const PasswordChangeCheck check = CheckPasswordChange(current.borrow(), newPassword.borrow(), repeat.borrow(),
                                                          digest, installationKey);
    Field field = NoField;
    switch (check) {
    case PasswordChangeCheck::Ok:
        break;
    case PasswordChangeCheck::OldBlank:
    case PasswordChangeCheck::NewBlank:
    case PasswordChangeCheck::RepeatBlank: {
        field = check == PasswordChangeCheck::OldBlank   ? OldField
                : check == PasswordChangeCheck::NewBlank ? NewField
                                                         : RepeatField;
        // The label is taken by the Field's value, 0 to 2; a missing label gives an empty caption.
        const QString label = withoutColon(labels.value(field));
        inform(lang(Texts::PleaseFillIn) + QStringLiteral(" \"") + label + QStringLiteral("\"."));
        break;
    }
    case PasswordChangeCheck::TooShort:
        inform(lang(Texts::PasswordTooShort));
        break;
    case PasswordChangeCheck::Mismatch:
        inform(lang(Texts::NewPasswordsDiffer));
        break;
    case PasswordChangeCheck::WrongOld:
        FPrompter.warning(FTitle, lang(Texts::CurrentPasswordWrong));
        break;
    }
    // A refused entry returns before anything is locked, saved or moved.
    if (check != PasswordChangeCheck::Ok) {
        if (focus)
            *focus = field;
        return false;
    }

    // The interface is locked and the window's data saved before the bodies move; Save's result is
    // not checked.
    FLock.LockInterface();
    if (Save)
        Save();
    if (Busy)
        Busy(true);

    // The store's own tables, not copies from disk: they hold every lock made
    // since the last save, even when that save failed.
    BodyRekey rekey(MakeUnlockKey(current), MakeUnlockKey(newPassword), Ops);
    const QString newDigest = PasswordDigestOf(installationKey, newPassword.borrow());
    // The digest is saved between writing the new bodies and swapping them in, and
    // put back before the old ones return, so the file on disk names the password
    // the bodies open with, or the journal the next start finishes the change with.
    const auto saveDigest = [this](const QString& value, QString* error) {
        // When the configuration cannot be written, the digest in memory is put back, so it
        // matches the file again.
        const QString before = FConfig.PasswordDigest();
        FConfig.SetPasswordDigest(value);
        if (FConfig.Save(error))
            return true;
        FConfig.SetPasswordDigest(before);
        return false;
    };
    // Any failure of the rekey ends in fail with the rekey's own error text.
    if (!rekey.run(FStore.DataFolder(), digest, newDigest, LockedBodyFiles(FStore), saveDigest)) {
        fail(rekey.error());
        return false;
    }

    FLock.LockInterface();
    if (Busy)
        Busy(false);
    inform(lang(Texts::PasswordChanged));
    // Success is announced first; bodies the old password could not read are then named one per
    // line in native path form, in Chinese or English by the interface language.
    const QStringList unreadable = rekey.unreadable();
    if (!unreadable.isEmpty()) {
        QStringList names;
        for (const QString& path : unreadable)
            names.append(QDir::toNativeSeparators(path));
        const bool chinese = FConfig.Language() == LangChinese;
        inform((chinese
                    ? QStringLiteral("以下加锁文本无法用原密码读取，已保持原样：\n")
                    : QStringLiteral("These locked notes could not be read with the old password and were "
                                     "left as they are:\n")) +
               names.join(QLatin1Char('\n')));
    }
    return true;
}
