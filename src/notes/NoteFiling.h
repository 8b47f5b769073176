#pragma once

#include "notes/NotesStore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TRow;

// New notes and new categories: the note counter (property 3 of "Text.dat"),
// the rows and bodies of notes filed one at a time, in a batch or under numbers
// reserved by sync. The notes store delegates its filing calls here and keeps
// owning every table; this class only goes through the store's own calls.
//
// A number is never given twice: the counter reaches "Text.dat" on disk before
// a notes table names the number, and skips numbers whose body file exists.
// What a failure leaves is said per call in NotesStore.h: no row is added after
// a failed write, and the bodies written for it are removed again (a reserved
// or taken number is not given back). Every write goes through the
// environment's FileEnv.
//
// Lives as long as its store; single-threaded, like the store.
class NoteFiling {
public:
    explicit NoteFiling(NotesStore& store);

    // NotesStore::CreateText, CreateTexts, ReserveNoteNumbers, FileNote and AddCategory.
    bool createText(const QString& content, int typeIndex, const QString& sourceFile, int insertAt,
                    const QString& source, const QString& caption);
    int createTexts(int typeIndex, const std::function<bool(NewText*)>& next, QString* error, int* filed);
    QList<int> reserveNumbers(int count);
    TRow* fileNote(int typeIndex, int number, const QString& caption, const QString& text, bool locked,
                   const QByteArray& lockedBody, bool deferSync);
    int addCategory(const QString& name, int parent, int order);

    // The highest number of a body file on disk, 0 for none: where a lost counter starts again.
    int recoverCounter() const;

private:
    int nextNoteNumber();
    // The next free number, counted in "Text.dat" in memory only.
    int takeNoteNumber();
    // The cells of a new note row, its title from `caption` or the text.
    QStringList newNoteCells(const QString& content, int number, const QString& created,
                             const QString& sourceFile, const QString& source, const QString& caption) const;
    bool writeNewBody(const QString& path, const QString& content) const;
    // The bytes of a new note's body file.
    QByteArray newBodyBytes(const QString& content) const;
    // One batch of CreateTexts: rows (newest last) and their enciphered bodies.
    struct Batch {
        std::vector<QStringList> rows;
        std::vector<QByteArray> bodies;
    };
    // Files a batch as one transaction of the store's journal.
    bool fileBatch(int typeIndex, const Batch& batch, QString* error);

    NotesStore& FStore;
};
