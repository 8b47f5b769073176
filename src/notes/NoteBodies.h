#pragma once

#include "notes/NotesStore.h"

#include <QByteArray>
#include <QString>

class TRow;

// The body files of the notes ("TextFiles/<number>.txt"): where a row's body
// lies, which key it opens with, and every read and write of one. The notes
// store delegates its body calls here; nobody else holds one.
//
// Owns no rows: a row belongs to its table in the store and is only read here,
// apart from the lock flag and the size that follow a lock change or a
// replaced body. Announces nothing: the store tells its listeners what changed.
//
// Every write replaces the file atomically through the environment's FileEnv:
// a failed write leaves the old body as it was and is answered as a failure
// (WriteFailed or false), never as success. A body that is there but cannot be
// read is never written over by a text nobody has seen.
//
// The environment and the unlock key provider must outlive the object.
// Single-threaded, like the store.
class NoteBodies {
public:
    NoteBodies(const QString& bodyFolder, NotesEnvironment& environment, UnlockKeyProvider& unlockKey);

    // Body path of a note row; empty when cell 6 is not a plain file name.
    QString path(const TRow* row) const;
    // Path and key of a body: Ok, Damaged without a usable path, Locked for a
    // locked note while no unlock key is held (never an empty key).
    BodyStatus access(const TRow* row, QString* path, SecretText* key, bool* wrapped) const;
    // Writes `text` (an empty text as an empty file) under `key`.
    bool write(const QString& path, const QString& text, const SecretText& key, bool wrapped) const;

    // As NotesStore::ReadTextBody.
    BodyRead read(const TRow* row) const;
    // As NotesStore::WriteTextBody, without the notice.
    BodyStatus rewrite(const TRow* row, const QString& text) const;
    // As NotesStore::SetNoteLocked (the lock flag's own notice is the only one).
    BodyStatus setLocked(TRow* row, bool locked) const;
    // As NotesStore::ReplaceBody, without the notice of the body.
    bool replace(TRow* row, const QString& text, bool locked, const QByteArray& lockedBody) const;
    // As NotesStore::SyncBodies.
    bool syncAll() const;
    // A body under a number nobody used yet, as `bytes` (already enciphered),
    // neither synced nor renamed into place: a batch's journal names it, and one
    // syncAll puts the whole batch on disk. False (no file left) when it could
    // not be written or the file exists.
    bool writeNew(const QString& path, const QByteArray& bytes) const;

private:
    QString FFilePath; // ends in "/"
    NotesEnvironment& FEnvironment;
    UnlockKeyProvider& FUnlockKey;
};
