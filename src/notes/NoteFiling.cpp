/*
 * Files new notes and categories into the store: hands out note numbers from the counter property
 * of the type table, builds the cells of each new row, writes its body file (enciphered, or empty
 * for empty, placeholder or caller-supplied locked content) and inserts the row under one update
 * notice. A single note saves the counter, writes its body, then inserts and saves the row,
 * removing the body again if that save fails. A batch gathers rows and body bytes in memory and
 * files them as one journal transaction, stepping through bodies, sync, counter and table in that
 * order so an interrupted batch can be rolled back.
 */
#include "notes/NoteFiling.h"

#include "config/Texts.h"
#include "crypto/CrypUtils.h"
#include "crypto/ProtectedFile.h"
#include "notes/NoteDisplay.h"
#include "notes/NotesStoreTables.h"
#include "notes/NoteBodies.h"
#include "notes/RowCells.h"
#include "notes/StoreJournal.h"
#include "store/TDataTable.h"
#include "util/AtomicFile.h"
#include "util/StrUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>
#include <vector>

using namespace notes_detail;

namespace {

// The same display width NoteDisplay cuts text captions to, so an explicit caption is cut alike.
constexpr int kCaptionWidth = 100;

// Writes and renames as `inner` does, leaving the syncs to one SyncBodies.
class UnsyncedFiles : public FileEnv {
public:
    // Keeps only a reference, so `inner` must outlive this object; in fileNote both live in the
    // same scope.
    explicit UnsyncedFiles(const FileEnv& inner) : FInner(inner) {}
    long write(int fd, const void* data, unsigned long count) const override {
        return FInner.write(fd, data, count);
    }
    int fsync(int) const override { return 0; }
    int rename(const char* from, const char* to) const override { return FInner.rename(from, to); }

private:
    const FileEnv& FInner;
};

} // namespace

NoteFiling::NoteFiling(NotesStore& store) : FStore(store) {}

// Scans the body folder for numbered "*.txt" files; with none the counter restarts at 0 and the
// first note gets 1.
int NoteFiling::recoverCounter() const {
    int last = 0;
    for (int n : numberedFiles(FStore.FilePath(), QStringLiteral("*.txt")))
        last = std::max(last, n);
    return last;
}

int NoteFiling::takeNoteNumber() {
    bool ok = false;
    // A missing, unreadable or negative counter is rebuilt from the highest body file on disk.
    int number = propText(FStore.TypeDT(), NotesStore::tpCounter).toInt(&ok);
    if (!ok || number < 0)
        number = recoverCounter();
    // A counter behind the bodies on disk (a lost "Text.dat") must not overwrite them.
    do {
        // Pre-increment: with counter 7 and "8.txt" present the loop yields 9.
        ++number;
    } while (QFileInfo::exists(FStore.FilePath() + QString::number(number) + QStringLiteral(".txt")));
    setProp(FStore.TypeDT(), NotesStore::tpCounter, QString::number(number));
    return number;
}

int NoteFiling::nextNoteNumber() {
    const int number = takeNoteNumber();
    // The counter is saved before the number is used anywhere, so a failed save returns -1 and no
    // row or body names the number.
    if (!saveTable(FStore.TypeDT(), true))
        return -1;
    return number;
}

QList<int> NoteFiling::reserveNumbers(int count) {
    bool ok = false;
    int number = propText(FStore.TypeDT(), NotesStore::tpCounter).toInt(&ok);
    if (!ok || number < 0)
        number = recoverCounter();
    QList<int> numbers;
    // Existing body files are skipped but counted past: counter 4 with "6.txt" present and count 3
    // reserves 5, 7, 8 and stores 8. A count of 0 or less returns an empty list without saving.
    while (numbers.size() < count) {
        ++number;
        if (!QFileInfo::exists(FStore.FilePath() + QString::number(number) + QStringLiteral(".txt")))
            numbers.append(number);
    }
    setProp(FStore.TypeDT(), NotesStore::tpCounter, QString::number(number));
    if (count > 0 && !saveTable(FStore.TypeDT(), true))
        return {};
    return numbers;
}

TRow* NoteFiling::fileNote(int typeIndex, int number, const QString& caption, const QString& text,
                           bool locked, const QByteArray& lockedBody, bool deferSync) {
    TDataTable* dt = FStore.CreateFileDT(typeIndex);
    // A negative number or a category without a table gives null before anything is written.
    if (!dt || number < 0)
        return nullptr;
    const QString fileName = QString::number(number) + QStringLiteral(".txt");
    const QString bodyPath = FStore.FilePath() + fileName;
    const UnsyncedFiles unsynced(FStore.Environment().files());
    // With deferSync the body goes through UnsyncedFiles, so the caller must sync the folder
    // before relying on the file.
    const FileEnv& files = deferSync ? static_cast<const FileEnv&>(unsynced) : FStore.Environment().files();
    bool written = false;
    // A locked note's body bytes are written as given; empty text gets an empty file; other text
    // is enciphered with the installation key.
    if (locked || text.isEmpty())
        written = WriteFileAtomic(bodyPath, locked ? lockedBody : QByteArray(), nullptr, files);
    else
        written = WriteProtectedFile(bodyPath, text, FStore.Environment().installationKey(), false,
                                     kBodyCipher, kBodyHash, files);
    if (!written)
        return nullptr;
    QStringList cells(NotesStore::ncCells);
    cells[NotesStore::ncCaption] = caption.trimmed().isEmpty()
                                       ? FStore.Environment().langText(Texts::Untitled.number)
                                       : CutByWidth(caption, kCaptionWidth);
    cells[1] = QStringLiteral("0");
    // A locked note shows size 0 whatever its body holds.
    cells[NotesStore::ncSize] = QString::number(locked ? 0 : NoteDisplay::TextSize(text));
    cells[NotesStore::ncCreated] = FStore.Environment().dateTimeText(FStore.Environment().now());
    cells[NotesStore::ncFileName] = fileName;
    cells[NotesStore::ncNumber] = QString::number(number);
    cells[NotesStore::ncLocked] = locked ? QStringLiteral("1") : QStringLiteral("0");
    auto row = std::make_unique<TRow>(nullptr);
    for (int c = 0; c < NotesStore::ncCells; ++c)
        row->AddItem(QString());
    dt->BeginUpdate();
    TRow* added = dt->InsertItem(dt->ItemCount(), row.release(), false);
    for (int c = 0; c < NotesStore::ncCells; ++c)
        RowCells::setText(added, c, cells[c]);
    dt->EndUpdate(cmRowAdd, added);
    // The row is added in memory only; saving the table is left to the caller.
    return added;
}

int NoteFiling::addCategory(const QString& name, int parent, int order) {
    auto fresh = std::make_unique<TRow>();
    // The name is left out of Init and set through RowCells below.
    fresh->Init(QStringList{QString::number(order), QString::number(parent), QString(),
                            QString::number(NotesStore::kindOrdinary), QStringLiteral("0"),
                            QStringLiteral("0"), QString(), QString(), QString(), QString()});
    TRow* row = FStore.TypeDT().AddItem(fresh.release(), false);
    // Through the table, so the name is stored escaped like every other.
    RowCells::setText(row, NotesStore::tcName, name);
    FStore.GrowDTArray();
    // The new category's index is that of the last row in the type table.
    return FStore.TypeDT().ItemCount() - 1;
}

QStringList NoteFiling::newNoteCells(const QString& content, int number, const QString& created,
                                     const QString& sourceFile, const QString& source,
                                     const QString& caption) const {
    QString title;
    if (!caption.isEmpty()) {
        title = CutByWidth(caption, kCaptionWidth);
    } else {
        title = NoteDisplay::CaptionFromText(content);
    }
    // An explicit caption wins over the text's first line; either way a blank result becomes the
    // localized Untitled text.
    if (title.trimmed().isEmpty())
        title = FStore.Environment().langText(Texts::Untitled.number);
    // Content equal to the EmptyNote placeholder counts as size 0, matching the empty body written
    // for it.
    const bool placeholder = content == FStore.Environment().langText(Texts::EmptyNote.number);

    QStringList cells(NotesStore::ncCells);
    cells[NotesStore::ncCaption] = title;
    cells[1] = QStringLiteral("0");
    cells[NotesStore::ncSize] = QString::number(placeholder ? 0 : NoteDisplay::TextSize(content));
    cells[NotesStore::ncCreated] = created;
    cells[NotesStore::ncFileName] = QString::number(number) + QStringLiteral(".txt");
    cells[NotesStore::ncSource] = source;
    cells[NotesStore::ncNumber] = QString::number(number);
    cells[NotesStore::ncLocked] = QStringLiteral("0");
    if (!sourceFile.isEmpty()) {
        QDateTime time = QFileInfo(sourceFile).lastModified();
        // A source file whose time cannot be read gets a fixed early time, so an imported note's
        // modified cell is never blank.
        if (!time.isValid())
            time = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
        cells[NotesStore::ncModified] = FStore.Environment().dateTimeText(time);
        cells[NotesStore::ncSourceFile] = sourceFile;
    }
    return cells;
}

bool NoteFiling::writeNewBody(const QString& path, const QString& content) const {
    const FileEnv& files = FStore.Environment().files();
    // The placeholder text of an empty new note stands for an empty body.
    if (content == FStore.Environment().langText(Texts::EmptyNote.number))
        return WriteFileAtomic(path, QByteArray(), nullptr, files);
    return WriteProtectedFile(path, content, FStore.Environment().installationKey(), false, kBodyCipher,
                              kBodyHash, files);
}

namespace {

// One notice for the whole row, so that listeners see it filled in.
TRow* insertNoteRow(TDataTable& table, int at, const QStringList& cells) {
    auto row = std::make_unique<TRow>(nullptr);
    for (int c = 0; c < NotesStore::ncCells; ++c)
        row->AddItem(QString());
    table.BeginUpdate();
    // Cells are written once the row is in its table, where the conversion set applies.
    TRow* added = table.InsertItem(at, row.release(), false);
    for (int c = 0; c < NotesStore::ncCells; ++c)
        RowCells::setText(added, c, cells[c]);
    table.EndUpdate(cmRowAdd, added);
    return added;
}

} // namespace

bool NoteFiling::createText(const QString& content, int typeIndex, const QString& sourceFile, int insertAt,
                            const QString& source, const QString& caption) {
    // -1 selects the current category.
    if (typeIndex == -1)
        typeIndex = FStore.TypeIndex();
    TDataTable* dt = FStore.CreateFileDT(typeIndex);
    // Empty content files nothing; the placeholder text is not empty and is filed with an empty
    // body.
    if (!dt || content.isEmpty())
        return false;
    const QString created = FStore.Environment().dateTimeText(FStore.Environment().now());
    // The number is taken and the counter saved before the body is written, so any later failure
    // still uses up the number.
    const int number = nextNoteNumber();
    if (number < 0)
        return false;
    const QStringList cells = newNoteCells(content, number, created, sourceFile, source, caption);
    const QString bodyPath = FStore.FilePath() + cells[NotesStore::ncFileName];
    if (!writeNewBody(bodyPath, content))
        return false;

    const int count = dt->ItemCount();
    // A negative insertAt or one past the end appends; insertAt equal to count appends as well.
    const int at = insertAt < 0 || insertAt > count ? count : insertAt;
    insertNoteRow(*dt, at, cells);
    // On a failed table save the row and body are removed again; the counter keeps the number.
    if (!saveTable(*dt, true)) {
        dt->RemoveItemByIndex(at);
        QFile::remove(bodyPath);
        return false;
    }
    return true;
}

QByteArray NoteFiling::newBodyBytes(const QString& content) const {
    // The placeholder text of an empty new note stands for an empty body.
    if (content == FStore.Environment().langText(Texts::EmptyNote.number))
        return QByteArray();
    // Enciphers the UTF-8 text in memory with the body key, cipher and hash, so a batch can write
    // all its bodies later in one pass.
    return EncryptToBytes(content.toUtf8(), FStore.Environment().installationKey(), kBodyCipher, kBodyHash);
}

int NoteFiling::createTexts(int typeIndex, const std::function<bool(NewText*)>& next, QString* error,
                            int* filed) {
    int total = 0;
    if (filed)
        *filed = 0;
    // Sets the error and how many notes earlier batches filed, and gives -1 as the return value.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        if (filed)
            *filed = total;
        return -1;
    };
    if (!FStore.CreateFileDT(typeIndex))
        return fail(QStringLiteral("there is no category %1").arg(typeIndex));
    const QString created = FStore.Environment().dateTimeText(FStore.Environment().now());
    bool more = true;
    while (more) {
        Batch batch;
        qint64 bytes = 0;
        NewText text;
        // A batch closes at BatchNotes rows or once its estimated bytes reach BatchBytes; `more`
        // turns false only when next() has no more, ending the outer loop after this batch.
        while (int(batch.rows.size()) < NotesStore::BatchNotes && bytes < NotesStore::BatchBytes &&
               (more = next(&text))) {
            if (text.content.isEmpty())
                continue;
            const int number = takeNoteNumber();
            batch.rows.push_back(
                newNoteCells(text.content, number, created, text.sourceFile, QString(), text.caption));
            batch.bodies.push_back(newBodyBytes(text.content));
            // An empty result for non-empty text other than the placeholder means enciphering
            // failed; the numbers taken so far stay counted in memory only.
            if (!text.content.isEmpty() && batch.bodies.back().isEmpty() &&
                text.content != FStore.Environment().langText(Texts::EmptyNote.number))
                return fail(QStringLiteral("note %1 could not be enciphered").arg(number));
            // Each row adds a fixed 256 bytes on top of its body to the size estimate.
            bytes += batch.bodies.back().size() + 256;
            text = NewText();
        }
        if (batch.rows.empty())
            break;
        QString why;
        // `next` may run the event loop (a status line), so the table is looked up again.
        if (!fileBatch(typeIndex, batch, &why))
            return fail(why);
        // Only rows of fully filed batches count toward the total reported on a later failure.
        total += int(batch.rows.size());
    }
    return total;
}

bool NoteFiling::fileBatch(int typeIndex, const Batch& batch, QString* error) {
    // `error` is written without a null check, so callers always pass one; createTexts passes a
    // local.
    auto fail = [error](const QString& why) {
        *error = why;
        return false;
    };
    TDataTable* dt = FStore.CreateFileDT(typeIndex);
    if (!dt)
        return fail(QStringLiteral("there is no category %1").arg(typeIndex));
    StoreJournal& journal = FStore.Journal();
    // A journal left from an earlier run is recovered first; if that fails, nothing of this batch
    // is started.
    if (journal.exists() && !FStore.recoverJournal())
        return fail(QStringLiteral("%1 could not be finished").arg(QDir::toNativeSeparators(journal.path())));
    StoreJournal::Added added;
    // The journal records the table and body paths relative to the store, and each number, so a
    // rollback or the next start can find them.
    added.table = QStringLiteral("Text/%1.dat").arg(typeIndex);
    for (const QStringList& cells : batch.rows) {
        added.numbers.append(cells[NotesStore::ncNumber].toInt());
        added.bodies.append(QStringLiteral("TextFiles/") + cells[NotesStore::ncFileName]);
    }
    QString why;
    if (!journal.begin(QStringList(), added, &why))
        return fail(why);
    // Each failure below undoes the batch: its bodies go, the table is as it was.
    // The numbers it took are not given back: a note filed meanwhile (the page lets
    // requests run) may have counted past them.
    auto undo = [&](const QString& reason) {
        if (!journal.rollBack())
            qWarning("jotfolio: an import could not be undone; the next start undoes it");
        return fail(reason);
    };
    // Bodies are written before any table changes; a failed write rolls the journal back.
    for (size_t i = 0; i < batch.rows.size(); ++i) {
        const QString path = FStore.FilePath() + batch.rows[i][NotesStore::ncFileName];
        if (!FStore.FBodies->writeNew(path, batch.bodies[i]))
            return undo(QStringLiteral("%1 could not be written").arg(QDir::toNativeSeparators(path)));
    }
    // Journal steps mark progress in the fixed order bodies, synced, counter, table.
    journal.step("bodies");
    // One sync for every body of the batch, before any list names one.
    if (!FStore.SyncBodies())
        return undo(QStringLiteral("%1 could not be synced").arg(QDir::toNativeSeparators(FStore.FilePath())));
    journal.step("synced");
    // The counter first: a number on disk in a list is then never given again.
    if (!saveTable(FStore.TypeDT(), true))
        return undo(QStringLiteral("%1 could not be written")
                        .arg(QDir::toNativeSeparators(FStore.TypeDT().FileName())));
    journal.step("counter");
    for (const QStringList& cells : batch.rows)
        insertNoteRow(*dt, 0, cells);
    // A write that failed after its rename (the folder's sync) has put the batch on disk: it is filed.
    if (!saveTable(*dt, true) && !FStore.tableHolds(added.table, added.numbers.first())) {
        for (size_t i = 0; i < batch.rows.size(); ++i)
            dt->RemoveItemByIndex(0);
        return undo(QStringLiteral("%1 could not be written").arg(QDir::toNativeSeparators(dt->FileName())));
    }
    journal.step("table");
    // A journal that cannot be removed is only warned about; the batch is already filed and true
    // is returned.
    if (!journal.finish())
        qWarning("jotfolio: %s could not be removed", qPrintable(QDir::toNativeSeparators(journal.path())));
    return true;
}
