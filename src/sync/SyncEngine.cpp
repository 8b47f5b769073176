#include "sync/SyncEngine.h"

#include "sync/SyncAccount.h"

// Placeholder until the sync rounds land: every round fails at once.
SyncEngine::SyncEngine(NotesStore& store, SyncAccount& account, QObject* parent)
    : QObject(parent), FStore(store), FAccount(account) {}

SyncEngine::~SyncEngine() = default;

bool SyncEngine::Start() { return false; }

SyncSummary SyncEngine::RunRound() {
    SyncSummary summary;
    summary.error = QStringLiteral("sync is not set up");
    return summary;
}
