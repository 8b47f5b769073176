#include "notes/ScanNoteFinder.h"

#include "crypto/ProtectedFile.h"
#include "notes/CategoryRow.h"
#include "notes/NoteMatcher.h"
#include "notes/NoteRow.h"
#include "notes/NotesSearch.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"

std::vector<NoteHit> ScanNoteFinder::Find(const NoteQuery& query) {
    std::vector<NoteHit> hits;
    if (query.text.isEmpty())
        return hits;
    const NoteMatcher matcher(query.text, query.matchCase, query.wholeWord);
    const QString key = FStore.InstallationKey();
    TDataTable& types = FStore.TypeDT();
    for (int t = 0; t < types.ItemCount(); ++t) {
        if ((query.category >= 0 && t != query.category) || CategoryRow(types.Items(t)).deleted())
            continue;
        TDataTable* notes = FStore.CreateFileDT(t);
        if (!notes)
            continue;
        for (int i = 0; i < notes->ItemCount(); ++i) {
            const TRow* row = notes->Items(i);
            const NoteRow note(row);
            QString body;
            if (!note.locked()) {
                const QString path = FStore.BodyPath(row);
                // Read as the panel reads: a missing body is empty, a damaged one too.
                if (!path.isEmpty() && ReadProtectedFile(path, key, false, &body) != ProtectedFileStatus::Ok)
                    body.clear();
            }
            if (NotesSearch::TestNote(matcher, note.caption(), body))
                hits.push_back({note.number(), t, note.caption()});
        }
    }
    return hits;
}
