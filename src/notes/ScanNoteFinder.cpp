/*
 * Answers a search by gathering one test item per note row in scope and handing the items, a
 * matcher built from the query and the store's installation key to TestNotes, either at once or
 * through TestNotesLater with a callback on the given context. gatherAll walks the category table
 * and reads each category's notes table through CreateFileDT on the calling thread. threads()
 * picks how many threads the test uses.
 */
#include "notes/ScanNoteFinder.h"

#include "notes/CategoryRow.h"
#include "notes/NoteRow.h"
#include "notes/NoteTests.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"

#include <QThread>

namespace {

std::vector<NoteTestItem> gatherAll(NotesStore& store, const NoteQuery& query) {
    std::vector<NoteTestItem> items;
    TDataTable& types = store.TypeDT();
    for (int t = 0; t < types.ItemCount(); ++t) {
        // A negative query.category means every category; a deleted category is skipped even when
        // the query names it.
        if ((query.category >= 0 && t != query.category) || CategoryRow(types.Items(t)).deleted())
            continue;
        TDataTable* notes = store.CreateFileDT(t);
        for (int i = 0; notes && i < notes->ItemCount(); ++i) {
            const TRow* row = notes->Items(i);
            const NoteRow note(row);
            NoteTestItem item;
            item.number = note.number();
            item.category = t;
            item.caption = note.caption();
            // Locked notes by caption only, even with the unlock key at hand.
            if (!note.locked())
                item.path = store.BodyPath(row);
            items.push_back(std::move(item));
        }
    }
    return items;
}

} // namespace

int ScanNoteFinder::threads() const {
    // A count of 0 or less from SetThreadCount falls back to the ideal thread count, and that is
    // never taken below 1.
    return FThreads > 0 ? FThreads : qMax(1, QThread::idealThreadCount());
}

std::vector<NoteHit> ScanNoteFinder::Find(const NoteQuery& query) {
    if (query.text.isEmpty())
        return {};
    const NoteMatcher matcher(query.text, query.matchCase, query.wholeWord);
    return TestNotes(gatherAll(FStore, query), matcher, FStore.InstallationKey(), threads());
}

void ScanNoteFinder::FindLater(const NoteQuery& query, QObject* context, Done done) {
    if (query.text.isEmpty()) {
        // An empty text still goes through TestNotesLater, with no items and one thread, rather
        // than calling done directly.
        TestNotesLater({}, NoteMatcher(QString(), false, false), QString(), 1, context, std::move(done));
        return;
    }
    TestNotesLater(gatherAll(FStore, query), NoteMatcher(query.text, query.matchCase, query.wholeWord),
                   FStore.InstallationKey(), threads(), context, std::move(done));
}
