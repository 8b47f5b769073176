#pragma once

#include "util/DateTimeFormat.h"

#include <QDate>
#include <QString>
#include <functional>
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

// Property numbers; the others are unused.
enum ConfigProperty {
    cpVersion = 0,               // configuration version (16 now)
    cpLanguage = 1,              // interface language: 0 Chinese, 2 English
    cpSkinName = 2,              // skin name
    cpDonationShown = 3,         // donation prompt shown
    cpReportHotKeyConflicts = 4, // report hot-key conflicts after start
    cpDockHiddenHeight = 5,      // window height while docked away at the left edge
    cpUnused6 = 6,               // not read
    cpRememberWindow = 7,        // remember the main window's position and size
    cpTransparency = 8,          // main window transparency on
    cpAlpha = 9,                 // main window alpha
    cpStartMinimised = 10,       // start minimised from autostart
    cpWindowLeft = 11,           // main window left, -1 not placed
    cpWindowTop = 12,            // main window top, -1 not placed
    cpWindowWidth = 13,          // main window width
    cpWindowHeight = 14,         // main window height
    cpWindowState = 15,          // main window state: 0 normal, 2 maximised
    cpBackupInterval = 16,       // backup reminder interval in days, 0 off
    cpServerAddress = 17,        // server base address
    cpBackupFolder = 18,         // backup folder
    cpActivePage = 19,           // active page
    cpOptionTab = 20,            // last settings tab
    cpLastBackup = 21,           // date of the last backup
    cpRetired22 = 22,            // retired
    cpRetired23 = 23,            // retired
    cpUpdateServer = 24,         // update server address
    cpLockDelay = 25,            // interface lock delay in minutes
    cpRetired27 = 27,            // retired
    cpPasswordDigest = 31,       // password digest
    cpInstallationKey = 32,      // installation key
    cpInstallationId = 39,       // installation identifier
    cpAlwaysOnTop = 40,          // always on top
    cpDockingMode = 41,          // docking mode on
    cpShortDateFormat = 45,      // short date format
    cpDateSeparator = 46,        // date separator
    cpFirstStartDate = 50,       // date of the first start
    cpLastStartDate = 51,        // date of the last start
    cpRetired52 = 52,            // retired
    cpDaysUsed = 53,             // days the program was started
    cpStartCount = 54,           // number of starts
    cpCaptureSecrets = 55,       // watching also captures what password managers mark as secret
    cpFirstPasswordOffered = 56, // the change of a first-start password still in use was offered
    cpSaveFolder = 57,           // folder of the last "save as"
    cpPasteKeys = 58,            // keys a paste sends: "auto" (empty), "ctrl+v", "ctrl+shift+v", "shift+insert"
    cpNoticesShown = 59,         // start-up notices already shown, by name, space-separated (a comma would end the cell)
};

// Cells of the notes module's row (row mnText).
enum TextModuleCell {
    tcEnglish = 1,         // the interface is English
    tcWatchClipboard = 2,  // automatic capture
    tcNoLockPrompt = 5,    // do not ask before locking a note
    tcCategoryWidth = 6,   // category panel width in pixels
    tcColumnWidths = 8,    // notes list column widths
    tcEditorFont = 10,     // note editor font name
    tcEditorFontSize = 11, // note editor font size
    tcEditorLeft = 15,     // note editor left, -100 not placed
    tcEditorTop = 16,      // note editor top, -100 not placed
};

inline constexpr int ConfigPropCount = 60;
inline constexpr int ConfigRowCount = 20;
inline constexpr int ConfigCellCount = 20;
inline constexpr int ConfigVersion = 16;

// How OpenConfig found the configuration.
enum class ConfigOrigin {
    Loaded,           // "Config.db" read whole
    RestoredFromCopy, // "Config.db" damaged or missing, "Config.fst" copied over it
    New,              // nothing on disk: a first start
    Rebuilt,          // "Config.db" damaged and no usable copy: started afresh with the key that was found
    Unreadable,       // "Config.db" is there but cannot be read: nothing may start, nothing was changed
    NoKey,            // the notes' key is nowhere to be found: nothing may start, nothing was changed
};

// What OpenConfig must know of the notes before it puts a key in place; the notes
// library answers from the files (HoldsNotes, KeyOpensNotes). Unset, the folder is
// taken to hold notes that no key is known to open.
struct NotesKeyCheck {
    std::function<bool()> holdsNotes;
    std::function<bool(const QString& key)> keyOpensNotes;
};

struct ConfigOpenResult {
    std::unique_ptr<TDataTable> table; // null for Unreadable and NoKey
    ConfigOrigin origin = ConfigOrigin::New;
    // Set for Rebuilt: the installation key and password digest found in a damaged file.
    QString keptKey;
    QString keptDigest;
    // Where the damaged "Config.db" was kept, for RestoredFromCopy and Rebuilt.
    QString keptAs;
    // The password digest is the first start's, not one found in the damaged file.
    bool firstDigest = false;
    // Unreadable: the system's reason.
    QString reason;
    // "Config.db" was whole but its key does not open the notes; it was handled as a
    // damaged one (RestoredFromCopy, or NoKey with nothing changed).
    bool wrongKey = false;
};

// Loads, repairs or creates the configuration in `dataFolder` (which must exist).
// A new table has 20 rows of 20 empty cells, 60 properties, version 10 and the
// language (0 for a Chinese locale, 2 otherwise); nothing is written yet.
// A damaged "Config.db", or a whole one whose key does not open the notes, is kept
// as "Config.db.bad" (".bad1", ... when taken) before anything replaces it. A key is only put in place when the folder holds no notes
// or the key opens them: otherwise the origin is NoKey and nothing is written.
ConfigOpenResult OpenConfig(const QString& dataFolder, bool chinese, const NotesKeyCheck& notes);

// Copies a damaged file to "<file>.bad", or ".bad1", ".bad2" ... when that is taken.
// The copy's path, or empty when it could not be made.
QString KeepDamagedFile(const QString& fileName);

// Puts `key` in place as the installation key of `dataFolder`, for a configuration
// that lost it (see OpenConfig's NoKey). Refused when the folder holds notes the key
// does not open, or when "Config.db" is there but cannot be read. A damaged
// "Config.db" is kept first; a whole one keeps its settings. The password digest is
// `digest` when given, else the one a file with the same key still holds, else the
// first start's (`firstDigest` then says so). "Config.fst" is written anew when it
// is missing, damaged or holds another key.
struct ConfigKeyRepair {
    bool ok = false;
    QString error;
    QString keptAs;
    bool firstDigest = false;
};
ConfigKeyRepair RepairConfigKey(const QString& dataFolder, const QString& key, const QString& digest,
                                const NotesKeyCheck& notes, bool chinese, const DateTimeFormat& format,
                                const QDate& today);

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
