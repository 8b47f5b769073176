#pragma once

#include "crypto/SecretText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>

// A WebDAV folder on a server (RFC 4918), reached with libcurl: listing, reading,
// create-only writing, renaming without overwriting, folders, removal.
//
// Paths are relative to the folder URL given ("log/ab12/", "vault"); a folder's
// path ends in "/". https is verified and never turned off; plain http is refused
// unless the host is a loopback address. Redirects are not followed.
//
// Each call returns true on success and otherwise fills `error`: what kind of
// failure, for the caller to word in the interface language, and one technical
// line ("MOVE https://host/J/log/a: 507 Insufficient Storage: quota exceeded"). One client keeps
// one connection and is for one thread at a time.
struct DavError {
    enum Kind {
        None,
        BadAddress,    // not an http(s) address of a folder
        PlainHttp,     // http to another computer
        UserInAddress, // the user (and maybe a password) written into the address
        Unreachable,   // no answer: connection, name, certificate, time-out (curl's words)
        LoginRefused,  // 401
        NoRoom,        // 507, 413
        Refused,       // any other status that is not success
        BadAnswer,     // an answer that cannot be read, or too long
    };
    Kind kind = None;
    QString detail; // method and address, then curl's or the server's own words
};

struct DavEntry {
    QString name; // last path segment, decoded
    bool folder = false;
    qint64 size = -1;
};

class WebDavClient {
public:
    WebDavClient(const QString& folderUrl, const QString& user, SecretText password);
    ~WebDavClient();
    WebDavClient(const WebDavClient&) = delete;
    WebDavClient& operator=(const WebDavClient&) = delete;

    // Whether an address may be used at all, with why not.
    static bool CheckAddress(const QString& folderUrl, DavError* error);
    // Each request fails after `connectSeconds` without a connection, after
    // `stallSeconds` below `lowSpeed` bytes a second, and after `totalSeconds`
    // altogether: a server that stalls mid-answer cannot hold a round for ever.
    void SetTimeouts(int connectSeconds, int stallSeconds, int totalSeconds = kTotalSeconds,
                     int lowSpeed = kLowSpeed);
    static constexpr int kTotalSeconds = 600;
    static constexpr int kLowSpeed = 1024;
    // Set from another thread, ends the request under way within about a second
    // (as Unreachable, "cancelled") and fails every later one at once.
    void SetCancelFlag(const std::atomic<bool>* cancel) { FCancel = cancel; }
    // The most a GET may bring (larger answers fail as BadAnswer).
    void SetReplyLimit(qint64 bytes) { FReplyLimit = bytes; }

    // The members of a folder (depth 1), the folder itself left out. `missing`
    // (when given) is set for a 404 and the call fails.
    bool List(const QString& folder, QList<DavEntry>* entries, DavError* error, bool* missing = nullptr);
    bool Get(const QString& path, QByteArray* data, DavError* error, bool* missing = nullptr);
    // With `createOnly` an existing resource is left alone and `exists` set: the
    // data goes to a temporary name beside it, MOVEd without overwriting.
    bool Put(const QString& path, const QByteArray& data, bool createOnly, DavError* error,
             bool* exists = nullptr);
    // Never overwrites (Overwrite: F); an existing target sets `exists`.
    bool Move(const QString& from, const QString& to, DavError* error, bool* exists = nullptr);
    // A folder that is there already counts as made.
    bool MakeFolder(const QString& folder, DavError* error);
    bool Delete(const QString& path, DavError* error);

    // The entries of a PROPFIND answer for `folderPath` (the URL path of the
    // folder listed). Hostile or odd XML gives false, never a crash.
    static bool ParseMultistatus(const QByteArray& xml, const QString& folderPath, QList<DavEntry>* entries);

    // Request counters, for figures and tests.
    int Requests() const { return FRequests; }

    struct Reply; // one request's answer (internal)

private:
    bool perform(const char* method, const QString& path, const QByteArray& body, const QList<QByteArray>& headers,
                 Reply* reply, qint64 limit);
    DavError fail(const char* method, const QString& path, const Reply& reply) const;

    QString FBase; // ends in "/"
    QString FBasePath;
    QString FUser;
    SecretText FPassword;
    void* FCurl = nullptr;
    int FConnectTimeout = 20;
    int FStallTimeout = 30;
    int FTotalTimeout = kTotalSeconds;
    int FLowSpeed = kLowSpeed;
    qint64 FReplyLimit;
    const std::atomic<bool>* FCancel = nullptr;
    int FRequests = 0;
};
