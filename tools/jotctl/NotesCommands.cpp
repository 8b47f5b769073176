#include "Command.h"
#include "config/Config.h"
#include "config/Language.h"
#include "crypto/CrypUtils.h"
#include "notes/NotesStore.h"
#include "store/DataTable.h"
#include "util/AtomicFile.h"
#include "util/StrUtils.h"
#include "util/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

const char* const kUsage =
    "notes list [--category N] [--json] | show NUMBER [--password P] | add [--category N] [--caption C] "
    "[TEXT | -] | export DIR [--category N] [--password P]; each takes [--data DIR]";

class CommandError : public std::runtime_error {
public:
    explicit CommandError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

QString cell(const TRow* row, int index) {
    return index < row->ItemCount() ? row->Items(index)->Text() : QString();
}

bool cellBool(const TRow* row, int index) {
    const QString text = cell(row, index);
    return text.toInt() != 0 || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The notes texts (group 7: category names, default caption, placeholder) of an
// interface language, from the built-in tables; English when the id has none.
std::function<QString(int)> notesTexts(int language) {
    std::shared_ptr<TDataTable> table;
    for (int id : {language, int(LangEnglish)}) {
        QFile resource(QStringLiteral(":/lang/RsLang%1").arg(id));
        if (!resource.open(QIODevice::ReadOnly))
            continue;
        std::shared_ptr<TDataTable> loaded = NewLangTable();
        try {
            if (loaded->LoadFromStream(resource) && loaded->ItemCount() >= LangRowCount) {
                table = std::move(loaded);
                break;
            }
        } catch (const std::exception&) {
        }
    }
    if (!table)
        throw CommandError(QStringLiteral("the interface texts are missing from jotctl"));
    return [table](int number) {
        const int row = LangRow(7, number);
        if (number < 0 || row >= table->ItemCount() || table->Items(row)->ItemCount() == 0)
            return QString();
        return table->Items(row)->Items(0)->Text();
    };
}

// The configuration table and the store of one data folder. With `mayCreate`, a
// folder without notes yet gets them as a first start would.
struct Notes {
    explicit Notes(const QString& dataFolder, bool mayCreate = false)
        : folder(QDir(dataFolder).absolutePath() + '/') {
        config = std::make_unique<TDataTable>(QString(), ByteSet{});
        const QString configFile = folder + QStringLiteral("Config.db");
        if (!QFileInfo::exists(configFile))
            throw CommandError(QStringLiteral("no Jotfolio data in %1 (Config.db is missing)").arg(folder));
        config->Load(configFile, 0, 0);
        const QString key = prop(cpInstallationKey);
        if (key.isEmpty())
            throw CommandError(QStringLiteral("%1 holds no installation key").arg(configFile));
        const QString separator = prop(cpDateSeparator);
        const QString dateFormat = prop(cpShortDateFormat);
        DateTimeFormat format(dateFormat.isEmpty() ? QStringLiteral("yyyy/MM/dd") : dateFormat,
                              separator.isEmpty() ? QLatin1Char('-') : separator.at(0));
        bool known = false;
        const int language = prop(cpLanguage).toInt(&known);
        environment =
            std::make_unique<BasicNotesEnvironment>(key, format, notesTexts(known ? language : LangEnglish));
        store = std::make_unique<NotesStore>(folder, *environment, unlock);
        if (!mayCreate && !QFileInfo::exists(folder + QStringLiteral("Text.dat")))
            throw CommandError(QStringLiteral("no notes in %1 yet (Text.dat is missing)").arg(folder));
        store->Open();
    }

    QString prop(int index) const {
        return index < config->PropCount() ? config->Props(index)->Text() : QString();
    }

    // The digest of the lock password; true when `password` matches it.
    bool unlockWith(const QString& password) {
        const QString digest = HashToHex(prop(cpInstallationKey) + password, 2);
        if (digest.isEmpty() || digest.compare(prop(cpPasswordDigest), Qt::CaseInsensitive) != 0)
            return false;
        unlock.SetUnlockKey(EncryptTextRandom(HashToHex(password, 2), QString()));
        return true;
    }

    int categoryCount() const { return store->TypeDT().ItemCount(); }
    const TRow* category(int index) const { return store->TypeDT().Items(index); }
    bool deleted(int index) const { return cellBool(category(index), NotesStore::tcDeleted); }

    QString folder;
    std::unique_ptr<TDataTable> config;
    std::unique_ptr<BasicNotesEnvironment> environment;
    FixedUnlockKey unlock;
    std::unique_ptr<NotesStore> store;
};

QString dataFolder(QStringList& args) {
    const QString given = takeOption(args, QStringLiteral("--data"));
    return given.isEmpty() ? UserFolderFor(EditionName) + QStringLiteral("Data/") : given;
}

int categoryOption(QStringList& args, const Notes& notes, int fallback) {
    const QString text = takeOption(args, QStringLiteral("--category"));
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int index = text.toInt(&ok);
    if (!ok || index < 0 || index >= notes.categoryCount() || notes.deleted(index))
        throw CommandError(QStringLiteral("no category %1").arg(text));
    return index;
}

void refuseWhileRunning() {
    if (InstanceRunning(EditionName))
        throw CommandError(QStringLiteral("Jotfolio is running for this user and holds the notes in memory; "
                                          "close it first"));
}

// Tabs and line breaks would break the one-line-per-item text form.
QString oneLine(QString text) {
    for (QChar& c : text) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

// Why a body could not be read, for an error line.
QString bodyProblem(BodyStatus status) {
    switch (status) {
    case BodyStatus::Damaged:
        return QStringLiteral("its body is damaged or does not decipher");
    case BodyStatus::Unreadable:
        return QStringLiteral("its body file cannot be read");
    case BodyStatus::Locked:
        return QStringLiteral("it is locked");
    default:
        return QStringLiteral("its body cannot be read");
    }
}

void noExtraArguments(const QStringList& args) {
    if (!args.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument %1").arg(args.first()).toStdString());
}

int list(QStringList& args) {
    const bool json = takeFlag(args, QStringLiteral("--json"));
    Notes notes(dataFolder(args));
    const int only = categoryOption(args, notes, -1);
    noExtraArguments(args);
    QJsonArray items;
    QString text;
    if (only < 0) {
        for (int i = 0; i < notes.categoryCount(); ++i) {
            const TRow* row = notes.category(i);
            const int count = notes.deleted(i) ? 0 : notes.store->CreateFileDT(i)->ItemCount();
            const int parent = cell(row, NotesStore::tcParent).toInt();
            const int kind = cell(row, NotesStore::tcKind).toInt();
            const QString name = cell(row, NotesStore::tcName);
            items.append(QJsonObject{{"row", i},
                                     {"parent", parent},
                                     {"name", name},
                                     {"kind", kind},
                                     {"deleted", notes.deleted(i)},
                                     {"notes", count}});
            text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                        .arg(i)
                        .arg(parent)
                        .arg(oneLine(name))
                        .arg(kind)
                        .arg(notes.deleted(i) ? 1 : 0)
                        .arg(count);
        }
    } else {
        const TDataTable* table = notes.store->CreateFileDT(only);
        for (int i = 0; i < table->ItemCount(); ++i) {
            const TRow* row = table->Items(i);
            const int number = NotesStore::NoteNumber(row);
            const int size = cell(row, NotesStore::ncSize).toInt();
            const bool locked = cellBool(row, NotesStore::ncLocked);
            const int highlight = cell(row, NotesStore::ncHighlight).toInt();
            items.append(QJsonObject{{"number", number},
                                     {"caption", cell(row, NotesStore::ncCaption)},
                                     {"size", size},
                                     {"created", cell(row, NotesStore::ncCreated)},
                                     {"modified", cell(row, NotesStore::ncModified)},
                                     {"locked", locked},
                                     {"highlight", highlight}});
            text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
                        .arg(number)
                        .arg(oneLine(cell(row, NotesStore::ncCaption)))
                        .arg(size)
                        .arg(cell(row, NotesStore::ncCreated), cell(row, NotesStore::ncModified))
                        .arg(locked ? 1 : 0)
                        .arg(highlight);
        }
    }
    writeOut(json ? QJsonDocument(items).toJson(QJsonDocument::Indented) : text.toUtf8());
    return 0;
}

// Opens a locked note's body only with the right password.
void unlockFor(Notes& notes, const TRow* row, const QString& password) {
    if (!cellBool(row, NotesStore::ncLocked) || !notes.unlock.UnlockKey().isEmpty())
        return;
    if (password.isNull())
        throw CommandError(
            QStringLiteral("note %1 is locked; give --password").arg(NotesStore::NoteNumber(row)));
    if (!notes.unlockWith(password))
        throw CommandError(QStringLiteral("wrong password"));
}

int show(QStringList& args) {
    const QString password = takeOption(args, QStringLiteral("--password"));
    Notes notes(dataFolder(args));
    if (args.size() != 1)
        throw UsageError("expects one note number");
    bool ok = false;
    const int number = args.first().toInt(&ok);
    const TRow* row = ok ? notes.store->FindNote(number) : nullptr;
    if (!row)
        throw CommandError(QStringLiteral("no note %1").arg(args.first()));
    unlockFor(notes, row, password);
    const BodyRead body = notes.store->ReadTextBody(row);
    if (!body.readable())
        throw CommandError(QStringLiteral("note %1: %2").arg(number).arg(bodyProblem(body.status)));
    writeOut(body.text);
    return 0;
}

QString readStandardInput() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw CommandError(QStringLiteral("cannot read standard input"));
    return QString::fromUtf8(in.readAll());
}

int add(QStringList& args) {
    const QString caption = takeOption(args, QStringLiteral("--caption"));
    Notes notes(dataFolder(args), true);
    const int typeIndex = categoryOption(args, notes, notes.store->DraftsIndex());
    if (args.size() > 1)
        throw UsageError("expects one text, or - (or nothing) for standard input");
    refuseWhileRunning();
    const QString text =
        args.isEmpty() || args.first() == QLatin1String("-") ? readStandardInput() : args.first();
    if (text.isEmpty())
        throw CommandError(QStringLiteral("nothing to add: the text is empty"));
    if (!notes.store->CreateText(text, typeIndex, QString(), 0, QString(), caption))
        throw CommandError(QStringLiteral("could not write the note into %1").arg(notes.folder));
    const TRow* row = notes.store->DTArray()[typeIndex]->Items(0);
    // The tree shows the count kept in the category row.
    notes.store->TypeDT()
        .Items(typeIndex)
        ->Items(NotesStore::tcCount)
        ->SetText(QString::number(notes.store->DTArray()[typeIndex]->ItemCount()));
    notes.store->Save();
    writeOut(QStringLiteral("%1\n").arg(NotesStore::NoteNumber(row)));
    return 0;
}

QString exportName(const QString& caption) {
    QString name = ReplaceFileNameChars(caption, QStringLiteral("_"));
    for (QChar& c : name) {
        if (c.unicode() < 0x20)
            c = '_';
    }
    name = name.trimmed().left(120);
    if (name.isEmpty())
        name = QStringLiteral("note");
    return name;
}

int exportNotes(QStringList& args) {
    const QString password = takeOption(args, QStringLiteral("--password"));
    Notes notes(dataFolder(args));
    const int only = categoryOption(args, notes, -1);
    if (args.size() != 1)
        throw UsageError("expects the target folder");
    const QString target = QDir(args.first()).absolutePath() + '/';
    if (!QDir().mkpath(target))
        throw CommandError(QStringLiteral("cannot create %1").arg(target));
    if (!password.isNull() && !notes.unlockWith(password))
        throw CommandError(QStringLiteral("wrong password"));

    QSet<QString> used;
    int skipped = 0;
    int failed = 0;
    for (int t = 0; t < notes.categoryCount(); ++t) {
        if ((only >= 0 && t != only) || (only < 0 && notes.deleted(t)))
            continue;
        const TDataTable* table = notes.store->CreateFileDT(t);
        for (int i = 0; i < table->ItemCount(); ++i) {
            const TRow* row = table->Items(i);
            if (cellBool(row, NotesStore::ncLocked) && notes.unlock.UnlockKey().isEmpty()) {
                ++skipped;
                continue;
            }
            const BodyRead body = notes.store->ReadTextBody(row);
            if (!body.readable()) {
                // An empty file in its place would pass for the note.
                std::fprintf(stderr, "jotctl notes: note %d not exported: %s\n", NotesStore::NoteNumber(row),
                             bodyProblem(body.status).toUtf8().constData());
                ++failed;
                continue;
            }
            const QString base = exportName(cell(row, NotesStore::ncCaption));
            QString name = base + QStringLiteral(".txt");
            // Never overwrite: a repeated name, or a file already there, gets a number.
            for (int n = 2; used.contains(name) || QFileInfo::exists(target + name); ++n)
                name = QStringLiteral("%1 (%2).txt").arg(base).arg(n);
            used.insert(name);
            const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + body.text.toUtf8();
            QString error;
            if (!WriteFileAtomic(target + name, bytes, &error))
                throw CommandError(QStringLiteral("cannot write %1: %2").arg(target + name, error));
            writeOut(name + '\n');
        }
    }
    if (skipped > 0) {
        std::fprintf(stderr, "jotctl notes: %d locked notes not exported; give --password\n", skipped);
        return 1;
    }
    return failed > 0 ? 1 : 0;
}

int notesCommand(const QStringList& all) {
    QStringList args = all;
    if (args.isEmpty())
        throw UsageError("expects list, show, add or export");
    const QString sub = args.takeFirst();
    try {
        if (sub == QLatin1String("list"))
            return list(args);
        if (sub == QLatin1String("show"))
            return show(args);
        if (sub == QLatin1String("add"))
            return add(args);
        if (sub == QLatin1String("export"))
            return exportNotes(args);
    } catch (const CommandError& e) {
        std::fprintf(stderr, "jotctl notes %s: %s\n", sub.toUtf8().constData(), e.what());
        return 1;
    }
    throw UsageError(QStringLiteral("unknown notes command %1").arg(sub).toStdString());
}

} // namespace

JOT_COMMAND("notes", kUsage, notesCommand);
