#include "notes/NotesStore.h"

#include "config/Texts.h"
#include "crypto/ProtectedFile.h"
#include "notes/CategoryRow.h"
#include "notes/NoteDisplay.h"
#include "notes/NoteRow.h"
#include "notes/RowCells.h"
#include "store/TDataTable.h"
#include "store/TableNotifier.h"
#include "util/AtomicFile.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <utility>

// The environment serves the notes group of the interface texts by number.
static_assert(Texts::Untitled.group == 7 && Texts::EmptyNote.group == 7);

namespace {

constexpr int kCaptionWidth = 100;
// Cipher and hash choices of every body file (CAST-128, SHA-1), as the table files use.
constexpr int kBodyCipher = 1;
constexpr int kBodyHash = 2;

QString propText(const TDataTable& table, int index) {
    return index < table.PropCount() ? table.Props(index)->Text() : QString();
}

void setProp(TDataTable& table, int index, const QString& text) {
    if (index >= table.PropCount())
        table.AddPropCount(index + 1 - table.PropCount());
    table.Props(index)->SetText(text);
}

// False when the file exists but cannot be read. Such a table is detached from
// its file (no file name), so that no save replaces notes we could not read.
bool loadTable(TDataTable& table, const QString& fileName) {
    bool readable = false;
    try {
        readable = table.Load(fileName, 0, 0);
    } catch (const std::exception&) {
    }
    if (!readable) {
        table.Clear();
        table.SetFileName(QString());
        table.SetDataChanged(false);
    }
    return readable;
}

bool saveTable(TDataTable& table, bool always) {
    try {
        return table.Save(always);
    } catch (const std::exception&) {
        return false;
    }
}

// The numbers of the files "<number>.<ext>" in a folder; other names are skipped.
QList<int> numberedFiles(const QString& folder, const QString& pattern) {
    QList<int> numbers;
    const QStringList files = QDir(folder).entryList({pattern}, QDir::Files);
    for (const QString& name : files) {
        bool ok = false;
        const int n = name.chopped(4).toInt(&ok);
        if (ok)
            numbers.append(n);
    }
    return numbers;
}

// Writes and renames as `inner` does, leaving the syncs to one SyncBodies.
class UnsyncedFiles : public FileEnv {
public:
    explicit UnsyncedFiles(const FileEnv& inner) : FInner(inner) {}
    long write(int fd, const void* data, unsigned long count) const override { return FInner.write(fd, data, count); }
    int fsync(int) const override { return 0; }
    int rename(const char* from, const char* to) const override { return FInner.rename(from, to); }

private:
    const FileEnv& FInner;
};

} // namespace

NotesStore::NotesStore(const QString& dataFolder, NotesEnvironment& environment, UnlockKeyProvider& unlockKey,
                       QObject* parent)
    : QObject(parent), FDataFolder(WithSlash(dataFolder)),
      FFilePath(FDataFolder + QStringLiteral("TextFiles/")), FEnvironment(environment),
      FUnlockKey(unlockKey) {}

NotesStore::~NotesStore() {
    dropNotifiers();
}

std::unique_ptr<TDataTable> NotesStore::newNotesTable() const {
    auto table = std::make_unique<TDataTable>(FEnvironment.installationKey(), ByteSet{0, 6, 9, 16});
    table->SetFiles(FEnvironment.files());
    return table;
}

void NotesStore::Open() {
    // Older versions kept the bodies in "Text/File".
    const QString oldBodies = FDataFolder + QStringLiteral("Text/File");
    if (QFileInfo(oldBodies).isDir() && !QFileInfo::exists(FFilePath))
        QDir().rename(oldBodies, FDataFolder + QStringLiteral("TextFiles"));
    QDir().mkpath(FDataFolder + QStringLiteral("Text"));
    QDir().mkpath(FFilePath);

    dropNotifiers();
    FTypeDT = std::make_unique<TDataTable>(FEnvironment.installationKey(), ByteSet{2});
    FTypeDT->SetFiles(FEnvironment.files());
    const QString typeFile = FDataFolder + QStringLiteral("Text.dat");
    const bool readable = loadTable(*FTypeDT, typeFile);
    const bool damaged = readable && FTypeDT->ItemCount() > 0 && !typeTableSound();
    if (damaged) {
        keepDamagedCopy(typeFile);
        FTypeDT->Clear();
        FTypeDT->SetPropCount(10);
        FTypeDT->SetFileName(typeFile);
    }
    if (FTypeDT->ItemCount() == 0)
        fillDefaults();
    if (damaged)
        recoverFromDamagedTypes();
    repairSystemRows();
    for (int i = 0; i < FTypeDT->ItemCount(); ++i)
        RowCells::ensure(FTypeDT->Items(i), tcCells);

    FRecycleBinIndex = propText(*FTypeDT, tpRecycleBin).toInt();
    FDraftsIndex = propText(*FTypeDT, tpDrafts).toInt();
    bool ok = false;
    FTypeIndex = propText(*FTypeDT, tpShown).toInt(&ok);
    if (!ok || FTypeIndex < 0 || FTypeIndex >= FTypeDT->ItemCount())
        FTypeIndex = FDraftsIndex;
    FDTArray.clear();
    FDTArray.resize(FTypeDT->ItemCount());
    watchTypes();
    emit categoriesReset();
}

// A table that deciphered into noise (wrong key, damage) parses into short rows,
// or rows whose parent and kind are not numbers or point outside the table. An
// empty cell reads as 0, as everywhere in the tables.
bool NotesStore::typeTableSound() const {
    const int count = FTypeDT->ItemCount();
    for (int i = 0; i < count; ++i) {
        const TRow* row = FTypeDT->Items(i);
        if (row->ItemCount() <= tcKind)
            return false;
        const CategoryRow category(row);
        const int parent = category.hasParent() ? category.parent(-2) : 0;
        const int kind = category.hasKind() ? category.kind(-1) : 0;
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
    for (int i = 0; i < 10; ++i) {
        TRow* row = FTypeDT->Items(i);
        RowCells::setText(row, tcOrder, QString::number(rows[i][0]));
        RowCells::setText(row, tcParent, QString::number(rows[i][1]));
        RowCells::setText(row, tcName, FEnvironment.langText(rows[i][2]));
        RowCells::setText(row, tcKind, QString::number(rows[i][3]));
        RowCells::setText(row, tcDeleted, QStringLiteral("0"));
        RowCells::setText(row, tcCount, QStringLiteral("0"));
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
    for (int n : numberedFiles(FDataFolder + QStringLiteral("Text"), QStringLiteral("*.dat"))) {
        if (n >= 0 && n < 100000) {
            present.insert(n);
            last = std::max(last, n);
        }
    }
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
    setProp(*FTypeDT, tpCounter, QString::number(recoverCounter()));
}

int NotesStore::recoverCounter() const {
    int last = 0;
    for (int n : numberedFiles(FFilePath, QStringLiteral("*.txt")))
        last = std::max(last, n);
    return last;
}

void NotesStore::keepDamagedCopy(const QString& fileName) const {
    QString target = fileName + QStringLiteral(".bad");
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = fileName + QStringLiteral(".bad%1").arg(n);
    CopyFileAtomic(fileName, target);
}

TDataTable* NotesStore::CreateFileDT(int typeIndex) {
    if (!FTypeDT || typeIndex < 0 || typeIndex >= FTypeDT->ItemCount())
        return nullptr;
    GrowDTArray();
    auto& slot = FDTArray[typeIndex];
    if (slot)
        return slot.get();
    slot = newNotesTable();
    const QString fileName = FDataFolder + QStringLiteral("Text/%1.dat").arg(typeIndex);
    const bool readable = loadTable(*slot, fileName);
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
    if (damaged && readable) {
        keepDamagedCopy(fileName);
        slot->SetDataChanged(true);
    }
    watchNotes(typeIndex);
    emit notesTableCreated(slot.get(), typeIndex);
    return slot.get();
}

void NotesStore::GrowDTArray() {
    if (FTypeDT && FDTArray.size() < size_t(FTypeDT->ItemCount()))
        FDTArray.resize(FTypeDT->ItemCount());
}

void NotesStore::SetTypeIndex(int typeIndex) {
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

QString NotesStore::BodyPath(const TRow* row) const {
    const QString name = NoteRow(row).fileName();
    // Cell 6 comes from a file: it must not lead out of the body folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains('/') ||
        name.contains('\\'))
        return QString();
    return FFilePath + name;
}

TRow* NotesStore::FindNote(int number, int* typeIndex) {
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

int NotesStore::takeNoteNumber() {
    bool ok = false;
    int number = propText(*FTypeDT, tpCounter).toInt(&ok);
    if (!ok || number < 0)
        number = recoverCounter();
    // A counter behind the bodies on disk (a lost "Text.dat") must not overwrite them.
    do {
        ++number;
    } while (QFileInfo::exists(FFilePath + QString::number(number) + QStringLiteral(".txt")));
    setProp(*FTypeDT, tpCounter, QString::number(number));
    return number;
}

int NotesStore::nextNoteNumber() {
    const int number = takeNoteNumber();
    if (!saveTable(*FTypeDT, true))
        return -1;
    return number;
}

QList<int> NotesStore::ReserveNoteNumbers(int count) {
    bool ok = false;
    int number = propText(*FTypeDT, tpCounter).toInt(&ok);
    if (!ok || number < 0)
        number = recoverCounter();
    QList<int> numbers;
    while (numbers.size() < count) {
        ++number;
        if (!QFileInfo::exists(FFilePath + QString::number(number) + QStringLiteral(".txt")))
            numbers.append(number);
    }
    setProp(*FTypeDT, tpCounter, QString::number(number));
    if (count > 0 && !saveTable(*FTypeDT, true))
        return {};
    return numbers;
}

TRow* NotesStore::FileNote(int typeIndex, int number, const QString& caption, const QString& text, bool locked,
                           const QByteArray& lockedBody, bool deferSync) {
    TDataTable* dt = CreateFileDT(typeIndex);
    if (!dt || number < 0)
        return nullptr;
    const QString fileName = QString::number(number) + QStringLiteral(".txt");
    const QString bodyPath = FFilePath + fileName;
    const UnsyncedFiles unsynced(FEnvironment.files());
    const FileEnv& files = deferSync ? static_cast<const FileEnv&>(unsynced) : FEnvironment.files();
    bool written = false;
    if (locked || text.isEmpty())
        written = WriteFileAtomic(bodyPath, locked ? lockedBody : QByteArray(), nullptr, files);
    else
        written = WriteProtectedFile(bodyPath, text, FEnvironment.installationKey(), false, kBodyCipher, kBodyHash,
                                     files);
    if (!written)
        return nullptr;
    QStringList cells(ncCells);
    cells[ncCaption] = caption.trimmed().isEmpty() ? FEnvironment.langText(Texts::Untitled.number)
                                                   : CutByWidth(caption, kCaptionWidth);
    cells[1] = QStringLiteral("0");
    cells[ncSize] = QString::number(locked ? 0 : NoteDisplay::TextSize(text));
    cells[ncCreated] = FEnvironment.dateTimeText(FEnvironment.now());
    cells[ncFileName] = fileName;
    cells[ncNumber] = QString::number(number);
    cells[ncLocked] = locked ? QStringLiteral("1") : QStringLiteral("0");
    auto row = std::make_unique<TRow>(nullptr);
    for (int c = 0; c < ncCells; ++c)
        row->AddItem(QString());
    dt->BeginUpdate();
    TRow* added = dt->InsertItem(dt->ItemCount(), row.release(), false);
    for (int c = 0; c < ncCells; ++c)
        RowCells::setText(added, c, cells[c]);
    dt->EndUpdate(cmRowAdd, added);
    return added;
}

bool NotesStore::SyncBodies() {
    const int fd = ::open(QFile::encodeName(FFilePath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

bool NotesStore::ReplaceBody(TRow* row, const QString& text, bool locked, const QByteArray& lockedBody) {
    const QString path = BodyPath(row);
    if (path.isEmpty())
        return false;
    const bool written = locked ? WriteFileAtomic(path, lockedBody, nullptr, FEnvironment.files())
                                : writeBody(path, text, SecretText(FEnvironment.installationKey()), false);
    if (!written)
        return false;
    MutableNoteRow note(row);
    note.setLocked(locked);
    if (!locked)
        note.setSize(NoteDisplay::TextSize(text));
    bodyChanged(row);
    return true;
}

int NotesStore::AddCategory(const QString& name, int parent, int order) {
    auto fresh = std::make_unique<TRow>();
    fresh->Init(QStringList{QString::number(order), QString::number(parent), QString(),
                            QString::number(kindOrdinary), QStringLiteral("0"), QStringLiteral("0"), QString(),
                            QString(), QString(), QString()});
    TRow* row = FTypeDT->AddItem(fresh.release(), false);
    // Through the table, so the name is stored escaped like every other.
    RowCells::setText(row, tcName, name);
    GrowDTArray();
    return FTypeDT->ItemCount() - 1;
}

QStringList NotesStore::newNoteCells(const QString& content, int number, const QString& created,
                                     const QString& sourceFile, const QString& source,
                                     const QString& caption) const {
    QString title;
    if (!caption.isEmpty()) {
        title = CutByWidth(caption, kCaptionWidth);
    } else {
        title = NoteDisplay::CaptionFromText(content);
    }
    if (title.trimmed().isEmpty())
        title = FEnvironment.langText(Texts::Untitled.number);
    const bool placeholder = content == FEnvironment.langText(Texts::EmptyNote.number);

    QStringList cells(ncCells);
    cells[ncCaption] = title;
    cells[1] = QStringLiteral("0");
    cells[ncSize] = QString::number(placeholder ? 0 : NoteDisplay::TextSize(content));
    cells[ncCreated] = created;
    cells[ncFileName] = QString::number(number) + QStringLiteral(".txt");
    cells[ncSource] = source;
    cells[ncNumber] = QString::number(number);
    cells[ncLocked] = QStringLiteral("0");
    if (!sourceFile.isEmpty()) {
        QDateTime time = QFileInfo(sourceFile).lastModified();
        if (!time.isValid())
            time = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
        cells[ncModified] = FEnvironment.dateTimeText(time);
        cells[ncSourceFile] = sourceFile;
    }
    return cells;
}

bool NotesStore::writeNewBody(const QString& path, const QString& content) const {
    const FileEnv& files = FEnvironment.files();
    // The placeholder text of an empty new note stands for an empty body.
    if (content == FEnvironment.langText(Texts::EmptyNote.number))
        return WriteFileAtomic(path, QByteArray(), nullptr, files);
    return WriteProtectedFile(path, content, FEnvironment.installationKey(), false, kBodyCipher, kBodyHash,
                              files);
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

bool NotesStore::CreateText(const QString& content, int typeIndex, const QString& sourceFile, int insertAt,
                            const QString& source, const QString& caption) {
    if (typeIndex == -1)
        typeIndex = FTypeIndex;
    TDataTable* dt = CreateFileDT(typeIndex);
    if (!dt || content.isEmpty())
        return false;
    const QString created = FEnvironment.dateTimeText(FEnvironment.now());
    const int number = nextNoteNumber();
    if (number < 0)
        return false;
    const QStringList cells = newNoteCells(content, number, created, sourceFile, source, caption);
    const QString bodyPath = FFilePath + cells[ncFileName];
    if (!writeNewBody(bodyPath, content))
        return false;

    const int count = dt->ItemCount();
    const int at = insertAt < 0 || insertAt > count ? count : insertAt;
    insertNoteRow(*dt, at, cells);
    if (!saveTable(*dt, true)) {
        dt->RemoveItemByIndex(at);
        QFile::remove(bodyPath);
        return false;
    }
    return true;
}

int NotesStore::CreateTexts(int typeIndex, const std::function<bool(NewText*)>& next, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return -1;
    };
    TDataTable* dt = CreateFileDT(typeIndex);
    if (!dt)
        return fail(QStringLiteral("there is no category %1").arg(typeIndex));
    const QString created = FEnvironment.dateTimeText(FEnvironment.now());
    std::vector<QStringList> rows;
    QStringList bodies;
    // No body of a failed batch stays. The numbers it took are not given back: a
    // note filed meanwhile (the page lets requests run) may have counted past them.
    auto undo = [&] {
        for (const QString& path : std::as_const(bodies))
            QFile::remove(path);
    };
    NewText text;
    while (next(&text)) {
        if (text.content.isEmpty())
            continue;
        const int number = takeNoteNumber();
        QStringList cells = newNoteCells(text.content, number, created, text.sourceFile, QString(), text.caption);
        const QString bodyPath = FFilePath + cells[ncFileName];
        if (!writeNewBody(bodyPath, text.content)) {
            undo();
            return fail(QStringLiteral("%1 could not be written").arg(QDir::toNativeSeparators(bodyPath)));
        }
        bodies.append(bodyPath);
        rows.push_back(std::move(cells));
        text = NewText();
    }
    if (rows.empty())
        return 0;
    // `next` may run the event loop (a status line), so the table is looked up again.
    dt = CreateFileDT(typeIndex);
    if (!dt) {
        undo();
        return fail(QStringLiteral("there is no category %1").arg(typeIndex));
    }
    // The counter first: a number on disk in a list is then never given again.
    if (!saveTable(*FTypeDT, true)) {
        undo();
        return fail(QStringLiteral("%1 could not be written").arg(QDir::toNativeSeparators(FTypeDT->FileName())));
    }
    for (const QStringList& cells : rows)
        insertNoteRow(*dt, 0, cells);
    if (!saveTable(*dt, true)) {
        for (size_t i = 0; i < rows.size(); ++i)
            dt->RemoveItemByIndex(0);
        undo();
        return fail(QStringLiteral("%1 could not be written").arg(QDir::toNativeSeparators(dt->FileName())));
    }
    return int(rows.size());
}

BodyStatus NotesStore::bodyAccess(const TRow* row, QString* path, SecretText* key, bool* wrapped) const {
    *path = BodyPath(row);
    if (path->isEmpty())
        return BodyStatus::Damaged;
    *wrapped = NoteRow(row).locked();
    *key = *wrapped ? FUnlockKey.UnlockKey() : SecretText(FEnvironment.installationKey());
    return *wrapped && key->isEmpty() ? BodyStatus::Locked : BodyStatus::Ok;
}

bool NotesStore::writeBody(const QString& path, const QString& text, const SecretText& key, bool wrapped) const {
    if (text.isEmpty())
        return WriteFileAtomic(path, QByteArray(), nullptr, FEnvironment.files());
    return WriteProtectedFile(path, text, key, wrapped, kBodyCipher, kBodyHash, FEnvironment.files());
}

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
    if (NoteRow(first).locked() && !FUnlockKey.HasUnlockKey()) {
        if (!FUnlockKey.RequestUnlockKey())
            return BodyStatus::Cancelled;
        // The prompt runs the event loop, where the category may have changed.
        if (dt->ItemCount() == 0)
            return text.isEmpty()                                                 ? BodyStatus::NoText
                   : CreateText(text, typeIndex, QString(), 0, source, QString()) ? BodyStatus::Ok
                                                                                  : BodyStatus::WriteFailed;
        first = dt->Items(0);
    }
    const BodyRead current = ReadTextBody(first);
    if (!current.readable())
        return current.status;
    QString path;
    SecretText key;
    bool wrapped = false;
    bodyAccess(first, &path, &key, &wrapped);
    const QString joined =
        current.status == BodyStatus::Missing ? text : current.text + QStringLiteral("\r\n") + text;
    if (!writeBody(path, joined, key, wrapped))
        return BodyStatus::WriteFailed;
    // The size follows the text; its cell's notice is then the note's one change notice.
    TRow* row = dt->Items(0);
    const QString size = QString::number(NoteDisplay::TextSize(joined));
    if (NoteRow(row).sizeText() == size)
        bodyChanged(first);
    else
        MutableNoteRow(row).setSizeText(size);
    return BodyStatus::Ok;
}

BodyRead NotesStore::ReadTextBody(const TRow* row) const {
    QString path;
    SecretText key;
    bool wrapped = false;
    BodyRead read;
    read.status = bodyAccess(row, &path, &key, &wrapped);
    if (read.status != BodyStatus::Ok)
        return read;
    switch (ReadProtectedFile(path, key, wrapped, &read.text)) {
    case ProtectedFileStatus::Ok:
        break;
    case ProtectedFileStatus::Missing:
        read.status = BodyStatus::Missing;
        break;
    case ProtectedFileStatus::Unreadable:
        read.status = BodyStatus::Unreadable;
        break;
    case ProtectedFileStatus::Damaged:
        read.status = BodyStatus::Damaged;
        break;
    case ProtectedFileStatus::BadKey:
        // The unlock key held is unusable: as good as none.
        read.status = BodyStatus::Locked;
        break;
    }
    return read;
}

BodyStatus NotesStore::WriteTextBody(const TRow* row, const QString& text) {
    const BodyRead current = ReadTextBody(row);
    if (!current.readable())
        return current.status;
    QString path;
    SecretText key;
    bool wrapped = false;
    bodyAccess(row, &path, &key, &wrapped);
    if (!writeBody(path, text, key, wrapped))
        return BodyStatus::WriteFailed;
    bodyChanged(row);
    return BodyStatus::Ok;
}

void NotesStore::bodyChanged(const TRow* row) {
    const TDataTable* table = row->Parent();
    for (size_t t = 0; table && t < FDTArray.size() && t < FRowHints.size(); ++t) {
        if (FDTArray[t].get() == table) {
            const int index = rowIndex(int(t), row);
            if (index >= 0)
                emit noteChanged(int(t), index);
            return;
        }
    }
}

BodyStatus NotesStore::SetNoteLocked(TRow* row, bool locked) {
    if (!row)
        return BodyStatus::Damaged;
    if (NoteRow(row).locked() == locked)
        return BodyStatus::Ok;
    const SecretText unlockKey = FUnlockKey.UnlockKey();
    if (unlockKey.isEmpty())
        return BodyStatus::Locked;
    const BodyRead current = ReadTextBody(row);
    if (!current.readable())
        return current.status;
    const SecretText installationKey = locked ? SecretText() : SecretText(FEnvironment.installationKey());
    if (current.status == BodyStatus::Ok &&
        !writeBody(BodyPath(row), current.text, locked ? unlockKey : installationKey, locked))
        return BodyStatus::WriteFailed;
    MutableNoteRow(row).setLocked(locked);
    return BodyStatus::Ok;
}

void NotesStore::RemoveText(TDataTable& shown, int index, bool deleteBody) {
    if (index < 0 || index >= shown.ItemCount())
        return;
    const TRow* row = shown.Items(index);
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
    const QString path = BodyPath(row);
    shown.RemoveItemByIndex(index);
    // A body that cannot be deleted stays behind; the note itself is gone.
    if (deleteBody && !path.isEmpty())
        QFile::remove(path);
}

TRow* NotesStore::RecycleText(TDataTable& shown, int index) {
    if (index < 0 || index >= shown.ItemCount())
        return nullptr;
    TRow* row = shown.Items(index);
    int from = -1;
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
            if (NoteNumber(dt->Items(i)) == NoteNumber(row))
                note = dt->Items(i);
        }
    }
    TRow* copy = note ? AddToRecycleBin(note, from) : nullptr;
    if (copy)
        RemoveText(shown, index, false);
    return copy;
}

TRow* NotesStore::AddToRecycleBin(TRow* note, int from) {
    TDataTable* bin = CreateFileDT(FRecycleBinIndex);
    if (!bin || from < 0 || from == FRecycleBinIndex)
        return nullptr;
    MutableNoteRow copy(bin->AddItem(note, true));
    copy.ensureCells();
    copy.setSelected(false);
    copy.clearCategory();
    copy.setOrigin(from);
    return copy.row();
}

bool NotesStore::PurgeText(TDataTable& table, int index) {
    if (index < 0 || index >= table.ItemCount())
        return false;
    const QString body = BodyPath(table.Items(index));
    RemoveText(table, index, false);
    if (!saveTable(table, true))
        return false;
    // A body left behind by a crash is harmless; one a list still names is not.
    if (!body.isEmpty())
        QFile::remove(body);
    return true;
}

TRow* NotesStore::MoveText(int from, int index, int to) {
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
    for (int i = 0; i < recycle->ItemCount(); ++i) {
        if (NoteNumber(recycle->Items(i)) == number) {
            recycle->RemoveItemByIndex(i);
            break;
        }
    }
    return target;
}

void NotesStore::EmptyCategory(int typeIndex) {
    TDataTable* dt = CreateFileDT(typeIndex);
    for (int i = dt ? dt->ItemCount() - 1 : -1; i >= 0; --i) {
        if (!NoteRow(dt->Items(i)).locked())
            RemoveText(*dt, i, true);
    }
}

namespace {

// Companion names come from the table; only a plain name may reach the disk.
bool plainName(const QString& name) {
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
            QFile::remove(folder + (dot > 0 ? name.left(dot) : name) + QStringLiteral(".dbie"));
        }
    }
}

bool NotesStore::DiscardNotes(int typeIndex) {
    if (!FTypeDT || typeIndex < 0 || typeIndex >= FTypeDT->ItemCount())
        return false;
    bool saved = true;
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
    if (row->ItemCount() > tcCount)
        MutableCategoryRow(row).setCount(0);
    return saved;
}

bool NotesStore::DeleteCategory(int typeIndex) {
    if (!FTypeDT || typeIndex < 0 || typeIndex >= FTypeDT->ItemCount())
        return false;
    MutableCategoryRow category(FTypeDT->Items(typeIndex));
    if (category.fixed())
        return false;
    TDataTable* notes = CreateFileDT(typeIndex);
    const QString tables = FDataFolder + QStringLiteral("Text/");
    for (int i = 0; notes && i < notes->ItemCount(); ++i) {
        const QString path = BodyPath(notes->Items(i));
        if (!path.isEmpty())
            QFile::remove(path);
    }
    QFile::remove(tables + QString::number(typeIndex) + QStringLiteral(".dat"));
    if (notes)
        removeCompanions(*notes);
    if (size_t(typeIndex) < FNotesNotifiers.size())
        FNotesNotifiers[size_t(typeIndex)].reset();
    FDTArray[size_t(typeIndex)].reset();
    if (category.row()->ItemCount() > tcDeleted)
        category.setDeleted(true);
    return true;
}

bool NotesStore::Save() {
    if (!FTypeDT)
        return true;
    emit aboutToSave(FTypeDT.get());
    setProp(*FTypeDT, tpShown, QString::number(FTypeIndex));
    bool ok = saveTable(*FTypeDT, false);
    for (auto& dt : FDTArray) {
        if (dt && !saveTable(*dt, false))
            ok = false;
    }
    return ok;
}

TableNotifier* NotesStore::notifier(const TDataTable& table) const {
    if (FTypeDT.get() == &table)
        return FTypeNotifier.get();
    for (const auto& n : FNotesNotifiers) {
        if (n && &n->table() == &table)
            return n.get();
    }
    return nullptr;
}

void NotesStore::dropNotifiers() {
    FNotesNotifiers.clear();
    FTypeNotifier.reset();
    FRowHints.clear();
    FLastRowEvent = RowEvent();
}

void NotesStore::watchTypes() {
    FTypeNotifier = std::make_unique<TableNotifier>(*FTypeDT);
    connect(FTypeNotifier.get(), &TableNotifier::dataChanged, this,
            [this](TDataTable*, TDataTableChangeMode mode, TRow* row, TCell* cell, int, int) {
                typesChanged(mode, row, cell);
            });
}

void NotesStore::watchNotes(int typeIndex) {
    if (FNotesNotifiers.size() <= size_t(typeIndex)) {
        FNotesNotifiers.resize(size_t(typeIndex) + 1);
        FRowHints.resize(size_t(typeIndex) + 1, 0);
    }
    auto& n = FNotesNotifiers[size_t(typeIndex)];
    n = std::make_unique<TableNotifier>(*FDTArray[size_t(typeIndex)]);
    connect(n.get(), &TableNotifier::dataChanged, this,
            [this, typeIndex](TDataTable*, TDataTableChangeMode mode, TRow* row, TCell*, int data1,
                              int data2) { notesChanged(typeIndex, mode, row, data1, data2); });
    // The number of a row is gone once cmRowDeleted arrives; note it on the way out.
    connect(n.get(), &TableNotifier::rowDeleting, this, [this](bool&, TDataTable*, TRow* row, int) {
        FDeletingId = row->Id();
        FDeletingNumber = NoteNumber(row);
    });
}

void NotesStore::typesChanged(TDataTableChangeMode mode, TRow* row, TCell* cell) {
    switch (mode) {
    case cmRowAdd: {
        const int index = FTypeDT->IndexOfId(row->Id());
        if (index < FTypeDT->ItemCount() - 1) {
            // Rows are numbers: one inserted in the middle renumbers the rest.
            emit categoriesReset();
            return;
        }
        GrowDTArray();
        emit categoryAdded(index);
        return;
    }
    case cmCellAdd:
    case cmCellEdit:
    case cmCellDeleted:
    case cmCellMove:
    case cmRowInit:
    case cmRowClear:
    case cmSort:
        break;
    case cmPropChange:
    case cmDirect:
    case cmNoTrigger:
        return;
    default: // loads, inits, clears, batches, removals and moves renumber rows
        emit categoriesReset();
        return;
    }
    if (!row) { // a sort of the whole table
        emit categoriesReset();
        return;
    }
    const int index = FTypeDT->IndexOfId(row->Id());
    if (index < 0)
        return;
    const int column = mode == cmCellEdit && cell ? cell->GetIndex() : -1;
    switch (column) {
    case tcName:
        emit categoryRenamed(index);
        break;
    case tcOrder:
    case tcParent:
        emit categoryMoved(index);
        break;
    case tcDeleted:
        if (CategoryRow(row).deleted())
            emit categoryDeleted(index);
        else
            emit categoryChanged(index);
        break;
    default:
        emit categoryChanged(index);
    }
}

int NotesStore::rowIndex(int typeIndex, const TRow* row) {
    TDataTable& dt = *FDTArray[size_t(typeIndex)];
    int& hint = FRowHints[size_t(typeIndex)];
    // Edits tend to walk the rows in order (select all, mark a range).
    for (int guess : {hint, hint + 1}) {
        if (guess >= 0 && guess < dt.ItemCount() && dt.Items(guess) == row)
            return hint = guess;
    }
    const int found = dt.IndexOfId(row->Id());
    if (found >= 0)
        hint = found;
    return found;
}

void NotesStore::notesChanged(int typeIndex, TDataTableChangeMode mode, TRow* row, int data1, int data2) {
    switch (mode) {
    case cmRowAdd: {
        const int index = rowIndex(typeIndex, row);
        emit noteAdded(typeIndex, index);
        emit categoryCountChanged(typeIndex);
        pairRowEvents({true, typeIndex, index, NoteNumber(row)});
        return;
    }
    case cmRowDeleted: {
        const int number = data2 == FDeletingId ? FDeletingNumber : -1;
        FDeletingId = FDeletingNumber = -1;
        emit noteRemoved(typeIndex, data1);
        emit categoryCountChanged(typeIndex);
        pairRowEvents({false, typeIndex, data1, number});
        return;
    }
    case cmRowMove:
        FRowHints[size_t(typeIndex)] = data2;
        emit noteMoved(typeIndex, data1, data2);
        return;
    case cmCellAdd:
    case cmCellEdit:
    case cmCellDeleted:
    case cmCellMove:
    case cmRowInit:
    case cmRowClear:
    case cmSort:
        if (row) {
            const int index = rowIndex(typeIndex, row);
            if (index >= 0)
                emit noteChanged(typeIndex, index);
            return;
        }
        emit notesReset(typeIndex);
        return;
    case cmPropChange:
    case cmDirect:
    case cmNoTrigger:
        return;
    default: // loads, inits, clears and batches
        emit notesReset(typeIndex);
        emit categoryCountChanged(typeIndex);
        return;
    }
}

// A note leaving one category and arriving in another, in either order, with
// nothing in between, is a move.
void NotesStore::pairRowEvents(const RowEvent& event) {
    const RowEvent last = std::exchange(FLastRowEvent, event);
    if (event.number < 0 || last.number != event.number || last.added == event.added)
        return;
    FLastRowEvent = RowEvent();
    if (last.typeIndex == event.typeIndex)
        return;
    const RowEvent& from = event.added ? last : event;
    const RowEvent& to = event.added ? event : last;
    emit noteMovedBetween(from.typeIndex, from.row, to.typeIndex, to.row);
}
