/*
 * Holds one computer's sync account: settings and the last round's summary in Sync/account, and
 * the server password and sync key in Sync/password and Sync/key, each read and written as a
 * protected file under the installation key. Load rebuilds the in-memory state and sets
 * FUnreadable when a file is damaged; while it is set, every write of the account is refused.
 * Setup checks the server, reads or creates the vault, derives and tests the key, then writes the
 * secrets and writes the account last. The other writers change a field, rewrite the account and
 * restore the field if the write fails.
 */
#include "sync/SyncAccount.h"

#include "crypto/ProtectedFile.h"
#include "web/WebDavClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QUrl>

// Sync/account holds the settings and is written last: it is what makes the
// account exist. The secrets live in files of their own (Sync/password,
// Sync/key), so that they never pass through a JSON document.
namespace {

const QString kAccount = QStringLiteral("account");
const QString kPassword = QStringLiteral("password");
const QString kKey = QStringLiteral("key");

void setError(SyncError* error, const SyncError& why) {
    if (error)
        *error = why;
}

// Kind and error are written only when there is an error, and holes and setAside only when they
// are not empty; the time is stored as UTC with milliseconds.
QJsonObject summaryJson(const SyncSummary& s) {
    QJsonObject o;
    o.insert(QStringLiteral("ok"), s.ok);
    if (!s.error.isNull()) {
        o.insert(QStringLiteral("kind"), s.error.kindName());
        o.insert(QStringLiteral("error"), s.error.detail);
    }
    o.insert(QStringLiteral("uploaded"), s.uploaded);
    o.insert(QStringLiteral("applied"), s.applied);
    o.insert(QStringLiteral("conflicts"), s.conflicts);
    if (!s.holes.isEmpty())
        o.insert(QStringLiteral("holes"), QJsonArray::fromStringList(s.holes));
    if (!s.setAside.isEmpty())
        o.insert(QStringLiteral("setAside"), QJsonArray::fromStringList(s.setAside));
    o.insert(QStringLiteral("at"), s.finishedAt.toUTC().toString(Qt::ISODateWithMs));
    return o;
}

SyncSummary summaryFrom(const QJsonObject& o) {
    SyncSummary s;
    s.ok = o.value(QStringLiteral("ok")).toBool();
    // A summary kept before errors had kinds holds only its English line.
    const QString detail = o.value(QStringLiteral("error")).toString();
    // A known kind, or an error line with no kind, makes an error. Example: {"error":"timeout"}
    // with no kind gives Other with the detail "timeout". Missing keys read as false, 0 or empty.
    const SyncError::Kind kind = SyncError::kindFrom(o.value(QStringLiteral("kind")).toString());
    if (kind != SyncError::None || !detail.isEmpty())
        s.error = SyncError(kind == SyncError::None ? SyncError::Other : kind, detail);
    s.uploaded = o.value(QStringLiteral("uploaded")).toInt();
    s.applied = o.value(QStringLiteral("applied")).toInt();
    s.conflicts = o.value(QStringLiteral("conflicts")).toInt();
    for (const QJsonValue& v : o.value(QStringLiteral("holes")).toArray())
        s.holes << v.toString();
    for (const QJsonValue& v : o.value(QStringLiteral("setAside")).toArray())
        s.setAside << v.toString();
    s.finishedAt = QDateTime::fromString(o.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs);
    return s;
}

// Where the salt and the check of the passphrase live, as the user reads it.
QString vaultAddress(const QString& url) {
    const QString folder = url.endsWith(u'/') ? url : url + u'/';
    return QUrl(folder).resolved(QUrl(QStringLiteral("vault"))).toDisplayString();
}

} // namespace

SyncAccount::SyncAccount(const QString& dataFolder, const QString& installationKey)
    : FDataFolder(dataFolder), FInstallationKey(installationKey), FComputerName(QSysInfo::machineHostName()) {}

QString SyncAccount::SyncFolder() const {
    return QDir(FDataFolder).filePath(QStringLiteral("Sync")) + u'/';
}

SyncKey SyncAccount::Key() const {
    QByteArray raw = FKey.exportBytes();
    return SyncKey::take(raw);
}

bool SyncAccount::Load(SyncError* error) {
    // Both flags are reset first, so a missing account file leaves an account that is not
    // configured and returns true with no error.
    FConfigured = false;
    FUnreadable = false;
    const QString folder = SyncFolder();
    QString text;
    const ProtectedFileStatus status = ReadProtectedFile(folder + kAccount, FInstallationKey, false, &text);
    if (status == ProtectedFileStatus::Missing)
        return true;
    auto unreadable = [&](const QString& what) {
        FUnreadable = true;
        setError(error, SyncError(SyncError::AccountUnreadable, folder + what));
        return false;
    };
    if (status != ProtectedFileStatus::Ok)
        return unreadable(kAccount);
    QJsonParseError parse;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8(), &parse).object();
    if (parse.error != QJsonParseError::NoError || o.value(QStringLiteral("format")).toInt() != 1)
        return unreadable(kAccount);

    // A missing password file leaves the password empty; one that exists but cannot be read makes
    // the account unreadable. The key file must always be present.
    QString password;
    if (ReadProtectedFile(folder + kPassword, FInstallationKey, false, &password) != ProtectedFileStatus::Ok &&
        QFile::exists(folder + kPassword))
        return unreadable(kPassword);
    QString keyText;
    if (ReadProtectedFile(folder + kKey, FInstallationKey, false, &keyText) != ProtectedFileStatus::Ok)
        return unreadable(kKey);
    QByteArray keyLatin = keyText.toLatin1();
    QByteArray raw = QByteArray::fromBase64(keyLatin);
    // The encoded copies are wiped as soon as the raw bytes exist; a text that does not form a
    // key, as SyncKey reports, fails below.
    WipeQString(keyText);
    WipeBytes(keyLatin);
    SyncKey key = SyncKey::take(raw);
    if (key.isNull()) {
        // The password is wiped here because it is not kept when the key fails.
        WipeQString(password);
        return unreadable(kKey);
    }
    FKey = std::move(key);
    FPassword = SecretText::take(password);
    FSettings.url = o.value(QStringLiteral("url")).toString();
    FSettings.user = o.value(QStringLiteral("user")).toString();
    // The interval defaults to 15 minutes when the key is absent.
    FSettings.intervalMinutes = o.value(QStringLiteral("interval")).toInt(15);
    FSettings.off = o.value(QStringLiteral("off")).toBool();
    FComputerId = o.value(QStringLiteral("computer")).toString();
    // A stored name replaces the host name taken in the constructor; without one, the host name
    // stays.
    if (o.contains(QStringLiteral("name")))
        FComputerName = o.value(QStringLiteral("name")).toString();
    FLast = summaryFrom(o.value(QStringLiteral("last")).toObject());
    // A configured account needs both a server address and a computer id.
    FConfigured = !FSettings.url.isEmpty() && !FComputerId.isEmpty();
    return true;
}

bool SyncAccount::Configured() const { return FConfigured; }
SyncSettings SyncAccount::Settings() const { return FSettings; }

bool SyncAccount::writeAccount(SyncError* error) {
    // Refusing while unreadable keeps the damaged file from being replaced by the empty settings
    // held in memory.
    if (FUnreadable) {
        setError(error, SyncError(SyncError::AccountUnreadable, SyncFolder() + kAccount));
        return false;
    }
    QJsonObject o;
    o.insert(QStringLiteral("format"), 1);
    o.insert(QStringLiteral("url"), FSettings.url);
    o.insert(QStringLiteral("user"), FSettings.user);
    o.insert(QStringLiteral("interval"), FSettings.intervalMinutes);
    // "off" is written only when true; Load reads an absent key as false.
    if (FSettings.off)
        o.insert(QStringLiteral("off"), true);
    o.insert(QStringLiteral("computer"), FComputerId);
    o.insert(QStringLiteral("name"), FComputerName);
    o.insert(QStringLiteral("last"), summaryJson(FLast));
    const QString text = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
    if (!QDir().mkpath(SyncFolder()) || !WriteProtectedFile(SyncFolder() + kAccount, text, FInstallationKey, false)) {
        setError(error, SyncError(SyncError::CannotWrite, SyncFolder() + kAccount));
        return false;
    }
    return true;
}

bool SyncAccount::SaveSettings(const SyncSettings& settings, SyncError* error) {
    if (FUnreadable)
        return writeAccount(error); // says why, writes nothing
    // Before Setup, settings are only kept in memory; Setup writes them.
    if (!FConfigured) {
        FSettings = settings;
        return true;
    }
    // A new address needs Setup (the passphrase is checked against that server).
    if (settings.url != FSettings.url || settings.user != FSettings.user) {
        // Only a caller's mistake: the settings page changes the interval alone.
        setError(error, SyncError(SyncError::Other, QStringLiteral("a new server address or user needs the setup again")));
        return false;
    }
    // The old settings come back if the write fails, so memory and disk stay the same.
    const SyncSettings old = FSettings;
    FSettings = settings;
    if (!writeAccount(error)) {
        FSettings = old;
        return false;
    }
    return true;
}

bool SyncAccount::Setup(const SyncSettings& settings, const SecretText& serverPassword, const SecretText& passphrase,
                        SyncError* error) {
    if (FUnreadable) {
        setError(error, SyncError(SyncError::AccountUnreadable, SyncFolder() + kAccount));
        return false;
    }
    DavError why;
    if (!WebDavClient::CheckAddress(settings.url, &why)) {
        setError(error, SyncError::of(why));
        return false;
    }
    if (passphrase.isEmpty()) {
        setError(error, SyncError(SyncError::EmptyPassphrase));
        return false;
    }
    if (!SodiumReady()) {
        setError(error, SyncError(SyncError::NoCipher, QStringLiteral("sodium_init")));
        return false;
    }
    WebDavClient dav(settings.url, settings.user, serverPassword.clone());
    bool missing = false;
    QList<DavEntry> entries;
    // Listing the root shows whether the folder exists; a missing one is created, and any other
    // failure stops the setup.
    if (!dav.List(QString(), &entries, &why, &missing)) {
        if (!missing || !dav.MakeFolder(QString(), &why)) {
            setError(error, SyncError::of(why));
            return false;
        }
    }

    SyncKey key;
    SyncVault vault;
    QByteArray stored;
    bool noVault = false;
    // A vault already on the server supplies the salt and limits; a failed Get that is not a
    // missing vault stops here.
    if (dav.Get(QStringLiteral("vault"), &stored, &why, &noVault)) {
        if (!SyncVault::fromBytes(stored, &vault)) {
            setError(error, SyncError(SyncError::VaultDamaged, vaultAddress(settings.url)));
            return false;
        }
    } else if (!noVault) {
        setError(error, SyncError::of(why));
        return false;
    } else {
        // The first computer: a new salt, and the vault is written only if
        // nobody else wrote one meanwhile.
        const QByteArray salt = RandomBytes(kSyncSaltBytes);
        // The new key is derived from the new salt with this account's FLimits.
        if (!DeriveSyncKey(passphrase, salt, FLimits, &key)) {
            setError(error, SyncError(SyncError::NoMemory, QStringLiteral("crypto_pwhash")));
            return false;
        }
        vault = SyncVault::Make(key, salt, FLimits);
        bool exists = false;
        // The true argument, together with the exists flag, reports a vault written first by
        // someone else.
        if (!dav.Put(QStringLiteral("vault"), vault.toBytes(), true, &why, &exists)) {
            // Another computer was first: its vault it is.
            if (!exists || !dav.Get(QStringLiteral("vault"), &stored, &why)) {
                setError(error, SyncError::of(why));
                return false;
            }
            if (!SyncVault::fromBytes(stored, &vault)) {
                setError(error, SyncError(SyncError::VaultDamaged, vaultAddress(settings.url)));
                return false;
            }
            // The key derived from this computer's salt cannot open the other vault, so it is
            // dropped and derived again below from that vault's salt and limits.
            key = SyncKey();
        }
    }
    // The key is still null here whenever the vault came from the server.
    if (key.isNull() && !DeriveSyncKey(passphrase, vault.salt, vault.limits, &key)) {
        setError(error, SyncError(SyncError::NoMemory, QStringLiteral("crypto_pwhash")));
        return false;
    }
    // The passphrase is accepted only if the key opens the vault, so a wrong one fails before
    // anything is written locally.
    if (!vault.Opens(key)) {
        setError(error, SyncError(SyncError::WrongPassphrase, vaultAddress(settings.url)));
        return false;
    }

    // The same server again keeps this computer's id and what it has synced.
    const bool sameServer = FConfigured && FSettings.url == settings.url;
    const QString computer = sameServer ? FComputerId : RandomId(8);
    // The log folder is made before this computer's own subfolder inside it.
    if (!dav.MakeFolder(QStringLiteral("log/"), &why) || !dav.MakeFolder(QStringLiteral("log/%1/").arg(computer), &why)) {
        setError(error, SyncError::of(why));
        return false;
    }
    const QString folder = SyncFolder();
    if (!sameServer) {
        // What was synced with another server means nothing for this one.
        QFile::remove(folder + QStringLiteral("state"));
        // Removing state and outbox happens only for a new server.
        QDir(folder + QStringLiteral("outbox")).removeRecursively();
    }
    QDir().mkpath(folder);
    QByteArray raw = key.exportBytes();
    QByteArray encoded = raw.toBase64();
    QString keyText = QString::fromLatin1(encoded);
    // The key is written before the password, and both before the account, so the account that
    // makes the setup exist appears only once both secrets are on disk.
    const bool secrets = WriteProtectedFile(folder + kKey, keyText, FInstallationKey, false) &&
                         WriteProtectedFile(folder + kPassword, serverPassword.borrow(), FInstallationKey, false);
    // The key copies are wiped whether or not the writes succeeded.
    WipeBytes(raw);
    WipeBytes(encoded);
    WipeQString(keyText);
    if (!secrets) {
        setError(error, SyncError(SyncError::CannotWrite, folder));
        return false;
    }
    const SyncSettings oldSettings = FSettings;
    const QString oldComputer = FComputerId;
    FSettings = settings;
    FComputerId = computer;
    if (!writeAccount(error)) {
        FSettings = oldSettings;
        FComputerId = oldComputer;
        return false;
    }
    // The in-memory key and password are replaced only after the account has been written.
    FKey = std::move(key);
    FPassword = serverPassword.clone();
    FConfigured = true;
    return true;
}

bool SyncAccount::Forget(SyncError* error) {
    // When the folder cannot be removed, nothing in memory changes. Clearing FUnreadable as well
    // lets a damaged account be set up again.
    if (QFileInfo::exists(SyncFolder()) && !QDir(SyncFolder()).removeRecursively()) {
        setError(error, SyncError(SyncError::CannotWrite, SyncFolder()));
        return false;
    }
    FConfigured = false;
    FUnreadable = false;
    FSettings = SyncSettings();
    FComputerId.clear();
    FPassword.clear();
    FKey = SyncKey();
    FLast = SyncSummary();
    return true;
}

bool SyncAccount::SetComputerId(const QString& id, SyncError* error) {
    // An account that is not configured returns false without an error; an unchanged id returns
    // true without a write.
    if (!FConfigured || id == FComputerId)
        return FConfigured;
    const QString old = FComputerId;
    FComputerId = id;
    if (!writeAccount(error)) {
        FComputerId = old;
        return false;
    }
    return true;
}

SyncSummary SyncAccount::LastSummary() const { return FLast; }

bool SyncAccount::SaveLastSummary(const SyncSummary& summary) {
    // A quiet round after a good one changes only the time: not worth a write
    // on every round.
    const bool quiet = summary.ok && FLast.ok && summary.uploaded == 0 && summary.applied == 0 &&
                       summary.conflicts == 0 && summary.holes == FLast.holes &&
                       summary.setAside == FLast.setAside && !FUnreadable && FConfigured;
    // quiet is computed against the previous summary before FLast is replaced. A quiet round keeps
    // the new summary only in memory and returns true; an account that is not configured returns
    // false, and write errors are dropped.
    FLast = summary;
    return quiet || (FConfigured && writeAccount(nullptr));
}
