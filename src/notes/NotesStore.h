#pragma once

#include "notes/NotesEnvironment.h"
#include "store/TDataTable.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class NoteBodies;
class NoteFiling;
class StoreJournal;
class StoreNotices;
class TableNotifier;

// What became of a body read or write.
enum class BodyStatus {
    Ok,          // read or written; an empty body is Ok with empty text
    Missing,     // read: no body file yet (reads as empty text; a write creates it)
    Damaged,     // damaged file, a body that does not decipher with its key, or a row without a body name
    Unreadable,  // the file exists but cannot be read (permissions, I/O error)
    Locked,      // a locked note while no usable unlock key is held
    WriteFailed, // the write itself failed; the old body is as it was
    Cancelled,   // append: the password prompt was cancelled
    NoText,      // append into an empty category with empty text: nothing to file
};

// One note of a batch (NotesStore::CreateTexts).
struct NewText {
    QString content;
    QString sourceFile; // the file it came from: cell 16, and its time as the modification time
    QString caption;    // empty: taken from the text
};

struct BodyRead {
    BodyStatus status = BodyStatus::Ok;
    QString text; // empty unless Ok
    // Read as it is on disk (a missing body is the empty text, not a failure).
    bool readable() const { return status == BodyStatus::Ok || status == BodyStatus::Missing; }
};

// The category tree and every note, on disk and in memory.
//
// Layout under the data folder: "Text.dat" (categories, one row each; a row index
// is a category's permanent number), "Text/<row>.dat" (that category's notes),
// "TextFiles/<number>.txt" (one enciphered body per note). The store owns the
// category table and every loaded notes table for its whole life. Creating a note
// writes "Text.dat" and the notes table at once so that a number is never given
// twice; every other table change waits for Save. Body files are written at once;
// a body whose note is removed for good goes only with the Save that drops its row.
//
// A change that spans files (a move between categories, to the recycle bin and
// back, a deleted or emptied category, a batch of imported notes) is written as
// one transaction through the store's journal (StoreJournal): Save writes every
// changed table and removes the files of deleted categories as one, and a kill at
// any point leaves each note in exactly one list at the next Open, which finishes
// or undoes what the journal describes. Callers that change notes between
// categories call Save at once, so that no such change waits in memory while a
// single table is written.
//
// Every change is announced as a signal, whether it came through an operation
// here or through a direct edit of the category table or a notes table (the
// tree and the list edit them directly): the store follows each table through
// its TableNotifier. Nobody else assigns the tables' OnDataChanged; table-level
// listeners connect to notifier(). Rows are given by index in their table as it
// is when the signal fires.
//
// The store delegates, and stays the one owner of the tables: body files to
// NoteBodies, new notes and the note counter to NoteFiling, the notices of its
// tables to StoreNotices.
//
// Single-threaded; re-entrance is prevented by the callers.
class NotesStore : public QObject {
    Q_OBJECT
public:
    // Category cells.
    enum { tcOrder = 0, tcParent, tcName, tcKind, tcDeleted, tcCount, tcExpanded, tcFixed = 9, tcCells = 10 };
    // Note cells.
    enum {
        ncCaption = 0,
        ncSize = 2,
        ncCreated = 4,
        ncModified = 5,
        ncFileName = 6,
        ncHighlight = 8,
        ncSource = 9,
        ncSelected = 10,
        ncNumber = 11,
        ncLocked = 12,
        ncSourceFile = 16,
        ncSyncSource = 17,
        ncCategory = 18,
        ncOrigin = 19,
        ncCells = 20
    };
    // Category kinds (cell 3).
    enum { kindOrdinary = 0, kindRecycleBin = 1, kindDrafts = 2 };
    // Properties of the category table.
    enum { tpShown = 0, tpCounter = 3, tpRecycleBin = 6, tpDrafts = 7 };

    // `dataFolder` may end in "/" or not. Both services must outlive the store.
    NotesStore(const QString& dataFolder, NotesEnvironment& environment, UnlockKeyProvider& unlockKey,
               QObject* parent = nullptr);
    ~NotesStore() override;
    NotesStore(const NotesStore&) = delete;
    NotesStore& operator=(const NotesStore&) = delete;

    // Migrates the old folder layout, creates the folders, loads (or fills) and
    // repairs "Text.dat". A damaged file is kept beside the original as "*.bad".
    void Open();

    // The notes table of a category, loaded on first use; nullptr for a row
    // index outside the category table.
    TDataTable* CreateFileDT(int typeIndex);

    // Files a new note (typeIndex -1: the current category; insertAt 0: first
    // row, -1: last). False when the content is empty or a write failed; then
    // no row was added.
    bool CreateText(const QString& content, int typeIndex = -1, const QString& sourceFile = QString(),
                    int insertAt = 0, const QString& source = QString(), const QString& caption = QString());
    // Files notes at the top of a category as CreateText one after the other
    // would (the last one first), in batches of at most BatchNotes notes or
    // BatchBytes of text. A batch is one transaction: its bodies are written and
    // synced once, then "Text.dat" and the notes table are written once; a failed
    // write or a kill leaves the whole batch filed or none of it, and no body of
    // it behind. `next` hands over one note at a time and false when there are no
    // more, so no more than a batch of texts is ever in memory; empty texts are
    // skipped. The number of notes filed, or -1 with the reason in `error` and
    // the number the batches before the failed one filed in `filed`.
    static constexpr int BatchNotes = 10000;
    static constexpr qint64 BatchBytes = 32 * 1024 * 1024;
    int CreateTexts(int typeIndex, const std::function<bool(NewText*)>& next, QString* error = nullptr,
                    int* filed = nullptr);
    // Extends the first note of the category after a line break, or files a new
    // note in an empty one. Ok, or why nothing was written: Cancelled (password
    // prompt), Locked, Damaged or Unreadable (a body that could not be read is
    // never written over), WriteFailed, NoText.
    BodyStatus AppendText(const QString& text, int typeIndex, const QString& source = QString());

    // The body of a note row and whether it could be read.
    BodyRead ReadTextBody(const TRow* row) const;
    // Writes the body with the key cell 12 calls for: Ok or WriteFailed. A body
    // that is there but cannot be read (Damaged, Unreadable, Locked) is refused
    // and its status returned, so that no text replaces one nobody has seen.
    BodyStatus WriteTextBody(const TRow* row, const QString& text);
    // Locks or unlocks a note: the body is read under its present key and
    // written under the other, then cell 12 follows. Locking needs the unlock
    // key (Locked without it); a body that cannot be read is left as it is and
    // its status returned.
    BodyStatus SetNoteLocked(TRow* row, bool locked);
    // Removes row `index` of `shown` (a category's table, or the search results:
    // then also the note with the same number in its category, cell 18). With
    // `deleteBody` the body goes with the next Save, once no list names it.
    void RemoveText(TDataTable& shown, int index, bool deleteBody);
    // Moves row `index` of `shown` (as for RemoveText) to the end of the recycle
    // bin with cell 19 := the category it came from; the body stays. Returns the
    // bin's new row, or nullptr (and nothing changed) when the note is in the
    // recycle bin already or its category is unknown.
    TRow* RecycleText(TDataTable& shown, int index);
    // The first half of that: a copy of `note` (a row of category `from`) at the
    // end of the recycle bin; the caller removes the note from its category.
    TRow* AddToRecycleBin(TRow* note, int from);
    // Removes row `index` of a category's table for good and saves at once; the
    // body goes only after, so no saved list names a missing body. False when the
    // save failed: the row is gone from memory, the body stays, and the next Save
    // tries again.
    bool PurgeText(TDataTable& table, int index);
    // Moves row `index` of category `from`'s table to the end of category `to`
    // (cell 19 := from); the body stays. The new row, or nullptr (nothing
    // changed) when either category is unknown or they are the same.
    TRow* MoveText(int from, int index, int to);
    // Puts a note of the recycle bin back: a copy of `note` (the bin's row, or a
    // search hit of it) at the end of the category it came from (cell 19; the
    // first category when that one is gone, deleted or the bin), then the bin's
    // row with its number goes. The category it went to, or -1 when nothing moved.
    int RestoreText(const TRow* note);
    // Empties a category but for its locked notes: an ordinary one (or the
    // drafts) into the recycle bin, the recycle bin for good (the bodies go with
    // the next Save). The number of notes moved or removed.
    int EmptyCategory(int typeIndex);
    // Empties a loaded category's table, locked notes too, and writes it; the
    // companions its notes name under "Text/File/" go once it is on disk, the
    // bodies stay. False (files kept) when the table could not be written.
    bool DiscardNotes(int typeIndex);
    // Deletes a category: its notes go to the end of the recycle bin (locked ones
    // as they are), its notes table file goes with the next Save and the table in
    // memory at once; its row stays with the deleted flag set, since a category's
    // number is never reused. False (nothing done) for a fixed category or a row
    // outside the table.
    bool DeleteCategory(int typeIndex);
    // Expanded flags from the tree, property 0, then every changed table, as one
    // transaction when more than one file changes. False when a write failed:
    // then the files are as before the call and the changes stay in memory for
    // the next Save.
    bool Save();
    // The store's journal; its OnStep is the tests' hook into each step of a transaction.
    StoreJournal& Journal() const { return *FJournal; }

    TDataTable& TypeDT() { return *FTypeDT; }
    // One entry per category row; empty until the category is first used. The
    // tree may grow it (GrowDTArray) when it adds a category. Entries are filled
    // by CreateFileDT only, never replaced.
    std::vector<std::unique_ptr<TDataTable>>& DTArray() { return FDTArray; }
    void GrowDTArray();
    int TypeIndex() const { return FTypeIndex; }
    void SetTypeIndex(int typeIndex);
    int TypeValue() const;
    int RecycleBinIndex() const { return FRecycleBinIndex; }
    int DraftsIndex() const { return FDraftsIndex; }
    QString DataFolder() const { return FDataFolder; }
    NotesEnvironment& Environment() const { return FEnvironment; }
    QString FilePath() const { return FFilePath; }
    // The key of every body that is not locked, and of the notes tables.
    QString InstallationKey() const { return FEnvironment.installationKey(); }
    // Body path of a note row; empty when cell 6 is not a plain file name.
    QString BodyPath(const TRow* row) const;
    // Note number of a row (cell 11), -1 when it holds none.
    static int NoteNumber(const TRow* row);
    // Finds a note by number over every category (loading them); the row or nullptr.
    TRow* FindNote(int number, int* typeIndex = nullptr);

    // Notes that come from elsewhere (sync), filed many at a time. Reserves
    // `count` numbers with one write of "Text.dat", skipping numbers whose body
    // file exists; empty when that write failed.
    QList<int> ReserveNoteNumbers(int count);
    // Files a note under a reserved number at the end of category `typeIndex`.
    // The body is written at once: `text` under the installation key, or with
    // `locked` the bytes `lockedBody` as they are (enciphered elsewhere under the
    // unlock key). The table waits for Save. nullptr (nothing added) when the
    // category is unknown or the write failed. With `deferSync` the body is
    // renamed into place unsynced: the caller calls SyncBodies before Save, so
    // that thousands of notes cost one sync rather than thousands.
    TRow* FileNote(int typeIndex, int number, const QString& caption, const QString& text, bool locked = false,
                   const QByteArray& lockedBody = QByteArray(), bool deferSync = false);
    // Puts every body written so far on the disk (syncfs); false when that failed.
    bool SyncBodies();
    // Replaces the body of a note with a version seen elsewhere (sync), whatever
    // the old one held: `text` under the installation key, or with `locked` the
    // bytes `lockedBody` as they are. The lock flag and the size follow. False
    // (nothing changed) when the write failed.
    bool ReplaceBody(TRow* row, const QString& text, bool locked = false,
                     const QByteArray& lockedBody = QByteArray());
    // Adds an ordinary category under `parent` (-1: at the top) at `order`
    // among its siblings; its row index.
    int AddCategory(const QString& name, int parent, int order);

    // The notifier of the category table or of a loaded notes table; nullptr for
    // any other table. Lives as long as its table.
    TableNotifier* notifier(const TDataTable& table) const;

signals:
    // Category rows, by row index (the category's number).
    void categoryAdded(int typeIndex);
    void categoryRenamed(int typeIndex);      // name (cell 2)
    void categoryMoved(int typeIndex);        // order or parent (cells 0, 1)
    void categoryDeleted(int typeIndex);      // deleted flag set (cell 4)
    void categoryChanged(int typeIndex);      // any other change of its row
    void categoriesReset();                   // the table as a whole changed: rebuild
    void categoryCountChanged(int typeIndex); // the number of rows of its loaded notes table
    void currentCategoryChanged(int typeIndex);
    // Note rows of a loaded category's table.
    void noteAdded(int typeIndex, int row);
    void noteChanged(int typeIndex, int row);
    void noteMoved(int typeIndex, int fromRow, int toRow);
    void noteRemoved(int typeIndex, int row);
    // Fired after the noteRemoved/noteAdded pair of a note (same number) leaving
    // one category for another, in either order.
    void noteMovedBetween(int fromTypeIndex, int fromRow, int toTypeIndex, int toRow);
    void notesReset(int typeIndex); // the table as a whole changed: reread
    // A notes table was just loaded (not yet shown anywhere).
    void notesTableCreated(TDataTable* notes, int typeIndex);
    // Save is about to write "Text.dat": the tree stores its expanded flags now
    // (direct connections only).
    void aboutToSave(TDataTable* types);

private:
    std::unique_ptr<TDataTable> newNotesTable() const;
    void fillDefaults();
    void repairSystemRows();
    bool typeTableSound() const;
    void recoverFromDamagedTypes();
    void keepDamagedCopy(const QString& fileName) const;
    void removeCompanions(const TDataTable& notes) const;
    QString relativeName(const QString& path) const;
    bool writeChanges();
    bool recoverJournal();
    // Whether the file of a notes table (relative name) lists note `number`.
    bool tableHolds(const QString& table, int number) const;
    void finishLegacyMove();

    QString FDataFolder; // ends in "/"
    QString FFilePath;   // body folder, ends in "/"
    NotesEnvironment& FEnvironment;
    UnlockKeyProvider& FUnlockKey;
    std::unique_ptr<TDataTable> FTypeDT;
    std::vector<std::unique_ptr<TDataTable>> FDTArray;
    int FTypeIndex = 0;
    int FRecycleBinIndex = -1;
    int FDraftsIndex = -1;
    // The work the store hands on: body files, new notes, table notices.
    std::unique_ptr<NoteBodies> FBodies;
    std::unique_ptr<NoteFiling> FFiling;
    // Declared after the tables: notifiers go first.
    std::unique_ptr<StoreNotices> FNotices;
    std::unique_ptr<StoreJournal> FJournal;
    // Waiting for the next Save: bodies of notes removed for good, files of
    // deleted categories (relative to the data folder).
    QStringList FDoomedBodies;
    QStringList FDoomedTables;

    // The filing of batches writes new bodies unsynced.
    friend class NoteFiling;
};
