#pragma once

#include "config/TextId.h"

#include <QString>
#include <functional>

// What the update check tells the user. Jotfolio never replaces its own program
// files: installed from a package, the package manager owns them; run from a folder
// of the user's own, the user replaces that folder. Either way the check only tells
// of a newer version and how to get it. Window-free.

enum class InstallKind {
    Package,   // the package manager's: update with it
    OwnFolder, // a folder the user put there (a build, an unpacked copy)
};

// A package manager owns the program folder when dpkg's database lists it (the
// jotfolio package's file list in `dpkgInfoFolder` names the folder), or when the
// user cannot write to it.
InstallKind InstallKindOf(const QString& programFolder,
                          const QString& dpkgInfoFolder = QStringLiteral("/var/lib/dpkg/info"));

// A newer version, as the update server's answer describes it.
struct UpdateOffer {
    QString version;
    QString changes; // the server's list of changes; empty when it sent none
    bool isNewer() const { return !version.isEmpty(); }
};

struct UpdateNoticeInput {
    UpdateOffer offer;
    QString runningVersion;
    QString title; // the program's name, as the interface texts give it
    InstallKind kind = InstallKind::Package;
    QString programFolder;
};

using UpdateTexts = std::function<QString(TextId id)>;

// One line for the message line: the version and how to get it.
QString UpdateNoticeLine(const UpdateNoticeInput& in, const UpdateTexts& text);
// The update window's text: the line's two sentences with the changes between them.
QString UpdateNoticeText(const UpdateNoticeInput& in, const UpdateTexts& text);
// How to get a newer version, for this kind of installation.
QString UpdateHowTo(InstallKind kind, const QString& title, const QString& programFolder, const UpdateTexts& text);

// The check runs only against an update server someone set: never the built-in
// placeholder, and only over https (plain http to loopback, for a test server).
bool UpdateCheckOn(const QString& serverAddress);
