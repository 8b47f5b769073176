/*
 * Implements jotctl config repair, which puts an installation key back into a data folder's
 * Config.db. The key comes either from a line of standard input or from a backup archive's
 * trailer. With an archive that has a password, the password is turned into a digest so that the
 * repair can also restore the backup's lock password. The command refuses to run while the program
 * holds the folder, then passes the key, the digest, a notes check, and locale-based formats to
 * RepairConfigKey and reports what it did.
 */
#include "Command.h"
#include "DataAccess.h"
#include "archive/ArchiveReader.h"
#include "config/Config.h"
#include "notes/NotesKeyCheck.h"
#include "notes/Passwords.h"
#include "util/DateTimeFormat.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"
#include "util/UserFolders.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

[[noreturn]] void failWith(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// The archive's password, when it has one: one line from standard input with
// --password-stdin, else asked on the terminal without echo. Empty when none is
// given: the key alone is then put back.
QString archivePassword(const ArchiveReader& reader, bool fromStdin) {
    // An archive without a password is not asked about; the key is then put back alone.
    if (!reader.hasPassword())
        return QString();
    return readPassword(PasswordSource{fromStdin},
                        "Password of the backup (empty: put the key back, keep the lock password): ");
}

int repairConfig(QStringList& args) {
    const QString archive = takeOption(args, QStringLiteral("--from-archive"));
    const bool keyFromStdin = takeFlag(args, QStringLiteral("--key-stdin"));
    const bool passwordFromStdin = takeFlag(args, QStringLiteral("--password-stdin"));
    QString data = takeOption(args, QStringLiteral("--data"));
    if (!args.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument %1").arg(args.first()).toStdString());
    // Exactly one key source is allowed: both or neither gives the usage error.
    if (archive.isEmpty() == !keyFromStdin)
        throw UsageError("give either --from-archive FILE or --key-stdin");
    // With --key-stdin no archive is read, so there is no password to read from standard input.
    if (keyFromStdin && passwordFromStdin)
        throw UsageError("--password-stdin goes with --from-archive");
    if (data.isEmpty())
        data = UserFolderFor(EditionName) + QStringLiteral("Data/");
    // Made absolute and ending in "/", so that "Config.db" can be appended directly, as in the
    // message at the end.
    data = WithSlash(QDir(data).absolutePath());
    if (!QDir(data).exists())
        failWith(QStringLiteral("%1 does not exist").arg(data));
    // A running program writes its configuration at the end, over the repair.
    DataAccess access;
    try {
        access = ReachDataFolder(data);
    } catch (const std::runtime_error& e) {
        failWith(QString::fromStdString(e.what()));
    }
    // Only a connected program is refused; when the lock was taken instead, `access` keeps it
    // until the function returns, so no other jotctl writes meanwhile.
    if (access.program)
        failWith(QStringLiteral("Jotfolio is running; close it first"));

    QString key;
    QString digest;
    if (keyFromStdin) {
        // Read as a password line so the key stays off the command line; surrounding whitespace is
        // trimmed.
        key = readPassword(PasswordSource{true}).trimmed();
    } else {
        ArchiveReader reader;
        if (!reader.open(archive))
            failWith(reader.error());
        key = reader.keyField();
        if (key.isEmpty())
            failWith(QStringLiteral("%1 holds no installation key").arg(archive));
        QString password = archivePassword(reader, passwordFromStdin);
        if (!password.isEmpty()) {
            digest = reader.digestForPassword(password);
            // Wiped as soon as the digest is made, so the plain password does not stay in memory
            // longer than needed.
            WipeString(password);
            if (digest.isEmpty())
                failWith(QStringLiteral("wrong password"));
        }
    }

    // The checks are passed as callbacks, so RepairConfigKey decides whether and when to look at
    // the notes.
    const NotesKeyCheck notes{[&data] { return HoldsNotes(data); },
                              [&data](const QString& k) { return KeyOpensNotes(data, k); }};
    const QLocale locale = QLocale::system();
    const ConfigKeyRepair repair =
        RepairConfigKey(data, key, digest, notes, IsSimplifiedChineseLocale(locale),
                        DateTimeFormat::fromLocale(locale), QDate::currentDate());
    if (!repair.ok)
        failWith(repair.error);
    QString out = QStringLiteral("the installation key is in place in %1Config.db\n").arg(data);
    if (!repair.keptAs.isEmpty())
        out += QStringLiteral("the damaged file is kept as %1\n").arg(repair.keptAs);
    // firstDigest and a backup digest are exclusive in the message; with neither, nothing is said
    // about the lock password.
    if (repair.firstDigest)
        out += QStringLiteral("the lock password is the one of the first start\n");
    else if (!digest.isEmpty())
        out += QStringLiteral("the lock password is the backup's\n");
    writeOut(out);
    return 0;
}

int runConfig(const QStringList& arguments) {
    QStringList args = arguments;
    if (args.isEmpty())
        throw UsageError("missing subcommand");
    const QString sub = args.takeFirst();
    // "repair" is the only subcommand; any other name ends as a UsageError.
    if (sub == QLatin1String("repair"))
        return repairConfig(args);
    throw UsageError("unknown subcommand " + sub.toStdString());
}

} // namespace

JOT_COMMAND("config", "config repair (--from-archive FILE [--password-stdin] | --key-stdin) [--data DIR]",
            runConfig);
