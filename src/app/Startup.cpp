#include "app/Startup.h"

#include "app/Leftovers.h"
#include "app/RunningNotice.h"
#include "app/UpdateLeftover.h"
#include "channel/RequestChannel.h"
#include "config/Language.h"
#include "config/Texts.h"
#include "notes/NotesKeyCheck.h"
#include "notes/RekeyJournal.h"
#include "store/TDataTable.h"
#include "util/DataFolderLock.h"
#include "util/StrUtils.h"
#include "util/UserFolders.h"

#include <QDir>
#include <QFileInfo>

Startup::Startup(Prompter& prompter, Options options) : FPrompter(prompter), FOptions(std::move(options)) {}

RequestCommand Startup::requestFromArguments(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--capture"))
            return RequestCommand::Capture;
        if (argument == QLatin1String("--append"))
            return RequestCommand::Append;
        if (argument == QLatin1String("--quick-note"))
            return RequestCommand::QuickNote;
    }
    return RequestCommand::Activate;
}

QString ShortcutFailureText(RequestCommand command, const RequestResult& result) {
    const QString name = RequestChannel::commandName(command);
    // The running copy tried and nothing came of it: its own words.
    if (result.code == RequestError::Failed && !result.error.isEmpty())
        return result.error;
    return QStringLiteral("the running copy did not carry out %1: %2")
        .arg(name, result.error.isEmpty() ? result.code : result.error);
}

bool Startup::isChinese(const QLocale& locale) {
    return IsSimplifiedChineseLocale(locale);
}

void Startup::endPasswordChange(const QString& savedDigest) {
    const RekeyRecovery recovery = RecoverBodyRekey(FFolders.data, savedDigest);
    switch (recovery.outcome) {
    case RekeyRecovery::None:
        break;
    case RekeyRecovery::Completed:
        qWarning("jotfolio: an interrupted password change was completed");
        break;
    case RekeyRecovery::RolledBack:
        qWarning("jotfolio: an interrupted password change was undone; the old password stays");
        break;
    case RekeyRecovery::Failed:
        // The journal stays, so the next start tries again; locked notes may not open until then.
        FPrompter.information(FTitle, QStringLiteral("An interrupted password change could not be ended:\n%1")
                                          .arg(recovery.error));
        break;
    }
}

Startup::Outcome Startup::handOver(const QString& socket, bool chineseLocale) {
    if (FOptions.request != RequestCommand::Activate) {
        // A shortcut pressed while the program runs: it acts there, this copy
        // ends and says whether anything came of it.
        const RequestResult result = SingleInstance::callAt(socket, FOptions.request, FOptions.shortcutTimeoutMs);
        if (result.ok())
            return Outcome::Refused;
        FError = ShortcutFailureText(FOptions.request, result);
        return Outcome::RunningFailed;
    }
    const RequestResult activated = SingleInstance::callAt(socket, RequestCommand::Activate, FOptions.activateTimeoutMs);
    // The window came forward: that says enough, and no box stands in the way.
    if (activated.ok())
        return Outcome::Refused;
    FError = QStringLiteral("another copy runs but did not come forward: ") + activated.error;
    // In the running copy's skin and language, so that it reads as the same program.
    const NoticeLook look = PeekNoticeLook(FFolders.data);
    if (FOptions.applySkin && !look.skinName.isEmpty())
        FOptions.applySkin(look.skinName);
    const RunningNotice notice = RunningNoticeText(look, chineseLocale);
    FPrompter.information(notice.caption, notice.text);
    return Outcome::RunningFailed;
}

Startup::Outcome Startup::lockDataFolder(bool chineseLocale) {
    auto refuse = [&](TextId text, const QString& why) {
        InterfaceTexts localeTexts;
        localeTexts.Load(chineseLocale ? LangChinese : LangEnglish);
        FError = localeTexts.GetLangText(text).arg(QDir::toNativeSeparators(FFolders.data), why);
        return Outcome::Failed;
    };
    if (!QDir().mkpath(FFolders.data))
        return refuse(Texts::DataFolderLockFailed, QStringLiteral("the folder cannot be created"));
    auto lock = std::make_unique<DataFolderLock>(FFolders.data);
    DataFolderLock::Holder holder;
    // jotctl holds it for one command at a time; another copy of the program (from
    // another session or environment, so our own lock did not see it) holds it for good.
    const DataFolderLock::State state =
        lock->take(DataFolderLock::Holder::self(DataFolderLock::Program, FInstance->socketPath()),
                   FOptions.dataLockTimeoutMs, [&holder](const DataFolderLock::Holder& found) {
                       holder = found;
                       return !(found.isRunningProgram() && found.onThisHost());
                   });
    if (state == DataFolderLock::State::Failed)
        return refuse(Texts::DataFolderLockFailed, lock->error());
    if (state == DataFolderLock::State::Held) {
        if (holder.isRunningProgram() && holder.onThisHost())
            return handOver(holder.socket, chineseLocale);
        return refuse(Texts::DataFolderBusy, holder.describe());
    }
    FInstance->holdDataLock(std::move(lock));
    return Outcome::Run;
}

Startup::Outcome Startup::run() {
    const bool chineseLocale = isChinese(FOptions.locale);
    FFolders = MakeFolders(FOptions.programFolder);

    // The language-table editor runs beside the program, so with it any number of copies may run.
    if (!QFileInfo::exists(FFolders.program + QStringLiteral("Glossmith"))) {
        const QString name = FOptions.instanceName.isEmpty() ? SingleInstance::defaultName(EditionName)
                                                             : FOptions.instanceName;
        FInstance = std::make_unique<SingleInstance>(name, FOptions.instanceFolder);
        if (!FInstance->tryBecomeFirst()) {
            if (!FInstance->error().isEmpty()) {
                // Running without the lock could let two copies write over each other's notes.
                FError = FInstance->error();
                FInstance.reset();
                return Outcome::Failed;
            }
            const QString socket = FInstance->socketPath();
            FInstance.reset();
            return handOver(socket, chineseLocale);
        }
        const Outcome locked = lockDataFolder(chineseLocale);
        if (locked != Outcome::Run) {
            FInstance.reset();
            return locked;
        }
    }

    // Only the first copy clears: a second one must not touch the files of the running one.
    const QDateTime cutoff = FOptions.leftoverCutoff.isValid() ? FOptions.leftoverCutoff
                                                               : QDateTime::currentDateTime().addSecs(-60);
    const LeftoverReport leftovers = RemoveLeftovers(FFolders.data, cutoff);
    if (!leftovers.movedBack.isEmpty())
        qWarning("jotfolio: the data folder was found moved aside by an interrupted restore and put back "
                 "from %s",
                 qPrintable(leftovers.movedBack));
    for (const QString& path : leftovers.failed)
        qWarning("jotfolio: cannot remove %s, left by an interrupted save or restore", qPrintable(path));
    // A note's text left for an external editor by a run that did not end well. Only
    // the copy holding the lock: with several copies, the file may be another one's.
    if (FInstance) {
        const QString edits = FOptions.editFolder.isEmpty() ? PrivateEditFolder() : FOptions.editFolder;
        for (const QString& path : RemoveEditLeftovers(edits).failed)
            qWarning("jotfolio: cannot remove %s, left by an external edit", qPrintable(path));
    }

    if (!QDir().mkpath(FFolders.data)) {
        FError = QStringLiteral("The data folder %1 cannot be created.")
                     .arg(QDir::toNativeSeparators(FFolders.data));
        return Outcome::Failed;
    }

    const QString data = FFolders.data;
    const NotesKeyCheck notes{[&data] { return HoldsNotes(data); },
                              [&data](const QString& key) { return KeyOpensNotes(data, key); }};
    ConfigOpenResult opened = OpenConfig(data, chineseLocale, notes);
    FOrigin = opened.origin;
    if (FOrigin == ConfigOrigin::Unreadable || FOrigin == ConfigOrigin::NoKey) {
        // No configuration, so no language yet: the locale's.
        InterfaceTexts localeTexts;
        localeTexts.Load(chineseLocale ? LangChinese : LangEnglish);
        const QString dbPath = QDir::toNativeSeparators(data + QStringLiteral("Config.db"));
        const TextId refusal = FOrigin == ConfigOrigin::Unreadable ? Texts::ConfigUnreadable
                               : opened.wrongKey                  ? Texts::ConfigKeyMismatch
                                                                  : Texts::ConfigKeyLost;
        FError = FOrigin == ConfigOrigin::Unreadable
                     ? localeTexts.GetLangText(refusal).arg(dbPath, opened.reason)
                     : localeTexts.GetLangText(refusal).arg(dbPath, QDir::toNativeSeparators(data));
        return Outcome::Failed;
    }
    TDataTable& config = *opened.table;

    auto texts = std::make_unique<InterfaceTexts>();
    int language = LangEnglish;
    try {
        language = config.Props(cpLanguage)->Value();
    } catch (const ConvertError&) {
        config.Props(cpLanguage)->SetValue(LangEnglish);
    }
    // An id without a table (a hand-edited configuration) falls back to English.
    if (!texts->Load(language)) {
        language = LangEnglish;
        config.Props(cpLanguage)->SetValue(LangEnglish);
        if (!texts->Load(LangEnglish)) {
            FError = QStringLiteral("The interface texts are missing from the program.");
            return Outcome::Failed;
        }
    }
    FTitle = texts->GetLangText(Texts::ProgramTitle);

    if (FOrigin == ConfigOrigin::RestoredFromCopy || FOrigin == ConfigOrigin::Rebuilt) {
        QString notice = texts->GetLangText(Texts::ConfigRepaired)
                             .arg(QDir::toNativeSeparators(data + QStringLiteral("Config.db")));
        if (!opened.keptAs.isEmpty())
            notice +=
                u' ' +
                texts->GetLangText(Texts::DamagedConfigKeptAs).arg(QDir::toNativeSeparators(opened.keptAs));
        // Locked notes may have been locked under a password the first start's digest refuses.
        if (opened.firstDigest && HoldsNotes(data))
            notice += QStringLiteral("\n\n") +
                      texts->GetLangText(Texts::LockPasswordReset).arg(QDir::toNativeSeparators(data));
        qWarning("jotfolio: %s", qPrintable(notice));
        FPrompter.information(FTitle, notice);
    }

    // The program installs no updates: a download an earlier version left waiting is
    // removed, and the user told once how updates come now.
    UpdateNoticeInput install;
    install.title = FTitle;
    install.programFolder = FFolders.program;
    install.kind = FOptions.dpkgInfoFolder.isEmpty() ? InstallKindOf(FFolders.program)
                                                     : InstallKindOf(FFolders.program, FOptions.dpkgInfoFolder);
    FInstallKind = install.kind;
    const QString leftover = RetireDownloadedUpdate(
        FFolders.user, install, [&texts](TextId id) { return texts->GetLangText(id); });
    if (!leftover.isEmpty()) {
        qWarning("jotfolio: %s", qPrintable(leftover));
        FPrompter.information(FTitle, leftover);
    }

    endPasswordChange(config.Props(cpPasswordDigest)->Text());

    const bool firstStart = FOrigin == ConfigOrigin::New || FOrigin == ConfigOrigin::Rebuilt;
    DateTimeFormat format;
    if (firstStart) {
        format = DateTimeFormat::fromLocale(FOptions.locale);
        if (!WriteFirstStartValues(config, FFolders.data, format, FOptions.today, opened.keptKey,
                                   opened.keptDigest))
            qWarning("jotfolio: the first configuration could not be written to %s: %s",
                     qPrintable(FFolders.data), qPrintable(config.SaveError()));
    } else if (config.Props(cpShortDateFormat)->Text().isEmpty()) {
        format = DateTimeFormat::fromLocale(FOptions.locale);
    } else {
        format = FormatFromConfig(config);
    }

    UpgradeConfig(config, format, FOptions.today);
    FConfig = std::make_unique<Configuration>(std::move(opened.table), format);
    FTexts = std::move(texts);
    return Outcome::Run;
}
