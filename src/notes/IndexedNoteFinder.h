#pragma once

#include "notes/NoteFinder.h"

class NotesStore;
class SearchIndex;

// Answers from the search index, confirming each candidate with the matcher on
// the note's real text; asks `fallback` (a scan) whenever the index is not
// ready or cannot answer the query, and for a category that is not a live one.
// Locked notes are searched by caption only, as the search panel does. The UI
// thread, like the store.
class IndexedNoteFinder : public NoteFinder {
public:
    IndexedNoteFinder(NotesStore& store, SearchIndex& index, NoteFinder& fallback);

    std::vector<NoteHit> Find(const NoteQuery& query) override;

private:
    NotesStore& FStore;
    SearchIndex& FIndex;
    NoteFinder& FFallback;
};
