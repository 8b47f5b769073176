#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class NotesStore;

// The body files of locked notes in every category that is not deleted, as the
// store holds them (loading categories not yet used). Only files that exist.
QStringList LockedBodyFiles(NotesStore& store);

// Moves locked bodies from one unlock key to another, all or nothing. prepare()
// writes every body under the new key into a file beside it and touches no body;
// commit() then swaps the new files in one by one (an atomic rename each) and,
// when one swap fails, puts the bodies already swapped back. A body that does not
// read under the old key is left as it is and reported, never rewritten.
// Files still prepared when the object goes are removed.
class BodyRekey {
public:
    // The file operations, replaceable by tests. Each returns false with
    // `error` set on failure.
    struct Ops {
        std::function<bool(const QString& path, const QString& text, const QString& key, QString* error)>
            write;
        // Replaces `to` atomically.
        std::function<bool(const QString& from, const QString& to, QString* error)> rename;
        // A second name for the file, as a backup that costs no copy.
        std::function<bool(const QString& from, const QString& to, QString* error)> link;
    };
    static Ops realOps();

    BodyRekey(QString oldKey, QString newKey, Ops ops = realOps());
    ~BodyRekey();
    BodyRekey(const BodyRekey&) = delete;
    BodyRekey& operator=(const BodyRekey&) = delete;

    // False with error() set when a new file could not be written; nothing of
    // the bodies changed then.
    bool prepare(const QStringList& bodyFiles);
    // False with error() set when a swap failed; every body is then as before.
    bool commit();
    // Drops the prepared files.
    void discard();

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
    void rollBack(int swapped);

    QString FOldKey;
    QString FNewKey;
    Ops FOps;
    QList<Entry> FEntries;
    QStringList FUnreadable;
    QString FError;
    int FChanged = 0;
};
