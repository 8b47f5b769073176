#pragma once

#include <QIODevice>
#include <QString>
#include <functional>

// Plain HTTP(S) GET for the download threads. Each call uses its own handle, so
// the functions may run on several threads at once. The HTTP status is not
// examined: an error page is read as data.

// Called after each block of at most 4096 bytes with the bytes read so far;
// setting `cancel` stops the transfer.
using UrlProgress = std::function<void(bool& cancel, qint64 received)>;

// Reads the resource into `stream`. True when it was read to the end, without
// being cancelled. Only http and https are followed, also on redirects.
bool UrlGet(const QString& url, QIODevice& stream, const UrlProgress& progress = {});

// The resource as text: byte-order mark, else UTF-8, else the system code page.
// Empty on failure.
QString UrlGetText(const QString& url);

// Writes the resource to `fileName` when it was read whole, is not empty and has
// `expectedSize` bytes (-1 accepts any size). The old file stays on failure.
bool UrlDownload(const QString& url, const QString& fileName, qint64 expectedSize,
                 const UrlProgress& progress = {});

// How long a connection may take to open, and how long a transfer may go
// without receiving a byte, before it fails.
void SetUrlTimeouts(int connectSeconds, int stallSeconds);
