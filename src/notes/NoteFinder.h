#pragma once

#include <QString>
#include <functional>
#include <vector>

class QObject;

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
    using Done = std::function<void(std::vector<NoteHit>)>;

    virtual ~NoteFinder() = default;
    virtual std::vector<NoteHit> Find(const NoteQuery& query) = 0;
    // The same answer, with the bodies read and tested on workers: `done` gets it
    // on the thread of `context` (through its event loop), never once that is
    // gone. The store's thread only, as Find. By default Find's answer, posted.
    virtual void FindLater(const NoteQuery& query, QObject* context, Done done);
};
