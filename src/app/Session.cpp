/*
 * Builds and owns the parts of one run and wires them together. The constructor replaces any null
 * option with a default. It connects the store to the search index and finders, gives the
 * clipboard watcher and hot keys their callbacks, and routes the store's change signals to the
 * sync schedule. Open() then joins the desktop and reads the data files in a fixed order. Save()
 * writes the changed tables and gathers every failure, and Close() hands the desktop keys back and
 * saves the hot keys once.
 */
#include "app/Session.h"

#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/WindowLifecycle.h"
#include "config/Language.h"
#include "config/Texts.h"
#include "notes/NotesKeyCheck.h"
#include "notes/IndexedNoteFinder.h"
#include "notes/ScanNoteFinder.h"
#include "notes/SearchIndex.h"
#include "store/TDataTable.h"
#include "util/FileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <stdexcept>

namespace {

// After Open(), before the search index reads every category: the window comes first.
constexpr int kSearchIndexDelayMs = 1000;

} // namespace

// Configuration, texts and instance come from the start-up's take calls and end up owned by the
// options; folders, title and install kind are copied.
Session::Options Session::Options::fromStartup(Startup& startup) {
    Options options;
    options.folders = startup.folders();
    options.applicationTitle = startup.applicationTitle();
    options.installKind = startup.installKind();
    options.configuration = startup.takeConfiguration();
    options.texts = startup.takeTexts();
    options.instance = startup.takeInstance();
    return options;
}

Session::Options Session::Options::inFolder(const QString& userFolder) {
    Options options;
    // Each folder ends in a slash, so names are appended directly: a user folder "/tmp/u" gives
    // the data folder "/tmp/u/Data/".
    options.folders.program = WithSlash(QDir::cleanPath(QCoreApplication::applicationDirPath()));
    options.folders.user = WithSlash(QDir::cleanPath(userFolder));
    options.folders.data = options.folders.user + QStringLiteral("Data/");
    QDir().mkpath(options.folders.data);

    const QString data = options.folders.data;
    // The two callbacks let OpenConfig ask, for this data folder, whether notes are present and
    // whether a key opens them; without a usable table no session can be built.
    ConfigOpenResult opened = OpenConfig(data, false,
                                         {[&data] { return HoldsNotes(data); },
                                          [&data](const QString& key) { return KeyOpensNotes(data, key); }});
    if (!opened.table)
        throw std::runtime_error("the configuration in " + data.toStdString() + " cannot be used");
    DateTimeFormat format;
    // A new or rebuilt configuration gets the first-start values with en_US date formats and the
    // key and digest OpenConfig kept; an existing one gives its own format, and UpgradeConfig runs
    // in both cases.
    if (opened.origin == ConfigOrigin::New || opened.origin == ConfigOrigin::Rebuilt) {
        format = DateTimeFormat::fromLocale(QLocale(QStringLiteral("en_US")));
        WriteFirstStartValues(*opened.table, options.folders.data, format, QDate::currentDate(),
                              opened.keptKey, opened.keptDigest);
    } else {
        format = FormatFromConfig(*opened.table);
    }
    UpgradeConfig(*opened.table, format, QDate::currentDate());
    options.configuration = std::make_unique<Configuration>(std::move(opened.table), format);
    return options;
}

// Every null option is replaced before use, so each accessor can dereference its pointer; an empty
// title falls back to a text of the loaded texts.
Session::Session(Options options, QObject* parent)
    : QObject(parent), FFolders(std::move(options.folders)), FConfig(std::move(options.configuration)),
      FTexts(std::move(options.texts)), FInstance(std::move(options.instance)),
      FPlatform(std::move(options.platform)), FUnlockKey(std::move(options.unlockKey)),
      FFiles(options.files ? options.files : &FileEnv::Default()) {
    FInstallKind = options.installKind;
    if (!FConfig)
        FConfig = std::make_unique<Configuration>();
    FConfig->Table().SetFiles(*FFiles);
    if (!FTexts) {
        FTexts = std::make_unique<InterfaceTexts>();
        FTexts->Load(LangEnglish);
    }
    FTitle = options.applicationTitle.isEmpty() ? FTexts->GetLangText(Texts::ProgramTitle)
                                                : options.applicationTitle;
    if (!FPlatform)
        FPlatform = CreatePlatform();
    if (!FUnlockKey)
        FUnlockKey = std::make_unique<UnlockKeyHolder>();

    // Callbacks capture raw pointers to the texts and configuration; those members are declared
    // before the store, clipboard watcher and hot keys, so they are destroyed after them and the
    // pointers outlive every holder.
    const InterfaceTexts* texts = FTexts.get();
    FNotesEnvironment = std::make_unique<BasicNotesEnvironment>(
        FConfig->InstallationKey(), FConfig->ProgramFormat(),
        [texts](int number) { return texts->GetLangText(7, number); }, *FFiles);
    FNotes = std::make_unique<NotesStore>(FFolders.data, *FNotesEnvironment, *FUnlockKey);
    FSearchIndex = std::make_unique<SearchIndex>(*FNotes);
    FScanFinder = std::make_unique<ScanNoteFinder>(*FNotes);
    FIndexedFinder = std::make_unique<IndexedNoteFinder>(*FNotes, *FSearchIndex, *FScanFinder);

    FClipboard = std::make_unique<ClipboardWatcher>(*FPlatform);
    Configuration* config = FConfig.get();
    FClipboard->IsWatching = [config] { return config->WatchClipboard(); };
    FClipboard->CaptureSecrets = [config] { return config->CaptureSecrets(); };

    FHotKeys = std::make_unique<HotKeyTable>(*FPlatform, FConfig->InstallationKey());
    FHotKeys->LangText = [texts](TextId id) { return texts->GetLangText(id); };
    FHotKeys->Table()->SetFiles(*FFiles);

    FSyncAccount = std::make_unique<SyncAccount>(FFolders.data, FConfig->InstallationKey());
    FSyncEngine = std::make_unique<SyncEngine>(*FNotes, *FSyncAccount);
    SyncScheduler::Hooks hooks;
    // A load error recorded by Open() blocks automatic rounds whatever Configured() says.
    hooks.configured = [this] { return FSyncLoadError.isEmpty() && FSyncAccount->Configured(); };
    // Left off after a restore: no automatic rounds; "Sync now" says why.
    hooks.intervalMinutes = [this] {
        const SyncSettings settings = FSyncAccount->Settings();
        return settings.off ? 0 : settings.intervalMinutes;
    };
    hooks.start = [this] { return FSyncEngine->Start(); };
    // An unset SyncPaused counts as not paused.
    hooks.paused = [this] { return SyncPaused && SyncPaused(); };
    FSync = std::make_unique<SyncScheduler>(std::move(hooks));
    // The session is the connection's context, so the handler ends with it; a summary that cannot
    // be stored is only logged, and the scheduler hears of the round either way.
    connect(FSyncEngine.get(), &SyncEngine::finished, this, [this](const SyncSummary& summary) {
        // The engine may have kept it already; the page shows the account's.
        if (FSyncAccount->LastSummary().finishedAt != summary.finishedAt && !FSyncAccount->SaveLastSummary(summary))
            qWarning("jotfolio: the result of the sync round could not be stored in %s", qPrintable(FFolders.data));
        FSync->roundFinished(summary);
    });
    // Note, move and category changes all reach the same noteChanged slot of the scheduler.
    for (auto signal : {&NotesStore::noteAdded, &NotesStore::noteChanged, &NotesStore::noteRemoved})
        connect(FNotes.get(), signal, FSync.get(), &SyncScheduler::noteChanged);
    connect(FNotes.get(), &NotesStore::noteMoved, FSync.get(), &SyncScheduler::noteChanged);
    for (auto signal : {&NotesStore::categoryAdded, &NotesStore::categoryRenamed, &NotesStore::categoryMoved,
                        &NotesStore::categoryDeleted, &NotesStore::categoryChanged})
        connect(FNotes.get(), signal, FSync.get(), &SyncScheduler::noteChanged);

    FCompanion = std::make_unique<CompanionLink>(
        FFolders.program, FFolders.user, [config] { return config->SkinName(); }, [this] { return FTitle; });
}

NoteFinder& Session::noteFinder() {
    return *FIndexedFinder;
}

Session::~Session() {
    // A session that was not closed (the crash path, a test) gives the keys back
    // but saves nothing.
    if (FOpen && !FClosed) {
        FClipboard->leave();
        FHotKeys->unregisterAll();
    }
}

// A second call does nothing. FOpen is set only after the last step, so if one throws the session
// is not open: Save() skips the notes and Close() returns right after leaving the clipboard.
void Session::Open() {
    if (FOpen)
        return;
    // The flag is true for every language other than Chinese.
    FConfig->SetModuleBool(mnText, tcEnglish, FConfig->Language() != LangChinese);
    FClipboard->join();
    // The index below starts one second later on a timer whose context is the index, so the call
    // is dropped if the index is destroyed first.
    FNotes->Open();
    // Once the window is up: the build reads every category. Searches scan
    // until it is ready; nothing waits for it.
    QTimer::singleShot(kSearchIndexDelayMs, FSearchIndex.get(), &SearchIndex::Start);
    if (!FHotKeys->loadAndRegisterAll(FFolders.data + QStringLiteral("Hotkey.dat")))
        qWarning("jotfolio: %s could not be read; the hot keys start from their defaults, and the file is "
                 "kept as it is",
                 qPrintable(FFolders.data + QStringLiteral("Hotkey.dat")));
    FSearch = LoadSearchTable(FFolders.data, FConfig->InstallationKey());
    if (FSearch)
        FSearch->SetFiles(*FFiles);
    SyncError syncError;
    if (!FSyncAccount->Load(&syncError)) {
        // The file that could not be read: the texts around it say the rest.
        FSyncLoadError = syncError.detail.isEmpty() ? FSyncAccount->SyncFolder() : syncError.detail;
        qWarning("jotfolio: cannot read the sync settings %s; sync stays off and the file is kept as it is",
                 qPrintable(FSyncLoadError));
    }
    // The sync account is read before begin(), so the scheduler's configured hook already sees any
    // load error.
    FSync->begin();
    FOpen = true;
}

// Every table is tried even after one fails, so `errors` lists each failure; an exception from the
// store becomes a message with its text instead of leaving Save().
bool Session::Save(QStringList* errors) {
    bool ok = true;
    auto fail = [&](const QString& reason) {
        ok = false;
        if (errors)
            errors->append(reason);
    };
    if (FOpen) {
        try {
            if (!FNotes->Save())
                fail(QStringLiteral("The notes could not be saved in %1").arg(FFolders.data));
        } catch (const std::exception& e) {
            fail(QStringLiteral("The notes could not be saved in %1: %2")
                     .arg(FFolders.data, QString::fromLocal8Bit(e.what())));
        }
    }
    QString error;
    if (!FConfig->Save(&error))
        fail(error);
    // A history that could not be read has no file name: it is kept in memory only.
    if (FSearch && !FSearch->FileName().isEmpty() && !FSearch->Save())
        fail(FSearch->SaveError());
    return ok;
}

// FClosed is set first, so a second call returns true at once; only the hot-key save can fail,
// with its error text taken from the hot-key table.
bool Session::Close(QString* error) {
    if (FClosed)
        return true;
    FClosed = true;
    FClipboard->leave();
    if (!FOpen)
        return true;
    if (FHotKeys->unregisterAllAndSave())
        return true;
    if (error)
        *error = FHotKeys->Table()->SaveError();
    return false;
}
