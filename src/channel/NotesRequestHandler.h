#pragma once

#include "channel/RequestHandler.h"
#include "notes/NoteFinder.h"
#include "notes/NotesImport.h"
#include "notes/NotesStore.h"
#include "util/StrUtils.h"

#include <QObject>
#include <functional>
#include <memory>

class UnlockKeyProvider;

// Carries requests out on a notes store: the running program's own (so its windows
// follow and nothing is written behind its back) or one jotctl opened on the files.
// Every change is on disk before its reply: CreateText and AppendText save at once,
// edit, move and delete write the tables they touch themselves. A delete does what
// the notes page does: to the recycle bin, out of it for good.
//
// Never asks for a password: a locked note without an unlock key in memory is an
// error, never ciphertext and never a prompt in the middle of a request.
class NotesRequestHandler : public RequestHandler {
public:
    // Both must outlive the handler.
    NotesRequestHandler(NotesStore& store, const UnlockKeyProvider& unlockKey);
    ~NotesRequestHandler() override;

    // What answers notes.search; it must outlive the handler. Set, handleLater
    // answers searches once the finder's workers are done. Null (the default):
    // a scan of the store, answered by handle().
    void SetFinder(NoteFinder* finder) { FFinder = finder; }

    RequestResult handle(const Request& request) override;
    // "sync" on this store's folder goes to OnSync, which answers through `reply`
    // once its round has ended; handle() alone does not offer it.
    bool handleLater(const Request& request, const LaterReply& reply) override;

    // Why a body could not be read, for an error line.
    static QString bodyProblem(BodyStatus status);

    // "activate", "quit", "capture", "append" and "quicknote" are answered only when
    // these are set. The last three do what the hot keys do; they must not wait for
    // the selection here, the reply goes out first.
    std::function<void()> OnActivate;
    std::function<void()> OnQuit;
    std::function<void()> OnCapture;
    std::function<void()> OnAppend;
    std::function<void()> OnQuickNote;
    // The code page notes.import reads files without a byte-order mark in, when
    // they are not UTF-8: the interface's. Unset: the system's.
    std::function<CodePage()> ImportCodePage;
    std::function<void(const LaterReply& reply)> OnSync;
    // When set, "capture", "append" and "quicknote" on this store's folder go here
    // and are answered through `reply` once done (failed when nothing came of it);
    // unset, the hooks above answer at once.
    std::function<void(RequestCommand command, const LaterReply& reply)> OnShortcut;
    // When set, notes.import on this store's folder goes here, with the category it
    // names checked, and is answered through `reply` with ImportReply once the files
    // are filed; unset, handle() imports them at once.
    std::function<void(const QStringList& files, int category, const LaterReply& reply)> OnImport;
    // The reply to an import into `category`, whose count in the tree it brings up to date.
    RequestResult ImportReply(const NotesImport::Result& result, int category);

private:
    RequestResult list(int category);
    RequestResult show(int number);
    RequestResult add(const Request& request);
    RequestResult append(const Request& request);
    RequestResult edit(const Request& request);
    RequestResult move(const Request& request);
    RequestResult remove(const Request& request);
    RequestResult search(const Request& request);
    // The query a search request asks; false with `error` set for a bad one.
    bool searchQuery(const Request& request, NoteQuery* query, RequestResult* error);
    static RequestResult hitsReply(const std::vector<NoteHit>& hits);
    RequestResult import(const Request& request);
    // The hook a window command calls; null for the notes commands.
    const std::function<void()>* hookFor(RequestCommand command) const;
    // The category a request names (drafts when it names none); -1 with `error` set.
    int categoryFor(const Request& request, RequestResult* error);
    bool isDeleted(int category);
    // Locked, and no unlock key in memory to read it with.
    bool locked(const TRow* row) const;
    void refreshCount(int category);

    NotesStore& FStore;
    const UnlockKeyProvider& FUnlockKey;
    NoteFinder* FFinder = nullptr;
    std::unique_ptr<NoteFinder> FScan; // made on first use without a finder
    QObject FReplies;                  // searches answered later land here; gone with the handler
};
