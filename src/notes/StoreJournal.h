#pragma once

#include "util/FileEnv.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The notes store's rollback journal, "Text.journal" in the data folder: what
// makes a change that spans files (a move between two notes tables, a deleted
// category, a batch of imported notes) happen whole or not at all.
//
// Before the first table of a change is written, the journal is written and
// synced with what undoes it: the bytes each table file had (or that it had
// none), and the body files the change adds. The tables are then written; the
// journal's removal is the moment the change is made. A journal found at the
// next open is rolled back: the tables get their old bytes again, the added
// bodies go. Bodies the change deletes go only after the tables are on disk:
// the journal is first replaced by a record naming them, which the next open
// finishes rather than undoes, so no list names a body that is gone and no
// body stays without its row.
//
// A batch of new notes is undone by its numbers instead of the table's old
// bytes (the table may be large and a batch small): the batch's rows reach the
// table in one atomic write, so the table holds all of them or none; the next
// open keeps the bodies when it holds them and removes them otherwise.
//
// Names are relative to the data folder. Every write goes through the FileEnv.
class StoreJournal {
public:
    // What a table file held before the change.
    struct Image {
        QString name;
        bool present = false;
        QByteArray bytes;
    };
    // Notes a batch adds to one table: their numbers and body files.
    struct Added {
        QString table;
        QList<int> numbers;
        QStringList bodies;
    };

    StoreJournal(const QString& dataFolder, const FileEnv& files);

    static inline const QString FileName = QStringLiteral("Text.journal");

    QString path() const;
    bool exists() const;

    // The old state of every file a change writes (read from disk now) and the
    // bodies it adds; written and synced. False (nothing written) on failure.
    bool begin(const QStringList& tables, const Added& added, QString* error);
    // The change is on disk: the journal is replaced by the list of bodies the
    // change deletes. Then they are removed and finish() follows.
    bool commit(const QStringList& doomedBodies, QString* error);
    // Removes the bodies a committed journal names.
    void removeDoomed(const QStringList& doomedBodies) const;
    // Removes the journal and syncs its folder.
    bool finish();
    // Undoes the change begun (the old bytes back, added bodies removed) and
    // removes the journal. False when a table could not be put back: the
    // journal stays for the next try.
    bool rollBack();

    enum class Outcome { None, RolledBack, Finished, Kept, Damaged };
    // At open, before any table is read: finishes or undoes what a journal
    // left on disk describes. `holds(table, number)` says whether a table file
    // lists a note (for batches). Damaged: kept aside as "Text.journal.bad".
    Outcome recover(const std::function<bool(const QString& table, int number)>& holds);

    // Test hook: called after each step of a change, by name.
    std::function<void(const char* step)> OnStep;
    void step(const char* name) const {
        if (OnStep)
            OnStep(name);
    }

private:
    struct Record {
        bool committed = false;
        std::vector<Image> images;
        Added added;
        QStringList doomed;
    };
    QByteArray encode(const Record& record) const;
    bool decode(const QByteArray& bytes, Record* record) const;
    bool write(const Record& record, QString* error);
    bool undo(const Record& record);
    bool undoAdded(const Added& added, const std::function<bool(const QString&, int)>& holds);

    QString FFolder; // ends in "/"
    const FileEnv& FFiles;
    Record FPending; // the change begun, for rollBack
};
