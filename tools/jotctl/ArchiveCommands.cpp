#include "Command.h"
#include "archive/BackupArchive.h"

#include <cstdio>
#include <stdexcept>

namespace {

[[noreturn]] void failWith(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// Takes --password, checks that `count` arguments are left and opens the
// archive the first one names. Returns the catalogue key: the digest of the
// password when the archive has one.
QString openArchive(QStringList& args, qsizetype count, const char* usage, ArchiveReader& reader) {
    const bool passwordGiven = args.contains(QStringLiteral("--password"));
    const QString password = takeOption(args, QStringLiteral("--password"));
    if (args.size() != count)
        throw UsageError(usage);
    if (!reader.open(args.at(0)))
        failWith(reader.error());
    if (!reader.hasPassword())
        return QString();
    if (!passwordGiven)
        failWith(QStringLiteral("the archive is protected by a password; give --password"));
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
    if (!RestoreArchive(args.at(0), args.at(1), key, &error))
        failWith(error);
    return 0;
}

int writeArchive(QStringList& args) {
    const bool passwordGiven = args.contains(QStringLiteral("--password"));
    const QString password = takeOption(args, QStringLiteral("--password"));
    const QString key = takeOption(args, QStringLiteral("--key"));
    if (args.size() != 2)
        throw UsageError("write needs FILE and DATADIR");
    if (passwordGiven && password.isEmpty())
        throw UsageError("the password must not be empty");
    ArchiveFileList list = BackupFileList(args.at(1));
    const QString digest = passwordGiven ? ArchivePasswordDigest(key, password) : QString();
    QString error;
    QStringList leftOut;
    if (!WriteArchive(args.at(0), args.at(1), digest, list, key, &error, {}, &leftOut))
        failWith(error);
    for (const QString& link : leftOut)
        std::fprintf(stderr, "jotctl: left out, a link out of the data folder: %s\n", qPrintable(link));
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
    throw UsageError("unknown subcommand " + sub.toStdString());
}

} // namespace

JOT_COMMAND("archive",
            "archive (list FILE | extract FILE DIR) [--password P] | archive write FILE DATADIR [--password "
            "P] [--key K]",
            runArchive);
