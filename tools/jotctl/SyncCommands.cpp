/*
 * Implements the jotctl sync command: with no arguments it runs one sync round, and "setup URL"
 * stores a sync account. Both resolve the data folder, read its Config.db and pick the interface
 * language for messages. When a running Jotfolio holds the folder, a round is sent to it over the
 * channel. Otherwise the command opens the notes store itself, runs a SyncEngine round and records
 * the summary. Setup refuses while the program runs. Failures raised as CommandError become one
 * line on standard error and exit code 1.
 */
#include "Command.h"
#include "DataAccess.h"
#include "NotesTexts.h"
#include "channel/SyncReply.h"
#include "channel/net/ChannelClient.h"
#include "config/Config.h"
#include "config/Language.h"
#include "crypto/SecretText.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"
#include "sync/SyncAccount.h"
#include "sync/SyncEngine.h"
#include "util/FourDigitYear.h"
#include "util/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

const char* const kUsage =
    "sync [--data DIR] | sync setup URL [--user NAME] [--data DIR] (the server password, then the sync "
    "passphrase, one line each on standard input)";

// A first round may carry every note; the program answers when its round ends.
constexpr int kRoundReplyMs = 60 * 60 * 1000;

// syncCommand catches only this type, so UsageError and any other exception pass on to its caller.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Removes --data from args; without it, the edition's user folder plus Data/ is used. The result
// is absolute and always ends in a slash, so file names can be appended directly: --data notes
// gives <cwd>/notes/.
QString dataFolder(QStringList& args) {
    const QString given = takeOption(args, QStringLiteral("--data"));
    return QDir(given.isEmpty() ? UserFolderFor(EditionName) + QStringLiteral("Data/") : given).absolutePath() +
           QLatin1Char('/');
}

// The configuration of a data folder, read only.
struct Config {
    // Throws before loading when Config.db is absent, so the user gets the init hint instead of a
    // load failure. It also throws when there is no installation key, because the sync account and
    // the notes store both take that key.
    explicit Config(const QString& folder) : table(QString(), ByteSet{}) {
        const QString file = folder + QStringLiteral("Config.db");
        if (!QFileInfo::exists(file))
            throw CommandError(QStringLiteral("no Jotfolio data in %1 (Config.db is missing); jotctl init --data %1 makes it").arg(folder));
        table.Load(file, 0, 0);
        if (prop(cpInstallationKey).isEmpty())
            throw CommandError(QStringLiteral("%1 holds no installation key").arg(file));
    }
    // Indexes past the stored property count read as a null text, so a configuration with fewer
    // properties still loads.
    QString prop(int index) const { return index < table.PropCount() ? table.Props(index)->Text() : QString(); }

    TDataTable table;
};

// No fallback is chosen here: the caller passes English when the configured language is
// unreadable.
std::function<QString(int)> notesTexts(int language) {
    std::function<QString(int)> texts = BuiltInNotesTexts(language);
    if (!texts)
        throw CommandError(QStringLiteral("the interface texts are missing from jotctl"));
    return texts;
}

// The sentences of the folder's interface language, as the program words them;
// English for a folder without a readable configuration.
std::function<QString(TextId)> interfaceTexts(const QString& folder) {
    // A missing folder, a missing key or a non-numeric language all leave English, because only
    // CommandError is caught.
    int language = LangEnglish;
    try {
        const Config config(folder);
        bool known = false;
        const int id = config.prop(cpLanguage).toInt(&known);
        if (known)
            language = id;
    } catch (const CommandError&) {
    }
    std::function<QString(TextId)> texts = BuiltInTexts(language);
    if (!texts)
        throw CommandError(QStringLiteral("the interface texts are missing from jotctl"));
    return texts;
}

// The running program that holds the folder's lock, or the lock itself for the
// rest of the command (see ReachDataFolder).
DataAccess reach(const QString& folder) {
    // The runtime error is rewrapped so that syncCommand reports it like any other command
    // failure.
    try {
        return ReachDataFolder(folder);
    } catch (const std::runtime_error& e) {
        throw CommandError(QString::fromStdString(e.what()));
    }
}

SecretText secretLine(const char* prompt, const char* what) {
    PasswordSource source;
    // At a terminal: asked without echo. Otherwise one line of standard input.
    source.fromStdin = !isatty(STDIN_FILENO);
    QString line;
    // From standard input an empty line reads as a null text; only the end of input is missing.
    bool missing = false;
    try {
        line = readPassword(source, prompt);
        missing = !source.fromStdin && line.isNull();
    } catch (const std::exception&) {
        // At end of input the standard-input variant throws instead of returning null, and that
        // case gets the same message.
        missing = true;
    }
    if (missing)
        throw CommandError(QStringLiteral("standard input holds no %1").arg(QLatin1String(what)));
    return SecretText::take(line);
}

int setup(QStringList& args) {
    SyncSettings settings;
    settings.user = takeOption(args, QStringLiteral("--user"));
    const QString folder = dataFolder(args);
    // Once --user and --data are taken out, exactly one argument, the URL, must remain.
    if (args.size() != 1)
        throw UsageError("expects the folder URL on the server");
    settings.url = args.first();
    if (!QUrl(settings.url).password().isEmpty())
        throw CommandError(QStringLiteral("the URL carries a password, which every user sees on the command line; "
                                          "leave it out, it is read from standard input"));
    // This is read before reach(), so a folder without data fails with the init hint.
    const Config config(folder);

    // The program holds its own account in memory: it must be set up there.
    const DataAccess access = reach(folder);
    if (access.program)
        throw CommandError(QStringLiteral("Jotfolio is running on %1; set sync up on the Sync page of its settings, "
                                          "or close it first")
                               .arg(folder));

    const std::function<QString(TextId)> texts = interfaceTexts(folder);
    SyncAccount account(folder, config.prop(cpInstallationKey));
    SyncError error;
    if (!account.Load(&error))
        throw CommandError(error.text(texts));
    // Running setup again keeps the configured interval; the other settings come from this call.
    if (account.Configured())
        settings.intervalMinutes = account.Settings().intervalMinutes;
    // The server password is read first and the passphrase second, the order the usage text gives
    // for standard input.
    const SecretText password = secretLine("Server password: ", "server password");
    const SecretText passphrase = secretLine("Sync passphrase: ", "sync passphrase");
    // An empty passphrase is refused before the server is contacted, while an empty server
    // password is allowed.
    if (passphrase.isEmpty())
        throw CommandError(SyncError(SyncError::EmptyPassphrase).text(texts));
    if (!account.Setup(settings, password, passphrase, &error))
        throw CommandError(error.isNull() ? QStringLiteral("the server could not be set up") : error.text(texts));
    writeOut(QStringLiteral("sync is set up with %1\n").arg(QUrl(settings.url).toDisplayString()));
    return 0;
}

int round(QStringList& args) {
    const QString folder = dataFolder(args);
    if (!args.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument %1").arg(args.first()).toStdString());
    Request request;
    request.command = RequestCommand::Sync;
    request.dataFolder = folder;
    SyncSummary summary;
    // This is resolved first because both paths need it to word their errors.
    const std::function<QString(TextId)> texts = interfaceTexts(folder);
    const DataAccess access = reach(folder);
    if (access.program) {
        const RequestResult answer = access.program->call(request, kRoundReplyMs);
        // Unreachable means the channel itself failed. UnknownCommand means the program answered
        // but has no sync request.
        if (answer.code == ChannelClient::Unreachable)
            throw CommandError(answer.error);
        if (answer.code == RequestError::UnknownCommand)
            throw CommandError(QStringLiteral("the running Jotfolio does not offer sync; close it first"));
        summary = SyncSummaryOf(answer);
    } else {
        const Config config(folder);
        // This is checked only on the local path; a running program judges its own notes.
        if (!QFileInfo::exists(folder + QStringLiteral("Text.dat")))
            throw CommandError(QStringLiteral("no notes in %1 yet (Text.dat is missing)").arg(folder));
        SyncAccount account(folder, config.prop(cpInstallationKey));
        SyncError error;
        if (!account.Load(&error))
            throw CommandError(error.text(texts));
        if (!account.Configured())
            throw CommandError(SyncError(SyncError::NotSetUp).text(texts) + QStringLiteral(" (jotctl sync setup URL)"));
        // The language, date format and separator fall back to English, yyyy/MM/dd and '-' when
        // they are absent or unreadable. Only the separator's first character is used, so ". "
        // gives '.'.
        bool known = false;
        const int language = config.prop(cpLanguage).toInt(&known);
        const QString dateFormat = config.prop(cpShortDateFormat);
        const QString separator = config.prop(cpDateSeparator);
        BasicNotesEnvironment environment(
            config.prop(cpInstallationKey),
            DateTimeFormat(WithFourDigitYear(dateFormat.isEmpty() ? QStringLiteral("yyyy/MM/dd") : dateFormat),
                           separator.isEmpty() ? QLatin1Char('-') : separator.at(0)),
            notesTexts(known ? language : LangEnglish));
        // Locked notes travel as they are: no password is needed for a round.
        FixedUnlockKey unlock;
        NotesStore store(folder, environment, unlock);
        // The store must be open before the engine reads it.
        store.Open();
        SyncEngine engine(store, account);
        summary = engine.RunRound();
        // The summary is written only when its finish time differs from the stored one, so an
        // unchanged summary is not saved again.
        if (account.LastSummary().finishedAt != summary.finishedAt)
            account.SaveLastSummary(summary);
    }
    // The sentences the program shows, in the folder's interface language.
    if (!summary.ok)
        throw CommandError(summary.error.isNull() ? QStringLiteral("the round failed") : summary.error.text(texts));
    writeOut(summary.Text(texts) + QLatin1Char('\n'));
    return 0;
}

int syncCommand(const QStringList& all) {
    QStringList args = all;
    // "setup" counts only as the first argument; anything else, including no arguments at all,
    // runs a round.
    const bool isSetup = !args.isEmpty() && args.first() == QLatin1String("setup");
    if (isSetup)
        args.removeFirst();
    try {
        return isSetup ? setup(args) : round(args);
    } catch (const CommandError& e) {
        // For example, "jotctl sync setup: the URL carries a password, ..." or "jotctl sync: the
        // round failed".
        std::fprintf(stderr, "jotctl sync%s: %s\n", isSetup ? " setup" : "", e.what());
        return 1;
    }
}

} // namespace

JOT_COMMAND("sync", kUsage, syncCommand);
