#pragma once

#include "crypto/SecretText.h"
#include "util/FileEnv.h"

#include <QString>
#include <QStringList>
#include <functional>

class NotesStore;

// The body files of locked notes in every category that is not deleted, as the
// store holds them (loading categories not yet used). Only files that exist.
QStringList LockedBodyFiles(NotesStore& store);
// Whether any note is locked, deleted categories included.
bool AnyLockedNote(NotesStore& store);

// Moves locked bodies from one unlock key to another, all or nothing. prepare()
// writes every body under the new key into a file beside it and touches no body;
// commit() then swaps the new files in one by one (an atomic rename each) and,
// when one swap fails, puts the bodies already swapped back. A body that does not
// read under the old key is left as it is and reported, never rewritten.
// Files still prepared when the object goes are removed.
//
// With a journal (useJournal) a program killed at any step leaves what the next
// start needs to finish or undo the change (see RekeyJournal.h): the journal is
// written before the first new body, and a failed swap puts the old digest back
// before the old bodies, so the saved digest always tells which way to go.
class BodyRekey {
public:
    // The file operations, replaceable by tests. Each returns false with
    // `error` set on failure.
    struct Ops {
        std::function<bool(const QString& path, const QString& text, const SecretText& key, QString* error)>
            write;
        // Replaces `to` atomically.
        std::function<bool(const QString& from, const QString& to, QString* error)> rename;
        // A second name for the file, as a backup that costs no copy.
        std::function<bool(const QString& from, const QString& to, QString* error)> link;
        // Called after every change on disk; tests end the process there as a kill would.
        std::function<void()> checkpoint;
        // What the journal is written through.
        const FileEnv* files = &FileEnv::Default();
    };
    // The real operations, their writes, syncs and renames through `files`.
    static Ops realOps(const FileEnv& files = FileEnv::Default());

    BodyRekey(SecretText oldKey, SecretText newKey, Ops ops = realOps());
    ~BodyRekey();
    BodyRekey(const BodyRekey&) = delete;
    BodyRekey& operator=(const BodyRekey&) = delete;

    // Keeps the journal of the change in `dataFolder`; the bodies must lie there.
    void useJournal(const QString& dataFolder, const QString& oldDigest, const QString& newDigest);

    // False with error() set when a new file could not be written; nothing of
    // the bodies changed then.
    bool prepare(const QStringList& bodyFiles);
    // False with error() set when a swap failed; every body is then as before.
    // With a journal, `restoreDigest` saves the old digest first; when it cannot,
    // the bodies and the journal stay for the next start to complete the change.
    bool commit(const std::function<bool(QString* error)>& restoreDigest = {});
    // Drops the prepared files (and the journal).
    void discard();

    // The whole change with its journal: prepare, save the new digest through
    // `saveDigest`, commit, and on a failed swap save the old digest back before
    // the old bodies return. False with error() set when the password did not change.
    using SaveDigest = std::function<bool(const QString& digest, QString* error)>;
    bool run(const QString& dataFolder, const QString& oldDigest, const QString& newDigest,
             const QStringList& bodyFiles, const SaveDigest& saveDigest);

    QString error() const { return FError; }
    // Bodies left as they were because they did not read under the old key.
    QStringList unreadable() const { return FUnreadable; }
    // Bodies that moved to the new key (after commit()).
    int changed() const { return FChanged; }

private:
    struct Entry {
        QString path;
        QString fresh;  // the body under the new key
        QString backup; // the body under the old key while swapping
    };
    bool rollBack(int swapped);
    void step() const {
        if (FOps.checkpoint)
            FOps.checkpoint();
    }

    SecretText FOldKey;
    SecretText FNewKey;
    Ops FOps;
    QList<Entry> FEntries;
    QStringList FUnreadable;
    QString FError;
    int FChanged = 0;
    QString FJournalFolder; // empty: no journal
    QString FOldDigest;
    QString FNewDigest;
};
