/*
 * Tests RequestChannel, which turns one JSON line into a Request, hands it to a RequestHandler and
 * builds the reply object. It also covers the static helpers toJson, encode, parse, reply and
 * resultOf that a client uses to send requests and read replies. RecordingHandler stands in for
 * the program: it keeps the last Request and counts calls, so a test can see what parsing produced
 * and whether a bad line ever got through. The round-trip tests pass toJson output through encode,
 * then chop the trailing newline before parse, because parse takes a line without its terminator.
 */
#include "channel/RequestChannel.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Remembers the last request and answers with a fixed result.
class RecordingHandler : public RequestHandler {
public:
    // Copies the request into last, counts the call and returns whatever result holds at that
    // moment, so a test can swap result between lines, as it does before the notes.show failure.
    RequestResult handle(const Request& request) override {
        last = request;
        ++calls;
        return result;
    }
    Request last;
    int calls = 0;
    // The default success carries a "number" field, which the reply merges next to v, id and ok.
    RequestResult result = RequestResult::success({{"number", 5}});
};

// Each call builds a fresh channel around the same handler, so handler state such as last and
// calls carries over between lines.
QJsonObject answer(const QByteArray& line, RecordingHandler& handler) {
    RequestChannel channel(handler);
    return channel.answer(line);
}

TEST(RequestChannel, WellFormedRequestsReachTheHandlerWithTheirArguments) {
    RecordingHandler handler;
    QJsonObject reply = answer(
        R"({"v":1,"id":"a7","cmd":"notes.add","category":3,"caption":"C","text":"line\n\u4e2d","data":"/d","new":1})",
        handler);
    ASSERT_EQ(handler.calls, 1);
    EXPECT_EQ(handler.last.command, RequestCommand::NotesAdd);
    EXPECT_EQ(handler.last.category, 3);
    EXPECT_EQ(handler.last.caption, "C");
    EXPECT_EQ(handler.last.text, QString::fromUtf8("line\n\xe4\xb8\xad"));
    EXPECT_EQ(handler.last.dataFolder, "/d");
    // The reply echoes v and id, adds ok true and merges the handler's fields into the same
    // top-level object.
    EXPECT_EQ(reply, (QJsonObject{{"v", 1}, {"id", "a7"}, {"ok", true}, {"number", 5}}));

    // Optional arguments stay unset; a numeric id comes back as it was.
    reply = answer(R"({"v":1,"id":12,"cmd":"notes.list"})", handler);
    EXPECT_EQ(handler.last.command, RequestCommand::NotesList);
    // -1 marks a category the request did not give.
    EXPECT_EQ(handler.last.category, -1);
    EXPECT_EQ(reply["id"].toInt(), 12);

    // A delete moves to the recycle bin unless it asks for removal.
    answer(R"({"v":1,"cmd":"notes.delete","number":4})", handler);
    // With no "purge" key, a delete defaults to false.
    EXPECT_FALSE(handler.last.purge);
    answer(R"({"v":1,"cmd":"notes.delete","number":4,"purge":true})", handler);
    EXPECT_TRUE(handler.last.purge);
    // toJson writes purge back as the JSON boolean true, not as a number.
    EXPECT_EQ(RequestChannel::toJson(handler.last)["purge"], true);

    // A failure reply carries the code as a string ("not-found") and the message under "error"; a
    // request with no id gets JSON null back as its id.
    handler.result = RequestResult::failure(RequestError::NotFound, "no note 9");
    reply = answer(R"({"v":1,"cmd":"notes.show","number":9})", handler);
    EXPECT_EQ(handler.last.number, 9);
    EXPECT_EQ(
        reply,
        (QJsonObject{
            {"v", 1}, {"id", QJsonValue()}, {"ok", false}, {"code", "not-found"}, {"error", "no note 9"}}));
}

TEST(RequestChannel, BadRequestsGetAnErrorReplyAndNeverReachTheHandler) {
    struct Case {
        QByteArray line;
        QString code;
    };
    // The rows show the order of checks: an unparsable line or a non-object is Malformed; a
    // missing version, 2 or the string "1" is Version; a missing, unknown or non-string cmd is
    // UnknownCommand; argument problems come last. Argument types are strict: "3" as a string, 1
    // for a bool, 1.5, 1e300 and negative numbers are all refused. A line one byte over
    // MaxRequestBytes reports TooLarge rather than Malformed, even though it is all spaces.
    const Case cases[] = {
        {"", RequestError::Malformed},
        {"not json", RequestError::Malformed},
        {R"([{"v":1,"cmd":"quit"}])", RequestError::Malformed},
        {R"({"v":1,"cmd":"quit")", RequestError::Malformed},
        {R"({"cmd":"quit"})", RequestError::Version},
        {R"({"v":2,"cmd":"quit"})", RequestError::Version},
        {R"({"v":"1","cmd":"quit"})", RequestError::Version},
        {R"({"v":1})", RequestError::UnknownCommand},
        {R"({"v":1,"cmd":"notes.remove"})", RequestError::UnknownCommand},
        {R"({"v":1,"cmd":"notes.delete"})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.delete","number":3,"purge":1})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.edit","number":3})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.move","number":3})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.move","number":3,"category":-2})", RequestError::BadArgument},
        {R"({"v":1,"cmd":7})", RequestError::UnknownCommand},
        {R"({"v":1,"id":{"x":1},"cmd":"quit"})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.show"})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.show","number":"3"})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.show","number":-1})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.show","number":1.5})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.show","number":1e300})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.add"})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.add","text":null})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.add","text":"t","caption":5})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.append","text":"t","category":true})", RequestError::BadArgument},
        {R"({"v":1,"cmd":"notes.list","data":[]})", RequestError::BadArgument},
        {QByteArray(RequestChannel::MaxRequestBytes + 1, ' '), RequestError::TooLarge},
    };
    // A fresh handler for each case, so calls == 0 proves that this particular line never reached
    // the handler.
    for (const Case& c : cases) {
        RecordingHandler handler;
        const QJsonObject reply = answer(c.line, handler);
        // Only the first 80 bytes are shown in failure messages, which keeps the oversized case
        // readable.
        const std::string shown = c.line.left(80).toStdString();
        EXPECT_EQ(handler.calls, 0) << shown;
        EXPECT_EQ(reply["ok"], false) << shown;
        // Even a reply to a wrong or missing version is stamped v = 1.
        EXPECT_EQ(reply["v"].toInt(), 1) << shown;
        EXPECT_EQ(reply["code"].toString(), c.code) << shown;
        EXPECT_FALSE(reply["error"].toString().isEmpty()) << shown;
    }
    // The id of a request with a bad command still comes back, so the caller can match it.
    RecordingHandler handler;
    // The id is read before the command is rejected.
    EXPECT_EQ(answer(R"({"v":1,"id":"x","cmd":"nope"})", handler)["id"].toString(), "x");
}

TEST(RequestChannel, WhatTheClientSendsIsWhatTheServerReads) {
    Request request;
    request.id = 4;
    request.command = RequestCommand::NotesAppend;
    request.category = 0;
    // Quotes, CR, LF, tab and a non-ASCII character must all survive escaping.
    request.text = QStringLiteral("\"quoted\"\r\n\ttab \xe4\xb8\xad");
    request.dataFolder = QStringLiteral("/home/u/Data/");
    const QByteArray line = RequestChannel::encode(RequestChannel::toJson(request));
    ASSERT_TRUE(line.endsWith('\n'));
    // A single newline shows that the line framing holds whatever the text contains.
    ASSERT_EQ(line.count('\n'), 1); // line breaks in the text are escaped
    const RequestChannel::Parsed parsed = RequestChannel::parse(line.chopped(1));
    ASSERT_TRUE(parsed.ok) << parsed.error.error.toStdString();
    EXPECT_EQ(parsed.request.id.toInt(), 4);
    EXPECT_EQ(parsed.request.command, RequestCommand::NotesAppend);
    EXPECT_EQ(parsed.request.category, 0);
    EXPECT_EQ(parsed.request.text, request.text);
    EXPECT_EQ(parsed.request.dataFolder, request.dataFolder);

    // The commands that name a note, and those without arguments.
    for (RequestCommand command :
         {RequestCommand::NotesEdit, RequestCommand::NotesMove, RequestCommand::NotesDelete,
          RequestCommand::Capture, RequestCommand::Append, RequestCommand::QuickNote}) {
        // Every field is set, yet only those that belong to the command come back: number only for
        // edit, move and delete, and text only for edit; the rest return to -1 or empty.
        Request sent;
        sent.command = command;
        sent.number = 12;
        sent.category = 3;
        sent.text = QStringLiteral("body");
        sent.caption = QStringLiteral("caption");
        const RequestChannel::Parsed back =
            RequestChannel::parse(RequestChannel::encode(RequestChannel::toJson(sent)).chopped(1));
        const std::string name = RequestChannel::commandName(command).toStdString();
        ASSERT_TRUE(back.ok) << name << ": " << back.error.error.toStdString();
        EXPECT_EQ(back.request.command, command) << name;
        const bool namesNote = command == RequestCommand::NotesEdit || command == RequestCommand::NotesMove ||
                               command == RequestCommand::NotesDelete;
        EXPECT_EQ(back.request.number, namesNote ? 12 : -1) << name;
        EXPECT_EQ(back.request.text, command == RequestCommand::NotesEdit ? "body" : "") << name;
    }
}

TEST(RequestChannel, ResultOfAReply) {
    // resultOf reads a reply object back into a RequestResult; the id given to reply plays no part
    // in the result.
    RequestResult r =
        RequestChannel::resultOf(RequestChannel::reply(3, RequestResult::success({{"text", "body"}})));
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.fields, (QJsonObject{{"text", "body"}}));
    r = RequestChannel::resultOf(
        RequestChannel::reply(3, RequestResult::failure(RequestError::Locked, "no")));
    EXPECT_EQ(r.code, RequestError::Locked);
    EXPECT_EQ(r.error, "no");
    // Something that is not a reply of this protocol is never taken for success.
    for (const QJsonObject& odd :
         {QJsonObject{}, QJsonObject{{"ok", true}}, QJsonObject{{"v", 2}, {"ok", true}},
          QJsonObject{{"v", 1}, {"ok", "yes"}}}) {
        EXPECT_FALSE(RequestChannel::resultOf(odd).ok());
    }
}

TEST(RequestChannel, AHandlerThatThrowsBecomesAnErrorReply) {
    // answer catches the exception and turns it into a Failed reply whose error is the exception's
    // message.
    class Throwing : public RequestHandler {
        RequestResult handle(const Request&) override { throw std::runtime_error("damaged table"); }
    } handler;
    RequestChannel channel(handler);
    const QJsonObject reply = channel.answer(R"({"v":1,"cmd":"notes.list"})");
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["code"].toString(), RequestError::Failed);
    EXPECT_EQ(reply["error"].toString(), "damaged table");
}

} // namespace

namespace {

TEST(RequestChannel, SearchAndImportCarryTheirOptionsBothWays) {
    RecordingHandler handler;
    // The "case" key fills matchCase; "wholeWord" keeps its name.
    answer(R"({"v":1,"cmd":"notes.search","text":"abc","case":true,"wholeWord":true,"category":2})", handler);
    ASSERT_EQ(handler.calls, 1);
    EXPECT_EQ(handler.last.command, RequestCommand::NotesSearch);
    EXPECT_EQ(handler.last.text, "abc");
    EXPECT_TRUE(handler.last.matchCase);
    EXPECT_TRUE(handler.last.wholeWord);
    EXPECT_EQ(handler.last.category, 2);
    // Flags that are left out default to false, and category to -1.
    answer(R"({"v":1,"cmd":"notes.search","text":"abc"})", handler);
    EXPECT_FALSE(handler.last.matchCase);
    EXPECT_FALSE(handler.last.wholeWord);
    EXPECT_EQ(handler.last.category, -1);

    // Each path in the files array is decoded like any other JSON string, escapes included.
    answer(R"({"v":1,"cmd":"notes.import","files":["/a/b.txt","/c d/\u4e2d.txt"]})", handler);
    EXPECT_EQ(handler.last.command, RequestCommand::NotesImport);
    EXPECT_EQ(handler.last.files, (QStringList{"/a/b.txt", QString::fromUtf8("/c d/\xe4\xb8\xad.txt")}));

    // toJson writes text and both flags only for a search, files only for an import, and category
    // for both.
    for (RequestCommand command : {RequestCommand::NotesSearch, RequestCommand::NotesImport}) {
        Request sent;
        sent.command = command;
        sent.category = 1;
        sent.text = QStringLiteral("x y");
        sent.matchCase = true;
        sent.wholeWord = true;
        sent.files = QStringList{"/f/1.txt", "/f/2.txt"};
        const RequestChannel::Parsed back =
            RequestChannel::parse(RequestChannel::encode(RequestChannel::toJson(sent)).chopped(1));
        ASSERT_TRUE(back.ok) << back.error.error.toStdString();
        EXPECT_EQ(back.request.category, 1);
        const bool search = command == RequestCommand::NotesSearch;
        EXPECT_EQ(back.request.text, search ? "x y" : "");
        EXPECT_EQ(back.request.matchCase && back.request.wholeWord, search);
        EXPECT_EQ(back.request.files, search ? QStringList() : sent.files);
    }
    // An import changes notes: it waits while a dialog is open, a search does not.
    EXPECT_TRUE(RequestChannel::changesNotes(RequestCommand::NotesImport));
    EXPECT_FALSE(RequestChannel::changesNotes(RequestCommand::NotesSearch));

    // A search needs text and boolean flags; an import needs an array of strings, each an absolute
    // path.
    const char* bad[] = {
        R"({"v":1,"cmd":"notes.search"})",
        R"({"v":1,"cmd":"notes.search","text":"a","case":"yes"})",
        R"({"v":1,"cmd":"notes.search","text":"a","wholeWord":1})",
        R"({"v":1,"cmd":"notes.import"})",
        R"({"v":1,"cmd":"notes.import","files":"/a.txt"})",
        R"({"v":1,"cmd":"notes.import","files":[3]})",
        // The program's working folder is not the caller's.
        R"({"v":1,"cmd":"notes.import","files":["/a.txt","b.txt"]})",
    };
    for (const char* line : bad) {
        RecordingHandler refused;
        EXPECT_EQ(answer(line, refused)["code"].toString(), RequestError::BadArgument) << line;
        EXPECT_EQ(refused.calls, 0) << line;
    }
}

TEST(RequestChannel, AFailureKeepsWhatElseItSays) {
    // A failure's extra fields travel through reply and resultOf next to its code and message.
    RequestResult failure = RequestResult::failure(RequestError::Failed, "nothing imported");
    failure.fields = QJsonObject{{"imported", 0}, {"total", 2}};
    const RequestResult back = RequestChannel::resultOf(RequestChannel::reply(1, failure));
    EXPECT_EQ(back.code, RequestError::Failed);
    EXPECT_EQ(back.error, "nothing imported");
    EXPECT_EQ(back.fields, failure.fields);
}

} // namespace
