/*
 * Picks the folders the note file dialogs open in from plain strings and the file system: each
 * candidate is tested with isFolder in order, the first existing one wins, and a fixed folder is
 * the last resort.
 */
#include "notes/DialogFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

// An empty path is refused before QFileInfo sees it, so an unset folder never counts as existing.
bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString SaveAsStartPath(const QString& lastFolder, const QString& documents, const QString& fileName) {
    QString folder = isFolder(lastFolder) ? lastFolder : isFolder(documents) ? documents : QDir::homePath();
    // Adds the separator only when missing, so "/home/a/" and "/home/a" with "n.txt" both give
    // "/home/a/n.txt".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + fileName;
}

QString FolderOf(const QString& file) {
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

QString ProgramChooserFolder(const QString& currentProgram) {
    const QString folder = FolderOf(currentProgram);
    return isFolder(folder) ? folder : QStringLiteral("/usr/bin");
}

QStringList ProgramFolders(const QString& home) {
    QStringList folders;
    const QString candidates[] = {QStringLiteral("/usr/bin"),         QStringLiteral("/usr/local/bin"),
                                  QStringLiteral("/opt"),             home + QStringLiteral("/.local/bin"),
                                  home + QStringLiteral("/bin"),      home + QStringLiteral("/Applications")};
    for (const QString& folder : candidates)
        if (isFolder(folder))
            folders << folder;
    return folders;
}
