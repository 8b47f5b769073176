/*
 * Turns request lines into checked Request values and results into reply objects, for both ends of
 * the channel. parse() reads a line in a fixed order (size, JSON form, id, version, command, then
 * that command's own fields), so every failure after the id carries the id back. answer() hands a
 * parsed request to the handler and wraps whatever comes back through reply(), catching exceptions
 * on the way. On the calling side toJson() and encode() build the wire form and resultOf() turns a
 * reply back into a RequestResult. The table kCommands is the one list that maps names to
 * commands, in both directions.
 */
#include "channel/RequestChannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <array>
#include <cmath>
#include <limits>

namespace {

struct CommandEntry {
    RequestCommand command;
    const char* name;
};

// Each RequestCommand appears here once, and the 15 names are distinct. commandName() scans this
// table by enum and parse() scans it by name, so a command left out of it gets an empty name on
// the wire and can never be parsed.
constexpr std::array<CommandEntry, 15> kCommands{{
    {RequestCommand::NotesList, "notes.list"},
    {RequestCommand::NotesShow, "notes.show"},
    {RequestCommand::NotesAdd, "notes.add"},
    {RequestCommand::NotesAppend, "notes.append"},
    {RequestCommand::NotesEdit, "notes.edit"},
    {RequestCommand::NotesMove, "notes.move"},
    {RequestCommand::NotesDelete, "notes.delete"},
    {RequestCommand::Activate, "activate"},
    {RequestCommand::Quit, "quit"},
    {RequestCommand::Capture, "capture"},
    {RequestCommand::Append, "append"},
    {RequestCommand::QuickNote, "quicknote"},
    {RequestCommand::NotesSearch, "notes.search"},
    {RequestCommand::NotesImport, "notes.import"},
    {RequestCommand::Sync, "sync"},
}};

// For example badArgument("number", "a text") gives the sentence "number must be a text".
RequestResult badArgument(const QString& name, const char* what) {
    return RequestResult::failure(RequestError::BadArgument,
                                  QStringLiteral("%1 must be %2").arg(name, QLatin1String(what)));
}

// JSON numbers are doubles; a count or index must be a whole number that fits an int.
bool wholeNumber(const QJsonValue& value, int* out) {
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // Rejects NaN, infinities, fractions and negatives: 3.0 passes as 3, while 2.5 and -1 fail.
    // Anything above INT_MAX fails too, so the cast below cannot overflow.
    if (!std::isfinite(d) || d != std::floor(d) || d < 0 || d > std::numeric_limits<int>::max())
        return false;
    *out = static_cast<int>(d);
    return true;
}

// Reads an optional or required field into `out`; false with `error` set when it is of the wrong kind.
bool takeIndex(const QJsonObject& object, const QString& name, bool required, int* out,
               RequestResult* error) {
    const QJsonValue value = object.value(name);
    // An absent optional field leaves `out` as it was, so the Request default (-1 for category)
    // stands. A required field that is absent reaches wholeNumber as undefined, fails isDouble and
    // gets the bad-argument error.
    if (value.isUndefined() && !required)
        return true;
    if (!wholeNumber(value, out)) {
        *error = badArgument(name, "a whole number of 0 or more");
        return false;
    }
    return true;
}

bool takeText(const QJsonObject& object, const QString& name, bool required, QString* out,
              RequestResult* error) {
    const QJsonValue value = object.value(name);
    // An absent optional text keeps `out` as it was. JSON null is not absent, so a null text fails
    // as not a text.
    if (value.isUndefined() && !required)
        return true;
    if (!value.isString()) {
        *error = badArgument(name, "a text");
        return false;
    }
    *out = value.toString();
    return true;
}

bool takeFlag(const QJsonObject& object, const QString& name, bool* out, RequestResult* error) {
    // Flags are always optional: absent leaves the Request default (false). Only JSON true or
    // false is accepted, not 0 or 1.
    const QJsonValue value = object.value(name);
    if (value.isUndefined())
        return true;
    if (!value.isBool()) {
        *error = badArgument(name, "true or false");
        return false;
    }
    *out = value.toBool();
    return true;
}

// A list of absolute paths: the program's working folder is not the caller's.
bool takeFiles(const QJsonObject& object, QStringList* out, RequestResult* error) {
    // The field is required, because a missing key is undefined and not an array. Paths are
    // checked only for a leading slash, and an empty list passes. On a bad item, `out` keeps the
    // items appended before it, but parse() then reports failure anyway.
    const QJsonValue value = object.value(QLatin1String("files"));
    if (!value.isArray()) {
        *error = badArgument(QStringLiteral("files"), "a list of absolute paths");
        return false;
    }
    const QJsonArray items = value.toArray();
    for (const QJsonValue& item : items) {
        if (!item.isString() || !item.toString().startsWith(QLatin1Char('/'))) {
            *error = badArgument(QStringLiteral("files"), "a list of absolute paths");
            return false;
        }
        out->append(item.toString());
    }
    return true;
}

} // namespace

// Linear scan of kCommands; an enum value with no entry yields an empty QString.
QString RequestChannel::commandName(RequestCommand command) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.command == command)
            return QLatin1String(entry.name);
    }
    return QString();
}

RequestChannel::Parsed RequestChannel::parse(const QByteArray& line) {
    Parsed parsed;
    // Each early return sets the error and hands back a copy of `parsed` with ok still false. Once
    // the id has been read, that copy carries it, so the error reply can echo it.
    auto fail = [&](const QString& code, const QString& error) {
        parsed.error = RequestResult::failure(code, error);
        return parsed;
    };
    // Checked before parsing, so an oversized line never reaches the JSON parser.
    if (line.size() > MaxRequestBytes)
        return fail(RequestError::TooLarge,
                    QStringLiteral("the request is longer than %1 bytes").arg(MaxRequestBytes));
    QJsonParseError jsonError{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &jsonError);
    // Valid JSON that is an array or a bare value is refused as well: only an object is a request.
    if (jsonError.error != QJsonParseError::NoError || !document.isObject())
        return fail(RequestError::Malformed, QStringLiteral("a request is one JSON object on one line"));
    const QJsonObject object = document.object();

    // The id comes back even in an error reply, so it is read first.
    const QJsonValue id = object.value(QLatin1String("id"));
    // Null counts as given and is kept, while a bool, array or object fails. An absent id leaves
    // Request::id at its default null.
    if (id.isString() || id.isDouble() || id.isNull())
        parsed.request.id = id;
    else if (!id.isUndefined())
        return fail(RequestError::BadArgument, QStringLiteral("id must be a number or a text"));

    const QJsonValue version = object.value(QLatin1String("v"));
    // A missing version, a non-number or any other number fails. The comparison is on doubles, so
    // 1.0 passes as 1.
    if (!version.isDouble() || version.toDouble() != Version)
        return fail(RequestError::Version,
                    QStringLiteral("unsupported protocol version; this program speaks %1").arg(Version));

    const QJsonValue name = object.value(QLatin1String("cmd"));
    const CommandEntry* entry = nullptr;
    // There is no break, so the loop always visits every entry; since the names are distinct, at
    // most one can match.
    for (const CommandEntry& s : kCommands) {
        if (name.isString() && name.toString() == QLatin1String(s.name))
            entry = &s;
    }
    // An echoed unknown name is cut to 64 characters, so a long name cannot swell the error reply.
    if (!entry)
        return fail(RequestError::UnknownCommand,
                    name.isString() ? QStringLiteral("unknown command %1").arg(name.toString().left(64))
                                    : QStringLiteral("cmd must name a command"));

    Request& request = parsed.request;
    request.command = entry->command;
    RequestResult& error = parsed.error;
    // "data" is read for every command. `ok` chains with &&, so the first failing field stops
    // further reads and leaves its own error in parsed.error. Fields a command does not list are
    // never read, which is how unknown fields are ignored.
    bool ok = takeText(object, QStringLiteral("data"), false, &request.dataFolder, &error);
    switch (request.command) {
    case RequestCommand::NotesList:
        ok = ok && takeIndex(object, QStringLiteral("category"), false, &request.category, &error);
        break;
    case RequestCommand::NotesShow:
        ok = ok && takeIndex(object, QStringLiteral("number"), true, &request.number, &error);
        break;
    case RequestCommand::NotesAdd:
        ok = ok && takeIndex(object, QStringLiteral("category"), false, &request.category, &error) &&
             takeText(object, QStringLiteral("caption"), false, &request.caption, &error) &&
             takeText(object, QStringLiteral("text"), true, &request.text, &error);
        break;
    case RequestCommand::NotesAppend:
        ok = ok && takeIndex(object, QStringLiteral("category"), false, &request.category, &error) &&
             takeText(object, QStringLiteral("text"), true, &request.text, &error);
        break;
    case RequestCommand::NotesEdit:
        ok = ok && takeIndex(object, QStringLiteral("number"), true, &request.number, &error) &&
             takeText(object, QStringLiteral("caption"), false, &request.caption, &error) &&
             takeText(object, QStringLiteral("text"), true, &request.text, &error);
        break;
    case RequestCommand::NotesMove:
        ok = ok && takeIndex(object, QStringLiteral("number"), true, &request.number, &error) &&
             takeIndex(object, QStringLiteral("category"), true, &request.category, &error);
        break;
    case RequestCommand::NotesDelete:
        ok = ok && takeIndex(object, QStringLiteral("number"), true, &request.number, &error) &&
             takeFlag(object, QStringLiteral("purge"), &request.purge, &error);
        break;
    case RequestCommand::NotesSearch:
        ok = ok && takeIndex(object, QStringLiteral("category"), false, &request.category, &error) &&
             takeText(object, QStringLiteral("text"), true, &request.text, &error) &&
             takeFlag(object, QStringLiteral("case"), &request.matchCase, &error) &&
             takeFlag(object, QStringLiteral("wholeWord"), &request.wholeWord, &error);
        break;
    case RequestCommand::NotesImport:
        ok = ok && takeIndex(object, QStringLiteral("category"), false, &request.category, &error) &&
             takeFiles(object, &request.files, &error);
        break;
    // These commands take no arguments of their own; any extra fields they carry are ignored.
    case RequestCommand::Activate:
    case RequestCommand::Quit:
    case RequestCommand::Capture:
    case RequestCommand::Append:
    case RequestCommand::QuickNote:
    case RequestCommand::Sync:
        break;
    }
    // On success parsed.error stays a default RequestResult, whose empty code reads as ok.
    parsed.ok = ok;
    return parsed;
}

QJsonObject RequestChannel::toJson(const Request& request) {
    // This mirrors parse(): defaults (category -1, empty caption, false flags, null or undefined
    // id) are left out, so the program reads them as not given.
    QJsonObject object{{"v", Version}, {"cmd", commandName(request.command)}};
    if (!request.id.isNull() && !request.id.isUndefined())
        object.insert(QStringLiteral("id"), request.id);
    if (!request.dataFolder.isEmpty())
        object.insert(QStringLiteral("data"), request.dataFolder);
    if (request.category >= 0)
        object.insert(QStringLiteral("category"), request.category);
    // The number is sent whenever the command requires it, even when unset. An unset -1 then gets
    // a bad-argument reply from parse() rather than silently going missing. Text is handled the
    // same way, and an empty text is valid.
    if (request.command == RequestCommand::NotesShow || request.command == RequestCommand::NotesEdit ||
        request.command == RequestCommand::NotesMove || request.command == RequestCommand::NotesDelete)
        object.insert(QStringLiteral("number"), request.number);
    if (request.command == RequestCommand::NotesAdd || request.command == RequestCommand::NotesAppend ||
        request.command == RequestCommand::NotesEdit || request.command == RequestCommand::NotesSearch)
        object.insert(QStringLiteral("text"), request.text);
    if (request.matchCase)
        object.insert(QStringLiteral("case"), true);
    if (request.wholeWord)
        object.insert(QStringLiteral("wholeWord"), true);
    if (request.command == RequestCommand::NotesImport)
        object.insert(QStringLiteral("files"), QJsonArray::fromStringList(request.files));
    if (!request.caption.isEmpty())
        object.insert(QStringLiteral("caption"), request.caption);
    if (request.purge)
        object.insert(QStringLiteral("purge"), true);
    return object;
}

QJsonObject RequestChannel::reply(const QJsonValue& id, const RequestResult& result) {
    // Result fields go in first, then v, id and ok replace any field of the same name, so a
    // handler's fields cannot overwrite the envelope. An undefined id is sent as null. code and
    // error are added only on failure.
    QJsonObject object = result.fields;
    object.insert(QStringLiteral("v"), Version);
    object.insert(QStringLiteral("id"), id.isUndefined() ? QJsonValue() : id);
    object.insert(QStringLiteral("ok"), result.ok());
    if (!result.ok()) {
        object.insert(QStringLiteral("code"), result.code);
        object.insert(QStringLiteral("error"), result.error);
    }
    return object;
}

QByteArray RequestChannel::encode(const QJsonObject& message) {
    // Compact output holds no raw newline, since JSON escapes newlines inside strings. The
    // appended '\n' is therefore the only line break and ends the message.
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

RequestResult RequestChannel::resultOf(const QJsonObject& reply) {
    if (reply.value(QLatin1String("v")).toDouble() != Version || !reply.value(QLatin1String("ok")).isBool())
        return RequestResult::failure(RequestError::Malformed,
                                      QStringLiteral("the program answered in another form"));
    if (reply.value(QLatin1String("ok")).toBool()) {
        // On success the envelope keys are stripped and every other key becomes a result field.
        QJsonObject fields = reply;
        for (const char* key : {"v", "id", "ok"})
            fields.remove(QLatin1String(key));
        return RequestResult::success(fields);
    }
    QString code = reply.value(QLatin1String("code")).toString();
    // A failure without a code must still not read as success, because ok() means an empty code;
    // it falls back to Failed.
    if (code.isEmpty())
        code = RequestError::Failed;
    RequestResult result = RequestResult::failure(code, reply.value(QLatin1String("error")).toString());
    // A failure may say more (notes.import: the files that could not be read).
    result.fields = reply;
    for (const char* key : {"v", "id", "ok", "code", "error"})
        result.fields.remove(QLatin1String(key));
    return result;
}

bool RequestChannel::changesNotes(RequestCommand command) {
    switch (command) {
    case RequestCommand::NotesAdd:
    case RequestCommand::NotesAppend:
    case RequestCommand::NotesEdit:
    case RequestCommand::NotesMove:
    case RequestCommand::NotesDelete:
    case RequestCommand::Capture:
    case RequestCommand::Append:
    case RequestCommand::QuickNote:
    case RequestCommand::NotesImport:
    case RequestCommand::Sync: // a round applies the other computers' changes
        return true;
    // The default covers the reading and window commands: notes.list, notes.show, notes.search,
    // activate and quit.
    default:
        return false;
    }
}

QJsonObject RequestChannel::answer(const QByteArray& line) {
    return answer(parse(line));
}

QJsonObject RequestChannel::answer(const Parsed& parsed) {
    // A parse failure is answered with whatever id parse() managed to read, or null if it stopped
    // before the id.
    if (!parsed.ok)
        return reply(parsed.request.id, parsed.error);
    RequestResult result;
    // Only handle() is called on this path; handleLater is not consulted here. Only std::exception
    // is caught, and its message is read in the local 8-bit encoding.
    try {
        result = FHandler.handle(parsed.request);
    } catch (const std::exception& e) {
        // A damaged table can throw from deep in the store; the channel stays up.
        result = RequestResult::failure(RequestError::Failed, QString::fromLocal8Bit(e.what()));
    }
    return reply(parsed.request.id, result);
}
