/*
 * Holds the window-free rules of the backup dialog. The folder helpers turn typed or default paths
 * into ones ending in "/". NewArchiveName and ListArchives share the edition name followed by
 * "_Data", so the archives made here are the ones listed. MakeArchiveList builds lines and names
 * side by side, with entry 0 for a new backup, and ArchiveListSelection and ButtonStatesFor turn a
 * line index into what the dialog enables.
 */
#include "app/backup/BackupRules.h"

#include "app/Global.h"
#include "util/DateTimeFormat.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

QString DefaultBackupFolder(const QString& documents, const QString& home) {
    const QString base = documents.isEmpty() ? home : documents;
    return WithSlash(WithSlash(base) + EditionName + QStringLiteral(" Backups"));
}

QString TypedBackupFolder(const QString& text, const QString& home) {
    QString folder = text.trimmed();
    if (folder.isEmpty())
        return {};
    // Only "~" alone or "~/..." is expanded. "~x" is treated as relative and becomes home + "/~x".
    if (folder == u'~' || folder.startsWith(QLatin1String("~/")))
        folder = home + folder.mid(1);
    else if (QDir::isRelativePath(folder)) // not the folder the program happened to start in
        folder = home + u'/' + folder;
    return WithSlash(QDir::cleanPath(folder));
}

QString NewArchiveName(const QString& folder, const QDate& day) {
    const QString stem = EditionName + QStringLiteral("_Data_") + day.toString(QStringLiteral("yyyy_MM_dd"));
    const QDir dir(folder);
    QString name = stem + QStringLiteral(".bak");
    // Example: when stem.bak and stem_1.bak exist, n tries 1 and then 2 and returns stem_2.bak.
    for (int n = 1; QFileInfo::exists(dir.filePath(name)); ++n)
        name = stem + QStringLiteral("_%1.bak").arg(n);
    return name;
}

QStringList ListArchives(const QString& folder) {
    QStringList names;
    if (folder.isEmpty())
        return names;
    const QString mark = EditionName + QStringLiteral("_Data");
    for (const QString& name : ListFiles(folder, QStringLiteral("bak"), false))
        if (name.contains(mark))
            names.append(name);
    // The fixed-width yyyy_MM_dd date makes descending name order newest first. Within one day,
    // '_' sorts above '.', so the numbered copies come before the plain name, and "_10" falls
    // between "_1" and "_2".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) > 0;
    });
    return names;
}

QString ArchiveLine(const QString& name, qint64 size, const QString& written) {
    return name.left(ArchiveLineNameWidth).leftJustified(ArchiveLineNameWidth) +
           (written.isEmpty() ? QString() : written + QStringLiteral("  ")) + QStringLiteral("( ") +
           SizeText(size) + QStringLiteral(" )");
}

ArchiveList MakeArchiveList(const QString& folder, const QString& newBackupLine, const DateTimeFormat& format) {
    ArchiveList list;
    list.lines.append(newBackupLine);
    list.names.append(QString());
    const QDir dir(folder);
    const QString pattern = format.shortDateFormat() + QStringLiteral(" hh:nn");
    for (const QString& name : ListArchives(folder)) {
        const QDateTime written = FileDate(dir.filePath(name), FileWritten);
        list.lines.append(ArchiveLine(name, FileSize(dir.filePath(name)),
                                      written.isValid() ? format.format(pattern, written) : QString()));
        list.names.append(name);
    }
    return list;
}

int ArchiveListSelection(const ArchiveList& list, const QString& wanted, int previous) {
    if (!wanted.isEmpty()) {
        // The search starts at 1, so the empty name of entry 0 never matches.
        const qsizetype at = list.names.indexOf(wanted, 1);
        if (at > 0)
            return static_cast<int>(at);
    }
    if (previous < 0)
        return 0;
    if (previous < list.lines.size())
        return previous;
    // Example: previous 5 after a refill to 3 lines gives 2. MakeArchiveList always has entry 0,
    // so the result is never below 0 for its lists.
    return static_cast<int>(list.lines.size()) - 1;
}

BackupButtonStates ButtonStatesFor(int selected) {
    BackupButtonStates states;
    // A selection of -1 or 0 both allow only a backup.
    states.recover = selected > 0;
    states.remove = states.recover;
    states.backup = !states.recover;
    return states;
}
