#pragma once

#include "crypto/SecretText.h"
#include "sync/SyncCrypto.h"
#include "sync/SyncError.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>

// The network half of a round, run on a worker thread: uploads the outbox and
// fetches the batches of other computers past their cursors. It touches the
// outbox folder and the server only, never the notes store.
//
// Uploads go to a temporary name in this computer's own log folder and are
// MOVEd into place without overwriting; a final name that exists already is this
// computer's own upload from a round that was cut short, so the outbox entry is
// done. An outbox file is removed only once its batch is on the server.
struct SyncTransfer {
    // Named points of a round, for tests that cut it short there.
    using StepHook = std::function<void(const char* step)>;

    QString url;
    QString user;
    SecretText password;
    SyncKey key;
    QString me;
    QString outbox; // folder, ends in "/"
    QString installationKey;
    QMap<QString, qint64> cursors;
    bool download = true;
    StepHook hook;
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
        // A part of a snapshot (seq: the last batch it covers); the cursor
        // moves with its last part only.
        bool snapshot = false;
        bool last = true;
    };
    // Results.
    bool ok = true;
    SyncError error;
    int uploaded = 0; // records
    QList<Fetched> fetched;
    int requests = 0;
    bool snapshotDue = false; // this computer's logs call for a snapshot

    void Run();

    // Outbox files: "<sequence>.<records>".
    static QString OutboxName(qint64 seq, int records);
    static QString LogName(qint64 seq);
    static QByteArray Associated(const QString& computer, qint64 seq);
};
