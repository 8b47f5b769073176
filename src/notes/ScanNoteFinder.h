#pragma once

#include "notes/NoteFinder.h"

class NotesStore;

// Answers a search by reading and testing every note in scope: the search
// panel's test (NotesSearch::TestNote) and its rules, the bodies deciphered and
// tested on every core. Deleted categories are never searched; a locked note by
// its caption only, even with the unlock key at hand; a body that cannot be
// read counts as empty text. A category outside the table or deleted gives no
// hits; callers that must tell that apart check it first.
//
// For one-shot callers (the request channel, jotctl) and as the fallback of an
// index. The store must outlive the finder; its thread only.
class ScanNoteFinder : public NoteFinder {
public:
    explicit ScanNoteFinder(NotesStore& store) : FStore(store) {}

    std::vector<NoteHit> Find(const NoteQuery& query) override;
    void FindLater(const NoteQuery& query, QObject* context, Done done) override;
    // Threads to test on (default: the ideal thread count).
    void SetThreadCount(int count) { FThreads = count; }

private:
    int threads() const;

    NotesStore& FStore;
    int FThreads = 0;
};
