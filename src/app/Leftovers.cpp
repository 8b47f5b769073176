/*
 * Clears what an interrupted atomic save or restore leaves behind. RemoveLeftovers first gathers
 * the restore staging folders beside the data folder, using IsRestoreLeftover with the data
 * folder's own name. If the data folder is missing, it moves the newest ".old" folder back into
 * place, and stops if that fails. Otherwise it removes stale staging folders and then walks the
 * data tree for atomic-save temporaries matched by IsAtomicSaveLeftover. Age is tested against the
 * cutoff by olderThan, and noteOutcome files every removal attempt in the LeftoverReport.
 * RemoveEditLeftovers separately removes the files in the edit folder whose names
 * IsExternalTempFileName accepts.
 */
#include "app/Leftovers.h"

#include "notes/NoteEditorRules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// mkstemp and mkdtemp fill the six X of their template with letters and digits.
const QString kRandomPart = QStringLiteral("[A-Za-z0-9]{6}");

// Each attempted path goes into exactly one list, chosen by whether its removal succeeded.
void noteOutcome(LeftoverReport& report, const QString& path, bool removed) {
    (removed ? report.removed : report.failed).append(path);
}

// The test is strict, so an entry last modified exactly at the cutoff is kept.
bool olderThan(const QFileInfo& info, const QDateTime& cutoff) {
    return info.lastModified() < cutoff;
}

} // namespace

bool IsAtomicSaveLeftover(const QString& fileName) {
    // Compiled once and shared by all calls. Anchored at both ends, so "a.txt.tmp-a1B2c3" and
    // ".tmp-a1B2c3" match, but "a.txt.tmp-a1B2c3.bak" and a five-character tail do not.
    static const QRegularExpression pattern(QStringLiteral("^.*\\.tmp-") + kRandomPart + QLatin1Char('$'));
    return pattern.match(fileName).hasMatch();
}

bool IsRestoreLeftover(const QString& folderName, const QString& dataFolderName) {
    // Built on each call because the data folder's name is part of the pattern. escape keeps dots
    // in that name literal. For "notes", ".notes.restore-Ab12Cd" and ".notes.restore-Ab12Cd.old"
    // match, while "notes.restore-Ab12Cd" without the leading dot does not.
    const QRegularExpression pattern(QStringLiteral("^\\.") + QRegularExpression::escape(dataFolderName) +
                                     QStringLiteral("\\.restore-") + kRandomPart +
                                     QStringLiteral("(\\.old)?$"));
    return pattern.match(folderName).hasMatch();
}

LeftoverReport RemoveLeftovers(const QString& dataFolder, const QDateTime& cutoff) {
    LeftoverReport report;
    // Made absolute and cleaned so that a relative path or a trailing slash still yields a real
    // name and parent: "data/" becomes ".../data", whose fileName is "data".
    const QString data = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    const QString dataName = QFileInfo(data).fileName();
    const QDir parent = QFileInfo(data).dir();

    QList<QFileInfo> stages;
    // Hidden entries are needed because staging names start with a dot. Symlinks are left out, so
    // a link bearing a staging name is never followed or removed.
    const QFileInfoList siblings =
        parent.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& info : siblings)
        if (IsRestoreLeftover(info.fileName(), dataName))
            stages.append(info);

    if (!QFileInfo::exists(data)) {
        QList<QFileInfo> moved;
        for (const QFileInfo& info : stages)
            if (info.fileName().endsWith(QStringLiteral(".old")))
                moved.append(info);
        // Newest first by modification time, so moved.first() is the copy most recently moved
        // aside; the cutoff plays no part in this choice.
        std::sort(moved.begin(), moved.end(),
                  [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
        // After a successful rename the folder is dropped from stages, so the removal loop below
        // cannot delete the data just put back.
        if (!moved.isEmpty() && QDir().rename(moved.first().absoluteFilePath(), data)) {
            report.movedBack = moved.first().absoluteFilePath();
            stages.removeOne(moved.first());
        }
        // Without a data folder nothing else is certain to be debris: keep the rest.
        if (!QFileInfo::exists(data))
            return report;
    }

    // Every remaining stage, ".old" ones included, goes only once it is older than the cutoff; a
    // younger one may belong to a restore still running.
    for (const QFileInfo& info : stages) {
        if (!olderThan(info, cutoff))
            continue;
        // removeRecursively reports false when anything is left, so a partly removed folder is
        // recorded as failed.
        noteOutcome(report, info.absoluteFilePath(), QDir(info.absoluteFilePath()).removeRecursively());
    }

    // Links are not followed: only what lies in our own tree is ours to remove.
    QDirIterator it(data, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    // Only files are matched, at any depth, so a directory bearing a temporary's name stays.
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!IsAtomicSaveLeftover(info.fileName()) || !olderThan(info, cutoff))
            continue;
        noteOutcome(report, info.absoluteFilePath(), QFile::remove(info.absoluteFilePath()));
    }
    return report;
}

LeftoverReport RemoveEditLeftovers(const QString& editFolder) {
    LeftoverReport report;
    // An empty path would give a QDir on the current directory, so nothing is searched.
    if (editFolder.isEmpty())
        return report;
    const QDir folder(editFolder);
    // Links too (the link goes, never what it points to): whatever bears such a name here is ours.
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::System | QDir::Hidden)) {
        // Only the entry's own name is tested; every other file in the folder is left alone.
        if (!IsExternalTempFileName(info.fileName()))
            continue;
        noteOutcome(report, info.absoluteFilePath(), QFile::remove(info.absoluteFilePath()));
    }
    return report;
}
