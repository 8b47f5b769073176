#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// What a process killed mid-write leaves behind, cleared at start before anything
// reads the data folder:
// - the temporary file of an atomic save, "<name>.tmp-XXXXXX" (or ".tmp-XXXXXX" for
//   a name near the length limit), anywhere in the data folder tree;
// - the staging folder of a restore, ".<data>.restore-XXXXXX" beside the data folder,
//   and the old data folder moved aside as ".<data>.restore-XXXXXX.old". When the
//   data folder itself is missing, the newest ".old" one is the user's data that a
//   crash left moved aside: it is moved back instead of being removed.
// Only entries last modified before `cutoff` are removed, so that a save or restore
// still running in another process (jotctl, the companion) is not cut short.
struct LeftoverReport {
    QStringList removed;
    QStringList failed; // matched but could not be removed
    QString movedBack;  // the folder moved back into place as the data folder
};

LeftoverReport RemoveLeftovers(const QString& dataFolder, const QDateTime& cutoff);

// Names as the writers make them; exposed for tests.
bool IsAtomicSaveLeftover(const QString& fileName);
bool IsRestoreLeftover(const QString& folderName, const QString& dataFolderName);

// The files of external editing a killed or crashed program left in `editFolder`
// (see PrivateEditFolder): each holds a note's text, perhaps a locked one's. Only
// names as the editor makes them go; nothing else there is touched.
LeftoverReport RemoveEditLeftovers(const QString& editFolder);
