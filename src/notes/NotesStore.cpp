/*
 * Keeps the notes' data on disk: a category table read from "Text.dat", one notes table per
 * category loaded on first use from "Text/<n>.dat", and body files under "TextFiles/", with
 * filing, bodies, change notices and a journal each handed to a helper owned here. Open must run
 * first: it finishes or undoes a journaled change cut short, loads or rebuilds the category table,
 * repairs the recycle bin and drafts rows, and gives FDTArray one empty slot per category. Moves,
 * recycling, restoring and deleting change only the tables in memory and queue files to delete in
 * FDoomedBodies and FDoomedTables. Save then writes every changed table, and when more than one
 * file is involved writeChanges wraps the writes and deletions in the journal so they land
 * together or are rolled back.
 */
#include "notes/NotesStore.h"

#include "config/Texts.h"
#include "notes/CategoryRow.h"
#include "notes/NoteBodies.h"
#include "notes/NoteDisplay.h"
#include "notes/NoteFiling.h"
#include "notes/NoteRow.h"
#include "notes/NotesStoreTables.h"
#include "notes/RowCells.h"
#include "notes/StoreJournal.h"
#include "notes/StoreNotices.h"
#include "store/TDataTable.h"
#include "util/AtomicFile.h"
#include "util/FileUtils.h"
#include "util/LineEnds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

// The environment serves the notes group of the interface texts by number.
static_assert(Texts::Untitled.group == 7 && Texts::EmptyNote.group == 7);

using namespace notes_detail;

namespace {

// False when the file exists but cannot be read. Such a table is detached from
// its file (no file name), so that no save replaces notes we could not read.
bool loadTable(TDataTable& table, const QString& fileName) {
    // Starts false so that an exception from Load counts as unreadable, the same as a false
    // return.
    bool readable = false;
    try {
        readable = table.Load(fileName, 0, 0);
    } catch (const std::exception&) {
    }
    // Clearing drops any rows parsed before the failure, and resetting the changed flag leaves
    // nothing pending for writeChanges until something edits the table.
    if (!readable) {
        table.Clear();
        table.SetFileName(QString());
        table.SetDataChanged(false);
    }
    return readable;
}

} // namespace

// All later paths are built by appending to FDataFolder; no file is read here, only in Open.
NotesStore::NotesStore(const QString& dataFolder, NotesEnvironment& environment, UnlockKeyProvider& unlockKey,
                       QObject* parent)
    : QObject(parent), FDataFolder(WithSlash(dataFolder)),
      FFilePath(FDataFolder + QStringLiteral("TextFiles/")), FEnvironment(environment), FUnlockKey(unlockKey),
      FBodies(std::make_unique<NoteBodies>(FFilePath, environment, unlockKey)),
      FFiling(std::make_unique<NoteFiling>(*this)), FNotices(std::make_unique<StoreNotices>(*this)),
      FJournal(std::make_unique<StoreJournal>(FDataFolder, environment.files())) {}

// Runs in the destructor body, so the notifiers go before any member table or helper is destroyed.
NotesStore::~NotesStore() {
    FNotices->dropNotifiers();
}

// tableHolds builds its tables with the same key and conversion set, so a file parses the same way
// in both places.
std::unique_ptr<TDataTable> NotesStore::newNotesTable() const {
    auto table = std::make_unique<TDataTable>(FEnvironment.installationKey(), ByteSet{0, 6, 9, 16});
    table->SetFiles(FEnvironment.files());
    return table;
}

void NotesStore::Open() {
    // Older versions kept the bodies in "Text/File".
    const QString oldBodies = FDataFolder + QStringLiteral("Text/File");
    // Renames only while "TextFiles" does not exist yet, so an existing folder is never replaced.
    if (QFileInfo(oldBodies).isDir() && !QFileInfo::exists(FFilePath))
        QDir().rename(oldBodies, FDataFolder + QStringLiteral("TextFiles"));
    QDir().mkpath(FDataFolder + QStringLiteral("Text"));
    QDir().mkpath(FFilePath);
    // Before any table is read: a change a kill cut short is finished or undone.
    FDoomedBodies.clear();
    FDoomedTables.clear();
    recoverJournal();

    // The notifiers of a previous Open watch tables that are about to be replaced.
    FNotices->dropNotifiers();
    FTypeDT = std::make_unique<TDataTable>(FEnvironment.installationKey(), ByteSet{2});
    FTypeDT->SetFiles(FEnvironment.files());
    const QString typeFile = FDataFolder + QStringLiteral("Text.dat");
    const bool readable = loadTable(*FTypeDT, typeFile);
    // An unreadable file is not "damaged": it stays detached and empty, gets the defaults below
    // and is never saved over.
    const bool damaged = readable && FTypeDT->ItemCount() > 0 && !typeTableSound();
    // The rebuilt table keeps the file name, so the next Save writes it over the damaged file
    // whose copy was kept aside.
    if (damaged) {
        keepDamagedCopy(typeFile);
        FTypeDT->Clear();
        FTypeDT->SetPropCount(10);
        FTypeDT->SetFileName(typeFile);
    }
    // New, unreadable or damaged tables alike reach this point empty and get the ten default rows.
    if (FTypeDT->ItemCount() == 0)
        fillDefaults();
    // Runs after fillDefaults because it appends rows from the current count upward, 10 after the
    // defaults.
    if (damaged)
        recoverFromDamagedTypes();
    // Must precede the reads below, so tpRecycleBin and tpDrafts always name a row inside the
    // table.
    repairSystemRows();
    for (int i = 0; i < FTypeDT->ItemCount(); ++i)
        RowCells::ensure(FTypeDT->Items(i), tcCells);

    // toInt gives 0 for text that is not a number.
    FRecycleBinIndex = propText(*FTypeDT, tpRecycleBin).toInt();
    FDraftsIndex = propText(*FTypeDT, tpDrafts).toInt();
    bool ok = false;
    // The shown category falls back to drafts when the saved value is not a number or lies outside
    // the table.
    FTypeIndex = propText(*FTypeDT, tpShown).toInt(&ok);
    if (!ok || FTypeIndex < 0 || FTypeIndex >= FTypeDT->ItemCount())
        FTypeIndex = FDraftsIndex;
    // Every slot starts empty; CreateFileDT loads each notes table on first use.
    FDTArray.clear();
    FDTArray.resize(FTypeDT->ItemCount());
    FNotices->watchTypes();
    emit categoriesReset();
    // Last, since it goes through CreateFileDT, which needs FTypeDT and FDTArray in place.
    finishLegacyMove();
}

// Reads the file afresh rather than the cached table, so the journal's recovery sees what is on
// disk; an unreadable file answers false.
bool NotesStore::tableHolds(const QString& table, int number) const {
    TDataTable notes(FEnvironment.installationKey(), ByteSet{0, 6, 9, 16});
    notes.SetFiles(FEnvironment.files());
    if (!loadTable(notes, FDataFolder + table))
        return false;
    for (int i = 0; i < notes.ItemCount(); ++i) {
        if (NoteNumber(notes.Items(i)) == number)
            return true;
    }
    return false;
}

bool NotesStore::recoverJournal() {
    auto holds = [this](const QString& table, int number) { return tableHolds(table, number); };
    const StoreJournal::Outcome outcome = FJournal->recover(holds);
    if (outcome == StoreJournal::Outcome::Kept)
        qWarning("jotfolio: %s could not be finished; it is tried again at the next start",
                 qPrintable(QDir::toNativeSeparators(FJournal->path())));
    if (outcome == StoreJournal::Outcome::Damaged)
        qWarning("jotfolio: %s is damaged and was kept aside as .bad",
                 qPrintable(QDir::toNativeSeparators(FJournal->path())));
    // Only Kept counts as failure; a damaged journal set aside lets writeChanges go on.
    return outcome != StoreJournal::Outcome::Kept;
}

// Older versions wrapped a move of the request channel in a marker of their own:
// a note it left in both lists loses its old entry.
void NotesStore::finishLegacyMove() {
    const QString markerPath = FDataFolder + QStringLiteral("NoteMove.pending");
    QFile marker(markerPath);
    if (!marker.exists())
        return;
    const QList<QByteArray> fields =
        marker.open(QIODevice::ReadOnly) ? marker.readAll().trimmed().split(' ') : QList<QByteArray>();
    marker.close();
    // Each toInt runs only while the fields before it parsed, so ok ends true only for three
    // numbers, e.g. "42 3 5".
    bool ok = fields.size() == 3;
    const int number = ok ? fields[0].toInt(&ok) : -1;
    const int from = ok ? fields[1].toInt(&ok) : -1;
    const int to = ok ? fields[2].toInt(&ok) : -1;
    // Equal or unparsed categories, or either index out of range, leave target null and only the
    // marker is removed.
    TDataTable* source = ok && from != to ? CreateFileDT(from) : nullptr;
    TDataTable* target = source ? CreateFileDT(to) : nullptr;
    auto indexOf = [number](const TDataTable& table) {
        for (int i = 0; i < table.ItemCount(); ++i) {
            if (NoteNumber(table.Items(i)) == number)
                return i;
        }
        return -1;
    };
    // With "42 3 5", note 42 is dropped from category 3 only when category 5 also holds it.
    const int left = target ? indexOf(*source) : -1;
    if (left >= 0 && indexOf(*target) >= 0) {
        source->RemoveItemByIndex(left);
        // On a failed save the marker stays, so the next Open tries again.
        if (!saveTable(*source, true))
            return;
    }
    QFile::remove(markerPath);
}

// A table that deciphered into noise (wrong key, damage) parses into short rows,
// or rows whose parent and kind are not numbers or point outside the table. An
// empty cell reads as 0, as everywhere in the tables.
bool NotesStore::typeTableSound() const {
    const int count = FTypeDT->ItemCount();
    for (int i = 0; i < count; ++i) {
        const TRow* row = FTypeDT->Items(i);
        // A row must reach the kind cell at least; shorter rows mark the whole table as noise.
        if (row->ItemCount() <= tcKind)
            return false;
        const CategoryRow category(row);
        // The fallbacks -2 and -1 lie outside the ranges tested below, so they fail the row.
        const int parent = category.hasParent() ? category.parent(-2) : 0;
        const int kind = category.hasKind() ? category.kind(-1) : 0;
        // Parent -1 means top level; with 10 rows a parent of 9 passes and 10 fails; kind must be
        // 0, 1 or 2.
        if (parent < -1 || parent >= count || kind < 0 || kind > 2)
            return false;
    }
    return true;
}

void NotesStore::fillDefaults() {
    FTypeDT->Init(10, tcCells);
    // row: order, parent, name text, kind
    static const int rows[10][4] = {{0, -1, 60, 2}, {1, -1, 51, 0}, {2, -1, 52, 0}, {3, -1, 54, 0},
                                    {4, -1, 53, 0}, {5, -1, 55, 0}, {0, 5, 56, 0},  {6, -1, 57, 0},
                                    {7, -1, 58, 0}, {8, -1, 59, 1}};
    // The sixth row (parent 5) is the only child; tpRecycleBin names row 9 and tpDrafts row 0, the
    // two rows with a non-zero kind.
    for (int i = 0; i < 10; ++i) {
        TRow* row = FTypeDT->Items(i);
        RowCells::setText(row, tcOrder, QString::number(rows[i][0]));
        RowCells::setText(row, tcParent, QString::number(rows[i][1]));
        RowCells::setText(row, tcName, FEnvironment.langText(rows[i][2]));
        RowCells::setText(row, tcKind, QString::number(rows[i][3]));
        RowCells::setText(row, tcDeleted, QStringLiteral("0"));
        RowCells::setText(row, tcCount, QStringLiteral("0"));
        // Only the two special rows get the cells from tcExpanded through tcFixed.
        if (rows[i][3] != kindOrdinary) {
            for (int c = tcExpanded; c < tcFixed; ++c)
                RowCells::setText(row, c, QStringLiteral("0"));
            RowCells::setText(row, tcFixed, QStringLiteral("-1"));
        }
    }
    setProp(*FTypeDT, tpShown, QStringLiteral("1"));
    setProp(*FTypeDT, tpCounter, QStringLiteral("0"));
    setProp(*FTypeDT, tpRecycleBin, QStringLiteral("9"));
    setProp(*FTypeDT, tpDrafts, QStringLiteral("0"));
}

// Each special category whose property is not a valid row index gets a new row appended; with 10
// rows and a bin value of "12", a row is added at 10 and the property becomes "10".
void NotesStore::repairSystemRows() {
    struct System {
        int prop, order, text, kind;
    };
    for (const System& s :
         {System{tpRecycleBin, 99, 59, kindRecycleBin}, System{tpDrafts, 100, 60, kindDrafts}}) {
        bool ok = false;
        const int index = propText(*FTypeDT, s.prop).toInt(&ok);
        // An index outside the table would send every later access astray.
        if (ok && index >= 0 && index < FTypeDT->ItemCount())
            continue;
        const QString cells[tcCells] = {QString::number(s.order),      QStringLiteral("-1"),
                                        FEnvironment.langText(s.text), QString::number(s.kind),
                                        QStringLiteral("0"),           QStringLiteral("0"),
                                        QStringLiteral("0"),           QStringLiteral("0"),
                                        QStringLiteral("0"),           QStringLiteral("-1")};
        TRow* added = FTypeDT->AddItem(new TRow(nullptr), false);
        for (int c = 0; c < tcCells; ++c)
            RowCells::setText(added, c, cells[c]);
        setProp(*FTypeDT, s.prop, QString::number(FTypeDT->ItemCount() - 1));
    }
}

// After a damaged "Text.dat": notes tables of categories beyond the defaults get
// a row again so that their notes stay reachable, and the counter starts past
// every body on disk so that no number is given twice.
void NotesStore::recoverFromDamagedTypes() {
    int last = -1;
    QSet<int> present;
    // Numbers outside 0..99999 are ignored so a stray file cannot make the loop below append a
    // huge number of rows.
    for (int n : numberedFiles(FDataFolder + QStringLiteral("Text"), QStringLiteral("*.dat"))) {
        if (n >= 0 && n < 100000) {
            present.insert(n);
            last = std::max(last, n);
        }
    }
    // With 10 rows and files 3, 12 and 14, rows 10 to 14 are added as "#10" to "#14"; the fifth
    // cell is "0" for 12 and 14, which have a file, and "-1" for the gaps.
    for (int i = FTypeDT->ItemCount(); i <= last; ++i) {
        TRow* row = FTypeDT->AddItem(new TRow(nullptr), false);
        const QStringList cells = {QString::number(i),
                                   QStringLiteral("-1"),
                                   QStringLiteral("#%1").arg(i),
                                   QStringLiteral("0"),
                                   present.contains(i) ? QStringLiteral("0") : QStringLiteral("-1"),
                                   QStringLiteral("0")};
        for (int c = 0; c < cells.size(); ++c)
            RowCells::setText(row, c, cells[c]);
        RowCells::ensure(row, tcCells);
    }
    // The counter comes from the filing helper so a new note number cannot collide with a body
    // already on disk.
    setProp(*FTypeDT, tpCounter, QString::number(FFiling->recoverCounter()));
}

void NotesStore::keepDamagedCopy(const QString& fileName) const {
    QString target = fileName + QStringLiteral(".bad");
    // Takes the first free name among ".bad", ".bad1", ".bad2" and so on, so an earlier copy is
    // never overwritten.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = fileName + QStringLiteral(".bad%1").arg(n);
    CopyFileAtomic(fileName, target);
}

// Returns the cached table when its slot is filled, so loading, cleaning and the signal happen
// once per category until the slot is reset.
TDataTable* NotesStore::CreateFileDT(int typeIndex) {
    if (!FTypeDT || typeIndex < 0 || typeIndex >= FTypeDT->ItemCount())
        return nullptr;
    // The category table can have gained rows since FDTArray was sized.
    GrowDTArray();
    auto& slot = FDTArray[typeIndex];
    if (slot)
        return slot.get();
    slot = newNotesTable();
    const QString fileName = FDataFolder + QStringLiteral("Text/%1.dat").arg(typeIndex);
    // The file of a deleted category waiting for Save names notes that are in the recycle bin now.
    const bool readable = !FDoomedTables.contains(relativeName(fileName)) && loadTable(*slot, fileName);
    // Covers the doomed case, where loadTable never ran, so the table cannot be saved back over
    // the file queued for deletion.
    if (!readable)
        slot->SetFileName(QString());
    bool damaged = false;
    // Keep the rows that still look like notes; the rest are noise from a damaged
    // file, whose original is kept beside it.
    for (int i = slot->ItemCount() - 1; i >= 0; --i) {
        TRow* row = slot->Items(i);
        if (row->ItemCount() <= ncNumber || NoteNumber(row) < 0 || NoteRow(row).fileName().isEmpty()) {
            slot->RemoveItemByIndex(i);
            damaged = true;
        } else {
            RowCells::ensure(row, ncCells);
        }
    }
    // A detached table has no file to copy; the changed flag makes the next Save write the cleaned
    // rows.
    if (damaged && readable) {
        keepDamagedCopy(fileName);
        slot->SetDataChanged(true);
    }
    FNotices->watchNotes(typeIndex);
    emit notesTableCreated(slot.get(), typeIndex);
    return slot.get();
}

// Only grows, so tables already loaded keep their slots.
void NotesStore::GrowDTArray() {
    if (FTypeDT && FDTArray.size() < size_t(FTypeDT->ItemCount()))
        FDTArray.resize(FTypeDT->ItemCount());
}

void NotesStore::SetTypeIndex(int typeIndex) {
    // No signal for an invalid or unchanged index.
    if (!FTypeDT || typeIndex < 0 || typeIndex >= FTypeDT->ItemCount() || typeIndex == FTypeIndex)
        return;
    FTypeIndex = typeIndex;
    emit currentCategoryChanged(typeIndex);
}

int NotesStore::TypeValue() const {
    if (!FTypeDT || FTypeIndex < 0 || FTypeIndex >= FTypeDT->ItemCount())
        return kindOrdinary;
    return CategoryRow(FTypeDT->Items(FTypeIndex)).kind(kindOrdinary);
}

int NotesStore::NoteNumber(const TRow* row) {
    return NoteRow(row).number();
}

TRow* NotesStore::FindNote(int number, int* typeIndex) {
    // t stays in range, so CreateFileDT never returns null here; every category's table is loaded
    // on the way, and the first match wins.
    for (int t = 0; FTypeDT && t < FTypeDT->ItemCount(); ++t) {
        TDataTable* dt = CreateFileDT(t);
        for (int i = 0; i < dt->ItemCount(); ++i) {
            if (NoteNumber(dt->Items(i)) == number) {
                if (typeIndex)
                    *typeIndex = t;
                return dt->Items(i);
            }
        }
    }
    return nullptr;
}

QString NotesStore::BodyPath(const TRow* row) const {
    return FBodies->path(row);
}

QList<int> NotesStore::ReserveNoteNumbers(int count) {
    return FFiling->reserveNumbers(count);
}

TRow* NotesStore::FileNote(int typeIndex, int number, const QString& caption, const QString& text,
                           bool locked, const QByteArray& lockedBody, bool deferSync) {
    return FFiling->fileNote(typeIndex, number, caption, text, locked, lockedBody, deferSync);
}

bool NotesStore::SyncBodies() {
    return FBodies->syncAll();
}

bool NotesStore::ReplaceBody(TRow* row, const QString& text, bool locked, const QByteArray& lockedBody) {
    // The change notice follows only a successful replace.
    if (!FBodies->replace(row, text, locked, lockedBody))
        return false;
    FNotices->bodyChanged(row);
    return true;
}

int NotesStore::AddCategory(const QString& name, int parent, int order) {
    return FFiling->addCategory(name, parent, order);
}

bool NotesStore::CreateText(const QString& content, int typeIndex, const QString& sourceFile, int insertAt,
                            const QString& source, const QString& caption) {
    return FFiling->createText(content, typeIndex, sourceFile, insertAt, source, caption);
}

int NotesStore::CreateTexts(int typeIndex, const std::function<bool(NewText*)>& next, QString* error,
                            int* filed) {
    return FFiling->createTexts(typeIndex, next, error, filed);
}

// Appends to the category's first note, row 0; an empty category gets a new note holding the text.
BodyStatus NotesStore::AppendText(const QString& text, int typeIndex, const QString& source) {
    TDataTable* dt = CreateFileDT(typeIndex);
    if (!dt)
        return BodyStatus::WriteFailed;
    if (dt->ItemCount() == 0) {
        if (text.isEmpty())
            return BodyStatus::NoText;
        return CreateText(text, typeIndex, QString(), 0, source, QString()) ? BodyStatus::Ok
                                                                            : BodyStatus::WriteFailed;
    }

    const TRow* first = dt->Items(0);
    // The unlock prompt is asked only when the first note is locked and no key is held; declining
    // it returns Cancelled.
    if (NoteRow(first).locked() && !FUnlockKey.HasUnlockKey()) {
        if (!FUnlockKey.RequestUnlockKey())
            return BodyStatus::Cancelled;
        // The prompt runs the event loop, where the category may have changed.
        if (dt->ItemCount() == 0)
            return text.isEmpty()                                                 ? BodyStatus::NoText
                   : CreateText(text, typeIndex, QString(), 0, source, QString()) ? BodyStatus::Ok
                                                                                  : BodyStatus::WriteFailed;
        // Row 0 is read again, since the prompt may have changed the table.
        first = dt->Items(0);
    }
    const BodyRead current = ReadTextBody(first);
    // A missing body still counts as readable here; it is treated as empty below and the note
    // becomes just the new text.
    if (!current.readable())
        return current.status;
    QString path;
    SecretText key;
    bool wrapped = false;
    FBodies->access(first, &path, &key, &wrapped);
    // The appended text takes the note's line ends; a note of one line takes the
    // "\r\n" appends always joined with.
    const LineEnd end = current.text.contains(QLatin1Char('\n')) ? LineEndOf(current.text) : LineEnd::CrLf;
    // With body "a\nb" the join is "\n" and the text gets LF ends; with one-line body "abc" the
    // join is "\r\n" and the text gets CRLF.
    const QString joined = current.status == BodyStatus::Missing
                               ? text
                               : current.text + (end == LineEnd::CrLf ? QStringLiteral("\r\n") : QStringLiteral("\n")) +
                                     WithLineEnds(text, end);
    // Writes with the path, key and wrapping read from the note, so a locked note stays locked.
    if (!FBodies->write(path, joined, key, wrapped))
        return BodyStatus::WriteFailed;
    // Size and modification time change as one edit of the row: one change notice.
    TRow* row = dt->Items(0);
    row->BeginUpdate();
    MutableNoteRow note(row);
    note.setSizeText(QString::number(NoteDisplay::TextSize(joined)));
    note.setModified(Environment().dateTimeText(Environment().now()));
    // The size cell is named as the edited cell for the single notice.
    row->EndUpdate(cmCellEdit, row->Items(ncSize));
    return BodyStatus::Ok;
}

BodyRead NotesStore::ReadTextBody(const TRow* row) const {
    return FBodies->read(row);
}

BodyStatus NotesStore::WriteTextBody(const TRow* row, const QString& text) {
    const BodyStatus status = FBodies->rewrite(row, text);
    // Only a successful rewrite sends a notice.
    if (status == BodyStatus::Ok)
        FNotices->bodyChanged(row);
    return status;
}

BodyStatus NotesStore::SetNoteLocked(TRow* row, bool locked) {
    return FBodies->setLocked(row, locked);
}

void NotesStore::RemoveText(TDataTable& shown, int index, bool deleteBody) {
    if (index < 0 || index >= shown.ItemCount())
        return;
    const TRow* row = shown.Items(index);
    // A table that is none of the category tables is a search results table; its row is a copy, so
    // the note's row in its category is removed too, by number.
    const bool searchMode =
        std::none_of(FDTArray.begin(), FDTArray.end(),
                     [&](const std::unique_ptr<TDataTable>& t) { return t.get() == &shown; });
    if (searchMode) {
        const int typeIndex = NoteRow(row).category();
        const int number = NoteNumber(row);
        if (TDataTable* dt = number >= 0 ? CreateFileDT(typeIndex) : nullptr) {
            for (int i = 0; i < dt->ItemCount(); ++i) {
                if (NoteNumber(dt->Items(i)) == number) {
                    dt->RemoveItemByIndex(i);
                    break;
                }
            }
        }
    }
    // The path is taken while the row is still in the table.
    const QString path = BodyPath(row);
    shown.RemoveItemByIndex(index);
    // The body is not deleted now; its relative name waits for Save, which deletes it inside the
    // journal.
    if (deleteBody && !path.isEmpty())
        FDoomedBodies.append(relativeName(path));
}

TRow* NotesStore::RecycleText(TDataTable& shown, int index) {
    if (index < 0 || index >= shown.ItemCount())
        return nullptr;
    TRow* row = shown.Items(index);
    int from = -1;
    // from stays -1 for a search results table.
    for (std::size_t t = 0; t < FDTArray.size(); ++t) {
        if (FDTArray[t].get() == &shown)
            from = int(t);
    }
    // A search hit: the note's own row in its category, not the search's cells.
    TRow* note = row;
    if (from < 0) {
        from = NoteRow(row).category();
        TDataTable* dt = CreateFileDT(from);
        note = nullptr;
        for (int i = 0; dt && i < dt->ItemCount(); ++i) {
            // Without a break, the last row with the number wins.
            if (NoteNumber(dt->Items(i)) == NoteNumber(row))
                note = dt->Items(i);
        }
    }
    // A null answer from AddToRecycleBin (recycling from the bin, or no category) leaves the shown
    // table untouched.
    TRow* copy = note ? AddToRecycleBin(note, from) : nullptr;
    if (copy)
        RemoveText(shown, index, false);
    return copy;
}

TRow* NotesStore::AddToRecycleBin(TRow* note, int from) {
    TDataTable* bin = CreateFileDT(FRecycleBinIndex);
    // A note already in the bin or without a category is refused.
    if (!bin || from < 0 || from == FRecycleBinIndex)
        return nullptr;
    MutableNoteRow copy(bin->AddItem(note, true));
    copy.ensureCells();
    copy.setSelected(false);
    copy.clearCategory();
    // The origin recorded here is what RestoreText reads back.
    copy.setOrigin(from);
    return copy.row();
}

bool NotesStore::PurgeText(TDataTable& table, int index) {
    if (index < 0 || index >= table.ItemCount())
        return false;
    // The body is queued for deletion and Save runs at once; the answer is Save's.
    RemoveText(table, index, true);
    table.SetDataChanged(true);
    return Save();
}

TRow* NotesStore::MoveText(int from, int index, int to) {
    // Same category or an invalid index gives null and moves nothing.
    TDataTable* source = from != to ? CreateFileDT(from) : nullptr;
    TDataTable* target = source ? CreateFileDT(to) : nullptr;
    if (!target || index < 0 || index >= source->ItemCount())
        return nullptr;
    MutableNoteRow copy(target->AddItem(source->Items(index), true));
    copy.ensureCells();
    copy.setSelected(false);
    copy.setOrigin(from);
    RemoveText(*source, index, false);
    return copy.row();
}

int NotesStore::RestoreText(const TRow* note) {
    const int bin = FRecycleBinIndex;
    int target = NoteRow(note).origin(0);
    // An origin that is out of range, the bin itself or a deleted category sends the note to
    // category 0; e.g. origin 7 of a deleted category restores into 0.
    if (target < 0 || target >= FTypeDT->ItemCount() || target == bin ||
        CategoryRow(FTypeDT->Items(target)).deleted())
        target = 0;
    TDataTable* to = CreateFileDT(target);
    TDataTable* recycle = CreateFileDT(bin);
    if (!note || !to || !recycle)
        return -1;
    const int number = NoteNumber(note);
    MutableNoteRow copy(to->AddItem(const_cast<TRow*>(note), true));
    copy.ensureCells();
    copy.setSelected(false);
    copy.clearCategory();
    copy.clearOrigin();
    // Removes only the first bin row with the note's number.
    for (int i = 0; i < recycle->ItemCount(); ++i) {
        if (NoteNumber(recycle->Items(i)) == number) {
            recycle->RemoveItemByIndex(i);
            break;
        }
    }
    return target;
}

int NotesStore::EmptyCategory(int typeIndex) {
    TDataTable* dt = CreateFileDT(typeIndex);
    if (!dt)
        return 0;
    const bool bin = typeIndex == FRecycleBinIndex;
    int count = 0;
    // In their order, each to the end of the recycle bin (or out of it for good).
    for (int i = 0; i < dt->ItemCount();) {
        TRow* note = dt->Items(i);
        if (NoteRow(note).locked() || (!bin && !AddToRecycleBin(note, typeIndex))) {
            ++i;
            continue;
        }
        // In the bin the notes leave for good and their bodies are queued; elsewhere the body
        // follows the bin copy.
        RemoveText(*dt, i, bin);
        ++count;
    }
    return count;
}

namespace {

// Companion names come from the table; only a plain name may reach the disk.
bool plainName(const QString& name) {
    // Rejects empty, "." and "..", separators and NUL, so a name from the table cannot reach
    // outside the folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

} // namespace

void NotesStore::removeCompanions(const TDataTable& notes) const {
    const QString folder = FDataFolder + QStringLiteral("Text/File/");
    for (int i = 0; i < notes.ItemCount(); ++i) {
        const QString name = NoteRow(notes.Items(i)).fileName();
        if (!plainName(name))
            continue;
        QFile::remove(folder + name);
        // Image folders keep a ".dbie" beside each file; the rule follows the folder's name.
        if (folder.contains(QLatin1String("Image"))) {
            const int dot = name.lastIndexOf(u'.');
            // "pic.png" also removes "pic.dbie"; ".hidden" (dot at 0) and "noext" get ".dbie"
            // appended whole.
            QFile::remove(folder + (dot > 0 ? name.left(dot) : name) + QStringLiteral(".dbie"));
        }
    }
}

bool NotesStore::DiscardNotes(int typeIndex) {
    if (!FTypeDT || typeIndex < 0 || typeIndex >= FTypeDT->ItemCount())
        return false;
    bool saved = true;
    // Only a table already loaded is emptied; an unloaded one is not read just to be cleared.
    TDataTable* notes = size_t(typeIndex) < FDTArray.size() ? FDTArray[size_t(typeIndex)].get() : nullptr;
    if (notes) {
        // The companions go only once the emptied table is on disk, so a failed
        // save leaves every file its rows still name.
        TDataTable named(QString(), notes->ConvertSet());
        named.CopyFrom(notes, false);
        notes->Clear();
        saved = saveTable(*notes, false);
        if (saved)
            removeCompanions(named);
    }
    TRow* row = FTypeDT->Items(typeIndex);
    // The count is reset whether or not a table was loaded or saved.
    if (row->ItemCount() > tcCount)
        MutableCategoryRow(row).setCount(0);
    return saved;
}

bool NotesStore::DeleteCategory(int typeIndex) {
    if (!FTypeDT || typeIndex < 0 || typeIndex >= FTypeDT->ItemCount() || typeIndex == FRecycleBinIndex)
        return false;
    MutableCategoryRow category(FTypeDT->Items(typeIndex));
    // Fixed categories and the recycle bin cannot be deleted.
    if (category.fixed())
        return false;
    TDataTable* notes = CreateFileDT(typeIndex);
    TDataTable* bin = CreateFileDT(FRecycleBinIndex);
    if (!notes || !bin)
        return false;
    // Its notes go to the recycle bin, in their order, locked ones as they are.
    while (notes->ItemCount() > 0) {
        if (!AddToRecycleBin(notes->Items(0), typeIndex))
            return false;
        RemoveText(*notes, 0, false);
    }
    // The table file is queued once, for Save to delete inside the journal.
    const QString file = relativeName(FDataFolder + QStringLiteral("Text/%1.dat").arg(typeIndex));
    if (!FDoomedTables.contains(file))
        FDoomedTables.append(file);
    FNotices->forgetNotes(typeIndex);
    // With the slot empty and the file doomed, a later CreateFileDT loads an empty, detached table
    // instead of the old notes.
    FDTArray[size_t(typeIndex)].reset();
    if (category.row()->ItemCount() > tcDeleted)
        category.setDeleted(true);
    return true;
}

bool NotesStore::Save() {
    if (!FTypeDT)
        return true;
    // Listeners can still change the category table before the shown index is stored and the
    // tables written.
    emit aboutToSave(FTypeDT.get());
    setProp(*FTypeDT, tpShown, QString::number(FTypeIndex));
    return writeChanges();
}

QString NotesStore::relativeName(const QString& path) const {
    // With folder "/d/", "/d/Text/3.dat" becomes "Text/3.dat"; a path outside the folder is kept
    // whole.
    return path.startsWith(FDataFolder) ? path.mid(FDataFolder.size()) : path;
}

bool NotesStore::writeChanges() {
    std::vector<TDataTable*> changed;
    // A table detached from its unreadable file is never written; its save answers false.
    bool detached = true;
    // Changed tables with a file are gathered for the journal; a changed table without one is
    // passed straight to saveTable, and any failure there sets detached to false.
    auto add = [&](TDataTable* table) {
        if (table && table->DataChanged() && !table->FileName().isEmpty())
            changed.push_back(table);
        else if (table && table->DataChanged() && !saveTable(*table, false))
            detached = false;
    };
    add(FTypeDT.get());
    for (auto& dt : FDTArray)
        add(dt.get());
    // One file alone needs no journal: its atomic write is the transaction.
    if (changed.size() + size_t(FDoomedTables.size()) <= 1 && FDoomedTables.isEmpty() &&
        FDoomedBodies.isEmpty()) {
        bool ok = detached;
        for (TDataTable* table : changed) {
            if (!saveTable(*table, false))
                ok = false;
        }
        return ok;
    }
    // A journal a failed rollback left behind is undone before anything else is written.
    if (FJournal->exists() && !recoverJournal())
        return false;
    QStringList names;
    for (TDataTable* table : changed)
        names.append(relativeName(table->FileName()));
    // The journal's list names every table to be rewritten and every table to be deleted.
    names += FDoomedTables;
    QString error;
    if (!FJournal->begin(names, StoreJournal::Added(), &error)) {
        qWarning("jotfolio: %s", qPrintable(error));
        return false;
    }
    bool ok = true;
    for (TDataTable* table : changed) {
        ok = saveTable(*table, true);
        if (!ok)
            break;
        // Each table's save is recorded as a step, only after it succeeds.
        FJournal->step("table");
    }
    for (int i = 0; ok && i < FDoomedTables.size(); ++i) {
        const QString path = FDataFolder + FDoomedTables[i];
        // A doomed table already gone counts as removed.
        ok = !QFileInfo::exists(path) || QFile::remove(path);
    }
    if (ok && !FDoomedBodies.isEmpty())
        ok = FJournal->commit(FDoomedBodies, &error);
    if (!ok) {
        // A failed rollback leaves the journal for the next start to undo.
        if (!FJournal->rollBack())
            qWarning("jotfolio: a change of the notes could not be undone; the next start undoes it");
        // The tables are marked changed again, so the next Save retries them.
        for (TDataTable* table : changed)
            table->SetDataChanged(true);
        return false;
    }
    // Bodies are removed and the queues cleared only after every table and the commit succeeded.
    FJournal->removeDoomed(FDoomedBodies);
    FDoomedBodies.clear();
    FDoomedTables.clear();
    return FJournal->finish() && detached;
}

TableNotifier* NotesStore::notifier(const TDataTable& table) const {
    return FNotices->notifier(table);
}
