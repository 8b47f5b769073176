/*
 * Loads and saves a collection as UTF-8 text. Load clears and refills it inside a cmLoad bracket,
 * then clears the changed flag; Save writes ToString atomically, and only when the collection or
 * its property row has changed.
 */
#include "store/DataTableSupport.h"
#include "store/TDataTables.h"
#include "util/AtomicFile.h"

#include <QFile>

// Collection files are plain UTF-8 text, never enciphered.

bool TDataTables::Load(const QString& sFileName, int Mode) {
    FFileName = sFileName;
    bool ok = true;
    bracket(this, cmLoad, [&] {
        Clear();
        QFile file(sFileName);
        // A missing file is not an error: the collection stays empty and Load returns true.
        if (file.exists()) {
            ok = file.open(QIODevice::ReadOnly) && LoadFromStream(file, Mode);
        }
    });
    SetDataChanged(false);
    return ok;
}

bool TDataTables::Save(const QString& sFileName, int) {
    const QString name = sFileName.isEmpty() ? FFileName : sFileName;
    if (name.isEmpty())
        return false;
    // Nothing to write counts as success, so repeated saves of an unchanged collection never touch
    // the file.
    if (!FDataChanged && !FPropertyRow->DataChanged())
        return true;
    if (!WriteFileAtomic(name, ToString().toUtf8()))
        return false;
    SetDataChanged(false);
    return true;
}
