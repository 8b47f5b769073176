#pragma once

#include "notes/NoteFinder.h"

#include <vector>

class NotesStore;
class SearchIndex;
struct NoteTestItem;

// Answers from the search index, confirming each candidate with the matcher on
// the note's real text on every core (a short query without options needs no
// confirming: the index holds its answer); asks `fallback` (a scan) whenever the index is not
// ready or cannot answer the query, and for a category that is not a live one.
// Locked notes are searched by caption only, as the search panel does. The UI
// thread, like the store.
class IndexedNoteFinder : public NoteFinder {
public:
    IndexedNoteFinder(NotesStore& store, SearchIndex& index, NoteFinder& fallback);

    std::vector<NoteHit> Find(const NoteQuery& query) override;
    void FindLater(const NoteQuery& query, QObject* context, Done done) override;

private:
    // The notes to test; false when the index cannot answer (the fallback then does).
    bool gather(const NoteQuery& query, std::vector<NoteTestItem>* items);

    NotesStore& FStore;
    SearchIndex& FIndex;
    NoteFinder& FFallback;
};
