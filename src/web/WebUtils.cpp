#include "web/WebUtils.h"

#include "util/AtomicFile.h"
#include "util/StrUtils.h"

#include <QBuffer>
#include <algorithm>
#include <atomic>
#include <curl/curl.h>
#include <mutex>

namespace {

constexpr size_t blockSize = 4096;

std::atomic<int> connectTimeout{30};
std::atomic<int> stallTimeout{60};

struct Transfer {
    QIODevice* stream;
    const UrlProgress* progress;
    qint64 received = 0;
    bool cancelled = false;
};

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t total = size * count;
    for (size_t done = 0; done < total;) {
        const size_t n = std::min(blockSize, total - done);
        if (t->stream->write(data + done, qint64(n)) != qint64(n))
            return 0;
        done += n;
        t->received += qint64(n);
        if (*t->progress) {
            bool cancel = false;
            (*t->progress)(cancel, t->received);
            if (cancel) {
                t->cancelled = true;
                return 0; // makes curl abort the transfer
            }
        }
    }
    return total;
}

struct Handles {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    ~Handles() {
        curl_slist_free_all(headers);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

} // namespace

void SetUrlTimeouts(int connectSeconds, int stallSeconds) {
    connectTimeout.store(std::max(connectSeconds, 1));
    stallTimeout.store(std::max(stallSeconds, 1));
}

bool UrlGet(const QString& url, QIODevice& stream, const UrlProgress& progress) {
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (!stream.isWritable())
        return false;

    Handles h;
    h.curl = curl_easy_init();
    if (!h.curl)
        return false;
    // Always from the server, never from a cache on the way.
    h.headers = curl_slist_append(h.headers, "Cache-Control: no-cache");
    h.headers = curl_slist_append(h.headers, "Pragma: no-cache");

    Transfer transfer{&stream, &progress};
    const QByteArray address = url.toUtf8();
    CURL* c = h.curl;
    bool ok = curl_easy_setopt(c, CURLOPT_URL, address.constData()) == CURLE_OK;
#if LIBCURL_VERSION_NUM >= 0x075500
    ok = ok && curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
#else
    ok = ok && curl_easy_setopt(c, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS)) == CURLE_OK;
    ok = ok &&
         curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS)) == CURLE_OK;
#endif
    if (!ok)
        return false; // never fetch without the protocol limits
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Internet Explorer");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(connectTimeout.load()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(stallTimeout.load()));
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, long(blockSize));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

    const CURLcode rc = curl_easy_perform(c);
    return rc == CURLE_OK && !transfer.cancelled;
}

QString UrlGetText(const QString& url) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!UrlGet(url, buffer))
        return QString();
    return DecodeText(bytes, false);
}

bool UrlDownload(const QString& url, const QString& fileName, qint64 expectedSize,
                 const UrlProgress& progress) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!UrlGet(url, buffer, progress) || bytes.isEmpty())
        return false;
    if (expectedSize != -1 && expectedSize != bytes.size())
        return false;
    return WriteFileAtomic(fileName, bytes);
}
