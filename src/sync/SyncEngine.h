#pragma once

#include "sync/SyncState.h"
#include "sync/SyncSummary.h"
#include "sync/SyncTransfer.h"

#include <QObject>
#include <memory>

class NotesStore;
class SyncLocal;
class QThread;
class SyncAccount;

// Runs sync rounds for one notes store: uploads this computer's changes and
// applies the others'. Network work happens on a worker; changes to the store
// are made on this object's thread (the store's).
//
// A round: the changes here since the last round become batches in the outbox
// (Sync/outbox), then the worker uploads the outbox and fetches the other
// computers' new batches; back on this thread, changes made meanwhile are
// recorded too, the batches are applied one by one, each followed by a Save
// of the state with the cursor moved on, marked as ahead of the notes, and then
// of the store; a last worker pass uploads what was recorded meanwhile. Every
// step can be cut short: what was not confirmed is done again by the next
// round, applying a batch twice changes nothing, and notes whose save was cut
// short are put back as the state has them before they are compared with it.
// A state that cannot be written (a full disk) stays in memory and is written
// before anything else: by the next round, or before the notes are saved.
class SyncEngine : public QObject {
    Q_OBJECT
public:
    // Where a running round is, for a progress line.
    enum class Stage { Sending, TakingIn };

    SyncEngine(NotesStore& store, SyncAccount& account, QObject* parent = nullptr);
    ~SyncEngine() override;

    // Starts a round; false (nothing started) when one is running or the
    // account is not configured.
    bool Start();
    bool Running() const { return FRunning; }
    // Ends a running round soon (a request under way within about a second); it
    // finishes as failed. Quitting and Forget call it; so does the destructor,
    // which then waits for the worker.
    void Cancel();
    // Cancels a running round and waits (about a second at most) until it has
    // finished, `finished` emitted: then the account may be forgotten.
    void Stop();
    // Runs one round to its end, with an event loop (jotctl, tests).
    SyncSummary RunRound();

    // Tests: called at named points of a round ("detected", "put", "moved",
    // "uploaded", "downloaded", "applied"; "saved": the state is on disk, the
    // notes not yet; "stored": both; "copied": a conflict copy is on disk, its
    // note not yet changed; "snapshot": a snapshot is on the server, the logs
    // it covers not yet removed), on whichever thread is there.
    void SetStepHook(SyncTransfer::StepHook hook) { FHook = std::move(hook); }
    // Tests: shorter time limits per request.
    void SetLimits(const SyncTransfer::Limits& limits) { FLimits = limits; }
    // Requests the last round made (figures).
    int LastRequests() const { return FRequests; }

signals:
    void stage(SyncEngine::Stage stage);
    void finished(const SyncSummary& summary);

private:
    bool loadState(SyncError* error);
    bool saveState(SyncError* error);
    bool saveAhead(SyncError* error);
    bool record(SyncError* error);
    void startTransfer(bool download, QList<QByteArray> snapshot = {}, const QString& snapshotId = QString());
    void finishOrCompact();
    void takeIn(SyncTransfer* job, SyncTransfer::Fetched& fetched);
    bool fork(qint64 firstLost, SyncError* error);
    void noteHoles(const SyncTransfer& job);
    void transferDone();
    // The id our log is written under.
    QString me() const;
    void finish(const SyncError& error);
    void step(const char* name) const;

    NotesStore& FStore;
    SyncAccount& FAccount;
    bool FRunning = false;
    SyncState FState;
    bool FStateLoaded = false;
    // The state in memory could not be written; it still describes the notes
    // in memory, which hold what it was written for.
    bool FStateUnsaved = false;
    SyncSummary FSummary;
    std::shared_ptr<SyncTransfer> FTransfer;
    QThread* FThread = nullptr;
    bool FFinalPass = false;
    bool FSnapshotDue = false;  // the logs uploaded call for a snapshot
    bool FSnapshotPass = false; // the worker writes one
    bool FForked = false;    // this round took a new id already
    bool FTakingIn = false;  // the first batch of the round came
    bool FTookIn = false;    // a batch was taken in
    bool FApplying = false;  // the store's notices come from a batch
    SyncError FTakeInError;  // why taking in stopped the worker
    std::unique_ptr<SyncLocal> FLocal;
    bool FDirty = true; // the notes may have changed since this engine last looked
    int FQuietRounds = 0;
    int FRequests = 0;
    SyncTransfer::StepHook FHook;
    SyncTransfer::Limits FLimits;
};
