#include "app/Startup.h"

#include "app/Leftovers.h"
#include "app/UpdateHandoff.h"
#include "channel/RequestChannel.h"
#include "config/Language.h"
#include "store/DataTable.h"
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

bool Startup::isChinese(const QLocale& locale) {
    return IsSimplifiedChineseLocale(locale);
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
            if (FOptions.request != RequestCommand::Activate) {
                // A shortcut pressed while the program runs: it acts there, this copy just ends.
                if (!FInstance->askRunning(FOptions.request, FOptions.activateTimeoutMs))
                    qWarning("jotfolio: the running copy did not take the %s request",
                             qPrintable(RequestChannel::commandName(FOptions.request)));
                FInstance.reset();
                return Outcome::Refused;
            }
            FInstance->activateRunning(FOptions.activateTimeoutMs);
            FInstance.reset();
            if (chineseLocale)
                FPrompter.information(QStringLiteral("提示"),
                                      QStringLiteral("这个程序已在运行，不能再次执行。"));
            else
                FPrompter.information(
                    QStringLiteral("Prompt"),
                    QStringLiteral("This program is already running, and can not be executed again."));
            return Outcome::Refused;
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

    ConfigOpenResult opened = OpenConfig(FFolders.data, chineseLocale);
    FOrigin = opened.origin;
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
    SetChineseCodePage(language == LangChinese);
    FTitle = texts->GetLangText(0, 120);

    if (OfferUpdate(FFolders, FPrompter, FTitle, texts->GetLangText(12, 54)))
        return Outcome::HandedToInstaller;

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
