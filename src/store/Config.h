#pragma once

#include "store/DateTimeFormat.h"

#include <QDate>
#include <QString>
#include <memory>

class TDataTable;

// The configuration table "Config.db": 60 property cells of global settings and one
// row of 20 cells per module number. Settings are read and written directly as cells.

enum TModuleName {
    mnGlobal = 0,
    mnOption = 1,
    mnContact = 2,
    mnImage = 3,
    mnEncrypt = 4,
    mnFile = 5,
    mnCalendar = 6,
    mnText = 7,
    mnTimer = 8,
    mnAdvert = 9,
    mnMusic = 10,
    mnPixwright = 11,
    mnComm = 12,
};

inline constexpr int ConfigPropCount = 60;
inline constexpr int ConfigRowCount = 20;
inline constexpr int ConfigCellCount = 20;
inline constexpr int ConfigVersion = 16;

// Process-wide configuration table and program date format; null / default until start-up sets them.
TDataTable* ConfigTable();
void SetConfigTable(std::unique_ptr<TDataTable> table);
DateTimeFormat& ProgramFormat();
// Property 32 and property 31 of the process-wide configuration.
QString InstallationKey();
QString PasswordDigest();
// The search history "Search.dat", process-wide; null until the main window loads it.
TDataTable* SearchTable();
void SetSearchTable(std::unique_ptr<TDataTable> table);

// How OpenConfig found the configuration.
enum class ConfigOrigin {
    Loaded,           // "Config.db" read whole
    RestoredFromCopy, // "Config.db" short or missing, "Config.fst" copied over it
    New,              // nothing on disk: a first start
    Rebuilt,          // "Config.db" short and no usable copy: started afresh, kept as "Config.db.bad"
};

struct ConfigOpenResult {
    std::unique_ptr<TDataTable> table;
    ConfigOrigin origin = ConfigOrigin::New;
    // Set for Rebuilt: the installation key and password digest found in a damaged file.
    QString keptKey;
    QString keptDigest;
};

// Loads, repairs or creates the configuration in `dataFolder` (which must exist).
// A new table has 20 rows of 20 empty cells, 60 properties, version 10 and the
// language (0 for a Chinese locale, 2 otherwise); nothing is written yet.
ConfigOpenResult OpenConfig(const QString& dataFolder, bool chinese);

// The program date format held by properties 45 and 46.
DateTimeFormat FormatFromConfig(TDataTable& config);

// The values of a first start, written in order, then "Config.db" saved and copied to
// "Config.fst". `installationKey` empty makes a new random one and `passwordDigest` empty
// the digest of the factory password. False when a file could
// not be written (the values are in memory all the same).
bool WriteFirstStartValues(TDataTable& config, const QString& dataFolder, const DateTimeFormat& format,
                           const QDate& today, const QString& installationKey = QString(),
                           const QString& passwordDigest = QString());

// Version upgrades, in memory; saved with the next Save.
void UpgradeConfig(TDataTable& config, const DateTimeFormat& format, const QDate& today);
