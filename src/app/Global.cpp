/*
 * Builds the program, user and data folders from the executable's folder and the environment, and
 * lists the module data folders.
 */
#include "app/Global.h"

#include "util/FileUtils.h"

#include <QDir>

AppFolders MakeFolders(const QString& programFolder) {
    AppFolders folders;
    folders.program = WithSlash(QDir::cleanPath(programFolder));
    folders.user = UserFolderFor(EditionName);
    folders.data = folders.user + QStringLiteral("Data/");
    return folders;
}

QStringList ModuleFolderSet(const AppFolders& folders) {
    return {folders.data, folders.data + QStringLiteral("Text/")};
}
