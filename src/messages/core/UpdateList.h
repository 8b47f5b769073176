#pragma once

#include "util/StrUtils.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TDataTable;
class TRow;

// The update list sent by the update server and the rules that decide which of
// its files still have to be fetched. Window-free.
//
// Properties: 0 offered version, 1 version folder on the server. Row: 0 done,
// 1 file name, 2 file version, 3 size of the unpacked file, 4 folder below the
// program folder (empty or ending in "\"), 5 compressed name on the server (and
// the key in "Down.dat"), 6 compressed size, 7 extra server folder, 8 SHA-256 of
// the unpacked file in hex. Paths inside the list use "\"; they turn into "/"
// only when they meet the disk or an address.

enum UpdateCell {
    ucDone = 0,
    ucName = 1,
    ucVersion = 2,
    ucSize = 3,
    ucFolder = 4,
    ucPacked = 5,
    ucPackedSize = 6,
    ucExtra = 7,
    ucDigest = 8,
};

struct UpgradeAnswer {
    enum Result {
        Try,    // unreadable or incomplete: ask again once
        New,    // nothing newer than the running program
        Ok,     // a list to work through
        Status, // a short answer from the server, in `status`
    };
    Result result = Try;
    // Status text number of group 0 to show for Try (61 or 62).
    int statusText = 0;
    QString status;
    std::unique_ptr<TDataTable> list;
};

// Reads the server's answer: "Version", one separator, then a short status of up
// to 20 characters or the list as a protected string, then "}". A list that does
// not decipher into rows, or has a row without a digest or with a path that
// leaves its folder, is incomplete (Try). `programVersion` decides New.
UpgradeAnswer ParseUpgradeAnswer(const QString& answer, const QString& programVersion);

// The answer a server sends for `list` (the inverse of ParseUpgradeAnswer).
QString MakeUpgradeAnswer(const TDataTable& list);
// The update list's table shape.
std::unique_ptr<TDataTable> NewUpdateList();

// True when the row names a file inside its folder and carries a digest.
bool IsAcceptableRow(const TRow& row);
// "Skin\a.skn" -> "Skin/a.skn"; the list keeps "\".
QString LocalPath(const QString& listPath);

// Files that carry a version of their own; others are compared by size alone.
bool HasFileVersion(const QString& fileName);
// Dotted version of a program file; empty when it has none that is known.
using FileVersionFunc = std::function<QString(const QString& path)>;

// Marks the rows whose file already lies in `programFolder` as the list wants it.
void MarkInstalled(TDataTable& list, const QString& programFolder, const FileVersionFunc& fileVersion);
// Marks the rows unpacked by an earlier run (a row of `down` with the same
// compressed name, version and size) whose file still lies in `updateFolder`
// with that size and digest.
void MarkFetched(TDataTable& list, const TDataTable& down, const QString& updateFolder);
// Lower-case hex SHA-256 of a file; empty when it cannot be read.
QString FileSha256(const QString& fileName);
bool DigestMatches(const QString& fileName, const QString& digest);

// "Down.dat" table shape (no converted columns).
std::unique_ptr<TDataTable> NewDownTable();

// The query address and a file's download address.
QString UpgradeQueryUrl(const QString& server, const QString& softName, const QString& installId,
                        const QString& version);
QString UpgradeFileUrl(const QString& server, const QString& softName, const TDataTable& list,
                       const TRow& row);
// Only https, or plain http to the loopback address (a test server).
bool IsAllowedUpdateServer(const QString& server);

// The install list: folder + name of every row, done or not, one per line with
// CR LF, in `codePage`. False when it could not be written.
bool WriteUpdateList(const TDataTable& list, const QString& fileName, CodePage codePage);

// Percent of `part` in `whole`, rounded half to even; 0 for an empty whole.
int ProgressPercent(qint64 part, qint64 whole);
