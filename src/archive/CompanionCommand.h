#pragma once

#include "store/TDataTable.h"

#include <QString>

// The command table the program leaves for its companion, "Tendrel.dat" in the
// user folder: an unkeyed table, one row of ten cells per command.
inline const QString kCompanionTableName = QStringLiteral("Tendrel.dat");
inline const QString kCompanionProgram = QStringLiteral("Tendrel");
// The program the companion starts again, beside it in the program folder.
inline const QString kMainProgram = QStringLiteral("jotfolio");

enum CompanionCommandCode { ccRestart = 1, ccRestore = 2 };

enum CompanionCell {
    ccCommand = 0, // CompanionCommandCode
    ccMessage = 1, // shown to the user while the command runs
    ccMessage2 = 2,
    ccFlag = 3,
    ccNumber = 4,
    ccArchive = 5,    // restore: the archive
    ccDataFolder = 6, // restore: the folder it goes into
    ccDigest = 7,     // restore: the catalogue key, empty without password
    ccCellCount = 10
};

// The paths and the digest may hold "," or "|": their columns are escaped.
inline ByteSet CompanionConvertSet() {
    return ByteSet{5, 6, 7};
}

// Loads the command table from `fileName`. A file that did not decipher parses
// as one row with one empty cell: it holds no commands.
inline void LoadCompanionTable(TDataTable& table, const QString& fileName) {
    table.Load(fileName);
    if (table.ItemCount() == 1 && table.Items(0)->ItemCount() <= 1 &&
        table.Items(0)->ToString(true).isEmpty())
        table.Clear();
}
