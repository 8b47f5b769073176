#pragma once

#include "app/Version.h"
#include "util/UserFolders.h"

#include <QString>
#include <QStringList>

// Process-wide values fixed during start-up.

// Version of this build, four numbers: project() in CMakeLists.txt.
inline const QString ProgramVersion = QStringLiteral(JOT_VERSION);

// Default main window size.
constexpr int DefaultWindowWidth = 550;
constexpr int DefaultWindowHeight = 630;

// Every folder ends in "/".
struct AppFolders {
    QString program; // folder of the executable
    QString user;    // $APPDATA/Jotfolio/, else the XDG data home + Jotfolio/
    QString data;    // user + "Data/"
};

// The data folders of this edition's modules: the data folder itself and "Text/".
// Backups and the crash archive take these.
QStringList ModuleFolderSet(const AppFolders& folders);

// Folders for a program folder, read from the environment as it is now.
AppFolders MakeFolders(const QString& programFolder);
