#pragma once

#include "notes/NotesEnvironment.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TDataTable;
class TRow;

// The category tree and every note, on disk and in memory.
//
// Layout under the data folder: "Text.dat" (categories, one row each; a row index
// is a category's permanent number), "Text/<row>.dat" (that category's notes),
// "TextFiles/<number>.txt" (one enciphered body per note). The store owns the
// category table and every loaded notes table for its whole life. Creating a note
// writes "Text.dat" and the notes table at once so that a number is never given
// twice; every other table change waits for Save. Body files are written and
// deleted at once.
//
// Single-threaded; re-entrance is prevented by the callers.
class NotesStore {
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
    NotesStore(const QString& dataFolder, NotesEnvironment& environment, UnlockKeyProvider& unlockKey);
    ~NotesStore();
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
    // Extends the first note of the category after a line break, or files a new
    // note in an empty one. False when the password prompt was cancelled or a
    // write failed.
    bool AppendText(const QString& text, int typeIndex, const QString& source = QString());

    // The body of a note row; empty when missing, unreadable, or locked while no
    // unlock key is held.
    QString ReadTextBody(const TRow* row) const;
    // Writes the body with the key cell 12 calls for. A locked note without an
    // unlock key is refused rather than written under an empty key.
    bool WriteTextBody(const TRow* row, const QString& text) const;
    // Removes row `index` of `shown` (a category's table, or the search results:
    // then also the note with the same number in its category, cell 18).
    void RemoveText(TDataTable& shown, int index, bool deleteBody);
    // Expanded flags from the tree, property 0, then every changed table.
    // False when a write failed.
    bool Save();

    TDataTable& TypeDT() { return *FTypeDT; }
    // One entry per category row; empty until the category is first used. The
    // tree may grow it (GrowDTArray) when it adds a category.
    std::vector<std::unique_ptr<TDataTable>>& DTArray() { return FDTArray; }
    void GrowDTArray();
    int TypeIndex() const { return FTypeIndex; }
    void SetTypeIndex(int typeIndex);
    int TypeValue() const;
    int RecycleBinIndex() const { return FRecycleBinIndex; }
    int DraftsIndex() const { return FDraftsIndex; }
    QString DataFolder() const { return FDataFolder; }
    QString FilePath() const { return FFilePath; }
    // Body path of a note row; empty when cell 6 is not a plain file name.
    QString BodyPath(const TRow* row) const;
    // Note number of a row (cell 11), -1 when it holds none.
    static int NoteNumber(const TRow* row);
    // Finds a note by number over every category (loading them); the row or nullptr.
    TRow* FindNote(int number, int* typeIndex = nullptr);

    // Stores the tree's expanded flags into cell 6 of the category rows.
    std::function<void(TDataTable& types)> OnStoreExpandedFlags;
    // A notes table was just loaded: the page attaches its row-change handler.
    std::function<void(TDataTable& notes, int typeIndex)> OnNotesTableCreated;
    // A category's note count changed outside the shown list (search mode removal).
    std::function<void(int typeIndex)> OnCountChanged;

private:
    std::unique_ptr<TDataTable> newNotesTable() const;
    void fillDefaults();
    void repairSystemRows();
    bool typeTableSound() const;
    void recoverFromDamagedTypes();
    int nextNoteNumber();
    int recoverCounter() const;
    void keepDamagedCopy(const QString& fileName) const;
    // Path and key of a body; false without a usable path, or for a locked note
    // while no unlock key is held (never an empty key).
    bool bodyAccess(const TRow* row, QString* path, QString* key, bool* wrapped) const;

    QString FDataFolder; // ends in "/"
    QString FFilePath;   // body folder, ends in "/"
    NotesEnvironment& FEnvironment;
    UnlockKeyProvider& FUnlockKey;
    std::unique_ptr<TDataTable> FTypeDT;
    std::vector<std::unique_ptr<TDataTable>> FDTArray;
    int FTypeIndex = 0;
    int FRecycleBinIndex = -1;
    int FDraftsIndex = -1;
};
