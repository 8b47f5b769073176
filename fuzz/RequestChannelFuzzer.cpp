#include "channel/RequestChannel.h"

#include <QJsonDocument>
#include <cstdint>
#include <cstdlib>

namespace {

class NullHandler : public RequestHandler {
public:
    RequestResult handle(const Request& request) override {
        return RequestResult::success({{"text", request.text}});
    }
};

} // namespace

// One request line as the server gets it, and the same bytes as a reply the client reads.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray line(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    NullHandler handler;
    RequestChannel channel(handler);
    const QJsonObject reply = channel.answer(line);
    if (reply.value(QLatin1String("v")).toInt() != RequestChannel::Version ||
        !reply.value(QLatin1String("ok")).isBool())
        std::abort();

    // What parses must survive the way back onto the wire unchanged.
    const RequestChannel::Parsed parsed = RequestChannel::parse(line);
    if (parsed.ok) {
        const QByteArray again = RequestChannel::encode(RequestChannel::toJson(parsed.request));
        const RequestChannel::Parsed reparsed = RequestChannel::parse(again.chopped(1));
        if (!reparsed.ok || reparsed.request.command != parsed.request.command ||
            reparsed.request.text != parsed.request.text ||
            reparsed.request.category != parsed.request.category ||
            reparsed.request.number != parsed.request.number)
            std::abort();
    }

    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (document.isObject())
        RequestChannel::resultOf(document.object());
    return 0;
}
