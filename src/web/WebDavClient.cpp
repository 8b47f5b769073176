/*
 * Speaks WebDAV through libcurl below one base folder address: PROPFIND listings, GET, PUT, MOVE,
 * MKCOL and DELETE. Every request goes through perform, which checks the address again, reuses one
 * curl handle reset for each request, sets the limits and callbacks with a Reply as their shared
 * state, and afterwards clears the credentials and header list from the handle. The callbacks fill
 * the Reply's body up to its limit, keep the last status reason, feed the upload and watch the
 * cancel flag; fail then turns a failed Reply into a DavError. Put with createOnly is built from
 * Put, Move and Delete.
 */
#include "web/WebDavClient.h"

#include "web/CurlSetup.h"
#include "web/WebUtils.h"

#include <QRandomGenerator>
#include <QStringEncoder>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <string.h>

namespace {

// Answers other than a GET's: listings (some thousand names) and short statuses.
// A server that sends on and on is cut off.
constexpr qint64 kListLimit = qint64(32) << 20;
// 32 << 20 is 32 MiB for answers other than a GET's; 256 << 20 is 256 MiB, the starting
// FReplyLimit for GET bodies.
constexpr qint64 kDefaultReplyLimit = qint64(256) << 20;

QString withSlash(const QString& s) {
    return s.endsWith(u'/') ? s : s + u'/';
}

// Keeps a lone "/", so the root path never becomes empty; "a//" becomes "a".
QString withoutSlash(QString s) {
    while (s.size() > 1 && s.endsWith(u'/'))
        s.chop(1);
    return s;
}

} // namespace

// State for a single request, shared between perform and the curl callbacks through their user
// pointer.
struct WebDavClient::Reply {
    long status = 0;
    QByteArray reason; // of the last status line
    QByteArray body;
    // Set when no usable HTTP answer came; transportKind stays Unreachable unless the body outgrew
    // its limit (BadAnswer) or CheckAddress refused the address.
    QString transportError;
    DavError::Kind transportKind = DavError::Unreachable;
    // Most body bytes accepted; tooLong records that onData stopped the transfer because of it.
    qint64 limit = 0;
    bool tooLong = false;
    QByteArray upload;
    // Bytes of `upload` already handed to curl by onRead.
    qsizetype sent = 0;
    // The client's flag, polled in onProgress; cancelled records that it stopped the transfer.
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
};

namespace {

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<WebDavClient::Reply*>(user);
    const size_t total = size * count;
    // Returning fewer bytes than given makes curl abort with a write error. Example: limit 10,
    // body 8, chunk 3 gives 11 > 10 and stops, while a body of exactly 10 is accepted.
    if (r->body.size() + qint64(total) > r->limit) {
        r->tooLong = true;
        return 0;
    }
    r->body.append(data, qsizetype(total));
    return total;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<WebDavClient::Reply*>(user);
    const size_t total = size * count;
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(total));
    // "HTTP/1.1 404 Not Found\r\n" splits into "HTTP/1.1", "404", "Not", "Found\r\n"; mid(2),
    // joined and trimmed, gives "Not Found", at most 80 bytes. Each later status line overwrites
    // the earlier one.
    if (line.startsWith("HTTP/"))
        r->reason = line.split(' ').mid(2).join(' ').trimmed().left(80);
    return total;
}

// The password as curl takes it: UTF-8 in a buffer of our own, wiped when it goes.
class WipedUtf8 {
public:
    explicit WipedUtf8(QStringView text) {
        QStringEncoder encoder(QStringEncoder::Utf8);
        // requiredSpace is an upper bound for the UTF-8 form; +1 holds the terminator, so empty
        // text gives a one-byte buffer holding just '\0'.
        FSize = size_t(encoder.requiredSpace(text.size())) + 1;
        FData.reset(new char[FSize]);
        char* end = encoder.appendToBuffer(FData.get(), text);
        *end = '\0';
    }
    // Wipes the whole buffer, including any unused bytes past the terminator.
    ~WipedUtf8() { ::explicit_bzero(FData.get(), FSize); }
    WipedUtf8(const WipedUtf8&) = delete;
    WipedUtf8& operator=(const WipedUtf8&) = delete;
    const char* data() const { return FData.get(); }
    bool isEmpty() const { return FData[0] == '\0'; }

private:
    size_t FSize = 0;
    std::unique_ptr<char[]> FData;
};

// Called by curl about once a second even while nothing arrives: a request is
// ended here when the round is.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* r = static_cast<WebDavClient::Reply*>(user);
    // A nonzero return makes curl abort the transfer; `cancelled` lets perform report "cancelled"
    // instead of curl's own text.
    if (r->cancel && r->cancel->load()) {
        r->cancelled = true;
        return 1;
    }
    return 0;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* r = static_cast<WebDavClient::Reply*>(user);
    // Gives at most what curl's buffer holds; returning 0 ends the upload. Example: 10 bytes into
    // a 4-byte buffer go as 4, 4, 2, then 0.
    const size_t n = std::min(size * count, size_t(r->upload.size() - r->sent));
    memcpy(buffer, r->upload.constData() + r->sent, n);
    r->sent += qsizetype(n);
    return n;
}

} // namespace

WebDavClient::WebDavClient(const QString& folderUrl, const QString& user, SecretText password)
    : FBase(withSlash(folderUrl)), FUser(user), FPassword(std::move(password)), FReplyLimit(kDefaultReplyLimit) {
    FBasePath = withSlash(QUrl(FBase).path(QUrl::FullyDecoded));
}

WebDavClient::~WebDavClient() {
    if (FCurl)
        curl_easy_cleanup(static_cast<CURL*>(FCurl));
}

// Accepts only addresses that parse strictly, have a host and no user info, and use https, or http
// to a host that IsLoopbackAddress accepts.
bool WebDavClient::CheckAddress(const QString& folderUrl, DavError* error) {
    const QUrl url(folderUrl, QUrl::StrictMode);
    auto no = [&](DavError::Kind kind, const QString& detail) {
        if (error)
            *error = DavError{kind, detail};
        return false;
    };
    if (!url.isValid() || url.host().isEmpty())
        return no(DavError::BadAddress, folderUrl);
    // Repeated without the password it may hold.
    if (!url.userInfo().isEmpty())
        return no(DavError::UserInAddress, url.toDisplayString(QUrl::RemovePassword));
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() == QLatin1String("http")) {
        if (IsLoopbackAddress(url.host()))
            return true;
        return no(DavError::PlainHttp, url.host());
    }
    return no(DavError::BadAddress, folderUrl);
}

void WebDavClient::SetTimeouts(int connectSeconds, int stallSeconds, int totalSeconds, int lowSpeed) {
    // Each value is at least 1, so a zero or negative argument, which curl would read as no limit
    // or as its default, never reaches it.
    FConnectTimeout = std::max(connectSeconds, 1);
    FStallTimeout = std::max(stallSeconds, 1);
    FTotalTimeout = std::max(totalSeconds, 1);
    FLowSpeed = std::max(lowSpeed, 1);
}

bool WebDavClient::perform(const char* method, const QString& path, const QByteArray& body,
                           const QList<QByteArray>& headers, Reply* reply, qint64 limit) {
    DavError why;
    // Checked before every request, so nothing is ever sent to a refused address; the kind is kept
    // for fail.
    if (!CheckAddress(FBase, &why)) {
        reply->transportKind = why.kind;
        reply->transportError = why.detail;
        return false;
    }
    if (FCancel && FCancel->load()) {
        reply->transportError = QStringLiteral("cancelled");
        return false;
    }
    if (!CurlReady()) {
        reply->transportError = QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT));
        return false;
    }
    if (!FCurl)
        FCurl = curl_easy_init();
    CURL* c = static_cast<CURL*>(FCurl);
    if (!c) {
        reply->transportError = QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT));
        return false;
    }
    // reset drops every option of the previous request while the handle keeps its connections;
    // FRequests counts the attempts.
    curl_easy_reset(c);
    ++FRequests;
    bool ok = true;
#if LIBCURL_VERSION_NUM >= 0x075500
    // The transfer is restricted to http and https and must verify the peer certificate and host
    // name; if any of these cannot be set, nothing is sent.
    ok = ok && curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
#else
    ok = ok && curl_easy_setopt(c, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS)) == CURLE_OK;
#endif
    ok = ok && curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (!ok) {
        reply->transportError = QString::fromUtf8(curl_easy_strerror(CURLE_NOT_BUILT_IN));
        return false;
    }
    const QByteArray url = (FBase + path).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
    // Redirects are not followed, so a 3xx reaches callers as its own status and is treated as a
    // refusal.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // No signals for timeouts, as curl requires when it runs in a program with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(FConnectTimeout));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, long(FLowSpeed));
    // A transfer slower than FLowSpeed bytes per second for FStallTimeout seconds is aborted;
    // CURLOPT_TIMEOUT bounds the whole request.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(FStallTimeout));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(FTotalTimeout));
    reply->cancel = FCancel;
    // The progress callback runs only once NOPROGRESS is off, and cancellation depends on it.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, reply);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Jotfolio");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, reply);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, reply);
    reply->limit = limit;
    const QByteArray user = FUser.toUtf8();
    // curl's own copies of it are wiped by the allocator of CurlSetup.
    const WipedUtf8 password(FPassword.view());
    // Basic authentication is set only when a user or password is given; otherwise the request
    // goes out without credentials.
    if (!user.isEmpty() || !password.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.data());
    }
    curl_slist* list = nullptr;
    for (const QByteArray& h : headers)
        list = curl_slist_append(list, h.constData());
    // No "Expect: 100-continue" round trip on every upload.
    list = curl_slist_append(list, "Expect:");
    // The list must outlive curl_easy_perform; it is freed only after the handle's option has been
    // cleared below.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    if (qstrcmp(method, "PUT") == 0) {
        // The body is kept in the Reply for onRead, and its length is announced up front.
        reply->upload = body;
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, onRead);
        curl_easy_setopt(c, CURLOPT_READDATA, reply);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(body.size()));
    } else if (!body.isEmpty()) {
        // With CUSTOMREQUEST, these fields carry the body of PROPFIND and similar methods; curl
        // does not copy it, and `body` outlives the call.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    }
    if (qstrcmp(method, "HEAD") == 0)
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    const CURLcode rc = curl_easy_perform(c);
    // Read even after a failure; it stays 0 when no status line arrived.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply->status);
    // Nothing of the request may outlive it in the handle.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    // Empty strings replace curl's copies of the credentials, which are freed through curlFree and
    // wiped.
    curl_easy_setopt(c, CURLOPT_PASSWORD, "");
    curl_easy_setopt(c, CURLOPT_USERNAME, "");
    curl_slist_free_all(list);
    reply->upload.clear();
    if (rc != CURLE_OK) {
        // An oversized answer becomes BadAnswer; other transport failures keep Unreachable.
        if (reply->tooLong)
            reply->transportKind = DavError::BadAnswer;
        reply->transportError = reply->cancelled ? QStringLiteral("cancelled") : QString::fromUtf8(curl_easy_strerror(rc));
        return false;
    }
    return true;
}

DavError WebDavClient::fail(const char* method, const QString& path, const Reply& reply) const {
    // An address refused before anything was sent says so as CheckAddress does:
    // it may carry a password.
    if (reply.transportKind == DavError::BadAddress || reply.transportKind == DavError::PlainHttp ||
        reply.transportKind == DavError::UserInAddress)
        return DavError{reply.transportKind, reply.transportError};
    // The whole address, which passed CheckAddress: the user may have several servers in mind.
    const QString what = QStringLiteral("%1 %2%3").arg(QString::fromLatin1(method), FBase, path);
    // Without a status and without curl text, the detail ends in "-".
    if (!reply.transportError.isEmpty() || reply.status == 0) {
        const QString words = reply.transportError.isEmpty() ? QStringLiteral("-") : reply.transportError;
        return DavError{reply.transportKind, QStringLiteral("%1: %2").arg(what, words)};
    }
    DavError error;
    error.kind = reply.status == 401                           ? DavError::LoginRefused
                 : reply.status == 507 || reply.status == 413 ? DavError::NoRoom
                                                              : DavError::Refused;
    // The status line only: a server's page mostly repeats it in its title and
    // heading, and may say anything else.
    error.detail = QStringLiteral("%1: %2").arg(what).arg(reply.status);
    if (!reply.reason.isEmpty())
        error.detail += u' ' + QString::fromLatin1(reply.reason);
    return error;
}

bool WebDavClient::List(const QString& folder, QList<DavEntry>* entries, DavError* error, bool* missing) {
    static const QByteArray query = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/>"
                                    "<d:getcontentlength/></d:prop></d:propfind>";
    Reply reply;
    const QString path = withSlash(folder);
    // An empty folder means the base address itself; Depth 1 asks for the folder and its direct
    // children only.
    const bool done = perform("PROPFIND", folder.isEmpty() ? QString() : path, query,
                              {"Depth: 1", "Content-Type: application/xml; charset=utf-8"}, &reply, kListLimit);
    // True only when the server answered 404, not after a transport failure.
    if (missing)
        *missing = done && reply.status == 404;
    if (!done || reply.status != 207) {
        if (error)
            *error = fail("PROPFIND", folder, reply);
        return false;
    }
    // The folder's decoded path lets ParseMultistatus leave out the folder's own entry.
    if (!ParseMultistatus(reply.body, FBasePath + (folder.isEmpty() ? QString() : path), entries)) {
        if (error)
            *error = DavError{DavError::BadAnswer,
                              QStringLiteral("PROPFIND %1%2: 207").arg(FBase, folder)};
        return false;
    }
    return true;
}

// Only elements in the DAV: namespace count. Nesting deeper than 64 fails, and because
// readElementText consumes the end element, depth is lowered by hand after it.
bool WebDavClient::ParseMultistatus(const QByteArray& xml, const QString& folderPath, QList<DavEntry>* entries) {
    static const QString dav = QStringLiteral("DAV:");
    QXmlStreamReader reader(xml);
    QList<DavEntry> found;
    const QString self = withoutSlash(folderPath);
    bool multistatus = false;
    DavEntry current;
    QString href;
    bool inResponse = false;
    bool okStatus = true;
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > 64)
                return false;
            const auto name = reader.name();
            if (reader.namespaceUri() != dav)
                continue;
            if (name == QLatin1String("multistatus")) {
                multistatus = true;
            } else if (name == QLatin1String("response")) {
                inResponse = true;
                current = DavEntry();
                href.clear();
            } else if (inResponse && name == QLatin1String("href")) {
                href = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                --depth;
            } else if (inResponse && name == QLatin1String("collection")) {
                current.folder = true;
            } else if (inResponse && name == QLatin1String("getcontentlength")) {
                bool ok = false;
                const qint64 size = reader.readElementText(QXmlStreamReader::SkipChildElements).toLongLong(&ok);
                current.size = ok ? size : -1;
                --depth;
            } else if (inResponse && name == QLatin1String("propstat")) {
                okStatus = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (reader.namespaceUri() != dav)
                continue;
            if (reader.name() == QLatin1String("response") && inResponse) {
                inResponse = false;
                // href may be a full URL or a path; it is decoded and stripped of trailing
                // slashes, so "/dav/a/" matches self "/dav/a". "/dav/notes/a%20b.txt" gives the
                // name "a b.txt".
                const QString path = withoutSlash(QUrl(href).path(QUrl::FullyDecoded));
                if (href.isEmpty() || path.isEmpty() || path == self)
                    continue;
                current.name = path.mid(path.lastIndexOf(u'/') + 1);
                if (!current.name.isEmpty())
                    found.append(current);
            }
        }
    }
    // Malformed XML, or XML without a DAV multistatus element, leaves `entries` untouched.
    if (reader.hasError() || !multistatus)
        return false;
    Q_UNUSED(okStatus);
    *entries = found;
    return true;
}

bool WebDavClient::Get(const QString& path, QByteArray* data, DavError* error, bool* missing) {
    Reply reply;
    const bool done = perform("GET", path, {}, {}, &reply, FReplyLimit);
    if (missing)
        *missing = done && reply.status == 404;
    if (!done || reply.status != 200) {
        if (error)
            *error = fail("GET", path, reply);
        return false;
    }
    *data = std::move(reply.body);
    return true;
}

bool WebDavClient::Put(const QString& path, const QByteArray& data, bool createOnly, DavError* error, bool* exists) {
    if (exists)
        *exists = false;
    if (createOnly) {
        // Some servers (rclone) ignore If-None-Match on PUT; a MOVE without
        // overwriting is kept by all of them.
        const QString folder = path.left(path.lastIndexOf(u'/') + 1);
        // The temporary name sits in the same folder: "t", then 16 and 8 hexadecimal digits from
        // the system random source.
        const QString temp = folder + QStringLiteral("t%1%2")
                                          .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                                          .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        // A plain upload first; `exists` is then reported by Move.
        if (!Put(temp, data, false, error))
            return false;
        if (Move(temp, path, error, exists))
            return true;
        DavError ignored;
        // The delete's result is ignored, so `error` keeps the move's reason.
        Delete(temp, &ignored);
        return false;
    }
    Reply reply;
    QList<QByteArray> headers{"Content-Type: application/octet-stream"};
    // The short limit applies to the answer: a PUT's answer holds only a status text.
    const bool done = perform("PUT", path, data, headers, &reply, kListLimit);
    if (exists)
        *exists = done && reply.status == 412;
    if (!done || (reply.status != 200 && reply.status != 201 && reply.status != 204)) {
        if (error)
            *error = fail("PUT", path, reply);
        return false;
    }
    return true;
}

bool WebDavClient::Move(const QString& from, const QString& to, DavError* error, bool* exists) {
    Reply reply;
    const QByteArray destination = "Destination: " + QUrl(FBase + to).toEncoded();
    // "Overwrite: F" makes the server refuse with 412 when the target exists, and that refusal
    // sets `exists`; the Destination header takes the full encoded address.
    const bool done = perform("MOVE", from, {}, {destination, "Overwrite: F"}, &reply, kListLimit);
    if (exists)
        *exists = done && reply.status == 412;
    if (!done || (reply.status != 201 && reply.status != 204)) {
        if (error)
            *error = fail("MOVE", from, reply);
        return false;
    }
    return true;
}

bool WebDavClient::MakeFolder(const QString& folder, DavError* error) {
    Reply reply;
    // The top folder is the address itself, never "<address>/".
    const bool done = perform("MKCOL", folder.isEmpty() ? QString() : withSlash(folder), {}, {}, &reply, kListLimit);
    // 405: something is there already; a listing tells whether it is a folder.
    if (done && (reply.status == 201 || reply.status == 405))
        return true;
    if (error)
        *error = fail("MKCOL", folder, reply);
    return false;
}

bool WebDavClient::Delete(const QString& path, DavError* error) {
    Reply reply;
    const bool done = perform("DELETE", path, {}, {}, &reply, kListLimit);
    // 404 counts as success: either way, nothing is left under that name.
    if (done && (reply.status == 200 || reply.status == 204 || reply.status == 404))
        return true;
    if (error)
        *error = fail("DELETE", path, reply);
    return false;
}
