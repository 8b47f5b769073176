/*
 * Implements the jotctl archive command group: runArchive takes the subcommand name and passes the
 * remaining arguments to list, extract, write or key. Reading subcommands go through openArchive,
 * which opens the file with an ArchiveReader and, when the archive has a password, turns that
 * password into the digest used as the catalogue key. Writing takes the key from --key-stdin or
 * from the data folder's Config.db, reads or asks for a password, holds the data folder through
 * ReachDataFolder, and hands the backup file list to WriteArchive. Failures leave as
 * std::runtime_error through failWith, and bad arguments leave as UsageError.
 */
#include "Command.h"
#include "DataAccess.h"
#include "app/backup/BackupContents.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveWriter.h"
#include "archive/RestoreStaging.h"
#include "config/Config.h"
#include "store/TDataTable.h"

#include <QDir>

#include <cstdio>
#include <stdexcept>

namespace {

// Being [[noreturn]], it can end a branch where a value would otherwise have to be returned.
[[noreturn]] void failWith(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// Takes --password-stdin, checks that `count` arguments are left and opens the
// archive the first one names. Returns the catalogue key: the digest of the
// password when the archive has one.
QString openArchive(QStringList& args, qsizetype count, const char* usage, ArchiveReader& reader) {
    // Taken before the count check, so --password-stdin is not counted as a positional argument.
    const PasswordSource source = takePasswordSource(args);
    if (args.size() != count)
        throw UsageError(usage);
    if (!reader.open(args.at(0)))
        failWith(reader.error());
    // An archive without a password gives an empty key, and no password is read, even with
    // --password-stdin.
    if (!reader.hasPassword())
        return QString();
    const QString password = readPassword(source, "Archive password: ");
    if (password.isNull())
        failWith(QStringLiteral("the archive is protected by a password; give it with --password-stdin "
                                "or at a terminal"));
    // The reader gives an empty digest when the password does not match.
    const QString digest = reader.digestForPassword(password);
    if (digest.isEmpty())
        failWith(QStringLiteral("wrong password"));
    return digest;
}

int listArchive(QStringList& args) {
    ArchiveReader reader;
    const QString key = openArchive(args, 1, "list needs FILE", reader);
    if (!reader.readCatalogue(key))
        failWith(reader.error());
    QString out;
    // One line per entry: folder and name joined, then packed size and size, separated by tabs.
    // For example, folder "Notes/", name "a.txt" and sizes 120 and 300 give
    // "Notes/a.txt\t120\t300".
    for (const ArchiveEntry& entry : reader.entries())
        out += QStringLiteral("%1%2\t%3\t%4\n")
                   .arg(entry.folder, entry.name)
                   .arg(entry.packedSize)
                   .arg(entry.size);
    writeOut(out);
    return 0;
}

int extractArchive(QStringList& args) {
    ArchiveReader reader;
    const QString key = openArchive(args, 2, "extract needs FILE and DIR", reader);
    QString error;
    // The reader only checks the file and yields the key; RestoreArchive is given the archive path
    // and the key, and it writes into DIR.
    if (!RestoreArchive(args.at(0), args.at(1), key, &error))
        failWith(error);
    return 0;
}

// The installation key of the data folder being backed up; empty when its
// configuration holds none.
QString folderKey(const QString& dataFolder) {
    TDataTable config(QString(), ByteSet{});
    try {
        // Any exception from Load, such as one for a missing or unreadable Config.db, gives an
        // empty key instead of failing the command.
        config.Load(QDir(dataFolder).filePath(QStringLiteral("Config.db")), 0, 0);
    } catch (const std::exception&) {
        return QString();
    }
    // The count check keeps Props from being asked for an index the table does not have.
    return config.PropCount() > cpInstallationKey ? config.Props(cpInstallationKey)->Text() : QString();
}

int writeArchive(QStringList& args) {
    const bool protect = takeFlag(args, QStringLiteral("--protect"));
    const PasswordSource source = takePasswordSource(args);
    // Read first: a password from standard input comes on the line after it.
    const QString givenKey = takeKey(args);
    if (args.size() != 2)
        throw UsageError("write needs FILE and DATADIR");
    // The archive carries the key of the notes it holds: the folder's own.
    const QString key = givenKey.isEmpty() ? folderKey(args.at(1)) : givenKey;
    QString password;
    // With --password-stdin the line is read without a prompt, whether or not --protect is given;
    // --protect alone asks twice at the terminal.
    if (source.fromStdin) {
        password = readPassword(source);
    } else if (protect) {
        password = readPassword(source, "New archive password: ");
        if (password.isNull())
            failWith(QStringLiteral("--protect asks at a terminal; give the password with --password-stdin"));
        if (readPassword(source, "Repeat the password: ") != password)
            failWith(QStringLiteral("the two passwords differ"));
    }
    // A password from standard input counts as given even without --protect.
    const bool passwordGiven = source.fromStdin || protect;
    // Null was handled above; this catches an empty line from standard input.
    if (passwordGiven && password.isEmpty())
        throw UsageError("the password must not be empty");
    if (passwordGiven && key.isEmpty())
        failWith(QStringLiteral("%1 holds no installation key, which an archive with a password needs; give it "
                                "with --key-stdin")
                     .arg(QDir(args.at(1)).filePath(QStringLiteral("Config.db"))));
    // Not while jotctl writes these notes; the running program's own saves are
    // whole files, as for its own backups.
    DataAccess access;
    // The returned access lives to the end of the function, so the lock or the program connection
    // is held while WriteArchive runs.
    try {
        access = ReachDataFolder(args.at(1));
    } catch (const std::runtime_error& e) {
        failWith(QString::fromStdString(e.what()));
    }
    ArchiveFileList list = BackupFileList(args.at(1));
    // The digest is derived from the installation key and the password together, which is why an
    // empty key is refused above.
    const QString digest = passwordGiven ? ArchivePasswordDigest(key, password) : QString();
    QString error;
    QStringList leftOut;
    if (!WriteArchive(args.at(0), args.at(1), digest, list, key, &error, {}, &leftOut))
        failWith(error);
    // WriteArchive reports here the links that point out of the data folder; they are left out,
    // and the command still succeeds.
    for (const QString& link : leftOut)
        std::fprintf(stderr, "jotctl: left out, a link out of the data folder: %s\n", qPrintable(link));
    return 0;
}

// The installation key stands in the trailer as plain text: no password is needed.
int archiveKey(QStringList& args) {
    // --password-stdin is not taken here, so it counts as a second argument and gives the usage
    // error.
    if (args.size() != 1)
        throw UsageError("key needs FILE");
    ArchiveReader reader;
    if (!reader.open(args.at(0)))
        failWith(reader.error());
    if (reader.keyField().isEmpty())
        failWith(QStringLiteral("%1 holds no installation key").arg(args.at(0)));
    writeOut(reader.keyField() + QLatin1Char('\n'));
    return 0;
}

int runArchive(const QStringList& arguments) {
    QStringList args = arguments;
    if (args.isEmpty())
        throw UsageError("missing subcommand");
    const QString sub = args.takeFirst();
    if (sub == QLatin1String("list"))
        return listArchive(args);
    if (sub == QLatin1String("extract"))
        return extractArchive(args);
    if (sub == QLatin1String("write"))
        return writeArchive(args);
    if (sub == QLatin1String("key"))
        return archiveKey(args);
    // Any name other than the four subcommands ends as a UsageError.
    throw UsageError("unknown subcommand " + sub.toStdString());
}

} // namespace

// Registers the group during static initialisation, before main runs.
JOT_COMMAND("archive",
            "archive (list FILE | extract FILE DIR) [--password-stdin] | archive write FILE DATADIR "
            "[--protect | --password-stdin] [--key-stdin] | archive key FILE",
            runArchive);
