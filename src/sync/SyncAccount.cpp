#include "sync/SyncAccount.h"

// Placeholder until the sync rounds land: never configured.
SyncAccount::SyncAccount(const QString& dataFolder, const QString& installationKey)
    : FDataFolder(dataFolder), FInstallationKey(installationKey) {}

bool SyncAccount::Load(QString*) { return true; }
bool SyncAccount::Configured() const { return FConfigured; }
SyncSettings SyncAccount::Settings() const { return FSettings; }

bool SyncAccount::SaveSettings(const SyncSettings& settings, QString*) {
    FSettings = settings;
    return true;
}

bool SyncAccount::Setup(const SyncSettings&, const SecretText&, const SecretText&, QString* error) {
    if (error)
        *error = QStringLiteral("sync is not available yet");
    return false;
}

bool SyncAccount::Forget(QString*) {
    FConfigured = false;
    return true;
}

SyncSummary SyncAccount::LastSummary() const { return FLast; }

bool SyncAccount::SaveLastSummary(const SyncSummary& summary) {
    FLast = summary;
    return true;
}
