#pragma once

#include "crypto/SecretText.h"
#include "sync/SyncCrypto.h"
#include "sync/SyncSummary.h"

#include <QString>

struct SyncSettings {
    QString url;  // https, or http on a loopback address
    QString user; // may be empty
    int intervalMinutes = 15; // 0: no automatic rounds
    // Left off after a restore of a backup until the user turns it on again:
    // no round runs meanwhile.
    bool off = false;
};

// The sync settings of one data folder: server address and user, the server
// password and the key derived from the sync passphrase (both enciphered on
// disk), the interval and the last round's summary.
class SyncAccount {
public:
    SyncAccount(const QString& dataFolder, const QString& installationKey);

    // Reads the stored settings; false with `error` for a file that cannot be
    // read (then nothing is ever written over it). No file: not configured, true.
    bool Load(SyncError* error = nullptr);
    bool Configured() const;
    SyncSettings Settings() const;
    // Address, user and interval only; the secrets stay.
    bool SaveSettings(const SyncSettings& settings, SyncError* error = nullptr);
    // Checks the address, reaches the server, derives the sync key from the
    // passphrase (with the server's salt, made by the first computer) and stores
    // all of it. False with the error; nothing stored then.
    bool Setup(const SyncSettings& settings, const SecretText& serverPassword, const SecretText& passphrase,
               SyncError* error = nullptr);
    // Forgets the server and the secrets (the notes stay).
    bool Forget(SyncError* error = nullptr);

    SyncSummary LastSummary() const;
    // Keeps the summary; on disk unless a quiet round follows a good one.
    bool SaveLastSummary(const SyncSummary& summary);

    QString DataFolder() const { return FDataFolder; }

    // "<data folder>/Sync/": the account, the state and the outbox.
    QString SyncFolder() const;
    QString InstallationKey() const { return FInstallationKey; }
    // This computer's random id on the server, and the name conflict copies carry.
    QString ComputerId() const { return FComputerId; }
    // A new id for this computer's log, once another computer was found writing
    // under the old one (a copied data folder).
    bool SetComputerId(const QString& id, SyncError* error = nullptr);
    QString ComputerName() const { return FComputerName; }
    void SetComputerName(const QString& name) { FComputerName = name; }
    // Copies of the secrets for a round (empty/null while not configured).
    SecretText ServerPassword() const { return FPassword.clone(); }
    SyncKey Key() const;
    // The cost of deriving the key for a new server; tests use a cheap one.
    void SetKdfLimits(const SyncKdfLimits& limits) { FLimits = limits; }

private:
    bool writeAccount(SyncError* error);

    QString FDataFolder;
    QString FInstallationKey;
    SyncSettings FSettings;
    bool FConfigured = false;
    // Set when a stored file could not be read: nothing is written over it.
    bool FUnreadable = false;
    SyncSummary FLast;
    QString FComputerId;
    QString FComputerName;
    SecretText FPassword;
    SyncKey FKey;
    SyncKdfLimits FLimits;
};
