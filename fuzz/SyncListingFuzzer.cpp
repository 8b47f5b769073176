#include "web/WebDavClient.h"

#include <cstddef>
#include <cstdint>

// A server's PROPFIND answer: any bytes give a listing or false, never a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<DavEntry> entries;
    if (WebDavClient::ParseMultistatus(xml, QStringLiteral("/dav/log/"), &entries)) {
        for (const DavEntry& e : entries) {
            if (e.name.isEmpty())
                __builtin_trap(); // an entry always has a name
        }
    }
    return 0;
}
