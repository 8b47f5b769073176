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
// The user's runtime folder, or the temporary folder when there is none.
QString InstanceFolder();

// True while a program of `edition` holds its lock for the current user. Only
// looks: taking the lock, even for a moment, could turn away a starting program.
bool InstanceRunning(const QString& edition);
