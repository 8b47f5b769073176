/*
 * Builds the file lists for archives of the data folder and writes the fault dump with the first
 * of them. Each folder path is normalised to forward slashes ending in "/". Files are then listed
 * folder by folder and extension by extension, so a backup starts with exactly the fault dump's
 * entries.
 */
#include "app/backup/BackupContents.h"

#include "archive/ArchiveWriter.h"
#include "util/FileUtils.h"

#include <QDir>

namespace {

QString withSlash(const QString& folder) {
    return WithSlash(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
}

void listInto(ArchiveFileList& list, const QString& dataFolder, const QString& folder,
              const QStringList& extensions) {
    // Each extension is listed in turn, so all "db" files of a folder come before its "dat" files.
    // Entries keep the folder as the archive names it ("Text\"), while the listing reads it
    // through ArchivePathOnDisk.
    for (const QString& ext : extensions)
        for (const QString& name : ListFiles(dataFolder + ArchivePathOnDisk(folder), ext, false))
            list.append({folder, name, 0, 0, false});
}

} // namespace

ArchiveFileList FaultDumpFileList(const QString& dataFolder) {
    const QString data = withSlash(dataFolder);
    ArchiveFileList list;
    // Modules 0 (the data folder) and 1 (notes); the others are not built in this edition.
    for (const QString& folder : {QString(), QStringLiteral("Text\\")})
        listInto(list, data, folder, {QStringLiteral("db"), QStringLiteral("dat")});
    return list;
}

ArchiveFileList BackupFileList(const QString& dataFolder) {
    const QString data = withSlash(dataFolder);
    // The folder is normalised here and again in FaultDumpFileList, which leaves it unchanged.
    ArchiveFileList list = FaultDumpFileList(data);
    for (const QString& folder : {QStringLiteral("TextFiles\\"), QStringLiteral("ImageFiles\\")})
        listInto(list, data, folder, {QStringLiteral("*")});
    return list;
}

QString FaultDumpFileName() {
    return withSlash(QDir::homePath()) + QStringLiteral("Jotfolio.bug");
}

bool MakeFaultDump(const QString& dataFolder, QString* error) {
    ArchiveFileList list = FaultDumpFileList(dataFolder);
    return WriteArchive(FaultDumpFileName(), dataFolder, QString(), list, QString(), error);
}
