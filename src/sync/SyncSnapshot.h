#pragma once

#include "sync/SyncCrypto.h"
#include "sync/SyncError.h"
#include "sync/SyncState.h"
#include "web/WebDavClient.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class FileEnv;
class SyncLocal;

// Compaction of the logs on the server. Now and then a computer writes a
// snapshot into its own log folder: every note and category as it has them,
// in parts of at most kPartBytes, named "s<seq>.<id>.<part>.<parts>", where
// <seq> is the last batch of its own log the snapshot covers and <id> is new
// for every snapshot. Once every part is on the server it removes its own logs
// up to <seq> and its other snapshots. A computer that reads another's log and
// finds its cursor behind that computer's latest whole snapshot (the logs it
// needs removed, or more than a few of them) reads the snapshot instead, and
// its cursor jumps to <seq>.
//
// Nothing that was not sent is lost: a snapshot is written only with the
// outbox empty and every note as it was sent (a note changed or unreadable
// since puts it off); logs go only once the snapshot covering them is whole
// on the server; a computer removes nothing but its own objects, and prunes
// only after snapshots it wrote itself (their ids are kept in Sync/snapshots
// before they are written: a copy of the data folder elsewhere, with the same
// computer id, never makes it remove what it did not write). A kill between
// writing a snapshot and removing the logs leaves both, and the next round
// that lists the folder removes what is covered.
namespace SyncSnapshot {

constexpr qint64 kPartBytes = 4 << 20;
// A snapshot is due after this many own logs since the last one, or once they
// hold more than the last snapshot plus kSlackBytes.
constexpr int kMaxLogs = 12;
constexpr qint64 kSlackBytes = 64 * 1024;
// A reader this many logs behind or fewer reads the logs, not the snapshot.
constexpr int kReadLogsUpTo = 4;

struct Part {
    qint64 seq = 0;
    QString id;
    int part = 0; // from 1
    int parts = 0;
};
bool ParseName(const QString& name, Part* part);
QString Name(const Part& part);
QByteArray Associated(const QString& computer, const QString& name);

// What one computer's log folder holds.
struct Folder {
    QList<qint64> logs; // sorted
    QHash<qint64, qint64> logSizes;
    // The latest whole snapshot (seq 0: none), its id and its parts in order.
    qint64 seq = 0;
    QString id;
    QStringList parts;
    qint64 bytes = 0;
    // Parts of other snapshots: older, or never finished.
    QStringList stale;
};
Folder Read(const QList<DavEntry>& listing);

// Whether this computer's folder, with the logs just uploaded, calls for a new snapshot.
bool Due(const Folder& own, int uploadedLogs, qint64 uploadedBytes);
// The parts a reader at `cursor` takes instead of the logs; empty: the logs.
QStringList PartsToRead(const Folder& folder, qint64 cursor);

// The snapshot of the state and the notes at `seq` (this computer's last batch,
// sent), as batch texts of at most kPartBytes; false when a note is not as it
// was sent or cannot be read: not now. The store's thread.
bool Build(SyncLocal& local, const SyncState& state, const QString& me, const QString& name, qint64 seq,
           QList<QByteArray>* parts);

// Writes the parts (wiped as they go) under `id`, then removes what they
// cover. The worker's; `step` is called after the parts are written. `mine`:
// the ids of the snapshots this computer wrote, `id` among them.
bool Write(WebDavClient& dav, const SyncKey& key, const QString& me, qint64 seq, const QString& id,
           QList<QByteArray>& parts, const QStringList& mine, SyncError* error,
           const std::function<void(const char*)>& step);
// Removes this computer's logs up to its latest whole snapshot, and its other
// snapshots, when that snapshot is one of `mine`.
bool Prune(WebDavClient& dav, const QString& me, const Folder& own, const QStringList& mine, SyncError* error);

// The ids of the snapshots this computer wrote, the newest last, kept in a
// protected file of Sync/ (a missing file: none).
QStringList LoadIds(const QString& path, const QString& key);
bool SaveIds(const QString& path, const QString& key, const QStringList& ids, const FileEnv& files);

} // namespace SyncSnapshot
