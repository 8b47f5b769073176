/*
 * Tests copied notes against a matcher in parallel. TestNotes hands out items in chunks of 16
 * through an atomic counter to the calling thread and to helper threads. It stores each verdict in
 * a per-item byte and collects the hits in item order after joining. TestNotesLater runs the same
 * on a detached thread and queues the hits to the context's thread. NoteFinder::FindLater queues
 * the result of Find the same way.
 */
#include "notes/NoteTests.h"

#include "crypto/ProtectedFile.h"
#include "notes/NotesSearch.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QtGlobal>
#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>

std::vector<NoteHit> TestNotes(const std::vector<NoteTestItem>& items, const NoteMatcher& matcher,
                               const QString& key, int threads) {
    const size_t count = items.size();
    // Zero untested, 1 no hit, 2 a hit.
    std::unique_ptr<quint8[]> results(new quint8[count]());
    std::atomic<size_t> next{0};
    constexpr size_t chunk = 16;
    auto work = [&] {
        for (;;) {
            const size_t first = next.fetch_add(chunk);
            if (first >= count)
                return;
            for (size_t i = first; i < qMin(count, first + chunk); ++i) {
                const NoteTestItem& item = items[i];
                // Index-certain items are hits without a file read.
                bool hit = item.certain;
                if (!hit) {
                    QString body;
                    // A body that cannot be read or deciphered is searched as empty text, so only
                    // its caption can match.
                    if (!item.path.isEmpty() && ReadProtectedFile(item.path, key, false, &body) != ProtectedFileStatus::Ok)
                        body.clear();
                    hit = NotesSearch::TestNote(matcher, item.caption, body);
                }
                results[i] = hit ? 2 : 1;
            }
        }
    };
    std::vector<std::thread> helpers;
    const size_t uncertain = size_t(std::count_if(items.begin(), items.end(), [](const NoteTestItem& item) {
        return !item.certain;
    }));
    // One helper per further 16 uncertain items. For example, threads=8 with 40 uncertain gives
    // k=1 and k=2 (16 and 32 are below 40), then 48 stops the loop: two helpers plus the caller.
    for (int k = 1; k < threads && size_t(k) * chunk < uncertain; ++k) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no thread to spare: the others do its share
        }
    }
    // The caller takes chunks too and returns only when the counter passes the end.
    work();
    for (std::thread& helper : helpers)
        helper.join();
    std::vector<NoteHit> hits;
    for (size_t i = 0; i < count; ++i)
        if (results[i] == 2)
            hits.push_back({items[i].number, items[i].category, items[i].caption});
    return hits;
}

void TestNotesLater(std::vector<NoteTestItem> items, const NoteMatcher& matcher, const QString& key, int threads,
                    QObject* context, std::function<void(std::vector<NoteHit>)> done) {
    auto run = [items = std::move(items), matcher, key, threads, target = QPointer<QObject>(context),
                done = std::move(done)]() mutable {
        std::vector<NoteHit> hits = TestNotes(items, matcher, key, threads);
        // The QPointer is null once the context is destroyed, so `done` is then never called.
        if (target)
            QMetaObject::invokeMethod(
                target.data(), [done = std::move(done), hits = std::move(hits)] { done(hits); },
                Qt::QueuedConnection);
    };
    // Its own thread: a pool's workers may all be busy with a panel search.
    auto job = std::make_shared<decltype(run)>(std::move(run));
    try {
        std::thread([job] { (*job)(); }).detach();
    } catch (const std::system_error&) {
        (*job)(); // no thread to spare: here, still answered through the event loop
    }
}

void NoteFinder::FindLater(const NoteQuery& query, QObject* context, Done done) {
    // Find runs right here on the caller's thread while the capture is built; only the call of
    // `done` waits for the event loop.
    QMetaObject::invokeMethod(
        context, [done = std::move(done), hits = Find(query)] { done(hits); }, Qt::QueuedConnection);
}
