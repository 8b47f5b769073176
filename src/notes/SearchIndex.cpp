/*
 * Keeps a trigram index of note captions and bodies so a search can skip notes that cannot match.
 * A build gathers the rows on the UI thread, one unloaded table per event-loop turn, then derives
 * the keys on a worker thread in batches; landed() swaps the result in only while its generation
 * is still the current one. After that, store signals index single rows again through indexRow,
 * which compares a Stamp of caption, file name, file size, time, inode and lock state against the
 * entry. Replaced documents are marked -1 in FDocNumbers and counted in FStale, and past a
 * threshold a fresh build is queued. Lookup turns a query into candidates, and needsScan tells
 * which notes the caller must still scan, queueing unknown numbers for catchUp.
 */
#include "notes/SearchIndex.h"

#include "crypto/ProtectedFile.h"
#include "notes/CategoryRow.h"
#include "notes/NoteMatcher.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <system_error>

namespace {

// Bodies whose file is larger are left to the scan: one such note would cost
// more memory than thousands of ordinary ones.
constexpr qint64 kLargestIndexedFile = 2 * 1024 * 1024;
// Documents per batch of a build: the keys of one batch are in memory at once.
constexpr int kBatch = 256;
// The tail is coded once it holds this many postings (16 MB).
constexpr qint64 kTailLimit = 4 * 1024 * 1024;
// Replaced or removed documents beyond which a fresh build pays off.
constexpr qint64 kStaleFloor = 2000;
// More unseen rows than this at once: building anew is cheaper.
constexpr int kStrayLimit = 500;
// Note numbers below this have their status in a flat array (16 MB at most).
constexpr int kDenseNumbers = 1 << 24;
// Per-number state in FStatus: Unseen means the flat array knows nothing and FEntries must be
// asked, while Indexed and Scanned mirror an entry's kind.
enum : quint8 { Unseen = 0, Indexed = 1, Scanned = 2 };

// A size of -1 marks an empty path or a failed stat; derive leaves such a body Unindexed.
struct BodyFile {
    qint64 size = -1, modified = 0, inode = 0;
};

BodyFile statBody(const QString& path) {
    BodyFile file;
    struct stat info {};
    // stat gives the modification time in nanoseconds and the inode, so a body replaced under the
    // same name with the same size still changes the stamp. For example, 5 s and 20 ns become
    // 5000000020.
    if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0) {
        file.size = info.st_size;
        file.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        file.inode = qint64(info.st_ino);
    }
    return file;
}

} // namespace

// What one note gives the index; computed off the UI thread during a build.
struct SearchIndex::NoteKeys {
    int number = -1;
    Kind kind = Kind::Unindexed;
    // Hashes of the caption and the file name stand in for the texts in the Stamp.
    size_t caption = 0, fileName = 0;
    qint64 size = -1, modified = 0, inode = 0;
    bool locked = false;
    std::vector<TrigramIndex::Key> keys;

    // Reads the body (never a locked one's) and derives the keys.
    void derive(const QString& captionText, const QString& path, const QString& key) {
        // A locked note is never stat'ed, so its stamp keeps size -1, time 0 and inode 0; locking
        // or unlocking still changes the stamp through the locked flag.
        const BodyFile file = locked ? BodyFile() : statBody(path);
        size = file.size;
        modified = file.modified;
        inode = file.inode;
        if (locked) {
            kind = Kind::CaptionOnly;
            keys = TrigramIndex::KeysOf(NoteMatcher::UpperEach(captionText));
            return;
        }
        kind = Kind::Unindexed;
        // A missing file or one over 2 MB stays Unindexed with no keys, so needsScan sends it to
        // the scan.
        if (size < 0 || size > kLargestIndexedFile)
            return;
        QString body;
        // A body that cannot be read also stays Unindexed, rather than being indexed as empty
        // text.
        if (ReadProtectedFile(path, key, false, &body) != ProtectedFileStatus::Ok)
            return;
        kind = Kind::Text;
        keys = TrigramIndex::KeysOf(NoteMatcher::Folded(captionText, body));
    }
    Stamp stamp() const { return {caption, fileName, size, modified, inode, locked}; }
};

// sound is set from Check only after the final Freeze, and landed() discards a result where it is
// false.
struct SearchIndex::Built {
    TrigramIndex lists;
    QHash<int, Entry> entries;
    std::vector<int> docNumbers;
    bool sound = false;
};

// Shared by the UI thread and the worker: items, key, threads and generation are fixed before run
// starts, cancelled is the only field set from outside while it runs, and result is read only
// after the thread is joined.
struct SearchIndex::Job {
    struct Item {
        int number = -1;
        QString caption, path;
        size_t fileName = 0;
        bool locked = false;
    };

    std::vector<Item> items;
    QString key;
    int threads = 1;
    quint64 generation = 0;
    // Set from FBuildsToFail; run then returns with no result once half the items are done, as a
    // failing build would.
    bool failHalfWay = false;
    std::atomic<bool> cancelled{false};
    std::unique_ptr<Built> result;

    // Runs on helper threads, so it touches only the item and the key and never the store.
    NoteKeys keysOf(const Item& item) const {
        NoteKeys note;
        note.number = item.number;
        note.locked = item.locked;
        note.fileName = item.fileName;
        note.caption = qHash(item.caption);
        note.derive(item.caption, item.path, key);
        return note;
    }

    void run(SearchIndex* owner) {
        auto built = std::make_unique<Built>();
        const int count = int(items.size());
        std::vector<NoteKeys> batch;
        int percent = 0;
        // Items go in batches of 256, so only one batch's keys are held at once. For example, 600
        // items make batches of 256, 256 and 88.
        for (int first = 0; first < count; first += kBatch) {
            if (cancelled.load(std::memory_order_relaxed))
                return;
            const int n = qMin(kBatch, count - first);
            batch.assign(size_t(n), NoteKeys());
            // Share k takes items k, k+threads and so on: with 4 threads and n = 10, share 1 does
            // items 1, 5 and 9. The shares write separate slots, so no lock is needed.
            auto part = [&](int k) {
                for (int i = k; i < n; i += threads)
                    batch[size_t(i)] = keysOf(items[size_t(first + i)]);
            };
            std::vector<std::thread> helpers;
            // At most threads-1 helpers start, and never more than the batch has items; the worker
            // itself does share 0.
            for (int k = 1; k < threads && k < n; ++k) {
                try {
                    helpers.emplace_back(part, k);
                } catch (const std::system_error&) {
                    part(k); // no thread to spare: this one does that share too
                }
            }
            part(0);
            for (std::thread& helper : helpers)
                helper.join();
            // Entries are merged on this thread after the join, in item order, so doc ids are
            // handed out in that order.
            for (NoteKeys& note : batch) {
                Entry entry;
                entry.kind = note.kind;
                entry.stamp = note.stamp();
                const auto seen = built->entries.find(note.number);
                if (seen != built->entries.end()) {
                    // One number on two rows: which text is whose is unknown, so neither is indexed.
                    seen->kind = Kind::Unindexed;
                    continue;
                }
                // docNumbers grows only when Add hands out a doc, keeping index i paired with doc
                // i, which CheckConsistency checks.
                if (entry.kind != Kind::Unindexed) {
                    entry.doc = built->lists.Add(note.keys);
                    built->docNumbers.push_back(note.number);
                }
                built->entries.insert(note.number, entry);
            }
            // Coding the tail once it passes 4M postings bounds the uncoded part's memory during a
            // long build.
            if (built->lists.TailPostings() > kTailLimit)
                built->lists.Freeze();
            if (failHalfWay && first + n >= count / 2)
                return;
            // For example, after 512 of 1000 items, now is 51. A report is posted only when the
            // percent changes, and it carries the generation so the report of a replaced job is
            // ignored.
            const int now = int(qint64(first + n) * 100 / count);
            if (now != percent) {
                percent = now;
                const quint64 id = generation;
                QMetaObject::invokeMethod(
                    owner, [owner, id, now] { owner->reportProgress(id, now); }, Qt::QueuedConnection);
            }
        }
        // The last tail is coded before Check judges the whole index.
        built->lists.Freeze();
        built->sound = built->lists.Check();
        result = std::move(built);
    }
};

SearchIndex::SearchIndex(NotesStore& store, QObject* parent)
    : QObject(parent), FStore(store), FThreads(qMax(1, QThread::idealThreadCount())) {
    // Removed notes only add to FStale: their entries and postings stay until a rebuild.
    connect(&store, &NotesStore::noteAdded, this, &SearchIndex::noteTouched);
    connect(&store, &NotesStore::noteChanged, this, &SearchIndex::noteTouched);
    connect(&store, &NotesStore::noteRemoved, this, [this] {
        ++FStale;
        rebuildWhenStale();
    });
    // During a build, landed() discards the result and builds again; an index that is ready
    // re-reads the table's rows at once.
    connect(&store, &NotesStore::notesReset, this, [this](int typeIndex) {
        if (Building())
            FResetDuringBuild = true;
        if (FReady)
            indexTable(typeIndex);
    });
    connect(&store, &NotesStore::notesTableCreated, this, [this](TDataTable*, int typeIndex) {
        if (FReady)
            indexTable(typeIndex);
    });
    // Category numbers may now mean other tables: nothing indexed can be trusted.
    connect(&store, &NotesStore::categoriesReset, this, [this] {
        if (FReady || Building())
            Drop();
    });
}

// Cancels and joins the worker before the members it posts to go away.
SearchIndex::~SearchIndex() {
    stopWorker();
}

// Empty when no build runs; otherwise the pattern's first placeholder receives the percent.
QString SearchIndex::StatusText(const QString& pattern) const {
    if (!Building())
        return QString();
    return QString(pattern).arg(FProgress);
}

// Empty text and any lone surrogate are refused; a proper surrogate pair is stepped over as one
// character.
bool SearchIndex::Answerable(const QString& what) {
    for (qsizetype i = 0; i < what.size(); ++i) {
        const QChar c = what.at(i);
        if (c.isHighSurrogate() && i + 1 < what.size() && what.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return false;
    }
    return !what.isEmpty();
}

// The old worker is stopped first so it can never land. readyChanged(false) is emitted only if the
// index was ready.
void SearchIndex::Start() {
    stopWorker();
    FLists = TrigramIndex();
    FEntries.clear();
    FDocNumbers.clear();
    FStrays.clear();
    resetStatus();
    FStale = 0;
    FFailedBuilds = 0;
    const bool wasReady = FReady;
    FReady = false;
    if (wasReady)
        emit readyChanged(false);
    startBuild();
}

void SearchIndex::Drop() {
    Start();
}

// Each build takes a new generation, and the progress reports and the landing of any older job
// compare it and are dropped.
void SearchIndex::startBuild() {
    auto job = std::make_shared<Job>();
    job->key = FStore.InstallationKey();
    job->threads = FThreads;
    job->generation = ++FGeneration;
    if (FBuildsToFail > 0) {
        --FBuildsToFail;
        job->failHalfWay = true;
    }
    // Cleared here, so only changes made while this build reads count.
    FTouchedDuringBuild.clear();
    FResetDuringBuild = false;
    FProgress = 0;
    FWorker = job;
    emit progressChanged(0);
    gather(job->generation, 0);
}

void SearchIndex::gather(quint64 generation, int from) {
    // Guards the queued continuation: it does nothing once the job was replaced or its thread
    // already runs.
    if (!FWorker || FWorker->generation != generation || FThread)
        return;
    const std::shared_ptr<Job> job = FWorker;
    TDataTable& types = FStore.TypeDT();
    for (int t = from; t < types.ItemCount(); ++t) {
        if (CategoryRow(types.Items(t)).deleted())
            continue;
        // The table at `from` is always read in this turn, even when unloaded. With tables 0 to 2
        // all unloaded, three turns read one each, while tables already loaded are read in the
        // same turn.
        const bool loaded = size_t(t) < FStore.DTArray().size() && FStore.DTArray()[size_t(t)];
        if (!loaded && t > from) {
            // One table read a turn of the event loop: the window stays responsive.
            QMetaObject::invokeMethod(
                this, [this, generation, t] { gather(generation, t); }, Qt::QueuedConnection);
            return;
        }
        TDataTable* notes = FStore.CreateFileDT(t);
        for (int i = 0; notes && i < notes->ItemCount(); ++i) {
            const TRow* row = notes->Items(i);
            const NoteRow note(row);
            Job::Item item;
            item.number = note.number();
            // A row without a valid number gets no entry, so needsScan always sends it to the
            // scan.
            if (item.number < 0)
                continue;
            item.caption = note.caption();
            item.locked = note.locked();
            item.fileName = qHash(note.fileName());
            if (!item.locked)
                item.path = FStore.BodyPath(row);
            job->items.push_back(std::move(item));
        }
    }
    try {
        // The lambda holds its own share of the job, so the job outlives a reset of FWorker.
        FThread = std::make_unique<std::thread>([job, this] {
            try {
                job->run(this);
            } catch (const std::exception&) {
                job->result.reset(); // out of memory or threads: landed() decides
            }
            // A cancelled job posts nothing. Otherwise landed() is queued to the index's thread
            // with the generation.
            if (job->cancelled)
                return;
            const quint64 id = job->generation;
            QMetaObject::invokeMethod(
                this, [this, id] { landed(id); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        qWarning("jotfolio: no thread for the search index; searches scan");
        // With no thread, the job is dropped, so nothing lands and the index stays as it was.
        FWorker.reset();
        FProgress = 0;
        emit progressChanged(0);
    }
}

// run checks cancelled once per batch, so the join waits at most for the batch in progress.
void SearchIndex::stopWorker() {
    if (FWorker)
        FWorker->cancelled = true;
    if (FThread && FThread->joinable())
        FThread->join();
    FThread.reset();
    FWorker.reset();
}

void SearchIndex::reportProgress(quint64 generation, int percent) {
    if (!FWorker || FWorker->generation != generation || percent == FProgress)
        return;
    FProgress = percent;
    emit progressChanged(percent);
}

// Stale landings, whose generation was replaced, are ignored.
void SearchIndex::landed(quint64 generation) {
    if (!FWorker || FWorker->generation != generation)
        return;
    std::shared_ptr<Job> job = FWorker;
    if (FThread && FThread->joinable())
        FThread->join();
    FThread.reset();
    FWorker.reset();
    // Failures count in a row: the first and second restart the build, and the third
    // (FFailedBuilds reaching 3) gives up. A build that raced a reset restarts without counting,
    // since the short-circuit skips the increment.
    if (!job->result || !job->result->sound || FResetDuringBuild) {
        // A build that failed half-way or raced a reset: once more, from the store
        // as it is now; one that keeps failing leaves the searches to the scan.
        if (FResetDuringBuild || ++FFailedBuilds < 3) {
            startBuild();
        } else {
            qWarning("jotfolio: the search index could not be built; searches scan");
            emit progressChanged(FProgress);
        }
        return;
    }
    FFailedBuilds = 0;
    const bool wasReady = FReady;
    FLists = std::move(job->result->lists);
    FEntries = std::move(job->result->entries);
    FDocNumbers = std::move(job->result->docNumbers);
    // The job, with its batches, is released before malloc_trim so that its memory is free to give
    // back.
    job.reset();
#ifdef __GLIBC__
    // The build's batches and the index it replaced leave freed heap behind; a
    // program that runs for weeks should not keep it.
    malloc_trim(0);
#endif
    resetStatus();
    FStale = 0;
    FReady = true;
    FProgress = 100;
    // Notes changed while the worker read them are indexed again as they are now.
    const QSet<int> touched = std::exchange(FTouchedDuringBuild, {});
    if (!touched.isEmpty()) {
        const auto& tables = FStore.DTArray();
        for (size_t t = 0; t < tables.size(); ++t) {
            for (int i = 0; tables[t] && i < tables[t]->ItemCount(); ++i) {
                const TRow* row = tables[t]->Items(i);
                // The touched set holds numbers only, so the loaded tables are searched for the
                // rows that carry them.
                if (touched.contains(NotesStore::NoteNumber(row)))
                    indexRow(row);
            }
        }
    }
    emit progressChanged(100);
    if (!wasReady)
        emit readyChanged(true);
}

// Spins the event loop until the build lands or gives up, which needs the queued landed() to reach
// this thread.
void SearchIndex::WaitForReady() {
    while (Building())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void SearchIndex::noteTouched(int typeIndex, int row) {
    if (!FReady && !Building())
        return;
    TDataTable* notes =
        size_t(typeIndex) < FStore.DTArray().size() ? FStore.DTArray()[size_t(typeIndex)].get() : nullptr;
    if (!notes || row < 0 || row >= notes->ItemCount())
        return;
    // indexRow updates only an index that is ready; the number is kept as well so that landed()
    // indexes it again in the new index, which was read before the change.
    if (Building()) {
        const int number = NotesStore::NoteNumber(notes->Items(row));
        if (number >= 0)
            FTouchedDuringBuild.insert(number);
    }
    // A fresh build for compaction leaves the present index serving meanwhile.
    indexRow(notes->Items(row));
}

// CreateFileDT loads the table if needed before its rows are indexed.
void SearchIndex::indexTable(int typeIndex) {
    TDataTable* notes = FStore.CreateFileDT(typeIndex);
    for (int i = 0; notes && i < notes->ItemCount(); ++i)
        indexRow(notes->Items(i));
}

// Only the doc's number is cleared, so Lookup drops its hits; its postings remain until a rebuild
// and count in FStale.
void SearchIndex::retire(const Entry& entry) {
    if (entry.kind == Kind::Unindexed)
        return;
    if (entry.doc < FDocNumbers.size())
        FDocNumbers[entry.doc] = -1;
    ++FStale;
}

void SearchIndex::indexRow(const TRow* row) {
    if (!FReady)
        return;
    const NoteRow note(row);
    const int number = note.number();
    if (number < 0)
        return;
    const QString caption = note.caption();
    const bool locked = note.locked();
    const QString path = locked ? QString() : FStore.BodyPath(row);
    const BodyFile file = locked ? BodyFile() : statBody(path);
    // Computed the same way as NoteKeys::stamp(), so an unchanged row compares equal.
    const Stamp stamp{qHash(caption), qHash(note.fileName()), file.size, file.modified, file.inode, locked};
    const auto known = FEntries.find(number);
    if (known != FEntries.end() && known->stamp == stamp)
        return; // a selection flag, a colour, a move: the text is as indexed
    if (known != FEntries.end())
        retire(*known);

    NoteKeys keys;
    keys.number = number;
    keys.locked = locked;
    keys.caption = stamp.caption;
    keys.fileName = stamp.fileName;
    // The body is read and deciphered on this thread.
    keys.derive(caption, path, FStore.InstallationKey());
    Entry entry;
    entry.kind = keys.kind;
    // The stamp of the file as read: a write since then shows as a change next time.
    entry.stamp = keys.stamp();
    if (entry.kind != Kind::Unindexed) {
        entry.doc = FLists.Add(keys.keys);
        FDocNumbers.push_back(number);
    }
    // FStatus is updated together with FEntries, so later calls to needsScan see the new kind.
    setEntry(number, entry);
    if (FLists.TailPostings() > kTailLimit)
        FLists.Freeze();
    rebuildWhenStale();
}

// For example, 2500 stale docs out of 4000 doc ids passes both 2000 and half, so a rebuild is
// queued; 2500 out of 6000 does not.
void SearchIndex::rebuildWhenStale() {
    if (!FReady || Building() || FRebuildQueued)
        return;
    if (FStale > kStaleFloor && FStale > qint64(FDocNumbers.size()) / 2) {
        // Later: the caller may be walking the tables. Searches scan meanwhile.
        FRebuildQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared first so that a later staleness can queue again. The check is repeated
                // because a build may have started since.
                FRebuildQueued = false;
                if (FReady && !Building())
                    startBuild();
            },
            Qt::QueuedConnection);
    }
}

// Numbers at 2^24 or above, and negative ones, live in FEntries only.
void SearchIndex::setEntry(int number, const Entry& entry) {
    FEntries.insert(number, entry);
    if (number < 0 || number >= kDenseNumbers)
        return;
    // The array grows by at least half: size 100 and number 120 give 150 slots, while number 200
    // gives 201.
    if (size_t(number) >= FStatus.size())
        FStatus.resize(qMax(size_t(number) + 1, FStatus.size() * 3 / 2), Unseen);
    FStatus[size_t(number)] = entry.kind == Kind::Unindexed ? Scanned : Indexed;
}

// FStatus is rebuilt from FEntries after they change wholesale, and its old memory is released
// first.
void SearchIndex::resetStatus() {
    FStatus.clear();
    FStatus.shrink_to_fit();
    for (auto it = FEntries.cbegin(); it != FEntries.cend(); ++it)
        setEntry(it.key(), it.value());
}

// A number with no entry is scanned now and remembered, up to 501 numbers, for one queued catchUp.
// const_cast lets this const call, made by Candidates, queue it.
bool SearchIndex::needsScan(int number) const {
    if (number >= 0 && size_t(number) < FStatus.size() && FStatus[size_t(number)] != Unseen)
        return FStatus[size_t(number)] == Scanned;
    const auto entry = FEntries.constFind(number);
    if (entry == FEntries.cend()) {
        if (FStrays.size() <= kStrayLimit)
            FStrays.insert(number);
        if (!FCatchUpQueued) {
            auto* self = const_cast<SearchIndex*>(this);
            self->FCatchUpQueued = true;
            QMetaObject::invokeMethod(
                self, [self] { self->catchUp(); }, Qt::QueuedConnection);
        }
        return true;
    }
    return entry->kind == Kind::Unindexed;
}

void SearchIndex::catchUp() {
    FCatchUpQueued = false;
    const QSet<int> strays = std::exchange(FStrays, {});
    if (!FReady || strays.isEmpty())
        return;
    // More than 500 unknown numbers start a full build instead of walking every table.
    if (strays.size() > kStrayLimit) {
        if (!Building())
            startBuild();
        return;
    }
    const auto& tables = FStore.DTArray();
    for (size_t t = 0; t < tables.size(); ++t)
        for (int i = 0; tables[t] && i < tables[t]->ItemCount(); ++i)
            if (strays.contains(NotesStore::NoteNumber(tables[t]->Items(i))))
                indexRow(tables[t]->Items(i));
}

// Only queries of three characters or fewer are exact; a note that needs the scan is never
// certain.
bool SearchIndex::Candidates::Certain(int number) const {
    if (!FExact)
        return false;
    const bool hit =
        number >= 0 && size_t(number) < FHits.size() ? FHits[size_t(number)] != 0 : FFarHits.contains(number);
    return hit && !FIndex->needsScan(number);
}

// True for an index hit or for any note the index cannot answer for.
bool SearchIndex::Candidates::Includes(int number) const {
    const bool hit =
        number >= 0 && size_t(number) < FHits.size() ? FHits[size_t(number)] != 0 : FFarHits.contains(number);
    return hit || FIndex->needsScan(number);
}

std::optional<SearchIndex::Candidates> SearchIndex::Lookup(const QString& what) {
    if (!FReady || !Answerable(what))
        return std::nullopt;
    std::vector<quint32> docs;
    const QString folded = NoteMatcher::UpperEach(what);
    // A Find that fails means the lists are damaged: the index is dropped and built again.
    if (!FLists.Find(TrigramIndex::QueryKeysOf(folded), &docs)) {
        qWarning("jotfolio: the search index is damaged; it is built again and searches scan meanwhile");
        Drop();
        return std::nullopt;
    }
    Candidates candidates;
    candidates.FIndex = this;
    // One list, and it is the answer: the keys are the folded text's own runs.
    candidates.FExact = folded.size() <= 3;
    candidates.FHits.assign(FStatus.size(), 0);
    for (quint32 doc : docs) {
        // Retired docs carry -1 and are skipped; numbers beyond FStatus go to FFarHits.
        const int number = doc < FDocNumbers.size() ? FDocNumbers[doc] : -1;
        if (number >= 0 && size_t(number) < FStatus.size())
            candidates.FHits[size_t(number)] = 1;
        else if (number >= 0)
            candidates.FFarHits.insert(number);
    }
    return candidates;
}

bool SearchIndex::CheckConsistency() {
    if (!FReady)
        return true;
    // The doc count must equal the length of FDocNumbers, and each indexed entry's doc must point
    // back to its own number.
    bool sound = FLists.Check() && FDocNumbers.size() == FLists.DocumentCount();
    // Every live document belongs to the entry that names it.
    for (auto it = FEntries.cbegin(); sound && it != FEntries.cend(); ++it)
        if (it->kind != Kind::Unindexed)
            sound = it->doc < FDocNumbers.size() && FDocNumbers[it->doc] == it.key();
    if (!sound) {
        qWarning("jotfolio: the search index is out of step; it is built again and searches scan meanwhile");
        Drop();
        return false;
    }
    // Rows changed behind the notices are indexed again (the stamps tell).
    const auto& tables = FStore.DTArray();
    // indexRow returns early for rows whose stamp is unchanged, so this walk costs mainly a stat
    // per body.
    for (size_t t = 0; t < tables.size(); ++t)
        for (int i = 0; tables[t] && i < tables[t]->ItemCount(); ++i)
            indexRow(tables[t]->Items(i));
    return true;
}

qint64 SearchIndex::ByteCount() const {
    // A hash node holds the key, the entry and two links.
    return FLists.ByteCount() + qint64(FDocNumbers.capacity() * sizeof(int)) +
           qint64(FEntries.capacity()) * qint64(sizeof(int) + sizeof(Entry) + 16);
}

// Lets tests make Lookup or CheckConsistency find damage and drop the index.
void SearchIndex::DamageForTest() {
    FLists.DamageForTest();
}
