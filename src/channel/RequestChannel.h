#pragma once

#include "channel/RequestHandler.h"

#include <QByteArray>
#include <QJsonObject>

// The request protocol between jotctl (or a second start) and the running program:
// one JSON object per line in each direction.
//
//   request  {"v":1,"id":7,"cmd":"notes.add","category":0,"caption":"c","text":"t","data":"/..."}
//   reply    {"v":1,"id":7,"ok":true,"number":12}
//            {"v":1,"id":7,"ok":false,"code":"not-found","error":"no note 99"}
//
// Commands: notes.list [category], notes.show number, notes.add text [category]
// [caption], notes.append text [category], notes.edit number text [caption],
// notes.move number category, notes.delete number [purge], notes.search text
// [case] [wholeWord] [category], notes.import files [category], activate, quit,
// capture, append and quicknote (what the hot keys do), and sync (one round,
// answered when it ends: uploaded, applied, conflicts). Unknown fields are
// ignored so that a newer client can talk to an older program; an unknown
// command, another version, a line that is not such an object or one longer than
// MaxRequestBytes get an error reply. Window-free and without sockets: the
// transport lives in channel/net.
class RequestChannel {
public:
    static constexpr int Version = 1;
    // Notes arrive whole in one line; this bounds what one connection may buffer.
    static constexpr qsizetype MaxRequestBytes = 8 * 1024 * 1024;

    struct Parsed {
        bool ok = false;
        Request request;     // when ok
        RequestResult error; // when not
    };

    explicit RequestChannel(RequestHandler& handler) : FHandler(handler) {}

    // One request line (the newline removed) in, one reply object out.
    QJsonObject answer(const QByteArray& line);
    QJsonObject answer(const Parsed& parsed);

    // Adds, changes or removes notes (the three hot-key commands file notes too):
    // such a request waits while the program has a dialog open.
    static bool changesNotes(RequestCommand command);

    // Checks form and arguments; never throws, whatever the bytes.
    static Parsed parse(const QByteArray& line);
    static QString commandName(RequestCommand command);
    // The request as it goes on the wire (without the newline).
    static QJsonObject toJson(const Request& request);
    static QJsonObject reply(const QJsonValue& id, const RequestResult& result);
    // Compact JSON and a newline.
    static QByteArray encode(const QJsonObject& message);
    // The result a reply stands for; a reply that is not one of ours is an error.
    static RequestResult resultOf(const QJsonObject& reply);

private:
    RequestHandler& FHandler;
};
