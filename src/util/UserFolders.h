#pragma once

#include <QString>

// Where one user's Jotfolio lives, shared by the program and the tools that
// read its data, so that both always agree.

inline const QString EditionName = QStringLiteral("Jotfolio");

// $APPDATA when set, else the XDG data home; then the edition name and "/".
QString UserFolderFor(const QString& edition);

// The running program's lock file and local socket are named this, in
// InstanceFolder(): one per edition and user.
QString InstanceName(const QString& edition);
// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
QString UserCacheFolder();
// "jotfolio" in the user's cache folder, made with mode 0700 (the cache folder too,
// when missing); empty, with the reason in `error`, when it is not private.
QString PrivateCacheFolder(QString* error = nullptr);
// A folder only the current user can reach, for the lock and the request socket:
// $XDG_RUNTIME_DIR when it is ours and private, else PrivateCacheFolder(). A folder
// that another user owns, or that others may enter, is never used: empty then,
// with the reason in `error`.
QString InstanceFolder(QString* error = nullptr);
// The same check for one path: true when it is a real folder (no link), owned by
// the current user and closed to group and others.
bool IsPrivateFolder(const QString& path, QString* error = nullptr);

// A folder only the current user can enter, for files that hold a note's text
// while another program edits it: "jotfolio" in $XDG_RUNTIME_DIR when that is
// ours and private, else "jotfolio" in the user's cache folder; made with mode
// 0700 and checked as IsPrivateFolder does. Empty, with the reason in `error`,
// when neither can be had.
QString PrivateEditFolder(QString* error = nullptr);

// True while a program of `edition` holds its lock for the current user. Only
// looks: taking the lock, even for a moment, could turn away a starting program.
bool InstanceRunning(const QString& edition);
