#include "notes/IndexedNoteFinder.h"

#include "notes/CategoryRow.h"
#include "notes/NoteMatcher.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "notes/SearchIndex.h"
#include "store/TDataTable.h"

IndexedNoteFinder::IndexedNoteFinder(NotesStore& store, SearchIndex& index, NoteFinder& fallback)
    : FStore(store), FIndex(index), FFallback(fallback) {}

std::vector<NoteHit> IndexedNoteFinder::Find(const NoteQuery& query) {
    TDataTable& types = FStore.TypeDT();
    const bool oneCategory = query.category >= 0;
    if (oneCategory &&
        (query.category >= types.ItemCount() || CategoryRow(types.Items(query.category)).deleted()))
        return FFallback.Find(query);
    const std::optional<SearchIndex::Candidates> candidates = FIndex.Lookup(query.text);
    if (!candidates)
        return FFallback.Find(query);

    const NoteMatcher matcher(query.text, query.matchCase, query.wholeWord);
    std::vector<NoteHit> hits;
    const int first = oneCategory ? query.category : 0;
    const int last = oneCategory ? query.category : types.ItemCount() - 1;
    for (int t = first; t <= last; ++t) {
        if (CategoryRow(types.Items(t)).deleted())
            continue;
        TDataTable* notes = FStore.CreateFileDT(t);
        for (int i = 0; notes && i < notes->ItemCount(); ++i) {
            const TRow* row = notes->Items(i);
            const NoteRow note(row);
            // Locked notes by caption only, as the search panel does.
            if (note.locked()) {
                if (matcher.Matches(note.caption(), QString()))
                    hits.push_back({note.number(), t, note.caption()});
                continue;
            }
            if (!candidates->Includes(note.number()))
                continue;
            const BodyRead body = FStore.ReadTextBody(row);
            if (matcher.Matches(note.caption(), body.readable() ? body.text : QString()))
                hits.push_back({note.number(), t, note.caption()});
        }
    }
    return hits;
}
