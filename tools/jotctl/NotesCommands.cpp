#include "Command.h"
#include "DataAccess.h"
#include "NotesTexts.h"
#include "channel/NotesRequestHandler.h"
#include "channel/net/ChannelClient.h"
#include "config/Config.h"
#include "config/Language.h"
#include "crypto/CrypUtils.h"
#include "notes/CategoryRow.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "notes/Passwords.h"
#include "store/TDataTable.h"
#include "util/AtomicFile.h"
#include "util/FourDigitYear.h"
#include "util/LineEnds.h"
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
    "notes list [--category N] [--json] | show NUMBER [--password-stdin] | add [--category N] "
    "[--caption C] [TEXT | -] | append [--category N] [TEXT | -] | delete NUMBER [--purge] | export DIR "
    "[--category N] [--password-stdin] | search TEXT [--case] [--whole-word] [--category N] [--json] | "
    "import FILE... [--category N]; each takes [--data DIR]";

// A reply of the running program may take a write of a large note.
constexpr int kReplyMs = 30000;

class CommandError : public std::runtime_error {
public:
    explicit CommandError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

std::function<QString(int)> notesTexts(int language) {
    std::function<QString(int)> texts = BuiltInNotesTexts(language);
    if (!texts)
        throw CommandError(QStringLiteral("the interface texts are missing from jotctl"));
    return texts;
}

// The date format the program writes time cells with, as Config.db holds it.
DateTimeFormat programFormat(TDataTable& config) {
    auto prop = [&](int index) {
        return index < config.PropCount() ? config.Props(index)->Text() : QString();
    };
    const QString separator = prop(cpDateSeparator);
    const QString dateFormat = prop(cpShortDateFormat);
    return DateTimeFormat(WithFourDigitYear(dateFormat.isEmpty() ? QStringLiteral("yyyy/MM/dd") : dateFormat),
                          separator.isEmpty() ? QLatin1Char('-') : separator.at(0));
}

// A time cell as ISO 8601 with the local offset; empty stays empty, and a text
// that does not read back is given as it is rather than dropped.
QString isoTime(const QString& cell, const DateTimeFormat& format) {
    const QDateTime time = format.parseDateTime(cell);
    if (!time.isValid())
        return cell;
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

// The configuration table and the store of one data folder. With `mayCreate`, a
// folder without notes yet gets them as a first start would.
struct Notes {
    explicit Notes(const QString& dataFolder, bool mayCreate = false)
        : folder(QDir(dataFolder).absolutePath() + '/') {
        config = std::make_unique<TDataTable>(QString(), ByteSet{});
        const QString configFile = folder + QStringLiteral("Config.db");
        if (!QFileInfo::exists(configFile))
            throw CommandError(QStringLiteral("no Jotfolio data in %1 (Config.db is missing); jotctl init --data %1 makes it").arg(folder));
        config->Load(configFile, 0, 0);
        const QString key = prop(cpInstallationKey);
        if (key.isEmpty())
            throw CommandError(QStringLiteral("%1 holds no installation key").arg(configFile));
        const DateTimeFormat format = programFormat(*config);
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
        const QString digest = PasswordDigestOf(prop(cpInstallationKey), password);
        if (digest.isEmpty() || digest.compare(prop(cpPasswordDigest), Qt::CaseInsensitive) != 0)
            return false;
        unlock.SetUnlockKey(MakeUnlockKey(SecretText(password)));
        return true;
    }

    // Files without a byte-order mark that are not UTF-8 are read as the program
    // would read them: in its interface language's code page.
    CodePage codePage() const {
        bool known = false;
        const int language = prop(cpLanguage).toInt(&known);
        if (!known)
            return SystemCodePage();
        return language == LangChinese ? CodePage::Chinese : CodePage::Western;
    }

    int categoryCount() const { return store->TypeDT().ItemCount(); }
    const TRow* category(int index) const { return store->TypeDT().Items(index); }
    bool deleted(int index) const { return CategoryRow(category(index)).deleted(); }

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

// A category as given on the command line; the store says whether it exists.
int categoryOption(QStringList& args) {
    const QString text = takeOption(args, QStringLiteral("--category"));
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const int index = text.toInt(&ok);
    if (!ok || index < 0)
        throw CommandError(QStringLiteral("no category %1").arg(text));
    return index;
}

// Tabs and line breaks would break the one-line-per-item text form.
QString oneLine(QString text) {
    for (QChar& c : text) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

void noExtraArguments(const QStringList& args) {
    if (!args.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument %1").arg(args.first()).toStdString());
}

// The reply of a notes.import that went out in batches, as one.
void mergeImport(QJsonObject& total, const QJsonObject& part) {
    for (const QLatin1String key : {QLatin1String("imported"), QLatin1String("total")})
        total[key] = total.value(key).toInt() + part.value(key).toInt();
    QJsonArray failed = total.value(QLatin1String("failed")).toArray();
    for (const QJsonValue& item : part.value(QLatin1String("failed")).toArray())
        failed.append(item);
    total[QLatin1String("failed")] = failed;
}

// An import goes in as few requests as the request limit allows (each is one
// write of the table); a batch that fails stops the rest, whose files count as
// not imported.
RequestResult callProgram(ChannelClient& program, const Request& request) {
    if (request.command != RequestCommand::NotesImport)
        return program.call(request, kReplyMs);
    const qsizetype room = RequestChannel::MaxRequestBytes - 64 * 1024;
    QJsonObject merged{{"imported", 0}, {"total", 0}, {"failed", QJsonArray()}};
    qsizetype at = 0;
    do {
        Request batch = request;
        batch.files.clear();
        qsizetype bytes = 0;
        for (; at < request.files.size(); ++at) {
            const qsizetype size =
                QJsonDocument(QJsonArray{request.files[at]}).toJson(QJsonDocument::Compact).size();
            if (!batch.files.isEmpty() && bytes + size > room)
                break;
            bytes += size;
            batch.files.append(request.files[at]);
        }
        // Reading and enciphering take their time per file.
        RequestResult result = program.call(batch, kReplyMs + 100 * int(batch.files.size()));
        if (!result.ok() && !result.fields.contains(QLatin1String("total"))) {
            if (at == batch.files.size())
                return result; // the first batch: the program took none of it
            result.fields = QJsonObject();
        }
        mergeImport(merged, result.fields);
        if (!result.ok()) {
            merged[QLatin1String("total")] = int(request.files.size());
            result.fields = merged;
            return result;
        }
    } while (at < request.files.size());
    return RequestResult::success(merged);
}

DataAccess reach(const QString& folder) {
    try {
        return ReachDataFolder(folder);
    } catch (const std::runtime_error& e) {
        throw CommandError(QString::fromStdString(e.what()));
    }
}

// While Jotfolio runs on the same data folder it holds the notes in memory, so
// requests go to it; otherwise they work on the files, holding the folder's lock
// from before the first read to after the last write. Either way the same handler
// answers, so the output cannot tell the two apart. `beforeOffline` runs on the
// files only (a password given for a locked note).
RequestResult runRequest(Request request, const QString& folder,
                         const std::function<void(Notes&)>& beforeOffline = {}) {
    const bool writes = request.command == RequestCommand::NotesAdd ||
                        request.command == RequestCommand::NotesAppend ||
                        request.command == RequestCommand::NotesDelete ||
                        request.command == RequestCommand::NotesImport;
    request.dataFolder = QDir(folder).absolutePath();
    DataAccess access = reach(request.dataFolder);
    if (access.program) {
        const RequestResult result = callProgram(*access.program, request);
        // The holder of this folder's lock serves another folder: a link or a mount
        // the two name differently. Its files are still its own.
        if (result.code == RequestError::OtherData)
            throw CommandError(QStringLiteral("the Jotfolio that holds %1 serves another data folder (%2); "
                                              "nothing was changed")
                                   .arg(request.dataFolder, result.error));
        return result;
    }
    Notes notes(folder, writes);
    if (beforeOffline)
        beforeOffline(notes);
    NotesRequestHandler handler(*notes.store, notes.unlock);
    handler.ImportCodePage = [&notes] { return notes.codePage(); };
    RequestResult result = handler.handle(request);
    if (result.ok() && writes && !notes.store->Save())
        throw CommandError(QStringLiteral("could not save the notes in %1").arg(notes.folder));
    return result;
}

QJsonObject succeeded(const RequestResult& result) {
    if (!result.ok())
        throw CommandError(result.error);
    return result.fields;
}

int list(QStringList& args) {
    const bool json = takeFlag(args, QStringLiteral("--json"));
    const QString folder = dataFolder(args);
    Request request;
    request.command = RequestCommand::NotesList;
    request.category = categoryOption(args);
    noExtraArguments(args);
    const QJsonObject fields = succeeded(runRequest(request, folder));
    const bool categories = request.category < 0;
    const QJsonArray items =
        fields.value(categories ? QLatin1String("categories") : QLatin1String("notes")).toArray();
    QString text;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        auto number = [&](const char* key) { return item.value(QLatin1String(key)).toInt(); };
        auto flag = [&](const char* key) { return item.value(QLatin1String(key)).toBool() ? 1 : 0; };
        auto string = [&](const char* key) { return item.value(QLatin1String(key)).toString(); };
        if (categories)
            text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                        .arg(number("row"))
                        .arg(number("parent"))
                        .arg(oneLine(string("name")))
                        .arg(number("kind"))
                        .arg(flag("deleted"))
                        .arg(number("notes"));
        else
            text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
                        .arg(number("number"))
                        .arg(oneLine(string("caption")))
                        .arg(number("size"))
                        .arg(string("created"), string("modified"))
                        .arg(flag("locked"))
                        .arg(number("highlight"));
    }
    if (!json) {
        writeOut(text.toUtf8());
        return 0;
    }
    QJsonArray out = items;
    if (!categories) {
        TDataTable config(QString(), ByteSet{});
        config.Load(QDir(folder).absolutePath() + QStringLiteral("/Config.db"), 0, 0);
        const DateTimeFormat format = programFormat(config);
        for (qsizetype i = 0; i < out.size(); ++i) {
            QJsonObject item = out[i].toObject();
            for (const QLatin1String key : {QLatin1String("created"), QLatin1String("modified")})
                item[key] = isoTime(item.value(key).toString(), format);
            out[i] = item;
        }
    }
    writeOut(QJsonDocument(out).toJson(QJsonDocument::Indented));
    return 0;
}

// Opens a locked note's body only with the right password, asked for only now.
void unlockFor(Notes& notes, const TRow* row, const PasswordSource& source) {
    if (!NoteRow(row).locked() || notes.unlock.HasUnlockKey())
        return;
    const QString password = readPassword(source);
    if (password.isNull())
        throw CommandError(
            QStringLiteral("note %1 is locked; give the password with --password-stdin or at a "
                           "terminal")
                .arg(NotesStore::NoteNumber(row)));
    if (!notes.unlockWith(password))
        throw CommandError(QStringLiteral("wrong password"));
}

int show(QStringList& args) {
    const PasswordSource password = takePasswordSource(args);
    const QString folder = dataFolder(args);
    if (args.size() != 1)
        throw UsageError("expects one note number");
    bool ok = false;
    Request request;
    request.command = RequestCommand::NotesShow;
    request.number = args.first().toInt(&ok);
    if (!ok || request.number < 0)
        throw CommandError(QStringLiteral("no note %1").arg(args.first()));
    const QJsonObject fields = succeeded(runRequest(request, folder, [&](Notes& notes) {
        if (const TRow* row = notes.store->FindNote(request.number))
            unlockFor(notes, row, password);
    }));
    // For the tools it is piped to: "\n" line ends, whatever the note holds.
    writeOut(WithLfLineEnds(fields.value(QLatin1String("text")).toString()));
    return 0;
}

QString readStandardInput() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw CommandError(QStringLiteral("cannot read standard input"));
    return QString::fromUtf8(in.readAll());
}

// add and append: the text from the argument, or standard input for "-" or nothing.
int addOrAppend(QStringList& args, RequestCommand command) {
    Request request;
    request.command = command;
    if (command == RequestCommand::NotesAdd)
        request.caption = takeOption(args, QStringLiteral("--caption"));
    const QString folder = dataFolder(args);
    request.category = categoryOption(args);
    if (args.size() > 1)
        throw UsageError("expects one text, or - (or nothing) for standard input");
    request.text = args.isEmpty() || args.first() == QLatin1String("-") ? readStandardInput() : args.first();
    const QJsonObject fields = succeeded(runRequest(request, folder));
    writeOut(QStringLiteral("%1\n").arg(fields.value(QLatin1String("number")).toInt()));
    return 0;
}

// Into the recycle bin as from the program's page; --purge removes it for good.
int deleteNote(QStringList& args) {
    const PasswordSource password = takePasswordSource(args);
    Request request;
    request.command = RequestCommand::NotesDelete;
    request.purge = takeFlag(args, QStringLiteral("--purge"));
    const QString folder = dataFolder(args);
    if (args.size() != 1)
        throw UsageError("expects one note number");
    bool ok = false;
    request.number = args.first().toInt(&ok);
    if (!ok || request.number < 0)
        throw CommandError(QStringLiteral("no note %1").arg(args.first()));
    succeeded(runRequest(request, folder, [&](Notes& notes) {
        if (const TRow* row = notes.store->FindNote(request.number))
            unlockFor(notes, row, password);
    }));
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
    const PasswordSource source = takePasswordSource(args);
    const QString folder = dataFolder(args);
    // Reads the saved files, also while the program runs; a jotctl that writes
    // them waits until the export is done.
    const DataAccess access = reach(folder);
    Notes notes(folder);
    const int only = categoryOption(args);
    if (only >= notes.categoryCount() || (only >= 0 && notes.deleted(only)))
        throw CommandError(QStringLiteral("no category %1").arg(only));
    if (args.size() != 1)
        throw UsageError("expects the target folder");
    const QString target = QDir(args.first()).absolutePath() + '/';
    if (!QDir().mkpath(target))
        throw CommandError(QStringLiteral("cannot create %1").arg(target));
    // Asked once, before anything is written, and only when a locked note is to go out.
    bool anyLocked = false;
    for (int t = 0; t < notes.categoryCount() && !anyLocked; ++t) {
        if ((only >= 0 && t != only) || (only < 0 && notes.deleted(t)))
            continue;
        const TDataTable* table = notes.store->CreateFileDT(t);
        for (int i = 0; i < table->ItemCount() && !anyLocked; ++i)
            anyLocked = NoteRow(table->Items(i)).locked();
    }
    if (anyLocked || source.fromStdin) {
        const QString password = readPassword(source);
        // At a terminal an empty answer leaves the locked notes out.
        if ((source.fromStdin || !password.isEmpty()) && !notes.unlockWith(password))
            throw CommandError(QStringLiteral("wrong password"));
    }

    QSet<QString> used;
    int skipped = 0;
    int failed = 0;
    for (int t = 0; t < notes.categoryCount(); ++t) {
        if ((only >= 0 && t != only) || (only < 0 && notes.deleted(t)))
            continue;
        const TDataTable* table = notes.store->CreateFileDT(t);
        for (int i = 0; i < table->ItemCount(); ++i) {
            const TRow* row = table->Items(i);
            if (NoteRow(row).locked() && !notes.unlock.HasUnlockKey()) {
                ++skipped;
                continue;
            }
            const BodyRead body = notes.store->ReadTextBody(row);
            if (!body.readable()) {
                // An empty file in its place would pass for the note.
                std::fprintf(stderr, "jotctl notes: note %d not exported: %s\n", NotesStore::NoteNumber(row),
                             NotesRequestHandler::bodyProblem(body.status).toUtf8().constData());
                ++failed;
                continue;
            }
            const QString base = exportName(NoteRow(row).caption());
            QString name = base + QStringLiteral(".txt");
            // Never overwrite: a repeated name, or a file already there, gets a number.
            for (int n = 2; used.contains(name) || QFileInfo::exists(target + name); ++n)
                name = QStringLiteral("%1 (%2).txt").arg(base).arg(n);
            used.insert(name);
            // As Linux tools read text: no byte-order mark, "\n" line ends.
            const QByteArray bytes = WithLfLineEnds(body.text).toUtf8();
            QString error;
            if (!WriteFileAtomic(target + name, bytes, &error))
                throw CommandError(QStringLiteral("cannot write %1: %2").arg(target + name, error));
            writeOut(name + '\n');
        }
    }
    if (skipped > 0) {
        std::fprintf(stderr,
                     "jotctl notes: %d locked notes not exported; give the password with --password-stdin or "
                     "at a terminal\n",
                     skipped);
        return 1;
    }
    return failed > 0 ? 1 : 0;
}

int search(QStringList& args) {
    Request request;
    request.command = RequestCommand::NotesSearch;
    request.matchCase = takeFlag(args, QStringLiteral("--case"));
    request.wholeWord = takeFlag(args, QStringLiteral("--whole-word"));
    const bool json = takeFlag(args, QStringLiteral("--json"));
    const QString folder = dataFolder(args);
    request.category = categoryOption(args);
    if (args.size() != 1)
        throw UsageError("expects one search text");
    request.text = args.first();
    const QJsonArray hits = succeeded(runRequest(request, folder)).value(QLatin1String("hits")).toArray();
    if (json) {
        writeOut(QJsonDocument(hits).toJson(QJsonDocument::Indented));
        return 0;
    }
    QString text;
    for (const QJsonValue& value : hits) {
        const QJsonObject hit = value.toObject();
        text += QStringLiteral("%1\t%2\t%3\n")
                    .arg(hit.value(QLatin1String("number")).toInt())
                    .arg(hit.value(QLatin1String("category")).toInt())
                    .arg(oneLine(hit.value(QLatin1String("caption")).toString()));
    }
    writeOut(text.toUtf8());
    return 0;
}

// Per-file problems on stderr, one summary line on stdout; non-zero when any file
// stayed out.
int importFiles(QStringList& args) {
    Request request;
    request.command = RequestCommand::NotesImport;
    const QString folder = dataFolder(args);
    request.category = categoryOption(args);
    if (args.isEmpty())
        throw UsageError("expects one or more files");
    // The program may run in another folder: it gets full paths.
    for (const QString& file : std::as_const(args)) {
        if (file.startsWith(QLatin1String("--")))
            throw UsageError(QStringLiteral("unknown option %1").arg(file).toStdString());
        request.files.append(QFileInfo(file).absoluteFilePath());
    }
    const RequestResult result = runRequest(request, folder);
    // A reply without counts is a refusal of the whole request (no category, say).
    if (!result.ok() && !result.fields.contains(QLatin1String("total")))
        throw CommandError(result.error);
    for (const QJsonValue& value : result.fields.value(QLatin1String("failed")).toArray()) {
        const QJsonObject failure = value.toObject();
        std::fprintf(stderr, "jotctl notes import: %s: %s\n",
                     QDir::toNativeSeparators(failure.value(QLatin1String("path")).toString()).toUtf8().constData(),
                     failure.value(QLatin1String("error")).toString().toUtf8().constData());
    }
    if (!result.ok())
        std::fprintf(stderr, "jotctl notes import: %s\n", result.error.toUtf8().constData());
    const int imported = result.fields.value(QLatin1String("imported")).toInt();
    writeOut(QStringLiteral("Imported %1 of %2 files.\n").arg(imported).arg(request.files.size()));
    return imported == request.files.size() ? 0 : 1;
}

int notesCommand(const QStringList& all) {
    QStringList args = all;
    if (args.isEmpty())
        throw UsageError("expects list, show, add, append, delete, export, search or import");
    const QString sub = args.takeFirst();
    try {
        if (sub == QLatin1String("list"))
            return list(args);
        if (sub == QLatin1String("show"))
            return show(args);
        if (sub == QLatin1String("add"))
            return addOrAppend(args, RequestCommand::NotesAdd);
        if (sub == QLatin1String("append"))
            return addOrAppend(args, RequestCommand::NotesAppend);
        if (sub == QLatin1String("delete"))
            return deleteNote(args);
        if (sub == QLatin1String("export"))
            return exportNotes(args);
        if (sub == QLatin1String("search"))
            return search(args);
        if (sub == QLatin1String("import"))
            return importFiles(args);
    } catch (const CommandError& e) {
        std::fprintf(stderr, "jotctl notes %s: %s\n", sub.toUtf8().constData(), e.what());
        return 1;
    }
    throw UsageError(QStringLiteral("unknown notes command %1").arg(sub).toStdString());
}

} // namespace

JOT_COMMAND("notes", kUsage, notesCommand);
