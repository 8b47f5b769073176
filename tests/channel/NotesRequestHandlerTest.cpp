/*
 * Tests NotesRequestHandler, which answers channel Requests by working on a NotesStore. The
 * fixture opens a store on a temporary Data folder and gives the handler that store and the same
 * FixedUnlockKey, so setting or clearing the key there decides whether locked notes can be read.
 * Most tests send requests through run() or handle(), then check the reply's code, error and
 * fields and the store itself. They often open a second NotesStore on the same files to show that
 * a change is on disk by the time the answer comes. Searches, sync and window commands go through
 * replaceable finders and hooks, and handleLater() delivers replies through a callback, at once or
 * later; the last tests check SyncSummary conversions and that every command leaves a locked note
 * unread and unchanged.
 */
#include "channel/NotesRequestHandler.h"

#include "channel/RequestChannel.h"
#include "channel/SyncReply.h"

#include "crypto/CrypUtils.h"
#include "notes/CategoryRow.h"
#include "notes/NoteFinder.h"
#include "notes/NoteRow.h"
#include "notes/ScanNoteFinder.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"
#include "notes/StoreJournal.h"
#include "util/AtomicFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <optional>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("Ab3dE5gH");
// The unlock key that lock() sets only while it locks a note; tests also set it to stand for a
// user who has unlocked the program.
const QString kUnlock = EncryptTextRandom(HashToHex(QStringLiteral("pw"), 2), QString());

class NotesRequestHandlerTest : public ::testing::Test {
protected:
    // The store is opened before the handler is built on it; because the handler is declared after
    // the store, it is also destroyed first.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        data = dir.path() + QStringLiteral("/Data/");
        QDir().mkpath(data);
        store = std::make_unique<NotesStore>(data, environment, unlock);
        store->Open();
        handler = std::make_unique<NotesRequestHandler>(*store, unlock);
    }

    // One argument fills both category and number, so the same call serves commands aimed at a
    // note and commands aimed at a category; -1 means none, which adds and appends take as the
    // drafts category.
    RequestResult run(RequestCommand command, int category = -1, const QString& text = QString(),
                      const QString& caption = QString()) {
        Request request;
        request.command = command;
        request.category = category;
        request.number = category;
        request.text = text;
        request.caption = caption;
        return handler->handle(request);
    }

    // On failure the test is marked failed and 0 is returned, since a missing number field reads
    // as 0.
    int add(const QString& text, int category = -1) {
        const RequestResult r = run(RequestCommand::NotesAdd, category, text);
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return r.fields["number"].toInt();
    }

    QString show(int number) {
        const RequestResult r = run(RequestCommand::NotesShow, number);
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return r.fields["text"].toString();
    }

    // Locks a note as the program does, then forgets the key again.
    void lock(int number) {
        TRow* row = store->FindNote(number);
        ASSERT_NE(row, nullptr);
        unlock.SetUnlockKey(kUnlock);
        ASSERT_EQ(store->SetNoteLocked(row, true), BodyStatus::Ok);
        // Clearing the key leaves the handler without one, as in a program that has not been
        // unlocked.
        unlock.SetUnlockKey(QString());
    }

    QTemporaryDir dir;
    QString data;
    // The key, a date format and a function that turns a number into T followed by that number;
    // every store the tests open uses this same environment.
    BasicNotesEnvironment environment{kKey, DateTimeFormat(QStringLiteral("yyyy/MM/dd"), QLatin1Char('-')),
                                      [](int n) { return QStringLiteral("T%1").arg(n); }};
    FixedUnlockKey unlock;
    std::unique_ptr<NotesStore> store;
    std::unique_ptr<NotesRequestHandler> handler;
};

TEST_F(NotesRequestHandlerTest, AddAppendListShowThroughTheStore) {
    const int drafts = store->DraftsIndex();
    // Numbers start at 1 and rise with each note, whatever its category.
    EXPECT_EQ(add(QStringLiteral("first")), 1);
    EXPECT_EQ(add(QStringLiteral("work note"), 3), 2);

    // Appending extends the first note of the category; an empty category gets a new note.
    RequestResult r = run(RequestCommand::NotesAppend, -1, QStringLiteral("more"));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Category -1 reaches drafts, whose first note is 1, so the text goes after a CR LF break and
    // created is false.
    EXPECT_EQ(r.fields, (QJsonObject{{"number", 1}, {"created", false}}));
    EXPECT_EQ(show(1), "first\r\nmore");
    r = run(RequestCommand::NotesAppend, 4, QStringLiteral("fresh"));
    // Category 4 had no note, so note 3 is made holding only the text.
    EXPECT_EQ(r.fields, (QJsonObject{{"number", 3}, {"created", true}}));
    EXPECT_EQ(show(3), "fresh");

    r = run(RequestCommand::NotesList);
    const QJsonArray categories = r.fields["categories"].toArray();
    // Without a category, the list has one entry per category row, indexed as in TypeDT.
    ASSERT_EQ(categories.size(), store->TypeDT().ItemCount());
    // Drafts holds only note 1, and category 4 only the new note 3.
    EXPECT_EQ(categories[drafts].toObject()["notes"].toInt(), 1);
    EXPECT_EQ(categories[4].toObject()["notes"].toInt(), 1);
    // The tree's count in the category row follows.
    EXPECT_EQ(store->TypeDT().Items(4)->Items(NotesStore::tcCount)->Text(), "1");

    // Listing one category gives its notes, each with its number, caption and size.
    const QJsonArray notes = run(RequestCommand::NotesList, 3).fields["notes"].toArray();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].toObject()["number"].toInt(), 2);
    EXPECT_EQ(notes[0].toObject()["caption"].toString(), "work note");
    // The size counts the nine characters of "work note".
    EXPECT_EQ(notes[0].toObject()["size"].toInt(), 9);

    // Written at once: a second store on the same files sees both notes and the appended body.
    NotesStore reread(data, environment, unlock);
    reread.Open();
    ASSERT_NE(reread.FindNote(2), nullptr);
    EXPECT_EQ(reread.ReadTextBody(reread.FindNote(1)).text, "first\r\nmore");
}

TEST_F(NotesRequestHandlerTest, FailuresSayWhatIsWrong) {
    add(QStringLiteral("x"));
    // A deleted category keeps its row but takes no notes.
    store->TypeDT().Items(2)->Items(NotesStore::tcDeleted)->SetText(QStringLiteral("-1"));
    struct Case {
        RequestCommand command;
        int argument;
        QString text;
        QString code;
        QString error;
    };
    // Each case gives the code and the exact error sentence; the window commands count as unknown
    // because no hook is set in this test.
    const Case cases[] = {
        {RequestCommand::NotesShow, 42, {}, RequestError::NotFound, "no note 42"},
        {RequestCommand::NotesList, 99, {}, RequestError::NotFound, "no category 99"},
        {RequestCommand::NotesAdd, 99, "t", RequestError::NotFound, "no category 99"},
        {RequestCommand::NotesAdd, 2, "t", RequestError::NotFound, "no category 2"},
        {RequestCommand::NotesAppend, 99, "t", RequestError::NotFound, "no category 99"},
        {RequestCommand::NotesAdd, -1, "", RequestError::BadArgument, "nothing to add: the text is empty"},
        {RequestCommand::NotesAppend, -1, "", RequestError::BadArgument,
         "nothing to append: the text is empty"},
        {RequestCommand::Activate, -1, {}, RequestError::UnknownCommand, "activate is not offered here"},
        {RequestCommand::Quit, -1, {}, RequestError::UnknownCommand, "quit is not offered here"},
        {RequestCommand::Capture, -1, {}, RequestError::UnknownCommand, "capture is not offered here"},
        {RequestCommand::Append, -1, {}, RequestError::UnknownCommand, "append is not offered here"},
        {RequestCommand::QuickNote, -1, {}, RequestError::UnknownCommand, "quicknote is not offered here"},
        {RequestCommand::NotesEdit, 42, "t", RequestError::NotFound, "no note 42"},
        {RequestCommand::NotesMove, 42, {}, RequestError::NotFound, "no note 42"},
        {RequestCommand::NotesDelete, 42, {}, RequestError::NotFound, "no note 42"},
    };
    for (const Case& c : cases) {
        // The argument goes to both number and category, as in run().
        const RequestResult r = run(c.command, c.argument, c.text);
        EXPECT_EQ(r.code, c.code) << c.error.toStdString();
        EXPECT_EQ(r.error, c.error);
    }
    // None of the failing adds left a note behind: drafts still holds only the x note.
    EXPECT_EQ(store->CreateFileDT(store->DraftsIndex())->ItemCount(), 1);
}

TEST_F(NotesRequestHandlerTest, LockedNotesNeedTheKeyInMemoryAndNeverAskForIt) {
    const int number = add(QStringLiteral("secret"));
    lock(number);
    // The body file as it stands once the note is locked, kept to show later that no refused
    // request rewrote it.
    const QByteArray bodyBefore = [&] {
        QFile f(store->BodyPath(store->FindNote(number)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    RequestResult r = run(RequestCommand::NotesShow, number);
    EXPECT_EQ(r.code, RequestError::Locked);
    EXPECT_TRUE(r.fields.isEmpty()); // no ciphertext, no text of any kind
    // An append with -1 aims at drafts, whose first note is the locked one, so it is refused too.
    r = run(RequestCommand::NotesAppend, -1, QStringLiteral("more"));
    EXPECT_EQ(r.code, RequestError::Locked);
    Request edit;
    edit.command = RequestCommand::NotesEdit;
    edit.number = number;
    edit.text = QStringLiteral("over it");
    EXPECT_EQ(handler->handle(edit).code, RequestError::Locked);
    // prompts() stays 0: a refusal never turns into asking the user for the key.
    EXPECT_EQ(unlock.prompts(), 0);
    QFile body(store->BodyPath(store->FindNote(number)));
    ASSERT_TRUE(body.open(QIODevice::ReadOnly));
    EXPECT_EQ(body.readAll(), bodyBefore);

    // With the key held (the user unlocked the program) both work.
    unlock.SetUnlockKey(kUnlock);
    ASSERT_TRUE(run(RequestCommand::NotesAppend, -1, QStringLiteral("more")).ok());
    // The append put the new text after a CR LF break, as it does for an unlocked note.
    EXPECT_EQ(show(number), "secret\r\nmore");
}

TEST_F(NotesRequestHandlerTest, EditMoveAndDeleteAreOnDiskWhenTheyAnswer) {
    const int drafts = store->DraftsIndex();
    const int kept = add(QStringLiteral("to be edited"));
    const int moved = add(QStringLiteral("to be moved"));
    const int gone = add(QStringLiteral("to be deleted"));
    const QString goneBody = store->BodyPath(store->FindNote(gone));

    Request request;
    request.command = RequestCommand::NotesEdit;
    request.number = kept;
    request.text = QStringLiteral("edited");
    request.caption = QStringLiteral("New caption");
    ASSERT_TRUE(handler->handle(request).ok());
    request = Request();
    request.command = RequestCommand::NotesMove;
    request.number = moved;
    request.category = 3;
    ASSERT_TRUE(handler->handle(request).ok());
    ASSERT_TRUE(run(RequestCommand::NotesDelete, gone).ok());
    // Category 3 holds only the moved note and drafts only the edited one, because the deleted
    // note went to the bin.
    EXPECT_EQ(store->TypeDT().Items(3)->Items(NotesStore::tcCount)->Text(), "1");
    EXPECT_EQ(store->TypeDT().Items(drafts)->Items(NotesStore::tcCount)->Text(), "1");

    // Without the owner's Save: another store on the files sees every change.
    NotesStore reread(data, environment, unlock);
    reread.Open();
    int category = -1;
    const TRow* row = reread.FindNote(kept, &category);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(category, drafts);
    EXPECT_EQ(reread.ReadTextBody(row).text, "edited");
    EXPECT_EQ(row->Items(NotesStore::ncCaption)->Text(), "New caption");
    // Its characters, as the editor counts them.
    EXPECT_EQ(row->Items(NotesStore::ncSize)->Text(), "6");
    // The edit stamped a modified time.
    EXPECT_FALSE(row->Items(NotesStore::ncModified)->Text().isEmpty());
    row = reread.FindNote(moved, &category);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(category, 3);
    // Drafts keeps only the edited note once the other two have left it.
    EXPECT_EQ(reread.CreateFileDT(drafts)->ItemCount(), 1);
    EXPECT_EQ(reread.ReadTextBody(row).text, "to be moved");
    // Deleted as from the page: into the recycle bin, with its body.
    ASSERT_NE(reread.FindNote(gone, &category), nullptr);
    EXPECT_EQ(category, reread.RecycleBinIndex());
    // The body file stays while the note sits in the recycle bin.
    EXPECT_TRUE(QFile::exists(goneBody));
    // Numbers go on from the counter, never back into a freed one.
    EXPECT_EQ(add(QStringLiteral("next")), gone + 1);
}

TEST_F(NotesRequestHandlerTest, DeleteTakesTheRecycleBinAndTheLockAsThePageDoes) {
    const int drafts = store->DraftsIndex();
    const int bin = store->RecycleBinIndex();
    const int binned = add(QStringLiteral("already binned"));
    // Sent to the bin first, so that the order of the bin's rows can be checked below.
    ASSERT_TRUE(run(RequestCommand::NotesDelete, binned).ok());
    const int plain = add(QStringLiteral("plain"));
    const int secret = add(QStringLiteral("secret"));
    lock(secret);
    const QString plainBody = store->BodyPath(store->FindNote(plain));
    const QString secretBody = store->BodyPath(store->FindNote(secret));
    // Sends a delete for one note, with purge choosing between the bin and removal for good.
    auto remove = [&](int number, bool purge) {
        Request request;
        request.command = RequestCommand::NotesDelete;
        request.number = number;
        request.purge = purge;
        return handler->handle(request);
    };
    // Without the key a locked note goes nowhere, not even into the bin.
    for (const bool purge : {false, true}) {
        const RequestResult r = remove(secret, purge);
        EXPECT_EQ(r.code, RequestError::Locked) << purge;
        int category = -1;
        ASSERT_NE(store->FindNote(secret, &category), nullptr);
        // Neither form moved the note out of drafts or removed its body.
        EXPECT_EQ(category, drafts);
        EXPECT_TRUE(QFile::exists(secretBody));
    }
    EXPECT_EQ(unlock.prompts(), 0);

    // Into the bin behind what it holds, remembering where it came from; the body stays.
    RequestResult r = remove(plain, false);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // The reply names the note and the category it now sits in, which is the bin.
    EXPECT_EQ(r.fields, (QJsonObject{{"number", plain}, {"category", bin}}));
    {
        NotesStore reread(data, environment, unlock);
        reread.Open();
        // Read from disk: binned stays first and plain comes after it, with ncOrigin holding the
        // drafts index as text.
        const TDataTable* recycle = reread.CreateFileDT(bin);
        ASSERT_EQ(recycle->ItemCount(), 2);
        EXPECT_EQ(NotesStore::NoteNumber(recycle->Items(0)), binned);
        EXPECT_EQ(NotesStore::NoteNumber(recycle->Items(1)), plain);
        EXPECT_EQ(recycle->Items(1)->Items(NotesStore::ncOrigin)->Text(), QString::number(drafts));
        EXPECT_EQ(reread.ReadTextBody(recycle->Items(1)).text, "plain");
        EXPECT_EQ(reread.CreateFileDT(drafts)->ItemCount(), 1);
        // No StoreJournal file is left once the delete has answered.
        EXPECT_FALSE(QFile::exists(data + StoreJournal::FileName));
    }
    // The category row's count in the open store includes both bin notes.
    EXPECT_EQ(store->TypeDT().Items(bin)->Items(NotesStore::tcCount)->Text(), "2");

    // A second delete leaves it in the bin; only purge removes it for good.
    r = remove(plain, false);
    // A second plain delete of a note already in the bin fails and leaves its row and body in
    // place.
    EXPECT_EQ(r.code, RequestError::Failed);
    EXPECT_TRUE(r.error.contains("already in the recycle bin")) << r.error.toStdString();
    EXPECT_TRUE(QFile::exists(plainBody));
    ASSERT_NE(store->FindNote(plain), nullptr);
    ASSERT_TRUE(remove(plain, true).ok());
    EXPECT_EQ(store->FindNote(plain), nullptr);
    EXPECT_FALSE(QFile::exists(plainBody));
    // With the key held, a locked note can be purged straight from drafts.
    unlock.SetUnlockKey(kUnlock);
    ASSERT_TRUE(remove(secret, true).ok());
    EXPECT_EQ(store->FindNote(secret), nullptr);
    EXPECT_FALSE(QFile::exists(secretBody));
    NotesStore reread(data, environment, unlock);
    reread.Open();
    EXPECT_EQ(reread.FindNote(plain), nullptr);
    EXPECT_EQ(reread.FindNote(secret), nullptr);
    // Only binned remains in the bin on disk.
    EXPECT_EQ(reread.CreateFileDT(bin)->ItemCount(), 1);
}

// Older versions wrapped the channel's moves in a marker; the store finishes one left behind.
TEST_F(NotesRequestHandlerTest, AnOlderVersionsMoveMarkerEndsInOneListAtTheNextOpen) {
    const int drafts = store->DraftsIndex();
    const int reached = add(QStringLiteral("reached its new list"));
    const int stayed = add(QStringLiteral("never reached it"));
    // As a kill between the two writes leaves it: in both lists, the marker still there.
    TDataTable* target = store->CreateFileDT(3);
    target->InsertItem(0, store->FindNote(reached), true);
    // Only category 3 is saved, so drafts on disk still lists both notes.
    ASSERT_TRUE(target->Save(true));
    const QString marker = data + QStringLiteral("NoteMove.pending");
    // Each round writes a marker "number from to" and opens a store to finish it. Reached, already
    // in 3, ends up only in 3, which takes drafts from 2 rows to 1. Stayed, never written into 4,
    // stays in drafts, so both rounds end with one row in drafts and one in 3.
    for (const auto& [number, to] : {std::pair{reached, 3}, std::pair{stayed, 4}}) {
        ASSERT_TRUE(
            WriteFileAtomic(marker, QStringLiteral("%1 %2 %3").arg(number).arg(drafts).arg(to).toUtf8()));
        // Opening this store finishes the marker; a second store then shows what was written.
        NotesStore restarted(data, environment, unlock);
        restarted.Open();
        EXPECT_FALSE(QFile::exists(marker));
        NotesStore reread(data, environment, unlock);
        reread.Open();
        int category = -1;
        ASSERT_NE(reread.FindNote(number, &category), nullptr);
        EXPECT_EQ(category, number == reached ? 3 : drafts);
        EXPECT_EQ(reread.CreateFileDT(drafts)->ItemCount(), 1);
        EXPECT_EQ(reread.CreateFileDT(3)->ItemCount(), 1);
    }
    // A marker that is not one of ours is dropped and changes nothing.
    ASSERT_TRUE(WriteFileAtomic(marker, "garbage"));
    NotesStore again(data, environment, unlock);
    again.Open();
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(NotesRequestHandlerTest, ADamagedBodyIsNeitherShownNorAppendedTo) {
    const int number = add(QStringLiteral("will be damaged"));
    const QString path = store->BodyPath(store->FindNote(number));
    // Overwrites the body with 300 bytes that do not read back as a note body.
    const QByteArray damaged(300, '\xd3');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    RequestResult r = run(RequestCommand::NotesShow, number);
    EXPECT_EQ(r.code, RequestError::Failed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("damaged"))) << r.error.toStdString();
    EXPECT_TRUE(r.fields.isEmpty());
    // The append goes to drafts, whose first note is the damaged one.
    r = run(RequestCommand::NotesAppend, -1, QStringLiteral("more"));
    EXPECT_EQ(r.code, RequestError::Failed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("nothing appended"))) << r.error.toStdString();
    Request edit;
    edit.command = RequestCommand::NotesEdit;
    edit.number = number;
    edit.text = QStringLiteral("replacement");
    r = handler->handle(edit);
    EXPECT_EQ(r.code, RequestError::Failed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("nothing changed"))) << r.error.toStdString();
    // The file still holds exactly the damaged bytes: no failed request rewrote it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), damaged);
}

TEST_F(NotesRequestHandlerTest, WindowCommandsReachTheirHooksAndTheDataFolderIsChecked) {
    QStringList calls;
    handler->OnActivate = [&] { calls << "activate"; };
    handler->OnQuit = [&] { calls << "quit"; };
    handler->OnCapture = [&] { calls << "capture"; };
    handler->OnAppend = [&] { calls << "append"; };
    handler->OnQuickNote = [&] { calls << "quicknote"; };
    // Each window command calls its own hook once, in the order the commands were sent.
    for (RequestCommand command : {RequestCommand::Capture, RequestCommand::Append, RequestCommand::QuickNote,
                                   RequestCommand::Activate, RequestCommand::Quit})
        EXPECT_TRUE(run(command).ok());
    EXPECT_EQ(calls, (QStringList{"capture", "append", "quicknote", "activate", "quit"}));

    // The same folder written another way is the same; another folder is refused untouched.
    Request request;
    request.command = RequestCommand::NotesAdd;
    request.text = QStringLiteral("t");
    // A path with /./ and no trailing slash names the same folder, so it is accepted.
    request.dataFolder = dir.path() + QStringLiteral("/./Data");
    EXPECT_TRUE(handler->handle(request).ok());
    request.dataFolder = dir.path() + QStringLiteral("/Other/Data/");
    const RequestResult r = handler->handle(request);
    EXPECT_EQ(r.code, RequestError::OtherData);
    // Only the first of the two adds made a note.
    EXPECT_EQ(store->CreateFileDT(store->DraftsIndex())->ItemCount(), 1);
}

// Answers with one fixed hit and remembers what it was asked.
class FixedFinder : public NoteFinder {
public:
    // Keeps the whole query, so a test can see what the handler passed on.
    std::vector<NoteHit> Find(const NoteQuery& query) override {
        asked = query;
        return {{7, 1, QStringLiteral("from the index")}};
    }
    NoteQuery asked;
};

TEST_F(NotesRequestHandlerTest, SearchGoesToTheFinderItIsGivenElseToAScan) {
    add(QStringLiteral("Alpha beta"), 1);
    // Its caption is its first line, gamma; ALPHABET contains alpha only when case is ignored, and
    // never as a whole word.
    const int second = add(QStringLiteral("gamma\nALPHABET"), 3);
    // Once locked, only its caption can match, and "caption only" has no alpha.
    const int locked = add(QStringLiteral("caption only\nalpha in the body"), 3);
    lock(locked);
    Request request;
    request.command = RequestCommand::NotesSearch;
    request.text = QStringLiteral("alpha");
    // Category order, then row order; a locked note by its caption only.
    RequestResult r = handler->handle(request);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.fields, (QJsonObject{{"hits", QJsonArray{QJsonObject{{"number", 1}, {"category", 1},
                                                                      {"caption", "Alpha beta"}},
                                                          QJsonObject{{"number", second}, {"category", 3},
                                                                      {"caption", "gamma"}}}}}));
    // As a whole word, only Alpha beta still matches.
    request.wholeWord = true;
    EXPECT_EQ(handler->handle(request).fields["hits"].toArray().size(), 1);
    request.wholeWord = false;
    // Matching case in category 3 finds nothing: ALPHABET is upper case and the locked note's body
    // is not searched.
    request.matchCase = true;
    request.category = 3;
    EXPECT_EQ(handler->handle(request).fields["hits"].toArray().size(), 0);

    FixedFinder finder;
    // With a finder set, the hits are the finder's, and the query is passed on with its text,
    // case, word and category settings.
    handler->SetFinder(&finder);
    request.text = QStringLiteral("anything");
    r = handler->handle(request);
    EXPECT_EQ(r.fields["hits"].toArray().at(0).toObject()["caption"].toString(), "from the index");
    EXPECT_EQ(finder.asked.text, "anything");
    EXPECT_TRUE(finder.asked.matchCase);
    EXPECT_FALSE(finder.asked.wholeWord);
    EXPECT_EQ(finder.asked.category, 3);

    // A category that is not there is an error, never "no hits".
    for (int category : {99, store->TypeDT().ItemCount()}) {
        request.category = category;
        EXPECT_EQ(handler->handle(request).code, RequestError::NotFound) << category;
    }
    request.category = -1;
    request.text.clear();
    // An empty text is refused as a bad argument.
    EXPECT_EQ(handler->handle(request).code, RequestError::BadArgument);
}

// With a finder the running program's channel answers a search later, from its
// workers: the request returns at once and the reply is handle()'s.
TEST_F(NotesRequestHandlerTest, SearchWithAFinderIsAnsweredLaterWithTheSameHits) {
    add(QStringLiteral("Alpha beta"), 1);
    add(QStringLiteral("gamma\nALPHABET"), 3);
    // The same three notes as in the previous test, so the answer now holds two hits.
    lock(add(QStringLiteral("caption only\nalpha in the body"), 3));
    Request request;
    request.command = RequestCommand::NotesSearch;
    request.text = QStringLiteral("alpha");
    const RequestResult now = handler->handle(request);
    ASSERT_TRUE(now.ok());
    ASSERT_EQ(now.fields["hits"].toArray().size(), 2);

    // A scan finder on the same store must give the same fields later as handle() gives now.
    ScanNoteFinder finder(*store);
    handler->SetFinder(&finder);
    std::optional<RequestResult> later;
    // handleLater returns true and leaves the callback for later.
    ASSERT_TRUE(handler->handleLater(request, [&](const RequestResult& r) { later = r; }));
    EXPECT_FALSE(later.has_value()); // not from inside the request
    const QDeadlineTimer deadline(10000);
    // Events are processed in 50 ms slices for up to ten seconds while the reply comes from the
    // workers.
    while (!later && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->fields, now.fields);

    // A bad request still gets its error, at once.
    request.category = 99;
    later.reset();
    // A request that fails its checks is answered before handleLater returns.
    ASSERT_TRUE(handler->handleLater(request, [&](const RequestResult& r) { later = r; }));
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->code, RequestError::NotFound);
}

TEST_F(NotesRequestHandlerTest, ImportFilesTheReadableFilesAndNamesTheOthers) {
    const QString in = dir.path() + QStringLiteral("/in/");
    QDir().mkpath(in);
    for (const auto& [name, bytes] : {std::pair<const char*, QByteArray>{"one.txt", "first"},
                                      {"empty.txt", ""},
                                      {"two.log", "second"}}) {
        QFile file(in + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    Request request;
    request.command = RequestCommand::NotesImport;
    request.category = 3;
    // A readable file, an empty one, a missing one and another readable one, in that order.
    request.files = QStringList{in + "one.txt", in + "empty.txt", in + "missing.txt", in + "two.log"};
    const RequestResult r = handler->handle(request);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Two notes are made from the four files; the failures are listed in request order with their
    // paths, and the missing file also carries an error text.
    EXPECT_EQ(r.fields["imported"].toInt(), 2);
    EXPECT_EQ(r.fields["total"].toInt(), 4);
    const QJsonArray failed = r.fields["failed"].toArray();
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0].toObject()["path"].toString(), in + "empty.txt");
    EXPECT_EQ(failed[1].toObject()["path"].toString(), in + "missing.txt");
    EXPECT_FALSE(failed[1].toObject()["error"].toString().isEmpty());

    TDataTable* notes = store->CreateFileDT(3);
    ASSERT_EQ(notes->ItemCount(), 2);
    // Row 0 holds the later file, so each import goes in front; the caption is the file name
    // without its extension.
    EXPECT_EQ(notes->Items(0)->Items(NotesStore::ncCaption)->Text(), "two");
    EXPECT_EQ(show(NotesStore::NoteNumber(notes->Items(1))), "first");
    // The tree shows the count kept in the category row.
    EXPECT_EQ(CategoryRow(store->TypeDT().Items(3)).count(), 2);

    // An unknown category refuses the whole import.
    request.category = 99;
    EXPECT_EQ(handler->handle(request).code, RequestError::NotFound);
}

TEST_F(NotesRequestHandlerTest, SyncIsAnsweredLaterByItsHookForThisFolderOnly) {
    Request request;
    request.command = RequestCommand::Sync;
    RequestHandler::LaterReply kept;
    // Without the hook, and on its own, handle() does not offer it.
    EXPECT_FALSE(handler->handleLater(request, [](const RequestResult&) {}));
    EXPECT_EQ(handler->handle(request).code, RequestError::UnknownCommand);

    int rounds = 0;
    // The hook keeps the reply callback; calling it later reaches the caller's callback.
    handler->OnSync = [&](const RequestHandler::LaterReply& reply) {
        ++rounds;
        kept = reply;
    };
    RequestResult answered;
    request.dataFolder = data;
    // The request names this store's data folder, so the hook runs.
    EXPECT_TRUE(handler->handleLater(request, [&](const RequestResult& r) { answered = r; }));
    ASSERT_TRUE(kept);
    // The fourth value, 5, comes back as applied.
    kept(SyncSummaryResult(SyncSummary{true, {}, 3, 5, 1, QDateTime::currentDateTimeUtc()}, nullptr));
    EXPECT_TRUE(answered.ok());
    EXPECT_EQ(answered.fields["applied"], 5);

    // Another folder: no round, and handle() says which folder the program holds.
    request.dataFolder = dir.path() + QStringLiteral("/Other/Data/");
    // For another folder, handleLater declines and the hook is not called again.
    EXPECT_FALSE(handler->handleLater(request, [](const RequestResult&) {}));
    EXPECT_EQ(handler->handle(request).code, RequestError::OtherData);
    EXPECT_EQ(rounds, 1);
}

TEST(SyncReply, ASummaryCrossesTheChannelWithItsCountsAndError) {
    const QDateTime at = QDateTime(QDate(2026, 12, 14), QTime(5, 0), Qt::UTC);
    // A successful round, a failed one with a login error, and a failed one with no error and no
    // finish time.
    const SyncSummary cases[] = {
        {true, {}, 3, 5, 1, at},
        {false, SyncError(SyncError::LoginRefused, QStringLiteral("GET vault: 401")), 2, 0, 0, at},
        {false, {}, 0, 0, 0, {}},
    };
    // The program's sentence in its own language; the caller rewords kind and detail in its.
    const auto text = [](TextId id) { return QStringLiteral("%1/%2: %3").arg(id.group).arg(id.number).arg("%1"); };
    for (const SyncSummary& sent : cases) {
        // Each summary is sent through the channel's reply form with id 7, and is also converted
        // back with SyncSummaryOf.
        const QJsonObject wire = RequestChannel::reply(QJsonValue(7), SyncSummaryResult(sent, text));
        const RequestResult result = SyncSummaryResult(sent, text);
        EXPECT_EQ(wire["ok"].toBool(), sent.ok);
        if (!sent.error.isNull()) {
            // The wire error is the program's sentence with the detail filled in; kind and detail
            // also travel separately for the caller.
            EXPECT_EQ(wire["error"].toString(), "0/196: GET vault: 401");
            EXPECT_EQ(wire["kind"].toString(), "login-refused");
            EXPECT_EQ(wire["detail"].toString(), "GET vault: 401");
        }
        const SyncSummary back = SyncSummaryOf(result);
        EXPECT_EQ(back.ok, sent.ok);
        EXPECT_EQ(back.uploaded, sent.uploaded);
        EXPECT_EQ(back.applied, sent.applied);
        EXPECT_EQ(back.conflicts, sent.conflicts);
        EXPECT_EQ(back.finishedAt, sent.finishedAt);
        // A failed round always carries an error, the same one when it had one.
        EXPECT_EQ(back.error.isNull(), sent.ok);
        if (!sent.error.isNull()) {
            EXPECT_TRUE(back.error == sent.error);
        }
    }
    // What the client makes of an unanswered call, or of a reply without a kind, is a
    // failed round with that reason as it came.
    const SyncSummary unreachable = SyncSummaryOf(RequestResult::failure("unreachable", "no program"));
    // A plain failure becomes a failed round of kind Other, with its message kept as the detail.
    EXPECT_FALSE(unreachable.ok);
    EXPECT_EQ(unreachable.error.kind, SyncError::Other);
    EXPECT_EQ(unreachable.error.detail, "no program");
}

} // namespace

namespace {

// A missing file reads as <missing>, so a body that vanished differs from the captured bytes, even
// when those were empty.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every request the channel knows, against a locked note while the program has no key.
struct LockCase {
    const char* name;
    RequestCommand command;
    // What the request aims at: the locked note, its category, or another one.
    enum Target { Note, ItsCategory, Elsewhere } target;
    // Passed on to the request as its purge flag.
    bool purge = false;
    // Answered "locked"; else it may succeed or fail, but never touches the note.
    bool refused = false;
};

} // namespace

TEST_F(NotesRequestHandlerTest, EveryRequestHonoursTheLockAsThePageDoes) {
    const int work = 3;
    add(QStringLiteral("a draft"));
    Request adding;
    adding.command = RequestCommand::NotesAdd;
    adding.category = work;
    adding.caption = QStringLiteral("vault");
    adding.text = QStringLiteral("secret words");
    // A note in category 3 with caption vault and body "secret words", added by request and then
    // locked.
    const int number = handler->handle(adding).fields["number"].toInt();
    lock(number);
    const QString bodyPath = store->BodyPath(store->FindNote(number));
    const QByteArray bodyBefore = fileBytes(bodyPath);
    const QString file = dir.path() + QStringLiteral("/in.txt");
    // The file handed to every request, so that the import has something to read.
    ASSERT_TRUE(WriteFileAtomic(file, "imported text"));

    // In this order: the locked note stays the first of its category until the add.
    const LockCase cases[] = {
        {"list its category", RequestCommand::NotesList, LockCase::ItsCategory},
        {"show", RequestCommand::NotesShow, LockCase::Note, false, true},
        {"append to it as the first of its category", RequestCommand::NotesAppend, LockCase::ItsCategory, false,
         true},
        {"edit", RequestCommand::NotesEdit, LockCase::Note, false, true},
        {"move to another category", RequestCommand::NotesMove, LockCase::Note, false, true},
        {"move into the recycle bin", RequestCommand::NotesMove, LockCase::Note, false, true},
        {"delete into the recycle bin", RequestCommand::NotesDelete, LockCase::Note, false, true},
        {"delete for good", RequestCommand::NotesDelete, LockCase::Note, true, true},
        {"search its words", RequestCommand::NotesSearch, LockCase::ItsCategory},
        {"import into its category", RequestCommand::NotesImport, LockCase::ItsCategory},
        {"add to its category", RequestCommand::NotesAdd, LockCase::ItsCategory},
        {"activate", RequestCommand::Activate, LockCase::Elsewhere},
        {"quit", RequestCommand::Quit, LockCase::Elsewhere},
        {"capture", RequestCommand::Capture, LockCase::Elsewhere},
        {"append hot key", RequestCommand::Append, LockCase::Elsewhere},
        {"quick note", RequestCommand::QuickNote, LockCase::Elsewhere},
        {"sync", RequestCommand::Sync, LockCase::Elsewhere},
    };
    // Collects each command the table names, to be checked against the enum after the loop.
    QSet<int> covered;
    for (const LockCase& c : cases) {
        covered.insert(int(c.command));
        Request request;
        request.command = c.command;
        request.number = number;
        // Requests aimed at the category carry 3 and the others -1; moves go to the bin or to
        // category 1, depending on the case's name.
        request.category = c.target == LockCase::ItsCategory ? work : -1;
        if (c.command == RequestCommand::NotesMove)
            request.category = QByteArray(c.name).contains("recycle") ? store->RecycleBinIndex() : 1;
        request.purge = c.purge;
        // A search looks for "secret", which appears only in the locked body; every other request
        // sends "over it".
        request.text = c.command == RequestCommand::NotesSearch ? QStringLiteral("secret") : QStringLiteral("over it");
        request.files = {file};
        const RequestResult r = handler->handle(request);
        if (c.refused) {
            EXPECT_EQ(r.code, RequestError::Locked) << c.name << ": " << r.error.toStdString();
            EXPECT_TRUE(r.fields.isEmpty()) << c.name;
        } else {
            EXPECT_NE(r.code, RequestError::Locked) << c.name;
        }
        // Nothing of the body gets out, nothing of the note changes, nobody is asked for the key.
        EXPECT_FALSE(QJsonDocument(r.fields).toJson().contains("secret words")) << c.name;
        int category = -1;
        // After each case the note is still in category 3, locked and captioned vault, with
        // unchanged body bytes and no prompt.
        const TRow* row = store->FindNote(number, &category);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(category, work) << c.name;
        EXPECT_TRUE(NoteRow(row).locked()) << c.name;
        EXPECT_EQ(NoteRow(row).caption(), "vault") << c.name;
        EXPECT_EQ(fileBytes(bodyPath), bodyBefore) << c.name;
        EXPECT_EQ(unlock.prompts(), 0) << c.name;
    }
    // With values running from 0 to Sync, Sync's value plus one distinct commands must appear, so
    // a command without a case here fails the test.
    EXPECT_EQ(covered.size(), int(RequestCommand::Sync) + 1) << "a request is missing from the table";
    // On disk as in memory: the lists were not written with the note elsewhere.
    NotesStore reread(data, environment, unlock);
    reread.Open();
    int category = -1;
    ASSERT_NE(reread.FindNote(number, &category), nullptr);
    EXPECT_EQ(category, work);
}

// A locked note's size is its characters, as for any other note.
TEST_F(NotesRequestHandlerTest, AnEditedNoteShowsItsCharacterCount) {
    const int plain = add(QStringLiteral("short"));
    const int secret = add(QStringLiteral("secret"));
    lock(secret);
    // The key is held, so both notes can be edited.
    unlock.SetUnlockKey(kUnlock);
    const QString text = QStringLiteral("twenty-nine characters here!!");
    // The text is 29 characters long, and both the plain note and the locked note receive it.
    ASSERT_EQ(text.size(), 29);
    for (const int number : {plain, secret}) {
        Request edit;
        edit.command = RequestCommand::NotesEdit;
        edit.number = number;
        edit.text = text;
        ASSERT_TRUE(handler->handle(edit).ok()) << number;
        // The size counts the characters of the new text, the same whether the note is locked or
        // not.
        EXPECT_EQ(NoteRow(store->FindNote(number)).size(), 29) << number;
    }
    const QJsonArray listed = run(RequestCommand::NotesList, store->DraftsIndex()).fields["notes"].toArray();
    ASSERT_EQ(listed.size(), 2);
    for (const QJsonValue& note : listed)
        EXPECT_EQ(note.toObject()["size"].toInt(), 29);
}
