#pragma once

#include "notes/NoteFinder.h"
#include "notes/NoteMatcher.h"

#include <QString>
#include <functional>
#include <vector>

class QObject;

// One note of a one-shot search, copied off the store so that threads other
// than the store's can test it.
struct NoteTestItem {
    int number = -1;
    int category = -1;
    QString caption;
    QString path;         // the body file; empty: caption only (locked, or known)
    bool certain = false; // a hit already known (from the index): nothing to read
};

// The hits among `items`, in their order: each body read and deciphered with
// `key` as the search panel reads it (missing or damaged: empty text) and
// tested with `matcher`, on up to `threads` threads, the caller's among them.
std::vector<NoteHit> TestNotes(const std::vector<NoteTestItem>& items, const NoteMatcher& matcher,
                               const QString& key, int threads);

// The same on a worker; `done` gets the hits on the thread of `context`, and
// never once `context` is gone.
void TestNotesLater(std::vector<NoteTestItem> items, const NoteMatcher& matcher, const QString& key, int threads,
                    QObject* context, std::function<void(std::vector<NoteHit>)> done);
