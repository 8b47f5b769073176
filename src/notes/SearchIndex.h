#pragma once

#include "notes/TrigramIndex.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class NotesStore;
class TRow;

// The full-text index of every note's caption and body, in memory only: nothing
// of it is ever written anywhere.
//
// Keys are runs of one to three code units of the text as NoteMatcher sees it
// without match case: caption and body joined, each code point upper-cased. For
// a query of up to three units once folded, searched without match case and
// without whole words, the index is the answer (Candidates::Certain): the
// note's folded text holds the query exactly when its list names the note.
// Otherwise it only narrows the candidates and callers confirm each one with the
// matcher on the real text, so their answers are those of a scan. A query with
// a lone surrogate (which can match inside a pair) gets no answer here and is
// scanned.
//
// Locked notes are indexed by caption only; a body that cannot be read cleanly
// (damaged, missing, unreadable, very long) is not indexed and its note is a
// candidate of every query. So is any note the index has not seen: a store that
// got ahead of its notices costs time, never a hit.
//
// Start() builds on a worker thread from a snapshot of the rows, loading the
// categories not yet read one per turn of the event loop; the store's notices
// during the build are replayed once it lands. After that each notice
// updates the index on the spot (one body read per changed note; a row whose
// caption, lock and body file are as indexed is skipped). A failed consistency
// check, a damaged list, or a reset of the category table drops the index and
// builds it again; until it is Ready, Lookup answers nothing and callers scan.
//
// The store and this object belong to one thread (the UI thread).
class SearchIndex : public QObject {
    Q_OBJECT
public:
    // The notes a query may match; those outside it cannot.
    class Candidates {
    public:
        bool Includes(int number) const;
        // Whether the note's caption and body (its caption alone when locked)
        // hold the query without match case nor whole words, known without
        // reading it: a query of up to three units and a note the index read.
        bool Certain(int number) const;

    private:
        friend class SearchIndex;
        const SearchIndex* FIndex = nullptr;
        bool FExact = false;
        std::vector<quint8> FHits; // by note number, within the dense range
        QSet<int> FFarHits;        // beyond it
    };

    explicit SearchIndex(NotesStore& store, QObject* parent = nullptr);
    ~SearchIndex() override; // stops and waits for the worker

    // Builds from the store as it is now (loading every category) and follows
    // its notices from then on. Again: drops what there is and builds anew.
    void Start();
    // Forgets the index and builds it again.
    void Drop();
    bool Ready() const { return FReady; }
    bool Building() const { return FWorker != nullptr; }
    // Percentage of the notes of the build under way read so far; 100 when ready.
    int Progress() const { return FProgress; }
    // For the status line: empty when ready or idle.
    // The status line while building, from `pattern` with %1 for the percentage; empty otherwise.
    QString StatusText(const QString& pattern) const;

    // Whether a query text can be answered here at all.
    static bool Answerable(const QString& what);
    // The candidates for `what`; nothing when not ready, not answerable, or the
    // index turned out damaged (then it is rebuilt).
    std::optional<Candidates> Lookup(const QString& what);

    // Structural check of the lists and that every loaded row is known as it
    // is; drops and rebuilds on failure. False when it failed.
    bool CheckConsistency();

    // Worker threads a build uses (default: the ideal thread count).
    void SetThreadCount(int count) { FThreads = qMax(1, count); }
    // Runs the event loop until no build is under way (tests, tools).
    void WaitForReady();

    qint64 ByteCount() const;
    int IndexedNotes() const { return int(FEntries.size()); }
    // Test hooks: spoils the lists as a memory fault would; makes the next
    // `count` builds stop half-way as if they had run out of memory.
    void DamageForTest();
    void FailBuildsForTest(int count) { FBuildsToFail = count; }

signals:
    void progressChanged(int percent);
    void readyChanged(bool ready);

private:
    enum class Kind : quint8 { Text, CaptionOnly, Unindexed };
    struct Stamp {
        size_t caption = 0;
        size_t fileName = 0;
        qint64 size = -1, modified = 0, inode = 0;
        bool locked = false;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        quint32 doc = 0;
        Kind kind = Kind::Unindexed;
        Stamp stamp;
    };
    struct NoteKeys;
    struct Built;
    struct Job;

    void startBuild();
    // Takes the rows of category `from` on (loading them), then starts the worker.
    void gather(quint64 generation, int from);
    void stopWorker();
    void landed(quint64 generation);
    void reportProgress(quint64 generation, int percent);
    void indexRow(const TRow* row);
    void indexTable(int typeIndex);
    void noteTouched(int typeIndex, int row);
    void retire(const Entry& entry);
    void setEntry(int number, const Entry& entry);
    void resetStatus();
    void rebuildWhenStale();
    void catchUp();
    bool needsScan(int number) const;

    NotesStore& FStore;
    TrigramIndex FLists;
    QHash<int, Entry> FEntries; // by note number
    // What a search asks of every row, by note number: 0 unseen, 1 indexed,
    // 2 scanned. A flat array: the hash above costs a cache miss a row.
    std::vector<quint8> FStatus;
    std::vector<int> FDocNumbers; // by document id; -1 once replaced
    qint64 FStale = 0;            // documents replaced or removed since the build
    bool FReady = false;
    int FProgress = 0;
    int FThreads = 0;
    quint64 FGeneration = 0;
    int FFailedBuilds = 0;
    int FBuildsToFail = 0;
    std::shared_ptr<Job> FWorker;
    std::unique_ptr<std::thread> FThread;
    QSet<int> FTouchedDuringBuild;
    bool FResetDuringBuild = false;
    mutable QSet<int> FStrays; // rows met by Includes that the index has not seen
    bool FCatchUpQueued = false;
    bool FRebuildQueued = false;
};
