#pragma once

#include "util/StrUtils.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class NotesStore;

// Files text files as notes at the top of one category, the last file first,
// for the notes page, the request channel and jotctl alike.
//
// Each file is read whole and decoded as the program reads text files (byte-order
// mark, else UTF-8, else the interface's code page; a zero byte marks it binary);
// its name without the extension becomes the caption, its path and time stay with
// the note. A file that cannot be taken (missing, not a plain file, too large,
// unreadable, empty, binary) is reported and skipped; the rest go on. The notes
// are filed in batches (NotesStore::CreateTexts), each one transaction: one sync
// of its bodies, one write of the notes table; after a failed write none of that
// batch is filed (the batches before it stay).
//
// Runs on the store's thread; the texts are read one at a time, never all held,
// unless ReadWith hands over texts read beforehand (on a worker: ReadFile is safe
// on any thread).
class NotesImport {
public:
    // Beyond this a file is refused rather than read into memory: a note that
    // size is no longer one anybody reads.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

    enum class Problem { Missing, NotAFile, TooLarge, Unreadable, Empty, Binary };

    struct Failure {
        QString path;
        Problem problem = Problem::Unreadable;
        QString reason; // a sentence for people, in English
    };

    struct Result {
        int total = 0;    // files given
        int imported = 0; // notes filed
        std::vector<Failure> failures;
        // Set when a batch could not be written: nothing of it was filed (`imported`
        // counts the batches before it).
        QString error;
        bool saved() const { return error.isEmpty(); }
    };

    NotesImport(NotesStore& store, CodePage codePage) : FStore(store), FCodePage(codePage) {}

    Result Run(const QStringList& files, int typeIndex);

    // Reads and decodes one file; false with `failure` filled when it cannot be taken.
    static bool ReadFile(const QString& path, CodePage codePage, QString* text, Failure* failure);

    // Called after each file is read (done counts from 1), for a status line.
    std::function<void(int done, int total)> OnProgress;
    // Gives the file at `index` of Run's list in ReadFile's place, when set.
    std::function<bool(int index, const QString& path, QString* text, Failure* failure)> ReadWith;

private:

    NotesStore& FStore;
    CodePage FCodePage;
};
