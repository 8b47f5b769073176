#pragma once

#include "notes/NoteMatcher.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <memory>

class NotesStore;
class SearchIndex;
class TDataTable;

struct NoteSearchOptions {
    bool allCategories = true; // every category not deleted, else the current one
    bool includeBody = true;   // caption and body joined; locked notes by caption only
    bool matchCase = false;
    bool wholeWord = false;
};

// Finds the notes whose caption (and body) holds a text, and appends copies of
// their rows to a results table, cell 18 naming the category.
//
// Bodies are read and deciphered on worker threads; the hits are appended on
// the thread of this object, in category and row order, as soon as every note
// before them has been tested, so the table always holds a prefix of the
// complete result. A new Start or Cancel ends the search under way: nothing of
// it reaches the table afterwards.
//
// With a ready search index only its candidates are read and tested; the hits,
// their order and the prefix guarantee are those of the full scan. Progress and
// Total() then count the candidates.
//
// The store, its tables and the results table belong to this object's thread;
// the workers see copies of the captions and body paths only. A note removed
// from its category while the search runs is left out.
class NotesSearch : public QObject {
    Q_OBJECT
public:
    // Above this many notes in scope progress is reported.
    static constexpr int GaugeThreshold = 200;

    explicit NotesSearch(NotesStore& store, QObject* parent = nullptr);
    ~NotesSearch() override; // cancels and waits for the workers

    // An empty results table for the notes' rows.
    std::unique_ptr<TDataTable> NewResultsTable() const;

    // Empties `results` and searches into it; false (and nothing started) for an
    // empty text. The table must stay until the search finishes or is cancelled.
    bool Start(const QString& what, const NoteSearchOptions& options, TDataTable* results);
    void Cancel();
    // Runs the event loop until the search under way has finished (tests, tools).
    void WaitForFinished();
    void SetThreadCount(int count);
    // Narrows each search to the index's candidates while it is ready (null:
    // always scan). The index must outlive this object or be unset first.
    void SetIndex(SearchIndex* index) { FIndex = index; }

    bool Running() const { return FJob != nullptr; }
    int Total() const { return FTotal; }
    int Processed() const { return FReleased; }
    int Hits() const { return FHits; }
    // Bodies that could not be read; their notes were searched by caption.
    int Unreadable() const { return FUnreadable; }
    bool GaugeShown() const { return FTotal > GaugeThreshold; }

    // The test of one note, for callers that search a single note themselves.
    static bool TestNote(const NoteMatcher& matcher, const QString& caption, const QString& body);

signals:
    // Rounded percentage of the notes tested, when the gauge is shown.
    void progress(int percent);
    // Hits were appended (count: the table's rows of this search so far).
    void hitsAdded(int count);
    void finished();

private:
    struct Job;
    void release(quint64 generation);

    NotesStore& FStore;
    SearchIndex* FIndex = nullptr;
    QThreadPool FPool;
    std::shared_ptr<Job> FJob;
    TDataTable* FResults = nullptr;
    quint64 FGeneration = 0;
    int FTotal = 0;
    int FReleased = 0;
    int FHits = 0;
    int FUnreadable = 0;
    int FPercent = -1;
};
