/*
 * Turns a note query into a list of notes to test, drawn from the search index's candidates, and
 * hands it to TestNotes or TestNotesLater with a matcher built from the query. gather decides
 * whether the index can answer; when it returns false, Find and FindLater pass the whole query to
 * the fallback finder instead.
 */
#include "notes/IndexedNoteFinder.h"

#include "notes/CategoryRow.h"
#include "notes/NoteMatcher.h"
#include "notes/NoteRow.h"
#include "notes/NoteTests.h"
#include "notes/NotesStore.h"
#include "notes/SearchIndex.h"
#include "store/TDataTable.h"

#include <QThread>

IndexedNoteFinder::IndexedNoteFinder(NotesStore& store, SearchIndex& index, NoteFinder& fallback)
    : FStore(store), FIndex(index), FFallback(fallback) {}

bool IndexedNoteFinder::gather(const NoteQuery& query, std::vector<NoteTestItem>* items) {
    TDataTable& types = FStore.TypeDT();
    const bool oneCategory = query.category >= 0;
    // A negative category means all categories; a named one that is out of range or deleted goes
    // to the fallback.
    if (oneCategory &&
        (query.category >= types.ItemCount() || CategoryRow(types.Items(query.category)).deleted()))
        return false;
    const std::optional<SearchIndex::Candidates> candidates = FIndex.Lookup(query.text);
    // No candidate set means the index cannot answer this text.
    if (!candidates)
        return false;
    // Only a query without matchCase and wholeWord may take the index's certain answers as they
    // stand.
    const bool trustIndex = !query.matchCase && !query.wholeWord;
    const int first = oneCategory ? query.category : 0;
    const int last = oneCategory ? query.category : types.ItemCount() - 1;
    for (int t = first; t <= last; ++t) {
        if (CategoryRow(types.Items(t)).deleted())
            continue;
        TDataTable* notes = FStore.CreateFileDT(t);
        // A null table from CreateFileDT skips that category.
        for (int i = 0; notes && i < notes->ItemCount(); ++i) {
            const TRow* row = notes->Items(i);
            const NoteRow note(row);
            const int number = note.number();
            // Locked notes by caption only, as the search panel does.
            if (!note.locked() && !candidates->Includes(number))
                continue;
            NoteTestItem item;
            item.number = number;
            item.category = t;
            item.caption = note.caption();
            item.certain = trustIndex && !note.locked() && candidates->Certain(number);
            // Only unlocked notes not marked certain get a body path; locked and certain ones
            // carry none.
            if (!note.locked() && !item.certain)
                item.path = FStore.BodyPath(row);
            items->push_back(std::move(item));
        }
    }
    return true;
}

std::vector<NoteHit> IndexedNoteFinder::Find(const NoteQuery& query) {
    std::vector<NoteTestItem> items;
    if (!gather(query, &items))
        return FFallback.Find(query);
    // Testing uses as many threads as the machine suggests, at least one.
    return TestNotes(items, NoteMatcher(query.text, query.matchCase, query.wholeWord), FStore.InstallationKey(),
                     qMax(1, QThread::idealThreadCount()));
}

void IndexedNoteFinder::FindLater(const NoteQuery& query, QObject* context, Done done) {
    std::vector<NoteTestItem> items;
    if (!gather(query, &items)) {
        FFallback.FindLater(query, context, std::move(done));
        return;
    }
    TestNotesLater(std::move(items), NoteMatcher(query.text, query.matchCase, query.wholeWord),
                   FStore.InstallationKey(), qMax(1, QThread::idealThreadCount()), context, std::move(done));
}
