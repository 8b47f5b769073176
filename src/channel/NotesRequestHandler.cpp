/*
 * Answers requests from the request channel against the notes store held in memory. handle() first
 * runs window hooks such as activate and quit, and refuses a data folder other than the store's.
 * It then sends each notes command to its method, which checks the category and the lock state,
 * changes and saves the store, updates the count kept in the category row, and returns a result
 * with JSON fields. handleLater() takes the commands that answer later through a reply callback
 * (searches on a finder, imports, shortcuts and sync) and returns false for the rest, which then
 * go through handle().
 */
#include "channel/NotesRequestHandler.h"

#include "channel/RequestChannel.h"
#include "notes/CategoryRow.h"
#include "notes/NoteDisplay.h"
#include "notes/NoteRow.h"
#include "notes/NotesImport.h"
#include "notes/NotesStore.h"
#include "notes/ScanNoteFinder.h"
#include "store/TDataTable.h"
#include "util/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace {

// Folders are compared by canonical path, so links and "." or ".." parts name the same folder. A
// folder that does not exist has no canonical path and falls back to its cleaned absolute path.
QString canonicalFolder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

} // namespace

NotesRequestHandler::NotesRequestHandler(NotesStore& store, const UnlockKeyProvider& unlockKey)
    : FStore(store), FUnlockKey(unlockKey) {
}

NotesRequestHandler::~NotesRequestHandler() = default;

// Maps the window commands to their hook members. Any other command gives null, so handle() goes
// on to the data-folder check and the notes commands.
const std::function<void()>* NotesRequestHandler::hookFor(RequestCommand command) const {
    switch (command) {
    case RequestCommand::Activate:
        return &OnActivate;
    case RequestCommand::Quit:
        return &OnQuit;
    case RequestCommand::Capture:
        return &OnCapture;
    case RequestCommand::Append:
        return &OnAppend;
    case RequestCommand::QuickNote:
        return &OnQuickNote;
    default:
        return nullptr;
    }
}

RequestResult NotesRequestHandler::handle(const Request& request) {
    if (const std::function<void()>* hook = hookFor(request.command)) {
        // A window command whose hook is unset is answered as unknown; it never reaches the notes
        // switch.
        if (!*hook)
            return RequestResult::failure(
                RequestError::UnknownCommand,
                QStringLiteral("%1 is not offered here").arg(RequestChannel::commandName(request.command)));
        (*hook)();
        return RequestResult::success();
    }
    // jotctl --data may name another folder than the one this store holds in memory.
    if (!request.dataFolder.isEmpty() &&
        canonicalFolder(request.dataFolder) != canonicalFolder(FStore.DataFolder()))
        return RequestResult::failure(RequestError::OtherData,
                                      QStringLiteral("Jotfolio works on another data folder (%1)")
                                          .arg(QDir::toNativeSeparators(FStore.DataFolder())));
    // Sync is named in this switch only so its refusal says which command failed; handleLater()
    // answers sync when OnSync is set.
    switch (request.command) {
    case RequestCommand::NotesList:
        return list(request.category);
    case RequestCommand::NotesShow:
        return show(request.number);
    case RequestCommand::NotesAdd:
        return add(request);
    case RequestCommand::NotesAppend:
        return append(request);
    case RequestCommand::NotesEdit:
        return edit(request);
    case RequestCommand::NotesMove:
        return move(request);
    case RequestCommand::NotesDelete:
        return remove(request);
    case RequestCommand::NotesSearch:
        return search(request);
    case RequestCommand::NotesImport:
        return import(request);
    case RequestCommand::Sync:
        return RequestResult::failure(RequestError::UnknownCommand, QStringLiteral("sync is not offered here"));
    default:
        break;
    }
    return RequestResult::failure(RequestError::UnknownCommand, QStringLiteral("not offered here"));
}

// Returns true when the request is taken, so `reply` has been or will be called. Returns false to
// send it on to handle(), which also answers the other-folder case.
bool NotesRequestHandler::handleLater(const Request& request, const LaterReply& reply) {
    // Another folder gets its answer from handle(), as every request does.
    if (!request.dataFolder.isEmpty() &&
        canonicalFolder(request.dataFolder) != canonicalFolder(FStore.DataFolder()))
        return false;
    if (request.command == RequestCommand::NotesSearch && FFinder) {
        // Bodies are read on workers: the window and the other requests go on meanwhile.
        NoteQuery query;
        RequestResult error;
        // A bad query is answered at once through `reply` but still counts as taken.
        if (!searchQuery(request, &query, &error)) {
            reply(error);
            return true;
        }
        // The lambda copies `reply` because the hits arrive after this call returns.
        FFinder->FindLater(query, &FReplies, [reply](const std::vector<NoteHit>& hits) { reply(hitsReply(hits)); });
        return true;
    }
    // The category is checked here, so OnImport only ever gets a valid one.
    if (request.command == RequestCommand::NotesImport && OnImport) {
        RequestResult error;
        const int category = categoryFor(request, &error);
        if (category < 0) {
            reply(error);
            return true;
        }
        OnImport(request.files, category, reply);
        return true;
    }
    const RequestCommand command = request.command;
    if (OnShortcut && (command == RequestCommand::Capture || command == RequestCommand::Append ||
                       command == RequestCommand::QuickNote)) {
        OnShortcut(command, reply);
        return true;
    }
    // Sync without a handler, and every other command, falls back to handle().
    if (command != RequestCommand::Sync || !OnSync)
        return false;
    OnSync(reply);
    return true;
}

// The wording fits after "note N: ", as in "note 5: it is locked".
QString NotesRequestHandler::bodyProblem(BodyStatus status) {
    switch (status) {
    case BodyStatus::Damaged:
        return QStringLiteral("its body is damaged or does not decipher");
    case BodyStatus::Unreadable:
        return QStringLiteral("its body file cannot be read");
    case BodyStatus::Locked:
        return QStringLiteral("it is locked");
    default:
        return QStringLiteral("its body cannot be read");
    }
}

// Category rows stay in the table after deletion, marked deleted, so an index can name a deleted
// category.
bool NotesRequestHandler::isDeleted(int category) {
    return CategoryRow(FStore.TypeDT().Items(category)).deleted();
}

// A note is locked only while it is flagged and no unlock key is held; once a key is there, the
// flagged note can be used.
bool NotesRequestHandler::locked(const TRow* row) const {
    return NoteRow(row).locked() && !FUnlockKey.HasUnlockKey();
}

// A negative category stands for the drafts category. An index out of range or of a deleted
// category sets `error` and gives -1, and so does a negative DraftsIndex.
int NotesRequestHandler::categoryFor(const Request& request, RequestResult* error) {
    const int index = request.category < 0 ? FStore.DraftsIndex() : request.category;
    if (index < 0 || index >= FStore.TypeDT().ItemCount() || isDeleted(index)) {
        *error = RequestResult::failure(RequestError::NotFound, QStringLiteral("no category %1").arg(index));
        return -1;
    }
    return index;
}

void NotesRequestHandler::refreshCount(int category) {
    // The tree shows the count kept in the category row.
    MutableCategoryRow(FStore.TypeDT().Items(category)).setCount(FStore.CreateFileDT(category)->ItemCount());
}

// A negative category lists every category row, deleted ones included with a note count of 0.
// Otherwise it lists the notes of one checked category, in table order.
RequestResult NotesRequestHandler::list(int category) {
    QJsonArray items;
    if (category < 0) {
        for (int i = 0; i < FStore.TypeDT().ItemCount(); ++i) {
            const CategoryRow row(FStore.TypeDT().Items(i));
            const bool deleted = isDeleted(i);
            items.append(QJsonObject{{"row", i},
                                     {"parent", row.parent()},
                                     {"name", row.name()},
                                     {"kind", row.kind()},
                                     {"deleted", deleted},
                                     {"notes", deleted ? 0 : FStore.CreateFileDT(i)->ItemCount()}});
        }
        return RequestResult::success({{"categories", items}});
    }
    RequestResult error;
    // A fresh Request carries only the category, so categoryFor checks it exactly as for a
    // request.
    Request named;
    named.category = category;
    if (categoryFor(named, &error) < 0)
        return error;
    const TDataTable* table = FStore.CreateFileDT(category);
    for (int i = 0; i < table->ItemCount(); ++i) {
        const NoteRow row(table->Items(i));
        items.append(QJsonObject{{"number", row.number()},
                                 {"caption", row.caption()},
                                 {"size", row.size()},
                                 {"created", row.created()},
                                 {"modified", row.modified()},
                                 {"locked", row.locked()},
                                 {"highlight", row.highlight()}});
    }
    return RequestResult::success({{"notes", items}});
}

// There are two lock checks: first the row's flag without a key, then the body's own status, which
// can also come back Locked.
RequestResult NotesRequestHandler::show(int number) {
    const TRow* row = FStore.FindNote(number);
    if (!row)
        return RequestResult::failure(RequestError::NotFound, QStringLiteral("no note %1").arg(number));
    if (locked(row))
        return RequestResult::failure(RequestError::Locked,
                                      QStringLiteral("note %1 is locked; unlock Jotfolio first").arg(number));
    // Locked bodies are answered as Locked; any other unreadable body is answered as Failed.
    const BodyRead body = FStore.ReadTextBody(row);
    if (!body.readable())
        return RequestResult::failure(
            body.status == BodyStatus::Locked ? RequestError::Locked : RequestError::Failed,
            QStringLiteral("note %1: %2").arg(number).arg(bodyProblem(body.status)));
    return RequestResult::success({{"text", body.text}});
}

RequestResult NotesRequestHandler::add(const Request& request) {
    RequestResult error;
    const int category = categoryFor(request, &error);
    if (category < 0)
        return error;
    if (request.text.isEmpty())
        return RequestResult::failure(RequestError::BadArgument,
                                      QStringLiteral("nothing to add: the text is empty"));
    // The category is checked and the text must not be empty before anything is written.
    if (!FStore.CreateText(request.text, category, QString(), 0, QString(), request.caption))
        return RequestResult::failure(RequestError::Failed,
                                      QStringLiteral("could not write the note into %1")
                                          .arg(QDir::toNativeSeparators(FStore.DataFolder())));
    // The number answered is that of row 0 of the category, the place the new note is read from.
    refreshCount(category);
    return RequestResult::success(
        {{"number", NotesStore::NoteNumber(FStore.CreateFileDT(category)->Items(0))}});
}

// Appends to the first note of the category. When the category is empty, `created` is true and the
// note at row 0 afterwards is the one answered.
RequestResult NotesRequestHandler::append(const Request& request) {
    RequestResult error;
    const int category = categoryFor(request, &error);
    if (category < 0)
        return error;
    if (request.text.isEmpty())
        return RequestResult::failure(RequestError::BadArgument,
                                      QStringLiteral("nothing to append: the text is empty"));
    TDataTable* table = FStore.CreateFileDT(category);
    const bool created = table->ItemCount() == 0;
    // Checked here so that the store never opens a password prompt for a request.
    if (!created && locked(table->Items(0)))
        return RequestResult::failure(
            RequestError::Locked,
            QStringLiteral("note %1, the first of category %2, is locked; unlock Jotfolio first")
                .arg(NotesStore::NoteNumber(table->Items(0)))
                .arg(category));
    const BodyStatus status = FStore.AppendText(request.text, category);
    if (status != BodyStatus::Ok) {
        const QString folder = QDir::toNativeSeparators(FStore.DataFolder());
        // A note made by this request has no earlier body to blame, so any failure of it is
        // reported as a failed write.
        if (created || status == BodyStatus::WriteFailed)
            return RequestResult::failure(RequestError::Failed,
                                          QStringLiteral("could not append to the notes in %1").arg(folder));
        // For an existing note the message names it and the body's problem. Cancelled is answered
        // as Locked, like Locked itself.
        const int number = NotesStore::NoteNumber(table->Items(0));
        return RequestResult::failure(
            status == BodyStatus::Locked || status == BodyStatus::Cancelled ? RequestError::Locked
                                                                            : RequestError::Failed,
            QStringLiteral("note %1: %2; nothing appended").arg(number).arg(bodyProblem(status)));
    }
    // The count changes only when a note was made; an append to an existing note leaves the number
    // of rows as it was.
    if (created)
        refreshCount(category);
    return RequestResult::success(
        {{"number", NotesStore::NoteNumber(table->Items(0))}, {"created", created}});
}

namespace {

// Save may throw; any std::exception becomes a plain failure so the handler can still answer.
bool saveNotes(TDataTable& table) {
    try {
        return table.Save(true);
    } catch (const std::exception&) {
        return false;
    }
}

// Finds a row's index by pointer, or -1 when the table does not hold it.
int rowOf(const TDataTable& table, const TRow* row) {
    for (int i = 0; i < table.ItemCount(); ++i) {
        if (table.Items(i) == row)
            return i;
    }
    return -1;
}

} // namespace

// The body is written before the list entry. If the entry cannot be saved, the new body stays
// written, as the failure message says.
RequestResult NotesRequestHandler::edit(const Request& request) {
    int category = -1;
    TRow* row = FStore.FindNote(request.number, &category);
    if (!row)
        return RequestResult::failure(RequestError::NotFound,
                                      QStringLiteral("no note %1").arg(request.number));
    if (locked(row))
        return RequestResult::failure(
            RequestError::Locked,
            QStringLiteral("note %1 is locked; unlock Jotfolio first").arg(request.number));
    // A body nobody could read is never written over.
    const BodyStatus status = FStore.WriteTextBody(row, request.text);
    if (status != BodyStatus::Ok)
        return RequestResult::failure(
            status == BodyStatus::Locked ? RequestError::Locked : RequestError::Failed,
            QStringLiteral("note %1: %2; nothing changed")
                .arg(request.number)
                .arg(status == BodyStatus::WriteFailed ? QStringLiteral("its body could not be written")
                                                       : bodyProblem(status)));
    NotesEnvironment& environment = FStore.Environment();
    MutableNoteRow note(row);
    // Size and modified time follow the new text. The caption changes only when one is given, so
    // an empty caption keeps the old one.
    note.setSize(NoteDisplay::TextSize(request.text));
    note.setModified(environment.dateTimeText(environment.now()));
    if (!request.caption.isEmpty())
        note.setCaption(request.caption);
    // Saves only the table the row belongs to.
    if (!saveNotes(*row->Parent()))
        return RequestResult::failure(
            RequestError::Failed,
            QStringLiteral("note %1: the body is written, its list entry could not be saved")
                .arg(request.number));
    return RequestResult::success({{"number", request.number}});
}

RequestResult NotesRequestHandler::move(const Request& request) {
    int from = -1;
    TRow* row = FStore.FindNote(request.number, &from);
    if (!row)
        return RequestResult::failure(RequestError::NotFound,
                                      QStringLiteral("no note %1").arg(request.number));
    // As on the page: a locked note goes nowhere without the key, the recycle bin included.
    if (locked(row))
        return RequestResult::failure(
            RequestError::Locked,
            QStringLiteral("note %1 is locked; unlock Jotfolio first; nothing moved").arg(request.number));
    RequestResult error;
    const int to = categoryFor(request, &error);
    if (to < 0)
        return error;
    // Moving a note to its own category is a success that writes nothing.
    if (to == from)
        return RequestResult::success({{"number", request.number}});
    TDataTable* source = FStore.CreateFileDT(from);
    // Both lists in one transaction of the store: a crash leaves the note in one of them.
    TRow* moved = FStore.MoveText(from, rowOf(*source, row), to);
    if (!moved)
        return RequestResult::failure(RequestError::Failed,
                                      QStringLiteral("note %1 could not be moved").arg(request.number));
    // A moved note comes first in its new category.
    TDataTable* target = FStore.CreateFileDT(to);
    target->MoveItem(rowOf(*target, moved), 0);
    // The counts are refreshed even when the save fails, because the tables in memory have already
    // changed.
    const bool saved = FStore.Save();
    refreshCount(from);
    refreshCount(to);
    if (!saved)
        return RequestResult::failure(RequestError::Failed,
                                      QStringLiteral("note %1 could not be moved: the categories cannot be "
                                                     "written; it stays in category %2 on disk")
                                          .arg(request.number)
                                          .arg(from));
    return RequestResult::success({{"number", request.number}});
}

RequestResult NotesRequestHandler::remove(const Request& request) {
    const int number = request.number;
    int category = -1;
    TRow* row = FStore.FindNote(number, &category);
    if (!row)
        return RequestResult::failure(RequestError::NotFound, QStringLiteral("no note %1").arg(number));
    // As on the page: a locked note goes nowhere without the key.
    if (locked(row))
        return RequestResult::failure(
            RequestError::Locked,
            QStringLiteral("note %1 is locked; unlock Jotfolio first; nothing deleted").arg(number));
    TDataTable* table = FStore.CreateFileDT(category);
    const int bin = FStore.RecycleBinIndex();
    // Only a request that asks for it removes for good: two deletes of one note (one
    // held while a dialog was open, say) must not add up to a removal.
    if (!request.purge && category == bin)
        return RequestResult::failure(RequestError::Failed,
                                      QStringLiteral("note %1 is already in the recycle bin; nothing deleted "
                                                     "(ask for removal to delete it for good)")
                                          .arg(number));
    if (!request.purge) {
        // Into the recycle bin: a move, one transaction of the store.
        if (!FStore.CreateFileDT(bin) || !FStore.RecycleText(*table, rowOf(*table, row)))
            return RequestResult::failure(
                RequestError::Failed,
                QStringLiteral("note %1 could not be deleted: there is no recycle bin").arg(number));
        const bool saved = FStore.Save();
        refreshCount(category);
        refreshCount(bin);
        if (!saved)
            return RequestResult::failure(
                RequestError::Failed, QStringLiteral("note %1 could not be deleted: the categories cannot be "
                                                     "written; it stays in category %2 on disk")
                                          .arg(number)
                                          .arg(category));
        // The answer names the bin's category, so the caller knows where the note went.
        return RequestResult::success({{"number", number}, {"category", bin}});
    }
    // Removal for good happens only when `purge` is set, and from whichever category holds the
    // note, the bin included.
    if (!FStore.PurgeText(*table, rowOf(*table, row))) {
        // The next save tries again; the body stays until a list no longer names it.
        return RequestResult::failure(
            RequestError::Failed,
            QStringLiteral("note %1 could not be deleted: category %2 cannot be written")
                .arg(number)
                .arg(category));
    }
    // The count is refreshed only after PurgeText succeeds.
    refreshCount(category);
    return RequestResult::success({{"number", number}});
}

bool NotesRequestHandler::searchQuery(const Request& request, NoteQuery* query, RequestResult* error) {
    if (request.text.isEmpty()) {
        *error = RequestResult::failure(RequestError::BadArgument,
                                        QStringLiteral("nothing to search for: the text is empty"));
        return false;
    }
    // Only a category that is there: the finder gives none for the others, which
    // would pass for "no hits".
    if (request.category >= 0 && categoryFor(request, error) < 0)
        return false;
    query->text = request.text;
    query->matchCase = request.matchCase;
    query->wholeWord = request.wholeWord;
    // A negative category is passed on unchecked, as the finder's own choice of categories.
    query->category = request.category;
    return true;
}

// Each hit gives its number, category and caption, in the finder's order.
RequestResult NotesRequestHandler::hitsReply(const std::vector<NoteHit>& found) {
    QJsonArray hits;
    for (const NoteHit& hit : found)
        hits.append(QJsonObject{{"number", hit.number}, {"category", hit.category}, {"caption", hit.caption}});
    return RequestResult::success({{"hits", hits}});
}

RequestResult NotesRequestHandler::search(const Request& request) {
    NoteQuery query;
    RequestResult error;
    if (!searchQuery(request, &query, &error))
        return error;
    // Without a finder set, a ScanNoteFinder over the store is made once and kept in FScan for
    // later searches. The search then runs on the calling thread.
    NoteFinder* finder = FFinder;
    if (!finder) {
        if (!FScan)
            FScan = std::make_unique<ScanNoteFinder>(FStore);
        finder = FScan.get();
    }
    return hitsReply(finder->Find(query));
}

RequestResult NotesRequestHandler::import(const Request& request) {
    RequestResult error;
    const int category = categoryFor(request, &error);
    if (category < 0)
        return error;
    // The code page comes from ImportCodePage when it is set, otherwise from the system.
    NotesImport importer(FStore, ImportCodePage ? ImportCodePage() : SystemCodePage());
    return ImportReply(importer.Run(request.files, category), category);
}

// The fields imported, total and failed go with success and failure alike, so a partial import
// still lists the files that failed. With 3 of 5 imported and a failed save, the message reads "3
// of 5 imported, the rest not: " followed by the error.
RequestResult NotesRequestHandler::ImportReply(const NotesImport::Result& result, int category) {
    QJsonArray failed;
    for (const NotesImport::Failure& failure : result.failures)
        failed.append(QJsonObject{{"path", failure.path}, {"error", failure.reason}});
    const QJsonObject fields{{"imported", result.imported}, {"total", result.total}, {"failed", failed}};
    if (!result.saved()) {
        // Batches before the failed one stay filed.
        RequestResult failure = RequestResult::failure(
            RequestError::Failed,
            result.imported == 0 ? QStringLiteral("nothing imported: %1").arg(result.error)
                                 : QStringLiteral("%1 of %2 imported, the rest not: %3")
                                       .arg(result.imported)
                                       .arg(result.total)
                                       .arg(result.error));
        failure.fields = fields;
        return failure;
    }
    // The category may have gone while the files were read.
    if (result.imported > 0 && FStore.CreateFileDT(category))
        refreshCount(category);
    return RequestResult::success(fields);
}
