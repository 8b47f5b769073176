#pragma once

#include "archive/ArchiveFormat.h"

// What goes into an archive of the data folder. The archive library writes
// whatever list it is given; which files make up a backup is the program's
// knowledge, shared here with Tendrel and jotctl (window-free, Qt Core only).

// Files of the fault dump: "*.db" then "*.dat" of the data folder and of "Text\".
ArchiveFileList FaultDumpFileList(const QString& dataFolder);
// Files of a backup: the fault dump's, then everything in "TextFiles\" and "ImageFiles\".
ArchiveFileList BackupFileList(const QString& dataFolder);

// Where the fault dump goes: the home folder + "Jotfolio.bug".
QString FaultDumpFileName();
// Archives the data tables after a failed start, without password or key.
bool MakeFaultDump(const QString& dataFolder, QString* error = nullptr);
