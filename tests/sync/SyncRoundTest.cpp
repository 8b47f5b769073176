/*
 * Runs the same round-trip tests against each kind of WebDAV server in kServers. SetUp gives each
 * test a fresh server and two computers already set up on it with kPassphrase. converge() then
 * alternates rounds and compares what both sides hold. The tests cover edits, moves, highlights,
 * new and renamed categories, deletions to the recycle bin, a deleted category, a restart,
 * concurrent edits that leave a conflict copy, and locked and restored notes. They also check that
 * the server's folder never holds a text, a caption, a category name or a password in the clear.
 */
#include "SyncFixture.h"

#include "crypto/CrypUtils.h"
#include "notes/CategoryRow.h"

#include <functional>

namespace {

using ServerFactory = std::function<std::unique_ptr<DavServer>()>;

struct ServerKind {
    const char* name;
    ServerFactory make;
};

// Each factory builds a new server for each test; name also names the test instance (see
// INSTANTIATE_TEST_SUITE_P).
const ServerKind kServers[] = {
    {"rclone", [] { return std::unique_ptr<DavServer>(new RcloneServer); }},
    {"apache", [] { return std::unique_ptr<DavServer>(new ApacheServer); }},
};

class SyncRound : public ::testing::TestWithParam<ServerKind> {
protected:
    // Same skip rules as TwoComputersTest, but the server is made per parameter, and both
    // computers are set up before the test body runs.
    void SetUp() override {
        server = GetParam().make();
        if (server->problem().startsWith(QLatin1String("missing")))
            GTEST_SKIP() << server->problem().toStdString();
        ASSERT_TRUE(server->problem().isEmpty()) << server->problem().toStdString();
        a = std::make_unique<Computer>(QStringLiteral("alpha"), QStringLiteral("KeyOfAlpha1"));
        b = std::make_unique<Computer>(QStringLiteral("beta"), QStringLiteral("KeyOfBeta22"));
        SyncError error;
        ASSERT_TRUE(a->setup(*server, kPassphrase, &error)) << Said(error);
        ASSERT_TRUE(b->setup(*server, kPassphrase, &error)) << Said(error);
    }
    // Lists every entry as "key = value", joined by "; ", so a failed comparison shows both sides
    // in full.
    static std::string Listed(const QMultiMap<QString, QString>& notes) {
        QStringList out;
        for (auto it = notes.begin(); it != notes.end(); ++it)
            out << it.key() + QStringLiteral(" = ") + it.value();
        return out.join(QStringLiteral("; ")).toStdString();
    }
    // Rounds on both until neither has anything left to send or take in.
    void converge(bool same = true) {
        // Two rounds each, alpha first. With same false nothing is compared here, and the test
        // checks for itself where the two sides are meant to differ.
        for (int i = 0; i < 2; ++i) {
            a->round();
            b->round();
        }
        if (same) {
            EXPECT_EQ(a->notes(), b->notes()) << Listed(a->notes()) << "\n  against\n" << Listed(b->notes());
            EXPECT_EQ(a->categories(), b->categories());
        }
    }

    std::unique_ptr<DavServer> server;
    std::unique_ptr<Computer> a, b;
};

TEST_P(SyncRound, TwoComputersConvergeAfterEveryKindOfChange) {
    a->create(QStringLiteral("Groceries"), QStringLiteral("milk\neggs"));
    a->create(QStringLiteral("Plans"), QStringLiteral("paint the fence"), 2);
    a->save();
    b->create(QStringLiteral("Phone numbers"), QStringLiteral("Ann 555-0101"));
    b->save();
    // A round says where it is: sending first, then taking in.
    QList<SyncEngine::Stage> stages;
    // Records each stage beta's engine reports; stages.value() below returns a default when the
    // list is short, so the checks fail instead of crashing.
    QObject::connect(b->engine.get(), &SyncEngine::stage, [&stages](SyncEngine::Stage s) { stages << s; });
    converge();
    EXPECT_GE(stages.size(), 2);
    EXPECT_EQ(stages.value(0), SyncEngine::Stage::Sending);
    EXPECT_EQ(stages.value(1), SyncEngine::Stage::TakingIn);
    ASSERT_NE(b->find(QStringLiteral("Groceries")), nullptr);
    ASSERT_NE(a->find(QStringLiteral("Phone numbers")), nullptr);
    // The default categories of both were matched by name, not doubled.
    EXPECT_EQ(a->categories().size(), 10) << a->categories().join(u' ').toStdString();

    // Edit, move, highlight, delete (to the recycle bin), a new category and a renamed one.
    b->edit(QStringLiteral("Groceries"), QStringLiteral("milk\neggs\nbread"));
    int from = -1;
    TRow* plans = b->find(QStringLiteral("Plans"), &from);
    TDataTable* table = b->store->CreateFileDT(from);
    ASSERT_NE(b->store->MoveText(from, table->IndexOfId(plans->Id()), 3), nullptr);
    MutableNoteRow(b->find(QStringLiteral("Phone numbers"))).setHighlight(3);
    const int work = b->store->AddCategory(QStringLiteral("Work"), 1, 5);
    b->create(QStringLiteral("Standup"), QStringLiteral("at ten"), work);
    MutableCategoryRow(b->store->TypeDT().Items(2)).setName(QStringLiteral("Renamed"));
    b->save();
    int ideas = -1;
    TRow* phone = a->find(QStringLiteral("Groceries"), &ideas);
    ASSERT_NE(phone, nullptr);
    a->create(QStringLiteral("Doomed"), QStringLiteral("short-lived"));
    a->save();
    converge();
    TDataTable* aTable = a->store->CreateFileDT(1);
    int doomed = -1;
    // Keeps the last row in category 1 whose caption is "Doomed".
    for (int i = 0; i < aTable->ItemCount(); ++i)
        if (NoteRow(aTable->Items(i)).caption() == QLatin1String("Doomed"))
            doomed = i;
    ASSERT_GE(doomed, 0);
    ASSERT_NE(a->store->RecycleText(*aTable, doomed), nullptr);
    a->save();
    converge();

    const auto notes = b->notes();
    EXPECT_EQ(notes.value(QStringLiteral("T51/Groceries")), QStringLiteral("milk\neggs\nbread"));
    EXPECT_TRUE(notes.contains(QStringLiteral("T54/Plans")));
    EXPECT_TRUE(notes.contains(QStringLiteral("Work/Standup")));
    EXPECT_TRUE(notes.contains(QStringLiteral("[bin]T59/Doomed")));
    EXPECT_EQ(NoteRow(a->find(QStringLiteral("Phone numbers"))).highlight(), 3);
    EXPECT_TRUE(a->categories().contains(QStringLiteral("Work<T51")));
    EXPECT_TRUE(a->categories().contains(QStringLiteral("Renamed<")));

    // Deleting a category moves its notes to the recycle bin, here and
    // elsewhere, never further.
    ASSERT_TRUE(a->store->DeleteCategory(a->categoryNamed(QStringLiteral("Work"))));
    a->save();
    // Not compared here: the category lists are compared on their own just below.
    converge(false);
    EXPECT_EQ(b->categoryNamed(QStringLiteral("Work")), -1);
    EXPECT_EQ(b->notes().value(QStringLiteral("[bin]T59/Standup")), QStringLiteral("at ten"));
    EXPECT_EQ(a->notes().value(QStringLiteral("[bin]T59/Standup")), QStringLiteral("at ten"));
    EXPECT_EQ(a->categories(), b->categories());
    // Emptied from the recycle bin here, it stays in the other's.
    TDataTable* bin = b->store->CreateFileDT(b->store->RecycleBinIndex());
    // Purged from beta's recycle bin only; the later check shows alpha still has it.
    ASSERT_TRUE(b->store->PurgeText(*bin, bin->IndexOfId(b->find(QStringLiteral("Standup"))->Id())));

    // Taken in after a restart too, from the state on disk.
    a->create(QStringLiteral("After restart"), QStringLiteral("still syncing"));
    a->save();
    // Both computers are rebuilt from their data folders, so the next rounds start from the sync
    // state saved on disk.
    a->open();
    b->open();
    converge(false);
    EXPECT_TRUE(b->find(QStringLiteral("After restart")));
    // Emptying a recycle bin does not travel: the note b purged stays in a's bin.
    QMultiMap<QString, QString> kept = a->notes();
    // remove() returns how many entries it took out, so 1 means alpha's bin held exactly one
    // Standup; all else must match beta.
    EXPECT_EQ(kept.remove(QStringLiteral("[bin]T59/Standup")), 1);
    EXPECT_EQ(kept, b->notes());

    // Nothing the server holds shows a text, a caption or a category name.
    const QStringList secrets{QStringLiteral("milk"),          QStringLiteral("Groceries"), QStringLiteral("paint"),
                              QStringLiteral("Ann 555"),       QStringLiteral("Standup"),  QStringLiteral("Work"),
                              QStringLiteral("Renamed"),       QStringLiteral("short-lived"),
                              QStringLiteral("still syncing"), kPassphrase,              server->password()};
    // The server's whole folder is scanned, file names included, for note words, the passphrase
    // and the server password.
    EXPECT_EQ(ClearTexts(server->folder(), secrets), QStringList());
}

TEST_P(SyncRound, ConcurrentEditsKeepOneConflictCopyOnBoth) {
    a->create(QStringLiteral("Shared"), QStringLiteral("first line"));
    a->save();
    converge();
    a->edit(QStringLiteral("Shared"), QStringLiteral("first line\nfrom alpha"));
    a->save();
    b->edit(QStringLiteral("Shared"), QStringLiteral("first line\nfrom beta"));
    b->save();
    converge();
    QStringList texts;
    const auto notes = a->notes();
    for (auto it = notes.begin(); it != notes.end(); ++it) {
        if (it.key().contains(QLatin1String("Shared")))
            texts << it.key() + QStringLiteral("=") + it.value();
    }
    // Exactly two keys name Shared: the note itself and one conflict copy.
    ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
    // Beta wrote last: beta's text holds the note, alpha's is the copy alpha made.
    EXPECT_EQ(notes.value(QStringLiteral("T51/Shared")), QStringLiteral("first line\nfrom beta"));
    const QString copy = texts.filter(QStringLiteral("conflict copy")).value(0);
    // Entries read "key=value", so this matches the end of the copy's caption, ", alpha)",
    // followed by alpha's text.
    EXPECT_TRUE(copy.contains(QLatin1String(", alpha)=first line\nfrom alpha"))) << copy.toStdString();
}

// A locked note travels as its enciphered body; it opens where the password
// matches. A note put back from the recycle bin comes back elsewhere too.
TEST_P(SyncRound, LockedNotesTravelLockedAndRestoresTravel) {
    // Alpha's unlock key comes from the password "pw"; beta later gets one from "other" and then
    // one from "pw".
    a->unlock.SetUnlockKey(EncryptTextRandom(HashToHex(QStringLiteral("pw"), 2), QString()));
    a->create(QStringLiteral("Diary"), QStringLiteral("dear diary"));
    a->create(QStringLiteral("Old"), QStringLiteral("come back"));
    ASSERT_EQ(a->store->SetNoteLocked(a->find(QStringLiteral("Diary")), true), BodyStatus::Ok);
    TDataTable* table = a->store->CreateFileDT(1);
    ASSERT_NE(a->store->RecycleText(*table, table->IndexOfId(a->find(QStringLiteral("Old"))->Id())), nullptr);
    a->save();
    // Not compared: beta reads the locked Diary without the right unlock key until further down.
    converge(false);

    TRow* diary = b->find(QStringLiteral("Diary"));
    ASSERT_NE(diary, nullptr);
    EXPECT_TRUE(NoteRow(diary).locked());
    EXPECT_EQ(b->store->ReadTextBody(diary).status, BodyStatus::Locked);
    b->unlock.SetUnlockKey(EncryptTextRandom(HashToHex(QStringLiteral("other"), 2), QString()));
    // A key from another password does not give back the clear text.
    EXPECT_NE(b->store->ReadTextBody(diary).text, QStringLiteral("dear diary"));
    b->unlock.SetUnlockKey(EncryptTextRandom(HashToHex(QStringLiteral("pw"), 2), QString()));
    EXPECT_EQ(b->store->ReadTextBody(diary).text, QStringLiteral("dear diary"));
    // Only the enciphered body reaches the server.
    EXPECT_EQ(ClearTexts(server->folder(), {QStringLiteral("dear diary")}), QStringList());

    // Unlocked on one computer: unlocked on the other.
    ASSERT_EQ(b->store->SetNoteLocked(diary, false), BodyStatus::Ok);
    // Success is a non-negative result.
    ASSERT_GE(b->store->RestoreText(b->find(QStringLiteral("Old"))), 0);
    b->save();
    converge();
    EXPECT_FALSE(NoteRow(a->find(QStringLiteral("Diary"))).locked());
    EXPECT_EQ(a->notes().value(QStringLiteral("T51/Old")), QStringLiteral("come back"));
}

// The name generator takes ServerKind::name, so instances read as Servers/SyncRound.Test/rclone or
// /apache.
INSTANTIATE_TEST_SUITE_P(Servers, SyncRound, ::testing::ValuesIn(kServers),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
