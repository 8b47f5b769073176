/*
 * Runs the search panel's asynchronous search. Start gathers the scope's candidate notes into a
 * Job, marks the hits the index makes certain, and starts pool workers that test the rest in
 * chunks, storing each verdict in a per-item atomic. Workers post queued release calls, and
 * release, on the object's thread, copies hits into the results table strictly in item order, at
 * most ReleaseBatch per turn, stopping at the first untested item. A generation number ties each
 * posted call to its job, so calls for a cancelled or replaced search are ignored.
 */
#include "notes/NotesSearch.h"

#include "crypto/ProtectedFile.h"
#include "notes/CategoryRow.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "notes/SearchIndex.h"
#include "store/TDataTable.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <vector>

namespace {

// Notes a worker takes at a time: small, so that the first hits go out early.
constexpr int Chunk = 8;

// Pending means untested; a tested item holds Tested with Hit and BodyUnreadable OR'ed in.
enum : quint8 { Pending = 0, Tested = 1, Hit = 2, BodyUnreadable = 4 };

// Notes handed to the results table per turn of the event loop.
constexpr int ReleaseBatch = 4096;

} // namespace

struct NotesSearch::Job {
    struct Item {
        QString caption;
        QString path; // empty: the body is not searched, or has no usable file name
        int typeIndex = -1;
        int row = -1;
        int number = -1;
        bool readBody = false;
    };

    explicit Job(const NoteMatcher& m) : matcher(m) {}

    // An empty path with readBody set is flagged unreadable. A missing file is searched as empty
    // text without the flag, while any other read failure sets the flag and empties the body.
    quint8 test(const Item& item) const {
        quint8 result = Tested;
        QString body;
        if (item.readBody) {
            if (item.path.isEmpty()) {
                result |= BodyUnreadable;
            } else {
                switch (ReadProtectedFile(item.path, key, false, &body)) {
                case ProtectedFileStatus::Ok:
                case ProtectedFileStatus::Missing:
                    break;
                default:
                    result |= BodyUnreadable;
                    body.clear();
                    break;
                }
            }
        }
        if (TestNote(matcher, item.caption, body))
            result |= Hit;
        return result;
    }

    void work(NotesSearch* owner) {
        const int count = int(items.size());
        for (;;) {
            const int first = next.fetch_add(Chunk);
            if (first >= count)
                return;
            const int last = qMin(first + Chunk, count);
            for (int i = first; i < last; ++i) {
                if (cancelled.load(std::memory_order_relaxed))
                    return;
                // Certain items already hold Tested|Hit and are skipped. The release store pairs
                // with the acquire load in release().
                if (state[size_t(i)].load(std::memory_order_relaxed) == Pending)
                    state[size_t(i)].store(test(items[size_t(i)]), std::memory_order_release);
            }
            // One wake-up at a time; the owner clears the flag before it looks.
            if (!posted.exchange(true)) {
                // The generation goes along so that release can drop calls meant for an older job.
                const quint64 id = generation;
                QMetaObject::invokeMethod(
                    owner, [owner, id] { owner->release(id); }, Qt::QueuedConnection);
            }
        }
    }

    NoteMatcher matcher;
    QString key;
    quint64 generation = 0;
    std::vector<Item> items;
    std::unique_ptr<std::atomic<quint8>[]> state;
    // The count of items marked Tested|Hit from the index in Start.
    int tested = 0; // answered by the index before the workers start
    std::atomic<int> next{0};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> posted{false};
};

NotesSearch::NotesSearch(NotesStore& store, QObject* parent) : QObject(parent), FStore(store) {
    // At least one thread, even when the ideal count reports 0.
    FPool.setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
}

NotesSearch::~NotesSearch() {
    // Workers call back into `this` through queued calls, so they are stopped and awaited before
    // the object goes.
    Cancel();
    FPool.waitForDone();
}

std::unique_ptr<TDataTable> NotesSearch::NewResultsTable() const {
    return std::make_unique<TDataTable>(FStore.InstallationKey(), ByteSet{0, 6, 9, 16});
}

void NotesSearch::SetThreadCount(int count) {
    FPool.setMaxThreadCount(qMax(1, count));
}

bool NotesSearch::TestNote(const NoteMatcher& matcher, const QString& caption, const QString& body) {
    // Joined without a separator: a match may run from the caption into the body.
    return matcher.Matches(caption, body);
}

bool NotesSearch::Start(const QString& what, const NoteSearchOptions& options, TDataTable* results) {
    Cancel();
    // The previous search is cancelled even when this one is refused.
    if (what.isEmpty() || !results)
        return false;
    results->Clear();
    results->SetRowIndex(-1);

    auto job = std::make_shared<Job>(NoteMatcher(what, options.matchCase, options.wholeWord));
    job->key = FStore.InstallationKey();
    job->generation = ++FGeneration;
    TDataTable& types = FStore.TypeDT();
    std::vector<int> scope;
    // Every category that is not marked deleted, or just the current one.
    if (options.allCategories) {
        for (int t = 0; t < types.ItemCount(); ++t)
            if (!CategoryRow(types.Items(t)).deleted())
                scope.push_back(t);
    } else {
        scope.push_back(FStore.TypeIndex());
    }
    // The index leaves out the notes that cannot match; the rest are tested as before.
    const std::optional<SearchIndex::Candidates> candidates =
        FIndex ? FIndex->Lookup(what) : std::optional<SearchIndex::Candidates>();
    // Short queries without options have their answer in the index: no body read.
    const bool trustIndex = candidates && options.includeBody && !options.matchCase && !options.wholeWord;
    std::vector<int> certain;
    for (int t : scope) {
        TDataTable* notes = FStore.CreateFileDT(t);
        if (!notes)
            continue;
        for (int i = 0; i < notes->ItemCount(); ++i) {
            TRow* row = notes->Items(i);
            // Notes the index excludes never enter `items`, so they do not count toward the total
            // or the progress.
            if (candidates && !candidates->Includes(NotesStore::NoteNumber(row)))
                continue;
            Job::Item item;
            item.typeIndex = t;
            item.row = i;
            item.number = NotesStore::NoteNumber(row);
            // Certain items carry no caption or path; they are marked Tested|Hit below.
            if (trustIndex && candidates->Certain(item.number)) {
                certain.push_back(int(job->items.size()));
                job->items.push_back(std::move(item));
                continue;
            }
            item.caption = NoteRow(row).caption();
            // Locked notes by caption only, even with the unlock key at hand.
            item.readBody = options.includeBody && !NoteRow(row).locked();
            if (item.readBody)
                item.path = FStore.BodyPath(row);
            job->items.push_back(std::move(item));
        }
    }
    const int count = int(job->items.size());
    job->state = std::make_unique<std::atomic<quint8>[]>(size_t(count));
    for (int at : certain)
        job->state[size_t(at)].store(Tested | Hit, std::memory_order_relaxed);
    job->tested = int(certain.size());

    FJob = job;
    FResults = results;
    FTotal = count;
    FReleased = FHits = FUnreadable = 0;
    FPercent = -1;
    // With nothing left to test, no worker is started, but the results still arrive through a
    // queued release, as on the normal path.
    if (job->tested == count) {
        const quint64 id = job->generation;
        QMetaObject::invokeMethod(
            this, [this, id] { release(id); }, Qt::QueuedConnection);
        return true;
    }
    // One worker per chunk of untested items, capped by the pool. For example, 50 untested items
    // make 7 chunks of 8; with a pool of 4, 4 workers start.
    const int workers = qMin(FPool.maxThreadCount(), (count - job->tested + Chunk - 1) / Chunk);
    for (int w = 0; w < workers; ++w)
        FPool.start([job, this] { job->work(this); });
    return true;
}

void NotesSearch::Cancel() {
    if (FJob)
        FJob->cancelled = true;
    // With FJob gone, pending release calls find no job and return.
    FJob.reset();
    FResults = nullptr;
}

void NotesSearch::WaitForFinished() {
    // Pumps events so that queued release calls can run and finish the job.
    while (Running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void NotesSearch::release(quint64 generation) {
    const std::shared_ptr<Job> job = FJob;
    if (!job || job->generation != generation)
        return;
    // Cleared before scanning, so a worker finishing during this call posts a fresh wake-up.
    job->posted = false;
    const int count = int(job->items.size());
    const auto& tables = FStore.DTArray();
    int added = 0;
    FResults->BeginUpdate();
    // A bounded batch a turn: the first hits show at once, the window keeps up.
    const int batchEnd = FReleased + ReleaseBatch;
    for (; FReleased < count && FReleased < batchEnd; ++FReleased) {
        const quint8 result = job->state[size_t(FReleased)].load(std::memory_order_acquire);
        // Stops at the first untested item to keep the results in item order; later hits wait for
        // a later call.
        if (result == Pending)
            break;
        if (result & BodyUnreadable)
            ++FUnreadable;
        if (!(result & Hit))
            continue;
        const Job::Item& item = job->items[size_t(FReleased)];
        // A category index beyond the store's tables is skipped.
        TDataTable* notes =
            size_t(item.typeIndex) < tables.size() ? tables[size_t(item.typeIndex)].get() : nullptr;
        if (!notes)
            continue;
        // The row may have moved (or gone) while the workers ran.
        TRow* row = item.row < notes->ItemCount() ? notes->Items(item.row) : nullptr;
        // When the cached position no longer holds the same note number, the table is searched for
        // that number; a vanished note is dropped.
        if (!row || NotesStore::NoteNumber(row) != item.number) {
            row = nullptr;
            for (int i = 0; i < notes->ItemCount() && !row; ++i)
                if (NotesStore::NoteNumber(notes->Items(i)) == item.number)
                    row = notes->Items(i);
        }
        if (!row)
            continue;
        MutableNoteRow copy(FResults->AddItem(row, true));
        // The copy gets all its cells first, then the selection is cleared and the source category
        // recorded for the "[category]" caption.
        copy.ensureCells();
        copy.setSelected(false);
        copy.setCategory(item.typeIndex);
        ++added;
    }
    FHits += added;
    // Without additions, the update ends with cmNoTrigger.
    FResults->EndUpdate(added ? cmRowBatchAdd : cmNoTrigger);

    // A listener may start another search or cancel this one.
    if (added)
        emit hitsAdded(FHits);
    if (FJob != job)
        return;
    if (GaugeShown()) {
        // For example, 1500 released of 4000 gives 37.5, rounded to 38; progress is emitted only
        // when the percent changes.
        const int percent = qRound(100.0 * FReleased / FTotal);
        if (percent != FPercent) {
            FPercent = percent;
            emit progress(percent);
            if (FJob != job)
                return;
        }
    }
    if (FReleased == count) {
        FJob.reset();
        FResults = nullptr;
        emit finished();
    } else if (FReleased == batchEnd &&
               job->state[size_t(FReleased)].load(std::memory_order_acquire) != Pending) {
        const quint64 id = job->generation;
        QMetaObject::invokeMethod(
            this, [this, id] { release(id); }, Qt::QueuedConnection);
    }
}
