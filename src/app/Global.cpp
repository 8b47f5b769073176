#include "app/Global.h"

#include <QDir>
#include <QStandardPaths>

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

AppFolders MakeFolders(const QString& programFolder) {
    AppFolders folders;
    folders.program = WithSlash(QDir::cleanPath(programFolder));
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) {
        base = qEnvironmentVariable("XDG_DATA_HOME");
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    folders.user = WithSlash(QDir::cleanPath(base)) + EditionName + QLatin1Char('/');
    folders.data = folders.user + QStringLiteral("Data/");
    return folders;
}

QStringList ModuleFolderSet(const AppFolders& folders) {
    return {folders.data, folders.data + QStringLiteral("Text/")};
}
