/*
 * Fetches an http or https resource with libcurl into a QIODevice and follows redirects itself.
 * UrlGet makes one curl handle per call and points both callbacks at a Transfer. onHeader records
 * each response's status and whether it carries a Location, and onData uses that to drop redirect
 * bodies and to copy the real body block by block under the limit. UrlGetText and UrlDownload read
 * into memory through UrlGet before decoding or writing. The two timeouts are shared by all
 * threads.
 */
#include "web/WebUtils.h"

#include "util/AtomicFile.h"
#include "util/StrUtils.h"
#include "web/CurlSetup.h"

#include <QBuffer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <curl/curl.h>

namespace {

constexpr size_t blockSize = 4096;
constexpr int kMaxRedirects = 10;
// The body of a redirect is thrown away; past this it is not a redirect but a flood.
constexpr qint64 kRedirectBodyLimit = 64 * 1024;

// Read when each UrlGet sets up its handle, so a change applies to the next transfer, not to one
// under way.
std::atomic<int> connectTimeout{30};
std::atomic<int> stallTimeout{60};

// Per-call state shared by onHeader and onData; status, location and discarded are reset before
// each hop, while received counts only bytes of the real resource.
struct Transfer {
    QIODevice* stream;
    const UrlProgress* progress;
    qint64 limit = -1;
    qint64 received = 0;
    bool cancelled = false;
    // Of the response being read: a redirect's body is not the resource.
    int status = 0;
    bool location = false;
    qint64 discarded = 0;

    bool redirecting() const { return status >= 300 && status < 400 && location; }
};

// A status line such as "HTTP/1.1 302 Found" gives 302 from its second word and clears the
// Location flag, so each response is judged by its own headers.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t total = size * count;
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(total));
    if (line.startsWith("HTTP/")) {
        t->status = line.split(' ').value(1).toInt();
        t->location = false;
    } else if (line.size() > 9 && qstrnicmp(line.constData(), "location:", 9) == 0) {
        t->location = true;
    }
    return total;
}

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t total = size * count;
    // Returning 0 makes curl fail the transfer, here once a redirect body passes 64 KiB.
    if (t->redirecting()) {
        t->discarded += qint64(total);
        return t->discarded > kRedirectBodyLimit ? 0 : total;
    }
    // Checks the limit and reports progress per block: with a limit of 10000, the third 4096-byte
    // block would reach 12288, so the transfer ends with 8192 bytes written.
    for (size_t done = 0; done < total;) {
        const size_t n = std::min(blockSize, total - done);
        if (t->limit >= 0 && t->received + qint64(n) > t->limit)
            return 0; // longer than it may be: the transfer fails here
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

bool isLoopback(const QUrl& url) {
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || IsLoopbackAddress(host);
}

} // namespace

bool RedirectAllowed(const QString& from, const QString& to) {
    const QUrl target(to, QUrl::StrictMode);
    if (!target.isValid() || target.host().isEmpty())
        return false;
    if (target.scheme() == QLatin1String("https"))
        return true;
    // Plain http only stays on this machine, and only from where it already was.
    return target.scheme() == QLatin1String("http") && isLoopback(target) &&
           isLoopback(QUrl(from, QUrl::StrictMode));
}

// Values below one are raised to one, so 0 becomes 1 second.
void SetUrlTimeouts(int connectSeconds, int stallSeconds) {
    connectTimeout.store(std::max(connectSeconds, 1));
    stallTimeout.store(std::max(stallSeconds, 1));
}

bool UrlGet(const QString& url, QIODevice& stream, const UrlProgress& progress, qint64 limit) {
    if (!CurlReady() || !stream.isWritable())
        return false;

    Handles h;
    h.curl = curl_easy_init();
    if (!h.curl)
        return false;
    // Always from the server, never from a cache on the way.
    h.headers = curl_slist_append(h.headers, "Cache-Control: no-cache");
    h.headers = curl_slist_append(h.headers, "Pragma: no-cache");

    Transfer transfer{&stream, &progress, limit};
    CURL* c = h.curl;
    bool ok = true;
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
    // Redirects are followed here rather than by curl, which cannot tell where to.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(connectTimeout.load()));
    // With a limit of one byte a second, the transfer fails after stallTimeout seconds of
    // receiving nothing.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(stallTimeout.load()));
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, long(blockSize));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    // Lets curl refuse an answer whose announced length is already too long; onData still checks
    // answers of unannounced length.
    if (limit >= 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limit));

    QString current = url;
    // A redirect is followed only while hop is below kMaxRedirects, so at most ten are followed
    // and the eleventh ends the call with false.
    for (int hop = 0;; ++hop) {
        const QByteArray address = current.toUtf8();
        if (curl_easy_setopt(c, CURLOPT_URL, address.constData()) != CURLE_OK)
            return false;
        // Without this reset, the previous hop's redirect status would make onData discard this
        // hop's body.
        transfer.status = 0;
        transfer.location = false;
        transfer.discarded = 0;
        if (curl_easy_perform(c) != CURLE_OK || transfer.cancelled)
            return false;
        long code = 0;
        char* next = nullptr;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
        // Any status outside 3xx, or a 3xx with no target, ends with success: error pages are kept
        // as data.
        if (code < 300 || code >= 400 || curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next) != CURLE_OK ||
            !next)
            return true;
        const QString target = QString::fromUtf8(next);
        if (hop >= kMaxRedirects || !RedirectAllowed(current, target))
            return false;
        current = target;
    }
}

QString UrlGetText(const QString& url, CodePage codePage) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!UrlGet(url, buffer, {}, kUrlTextLimit))
        return QString();
    return DecodeText(bytes, false, codePage);
}

bool UrlDownload(const QString& url, const QString& fileName, qint64 expectedSize,
                 const UrlProgress& progress) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A known size doubles as the limit; with none given, kUrlDownloadLimit (256 MiB) applies.
    const qint64 limit = expectedSize >= 0 ? expectedSize : kUrlDownloadLimit;
    if (!UrlGet(url, buffer, progress, limit) || bytes.isEmpty())
        return false;
    if (expectedSize != -1 && expectedSize != bytes.size())
        return false;
    // The body is read whole before the file is touched, so a failed transfer leaves the old file.
    return WriteFileAtomic(fileName, bytes);
}

bool IsLoopbackAddress(const QString& host) {
    if (host == QLatin1String("::1") || host == QLatin1String("0:0:0:0:0:0:0:1"))
        return true;
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4 || parts[0] != QLatin1String("127"))
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0 || n > 255 || part.size() > 3)
            return false;
    }
    return true;
}
