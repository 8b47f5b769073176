#pragma once

#include "app/CompanionHandOff.h"
#include "app/Global.h"
#include "app/HotKeyTable.h"
#include "app/SingleInstance.h"
#include "app/SyncScheduler.h"
#include "app/UnlockKeyHolder.h"
#include "config/Configuration.h"
#include "config/InterfaceTexts.h"
#include "messages/core/UpdateNotice.h"
#include "notes/NotesEnvironment.h"
#include "notes/NotesStore.h"
#include "platform/ClipboardWatcher.h"
#include "platform/Platform.h"
#include "sync/SyncAccount.h"
#include "sync/SyncEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class SearchIndex;
class NoteFinder;
class ScanNoteFinder;
class IndexedNoteFinder;
class Startup;
class TDataTable;

// Everything one run of the program holds from start-up to exit: folders,
// configuration, interface texts, the desktop (platform, clipboard watcher, hot
// keys), the notes store with its environment and search index, the unlock key,
// the companion link, the search history, the sync account with its engine and
// schedule, and the single-instance lock. Windows and dialogs take what they need
// from here by reference; nothing of it is process-wide.
//
// Built in start-up order: configuration and texts (from Startup), platform,
// unlock key, notes environment and store, clipboard watcher, hot-key table,
// companion link. Building touches neither the desktop nor the data folder;
// Open() does, in the order the main window's construction calls for, and
// Close() undoes it. The UI thread only.
class Session : public QObject {
    Q_OBJECT
public:
    struct Options {
        AppFolders folders;
        std::unique_ptr<Configuration> configuration; // null: an empty one in memory
        std::unique_ptr<InterfaceTexts> texts;        // null: the built-in English texts
        std::unique_ptr<Platform> platform;           // null: CreatePlatform(), needs a QGuiApplication
        std::unique_ptr<UnlockKeyHolder> unlockKey;   // null: a holder without a prompt
        std::unique_ptr<SingleInstance> instance;     // the lock of the first copy, when there is one
        QString applicationTitle;                     // empty: text 0/120
        // Who updates the program's files: the package manager, or the user.
        InstallKind installKind = InstallKind::Package;
        // What the session's tables and note bodies are written through; null: the real file system.
        const FileEnv* files = nullptr;

        // What start-up prepared: folders, configuration, texts, title and lock.
        static Options fromStartup(Startup& startup);
        // A session over `userFolder` (data in "Data/" below it) without the start-up:
        // a configuration as a first start writes it (English, en_US dates), the
        // English texts. For tests and tools; set `platform` before building.
        static Options inFolder(const QString& userFolder);
    };

    explicit Session(Options options, QObject* parent = nullptr);
    ~Session() override;

    const AppFolders& folders() const { return FFolders; }
    QString applicationTitle() const { return FTitle; }
    InstallKind installKind() const { return FInstallKind; }
    Configuration& config() { return *FConfig; }
    const InterfaceTexts& texts() const { return *FTexts; }
    Platform& platform() { return *FPlatform; }
    UnlockKeyHolder& unlockKey() { return *FUnlockKey; }
    NotesEnvironment& notesEnvironment() { return *FNotesEnvironment; }
    NotesStore& notes() { return *FNotes; }
    // The full-text index of the notes, in memory; built in the background from Open() on.
    SearchIndex& searchIndex() { return *FSearchIndex; }
    // One-shot searches (request channel): from the index when it can answer, else a scan.
    NoteFinder& noteFinder();
    ClipboardWatcher& clipboard() { return *FClipboard; }
    HotKeyTable& hotKeys() { return *FHotKeys; }
    const CompanionLink& companion() const { return *FCompanion; }
    // The search history "Search.dat"; null before Open().
    TDataTable* searchHistory() { return FSearch.get(); }
    // The lock and socket of the running copy; null when the check was skipped.
    SingleInstance* instance() { return FInstance.get(); }
    // Sync for the data folder. The account is read by Open(); one that could not
    // be read stays unconfigured, is never written over, and says why here.
    SyncAccount& syncAccount() { return *FSyncAccount; }
    SyncEngine& syncEngine() { return *FSyncEngine; }
    SyncScheduler& sync() { return *FSync; }
    QString syncLoadError() const { return FSyncLoadError; }
    // While this answers true (a dialog holds note rows) automatic rounds wait.
    std::function<bool()> SyncPaused;

    // The part of the main window's construction that is not drawing, in its order:
    // the notes module's language flag, joining the clipboard, the notes store, the
    // hot keys (loaded and registered), the search history and the sync account (its
    // automatic rounds begin here). May throw when the
    // data cannot be opened at all (the crash path).
    void Open();
    bool isOpen() const { return FOpen; }
    // Writes every changed table: the notes store's, the configuration, the search
    // history. False when one could not be written; `errors` then says which and why.
    bool Save(QStringList* errors = nullptr);
    // Leaves the clipboard, unregisters the hot keys and saves "Hotkey.dat". Runs
    // once; Save() comes before it. False with `error` set when "Hotkey.dat" could
    // not be written.
    bool Close(QString* error = nullptr);

private:
    AppFolders FFolders;
    QString FTitle;
    InstallKind FInstallKind = InstallKind::Package;
    std::unique_ptr<Configuration> FConfig;
    std::unique_ptr<InterfaceTexts> FTexts;
    std::unique_ptr<SingleInstance> FInstance;
    std::unique_ptr<Platform> FPlatform;
    std::unique_ptr<UnlockKeyHolder> FUnlockKey;
    std::unique_ptr<NotesEnvironment> FNotesEnvironment;
    std::unique_ptr<NotesStore> FNotes;
    std::unique_ptr<SearchIndex> FSearchIndex; // after the store: goes first
    std::unique_ptr<ScanNoteFinder> FScanFinder;
    std::unique_ptr<IndexedNoteFinder> FIndexedFinder;
    std::unique_ptr<ClipboardWatcher> FClipboard;
    std::unique_ptr<HotKeyTable> FHotKeys;
    std::unique_ptr<CompanionLink> FCompanion;
    std::unique_ptr<TDataTable> FSearch;
    std::unique_ptr<SyncAccount> FSyncAccount;
    std::unique_ptr<SyncEngine> FSyncEngine;
    std::unique_ptr<SyncScheduler> FSync;
    QString FSyncLoadError;
    const FileEnv* FFiles;
    bool FOpen = false;
    bool FClosed = false;
};
