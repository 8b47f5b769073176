#pragma once

#include <QString>
#include <vector>

// One search, answered at once: for the request channel and jotctl.
struct NoteQuery {
    QString text;
    bool matchCase = false;
    bool wholeWord = false;
    int category = -1; // -1: every category that is not deleted
};

struct NoteHit {
    int number = -1;   // cell 11
    int category = -1; // the category's row index
    QString caption;
};

// Finds the notes whose caption and body hold a text, in category and row
// order, with the same answers as the search panel (locked notes by caption
// only).
class NoteFinder {
public:
    virtual ~NoteFinder() = default;
    virtual std::vector<NoteHit> Find(const NoteQuery& query) = 0;
};
