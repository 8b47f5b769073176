#pragma once

#include "crypto/SecretText.h"
#include "sync/SyncCrypto.h"
#include "sync/SyncError.h"
#include "web/WebDavClient.h"

#include <QList>
#include <QMap>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// The network half of a round, run on a worker thread: uploads the outbox and
// fetches the batches of other computers past their cursors. It touches the
// outbox folder and the server only, never the notes store.
//
// Uploads go to a temporary name in this computer's own log folder and are
// MOVEd into place without overwriting. A final name that exists already counts
// as ours only when it opens to the same batch (a round cut short after its
// MOVE); anything else there, and any number past what we ever wrote, was
// written by another computer under our id (a copied data folder): uploading
// stops and `forkAt` names the first number lost. An outbox file is removed only
// once its batch is on the server.
//
// Downloads: each computer's log is taken in only as far as its numbers follow
// on from the cursor (SyncLogPlan). An object that does not open is set aside,
// and that computer's log waits there; the others go on. Batches are handed to
// the engine one at a time through `deliver` (on this thread) and the worker
// waits until the engine calls Next(): a round holds one batch at a time.
struct SyncTransfer {
    // Named points of a round, for tests that cut it short there.
    using StepHook = std::function<void(const char* step)>;

    QString url;
    QString user;
    SecretText password;
    SyncKey key;
    QString me;
    qint64 nextSeq = 1; // our log holds nothing of ours at or past it
    QString outbox;     // folder, ends in "/"
    QString installationKey;
    QMap<QString, qint64> cursors;
    bool download = true;
    StepHook hook;
    // Per request (WebDavClient::SetTimeouts); tests shorten them.
    struct Limits {
        int connectSeconds = 20;
        int stallSeconds = 30; // below WebDavClient::kLowSpeed bytes a second
        int totalSeconds = WebDavClient::kTotalSeconds;
    } limits;

    // Set: this pass only writes this snapshot of this computer's notes at
    // snapshotSeq and removes the logs it covers (SyncSnapshot).
    QList<QByteArray> snapshot;
    qint64 snapshotSeq = 0;
    QString snapshotId;
    QStringList snapshotIds; // of the snapshots this computer wrote: only those prune

    struct Fetched {
        QString by;
        qint64 seq = 0;
        QByteArray plain;
        // A part of a snapshot (seq: the last batch it covers; name: where it
        // is); the cursor moves with its last part only.
        bool snapshot = false;
        bool last = true;
        QString name;
    };
    std::function<void(Fetched&& batch)> deliver;

    // Results.
    bool ok = true;
    SyncError error;
    int uploaded = 0;  // records, as the server holds them
    qint64 forkAt = 0; // another computer writes under our id from this number on
    QMap<QString, qint64> holes; // computer -> the number its log waits for
    QStringList listed;          // computers whose logs were listed whole
    QStringList setAside;        // objects that did not open
    bool snapshotDue = false;    // this computer's logs call for a snapshot
    int requests = 0;

    void Run();
    // From the engine: the batch delivered last is done with.
    void Next() { FSlot.release(); }
    // From any thread: ends the round soon (a request under way within a second).
    void Cancel() {
        cancel = true;
        FSlot.release();
    }
    std::atomic<bool> cancel{false};
    // From the engine, before Next(): the batch delivered last cannot be taken
    // in, so the rest of that computer's log waits.
    std::atomic<bool> skipRest{false};

    // Outbox files: "<sequence>.<records>".
    static QString OutboxName(qint64 seq, int records);
    static QString LogName(qint64 seq);
    static QByteArray Associated(const QString& computer, qint64 seq);
    // The most an object on the server may hold: twice (UTF-8 of text read as
    // Latin-1, JSON's escapes) the largest file an import takes, plus a full batch.
    static constexpr qint64 kObjectLimit = (qint64(64) << 20) * 2 + (qint64(16) << 20);

private:
    QSemaphore FSlot;
};
