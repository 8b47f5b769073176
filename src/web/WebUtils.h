#pragma once

#include "util/StrUtils.h"

#include <QIODevice>
#include <QString>
#include <functional>

// Plain HTTP(S) GET for the download threads. Each call uses its own handle, so
// the functions may run on several threads at once. The HTTP status is not
// examined: an error page is read as data.

// Called after each block of at most 4096 bytes with the bytes read so far;
// setting `cancel` stops the transfer.
using UrlProgress = std::function<void(bool& cancel, qint64 received)>;

// What a text answer may hold, and a file of no stated size: a server that
// sends on and on must not fill the memory.
constexpr qint64 kUrlTextLimit = 1 << 20;
constexpr qint64 kUrlDownloadLimit = qint64(256) << 20;

// Reads the resource into `stream`. True when it was read to the end, without
// being cancelled, in at most `limit` bytes (-1: no limit); a longer one is cut
// off there and fails. Only http and https are fetched; a redirect is followed
// to https only, or to http between loopback addresses (a local test server).
bool UrlGet(const QString& url, QIODevice& stream, const UrlProgress& progress = {}, qint64 limit = -1);

// Whether a redirect from `from` to `to` is followed (see UrlGet).
bool RedirectAllowed(const QString& from, const QString& to);

// 127.0.0.0/8 or ::1, written as numbers: a name could be made to point elsewhere.
bool IsLoopbackAddress(const QString& host);

// The resource as text: byte-order mark, else UTF-8, else `codePage`.
// Empty on failure, also when it is longer than kUrlTextLimit.
QString UrlGetText(const QString& url, CodePage codePage);

// Writes the resource to `fileName` when it was read whole, is not empty and has
// `expectedSize` bytes (-1 accepts any size up to kUrlDownloadLimit). The transfer
// stops as soon as it passes that size. The old file stays on failure.
bool UrlDownload(const QString& url, const QString& fileName, qint64 expectedSize,
                 const UrlProgress& progress = {});

// How long a connection may take to open, and how long a transfer may go
// without receiving a byte, before it fails.
void SetUrlTimeouts(int connectSeconds, int stallSeconds);
