#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

class FileEnv;

// What one computer knows about the notes and categories it syncs, and the
// records that travel in batches. Notes and categories carry stable random ids;
// local note numbers and category rows stay on this computer.
//
// Versions: every record carries a version vector (computer id -> the batch
// sequence of that computer's last change seen). A record whose vector is
// covered by ours was seen already, so re-applying a batch changes nothing.

using VersionVector = QMap<QString, qint64>;
// a <= b: everything `a` saw, `b` saw as well.
bool VvCovered(const VersionVector& a, const VersionVector& b);
VersionVector VvMerged(const VersionVector& a, const VersionVector& b);

// Ids of the two categories every data folder has.
inline const QString kBinId = QStringLiteral("bin");
inline const QString kDraftsId = QStringLiteral("drafts");

struct NoteVersion {
    QString id;
    QString category; // category id; kBinId in the recycle bin
    QString origin;   // in the recycle bin: the category it came from
    QString caption;
    int highlight = 0;
    bool locked = false;
    QString hash; // of the body as stored (text, or the locked bytes)
    QString created;
    QString modified;
    qint64 time = 0; // ms since the epoch, of the change
    QString by;      // computer of the change
    VersionVector vv;
    // Who last changed the text, in which batch: decides conflict copies.
    QString textBy;
    qint64 textSeq = 0;

    // Whether two versions show the same note (versions aside).
    bool sameContent(const NoteVersion& other) const;
};

struct NoteRecord : NoteVersion {
    bool hasBody = false; // false: the note went away here (purged); the body travels no more
    QString text;
    QByteArray lockedBody;
};

struct NoteState : NoteVersion {
    int number = -1;
    qint64 bodyTime = 0; // body file's modification time and size when last read
    qint64 bodySize = -1;
    bool gone = false; // purged here
};

struct CategoryVersion {
    QString id;
    QString name;
    QString parent; // category id, empty at the top
    int order = 0;
    bool deleted = false;
    qint64 time = 0;
    QString by;
    VersionVector vv;

    bool sameContent(const CategoryVersion& other) const {
        return name == other.name && parent == other.parent && order == other.order && deleted == other.deleted;
    }
};

struct CategoryState : CategoryVersion {
    int row = -1;
    bool unsent = false; // to be sent again even when unchanged (see SyncState::Fork)
};

// One computer's changes of one round, as they travel (JSON, then sealed).
struct SyncBatch {
    QString by;
    QString name; // the computer's name, for conflict copies
    qint64 seq = 0;
    QList<CategoryVersion> categories;
    QList<NoteRecord> notes;

    int size() const { return int(categories.size() + notes.size()); }
    QByteArray toJson() const;
    // False for anything that is not a batch of this format.
    static bool fromJson(const QByteArray& json, SyncBatch* batch);
};

class SyncState {
public:
    QMap<QString, NoteState> notes;
    QMap<QString, CategoryState> categories;
    QMap<QString, qint64> cursors; // other computer -> last batch applied
    // The id this computer's log is written under; empty: the account's. Kept
    // here too, so that a new id and the state written for it go to disk at once.
    QString computer;
    qint64 nextSeq = 1;
    // Numbers missing from another computer's log while higher ones are listed,
    // and in how many rounds in a row: a hole that lasts is reported.
    struct Hole {
        qint64 seq = 0;
        int rounds = 0;
    };
    QMap<QString, Hole> holes;
    bool fresh = true; // never synced: the first round takes the server's categories in first
    // Notes and categories changed by batches being taken in, when saved ahead
    // of the notes: a save of the notes may have been cut short, and these are
    // put back as this state has them before anything is compared.
    QSet<QString> applying;

    // Another computer wrote under our id (a copied data folder), from `firstLost`
    // on, where our own upload was refused: our log goes on under `newId`, the
    // old one is read as another computer's from `firstLost`, and everything we
    // changed in the batches that were refused is sent again. Their version
    // vectors drop what they said of `oldId` past `firstLost - 1`: the server's
    // batches of those numbers are the other writer's, and ours must not look as
    // if they had seen them.
    void Fork(const QString& oldId, const QString& newId, qint64 firstLost);

    // Missing file: a fresh state, true. A file that cannot be read: false.
    bool Load(const QString& path, const QString& key, QString* error);
    // Through `files` (the store's, so that a failing disk fails here too).
    bool Save(const QString& path, const QString& key, QString* error) const;
    bool Save(const QString& path, const QString& key, QString* error, const FileEnv& files) const;
};
