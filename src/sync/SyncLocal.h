#pragma once

#include "sync/SyncState.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class NotesStore;
class TRow;

// The store's side of a round, on the store's thread: finding what changed here
// since the last round (as batches of this computer's log) and applying other
// computers' batches through the store's public calls.
class SyncLocal {
public:
    SyncLocal(NotesStore& store, SyncState& state, const QString& computerId, const QString& computerName);

    // Compares the notes and categories with the state, writes the differences
    // into batches (numbered from state.nextSeq, split when large) and moves the
    // state on to them. A note whose body cannot be read waits for a later round.
    QList<SyncBatch> Detect(qint64 now);
    // Notes Detect filed again (their rows lost, their bodies on disk): the
    // store needs a Save.
    int Refiled() const { return FRefiled; }

    struct Applied {
        bool ok = true;
        QString error;
        int records = 0;   // changes taken in
        int conflicts = 0; // conflict copies made here
    };
    // Applies one batch of another computer; the store is not saved here.
    // Records already seen change nothing.
    Applied Apply(const SyncBatch& batch);

    // Puts the notes and categories of state.applying back where the state has
    // them, after a save of the notes that was cut short (the state went to disk
    // first); rows lost altogether are filed again by the next Detect. Apply
    // names there whatever it changes. The store needs a Save.
    void Restore();

    // Saves the state ahead of the notes, then the notes (false: either failed).
    // Apply calls it once a conflict copy is filed, before the winning text
    // replaces the losing one.
    void SetCheckpoint(std::function<bool()> checkpoint) { FCheckpoint = std::move(checkpoint); }

    // A note as last sent or taken in (the state's version) with its body from
    // the store, for a snapshot; false when the body cannot be read or is not
    // the one sent (changed here since).
    bool SentRecord(const NoteState& state, NoteRecord* record);

    // The hash of a body as compared between rounds.
    static QString BodyHash(bool locked, const QString& text, const QByteArray& lockedBody);
    // The id of the conflict copy of a note's text as `version` has it: the same
    // losing text always makes the same copy, however often its batch is applied.
    static QString CopyId(const NoteVersion& version);

private:
    struct Located {
        int typeIndex = -1;
        TRow* row = nullptr;
    };
    Applied applyBatch(const SyncBatch& batch);
    bool refile(NoteState& st);
    // A note number from those taken for the batch, or a new one; -1 when the
    // category table cannot be written.
    int takeNumber();
    // Files a note as `version` has it: its category (the drafts when unknown here),
    // highlight and times, and in the recycle bin the category it came from.
    // `category`: where it went.
    TRow* fileVersion(const NoteVersion& version, int number, const QString& text, const QByteArray& lockedBody,
                      bool deferSync, int* category = nullptr);
    void dropDuplicates(const QHash<int, QString>& numberIds, const std::function<QString(int)>& idOfRow);
    void indexNotes();
    Located locate(int number);
    int categoryRow(const QString& id) const;
    QString categoryId(int row) const;
    bool readBody(const TRow* row, bool locked, QString* text, QByteArray* lockedBody, bool* readable) const;
    void noteFileStamp(const TRow* row, NoteState& state) const;
    // Caption, highlight, times and (in the recycle bin) origin of a filed row.
    void setAttributes(TRow* row, int target, const NoteVersion& version);
    bool writeNote(const NoteRecord& record, NoteState& state, Applied& result);
    bool createNote(const NoteRecord& record, int number, Applied& result);
    bool conflictCopy(const NoteState& loser, const QString& winnerCategory, Applied& result);
    void applyCategory(const CategoryVersion& record, Applied& result);
    void deleteCategory(int row);

    NotesStore& FStore;
    SyncState& FState;
    QString FMe;
    QString FName;
    QHash<int, Located> FIndex; // note number -> where it is
    bool FIndexed = false;
    bool FUnsynced = false; // bodies written without their sync
    int FRefiled = 0;
    std::function<bool()> FCheckpoint;
    QList<int> FNumbers; // taken for the batch being applied, not used yet
};
