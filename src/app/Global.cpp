#include "app/Global.h"

#include <QDir>

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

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
