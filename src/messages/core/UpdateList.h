#pragma once

#include "util/StrUtils.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TDataTable;
class TRow;

// The update list the update server sends, and the address it is asked at.
// Window-free. The program fetches none of the files the list names (UpgradeJob);
// the rows are still checked, so that a damaged answer never passes for an offer.
//
// Properties: 0 offered version, 1 version folder on the server, 2 (optional) the
// server's list of changes, shown to the user. Row: 0 done,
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
        Ok,     // a newer version, with its list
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

// The query address.
QString UpgradeQueryUrl(const QString& server, const QString& softName, const QString& installId,
                        const QString& version);
// Only https, or plain http to the loopback address (a test server).
bool IsAllowedUpdateServer(const QString& server);
