#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>

// What a request asks for, once the channel has checked its form.
enum class RequestCommand {
    NotesList,
    NotesShow,
    NotesAdd,
    NotesAppend,
    NotesEdit,
    NotesMove,
    NotesDelete,
    Activate,
    Quit,
    // What the three hot keys do, for desktops that bind their own shortcuts.
    Capture,
    Append,
    QuickNote,
    // One-shot search and bulk import, for jotctl.
    NotesSearch,
    NotesImport,
    // One sync round; answered when the round has ended.
    Sync,
};

struct Request {
    QJsonValue id; // echoed in the reply; null when the request carried none
    RequestCommand command = RequestCommand::NotesList;
    int category = -1;  // -1: not given
    int number = -1;    // notes.show, edit, move, delete: the note number
    QString text;       // notes.add, append, edit
    QString caption;    // notes.add (empty: taken from the text), notes.edit (empty: kept)
    bool purge = false; // notes.delete: removed for good rather than moved to the recycle bin
    // The data folder the caller means; empty: whichever the program works on.
    QString dataFolder;
    bool matchCase = false; // notes.search ("case")
    bool wholeWord = false; // notes.search
    QStringList files;      // notes.import: absolute paths
};

// The answer to one request: result fields on success, else a short code and a
// sentence for the user.
struct RequestResult {
    QJsonObject fields;
    QString code;
    QString error;

    bool ok() const { return code.isEmpty(); }
    static RequestResult success(QJsonObject fields = QJsonObject()) { return {std::move(fields), {}, {}}; }
    static RequestResult failure(QString code, QString error) {
        return {{}, std::move(code), std::move(error)};
    }
};

// Error codes of replies; a client branches on these, the sentence is for people.
namespace RequestError {
inline const QString Malformed = QStringLiteral("malformed");
inline const QString Version = QStringLiteral("version");
inline const QString UnknownCommand = QStringLiteral("unknown-command");
inline const QString BadArgument = QStringLiteral("bad-argument");
inline const QString TooLarge = QStringLiteral("too-large");
inline const QString Timeout = QStringLiteral("timeout");
inline const QString Busy = QStringLiteral("busy");
inline const QString NotFound = QStringLiteral("not-found");
inline const QString Locked = QStringLiteral("locked");
inline const QString OtherData = QStringLiteral("other-data");
inline const QString Failed = QStringLiteral("failed");
} // namespace RequestError

// The side that carries requests out: the running program over its notes store,
// jotctl over the files. Called on the thread of the channel, one request at a time.
class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    virtual RequestResult handle(const Request& request) = 0;

    // A request whose answer takes long (a sync round) may be answered later: the
    // handler keeps `reply`, returns true and calls it once, on the channel's
    // thread. The connection waits meanwhile without a timeout; a reply to a
    // connection that is gone is dropped. False: handle() answers it now.
    using LaterReply = std::function<void(const RequestResult& result)>;
    virtual bool handleLater(const Request& request, const LaterReply& reply) {
        (void)request;
        (void)reply;
        return false;
    }
};
