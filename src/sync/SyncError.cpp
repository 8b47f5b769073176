/*
 * Maps sync failure kinds to their stored names and interface texts through one table, kKinds,
 * which every lookup searches in order. WebDAV client errors are translated one to one into sync
 * kinds, keeping their detail. text() then fills the kind's sentence with that detail. kindName
 * and kindFrom turn a kind into its stored name and back; an unknown name reads as Other and an
 * empty one as None.
 */
#include "sync/SyncError.h"

#include "config/Texts.h"
#include "web/WebDavClient.h"

namespace {

// One kind's stored name and the text that words it; several kinds share a text, e.g. Unreachable,
// ServerRefused, NoRoom and BadAnswer all use SyncErrorServer.
struct KindRow {
    SyncError::Kind kind;
    const char* name;
    TextId text;
};

// Names are stored in the account file and sent on the channel: never renamed.
const KindRow kKinds[] = {
    {SyncError::Other, "other", Texts::SyncFailed},
    {SyncError::NotSetUp, "not-set-up", Texts::SyncNotSetUp},
    {SyncError::Running, "running", Texts::SyncRunning},
    {SyncError::Unreachable, "unreachable", Texts::SyncErrorServer},
    {SyncError::LoginRefused, "login-refused", Texts::SyncErrorLogin},
    {SyncError::ServerRefused, "refused", Texts::SyncErrorServer},
    {SyncError::NoRoom, "no-room", Texts::SyncErrorServer},
    {SyncError::BadAnswer, "bad-answer", Texts::SyncErrorServer},
    {SyncError::BadAddress, "bad-address", Texts::SyncErrorAddress},
    {SyncError::PlainHttp, "plain-http", Texts::SyncErrorAddress},
    {SyncError::UserInAddress, "user-in-address", Texts::SyncErrorAddress},
    {SyncError::WrongPassphrase, "wrong-passphrase", Texts::SyncErrorPassphrase},
    {SyncError::VaultDamaged, "vault-damaged", Texts::SyncErrorPassphrase},
    {SyncError::Damaged, "damaged", Texts::SyncErrorPassphrase},
    {SyncError::CannotRead, "cannot-read", Texts::SyncErrorLocal},
    {SyncError::CannotWrite, "cannot-write", Texts::SyncErrorLocal},
    {SyncError::CannotApply, "cannot-apply", Texts::SyncErrorLocal},
    {SyncError::AccountUnreadable, "account-unreadable", Texts::SyncAccountUnreadable},
    // Failures of the machine itself, named by the library's own words.
    {SyncError::NoMemory, "no-memory", Texts::SyncFailed},
    {SyncError::NoCipher, "no-cipher", Texts::SyncFailed},
    {SyncError::EmptyPassphrase, "empty-passphrase", Texts::SyncFieldsMissing},
    {SyncError::Off, "off", Texts::SyncOffSinceRestore},
};

// Linear search of kKinds; None has no row, so it yields nullptr, which textOf turns into
// SyncFailed and kindName into an empty string.
const KindRow* rowOf(SyncError::Kind kind) {
    for (const KindRow& row : kKinds) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

} // namespace

SyncError SyncError::of(const DavError& error) {
    switch (error.kind) {
    case DavError::None:
        return SyncError();
    case DavError::BadAddress:
        return {BadAddress, error.detail};
    case DavError::PlainHttp:
        return {PlainHttp, error.detail};
    case DavError::UserInAddress:
        return {UserInAddress, error.detail};
    case DavError::Unreachable:
        return {Unreachable, error.detail};
    case DavError::LoginRefused:
        return {LoginRefused, error.detail};
    case DavError::NoRoom:
        return {NoRoom, error.detail};
    case DavError::Refused:
        return {ServerRefused, error.detail};
    case DavError::BadAnswer:
        return {BadAnswer, error.detail};
    }
    // A DavError kind not handled by the switch becomes Other, whose text is the detail alone.
    return {Other, error.detail};
}

TextId SyncError::textOf(Kind kind) {
    const KindRow* row = rowOf(kind);
    return row ? row->text : Texts::SyncFailed;
}

QString SyncError::text(const std::function<QString(TextId)>& text) const {
    // Words from elsewhere are shown as they came; the summary line says it failed.
    if (kind == Other || kind == None)
        return detail;
    const QString pattern = text(textOf(kind));
    // A pattern without a %1 placeholder is returned as it is and the detail is dropped.
    if (!pattern.contains(QLatin1String("%1")))
        return pattern;
    // An empty detail is shown as "-", so the sentence never has a bare gap where the detail goes.
    return QString(pattern).arg(detail.isEmpty() ? QStringLiteral("-") : detail);
}

QString SyncError::kindName() const {
    const KindRow* row = rowOf(kind);
    return row ? QString::fromLatin1(row->name) : QString();
}

// kindFrom(kindName()) gives back every kind listed in kKinds; None has an empty name, which reads
// back as None.
SyncError::Kind SyncError::kindFrom(const QString& name) {
    if (name.isEmpty())
        return None;
    for (const KindRow& row : kKinds) {
        if (name == QLatin1String(row.name))
            return row.kind;
    }
    return Other;
}
