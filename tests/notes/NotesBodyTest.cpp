/*
 * Tests how NotesStore reads, replaces and appends note bodies, and which BodyStatus it reports
 * for each state a body file can be in. The states covered are intact, empty, missing, damaged,
 * enciphered under another key, locked without a key, or denied by the file system. The store
 * writes a body only when its read succeeded. Otherwise the bytes on disk are compared before and
 * after the write, to show they stayed as they were. Each case reopens the store and restores a
 * good body first made by CreateText.
 */
#include "NotesFixture.h"
#include "crypto/CrypUtils.h"
#include "crypto/ProtectedFile.h"
#include "notes/NotesStore.h"

#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using NotesBodyTest = NotesFixture;

// Every test here shares this text. AppendKeepsWhatWasThere also derives the expected size cell
// from its length.
const QString kText =
    QString::fromUtf8("A body long enough that noise from a wrong key never passes for UTF-8: "
                      "Grüße 世界, and a few more words to be sure of it.");

// Each way a body can be found on disk: what a read says, and that nothing
// writes over a body it could not read.
TEST_F(NotesBodyTest, ReadsSayWhatHappenedAndOnlyReadableBodiesAreWritten) {
    const QString unlockKey = EncryptTextRandom(HashToHex("pw", 2), QString());
    QByteArray good;
    {
        auto store = open();
        ASSERT_TRUE(store->CreateText(kText, 1));
        // These good bytes are kept so each case can restore the body file before arranging its
        // own damage.
        good = readBytes(body(1));
    }
    struct Case {
        const char* name;
        // arrange damages the body file or the note's row after the store is opened and before any
        // read.
        std::function<void(const QString& path, TRow* row)> arrange;
        BodyStatus read;
        QString text;
    } cases[] = {
        {"intact", [](const QString&, TRow*) {}, BodyStatus::Ok, kText},
        {"empty body", [](const QString& p, TRow*) { writeBytes(p, ""); }, BodyStatus::Ok, ""},
        {"missing", [](const QString& p, TRow*) { QFile::remove(p); }, BodyStatus::Missing, ""},
        {"truncated", [&](const QString& p, TRow*) { writeBytes(p, good.left(14)); }, BodyStatus::Damaged,
         ""},
        {"garbage", [](const QString& p, TRow*) { writeBytes(p, QByteArray(500, '\xd3')); },
         BodyStatus::Damaged, ""},
        {"wrong key",
         [](const QString& p, TRow*) { ASSERT_TRUE(WriteProtectedFile(p, kText, "Zz9yX8wV", false)); },
         BodyStatus::Damaged, ""},
        {"folder in its place",
         [](const QString& p, TRow*) {
             // A directory at the body path makes the open fail. The store reports that as
             // Unreadable, which is distinct from Damaged contents.
             QFile::remove(p);
             QDir().mkpath(p);
         },
         BodyStatus::Unreadable, ""},
        {"locked without key",
         [](const QString&, TRow* row) { row->Items(NotesStore::ncLocked)->SetText("-1"); },
         BodyStatus::Locked, ""},
        {"no body name", [](const QString&, TRow* row) { row->Items(NotesStore::ncFileName)->SetText(""); },
         BodyStatus::Damaged, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a folder at this path, which writeBytes could not
        // replace, so it is removed first.
        QDir(body(1)).removeRecursively();
        writeBytes(body(1), good);
        auto store = open();
        // Note 1 is the only note in category 1, so it is row 0 of that table.
        TDataTable* t = store->CreateFileDT(1);
        TRow* row = t->Items(0);
        c.arrange(body(1), row);
        // These bytes, as arranged, are the baseline for showing that refused writes touched
        // nothing.
        const QByteArray before = readBytes(body(1));

        const BodyRead read = store->ReadTextBody(row);
        EXPECT_EQ(read.status, c.read);
        EXPECT_EQ(read.text, c.text);

        // Both writes are tried in every case, even after a failed read, so each one is shown to
        // refuse on its own.
        const BodyStatus append = store->AppendText("more", 1);
        const BodyStatus write = store->WriteTextBody(row, "replaced");
        // A readable body, an empty one included, takes both writes and reads back the
        // replacement.
        if (read.readable()) {
            EXPECT_EQ(append, BodyStatus::Ok);
            EXPECT_EQ(write, BodyStatus::Ok);
            EXPECT_EQ(store->ReadTextBody(row).text, "replaced");
        } else {
            // The prompt of the locked case is cancelled (no key granted).
            EXPECT_EQ(append, c.read == BodyStatus::Locked ? BodyStatus::Cancelled : c.read);
            // WriteTextBody reports the same status the read did, Locked included, while
            // AppendText turns Locked into Cancelled.
            EXPECT_EQ(write, c.read);
            EXPECT_EQ(readBytes(body(1)), before);
        }
    }
}

TEST_F(NotesBodyTest, AppendKeepsWhatWasThere) {
    auto store = open();
    ASSERT_TRUE(store->CreateText(kText, 1));
    TRow* row = store->CreateFileDT(1)->Items(0);
    ASSERT_EQ(store->AppendText("more", 1), BodyStatus::Ok);
    // Appending puts CRLF before the new text, so the size cell grows by six: two for the break
    // and four for "more".
    EXPECT_EQ(store->ReadTextBody(row).text, kText + "\r\nmore");
    EXPECT_EQ(row->Items(NotesStore::ncSize)->Text(), QString::number(kText.size() + 6));
    // An empty body gets the line break, as any other.
    ASSERT_EQ(store->WriteTextBody(row, ""), BodyStatus::Ok);
    // An empty body is stored as a zero-byte file.
    EXPECT_EQ(readBytes(body(1)), "");
    ASSERT_EQ(store->AppendText("tail", 1), BodyStatus::Ok);
    EXPECT_EQ(store->ReadTextBody(row).text, "\r\ntail");
    // Nothing to file into an empty category.
    EXPECT_EQ(store->AppendText("", 2), BodyStatus::NoText);
    EXPECT_EQ(store->CreateFileDT(2)->ItemCount(), 0);
}

// A locked note read under another password deciphers to noise: refused, not
// written over with the editor's text.
TEST_F(NotesBodyTest, LockedBodyUnderAnotherPasswordIsRefused) {
    // Locking needs an unlock key; this one is derived from the password "right".
    unlock.SetUnlockKey(EncryptTextRandom(HashToHex("right", 2), QString()));
    auto store = open();
    ASSERT_TRUE(store->CreateText(kText, 1));
    TRow* row = store->CreateFileDT(1)->Items(0);
    ASSERT_EQ(store->SetNoteLocked(row, true), BodyStatus::Ok);
    const QByteArray locked = readBytes(body(1));

    // With a key from another password the locked body cannot be deciphered. Reads, writes and
    // unlocking all report Damaged, and the locked flag stays -1.
    unlock.SetUnlockKey(EncryptTextRandom(HashToHex("wrong", 2), QString()));
    EXPECT_EQ(store->ReadTextBody(row).status, BodyStatus::Damaged);
    EXPECT_EQ(store->WriteTextBody(row, "x"), BodyStatus::Damaged);
    EXPECT_EQ(store->SetNoteLocked(row, false), BodyStatus::Damaged);
    EXPECT_EQ(cell(row, NotesStore::ncLocked), "-1");
    // An unlock key that does not unwrap is no key at all.
    unlock.SetUnlockKey("not a protected string");
    // A key that cannot be unwrapped counts as no key, so the body reads as Locked rather than
    // Damaged.
    EXPECT_EQ(store->ReadTextBody(row).status, BodyStatus::Locked);
    // None of the refused calls changed the locked bytes.
    EXPECT_EQ(readBytes(body(1)), locked);

    unlock.SetUnlockKey(EncryptTextRandom(HashToHex("right", 2), QString()));
    ASSERT_EQ(store->SetNoteLocked(row, false), BodyStatus::Ok);
    EXPECT_EQ(cell(row, NotesStore::ncLocked), "0");
    // Unlocking rewrites the body under the installation key kKey, so it can be read without the
    // unlock key.
    EXPECT_EQ(ReadProtectedFile(body(1), kKey, false), kText);
}

TEST_F(NotesBodyTest, PermissionDeniedIsUnreadable) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files without read permission";
    auto store = open();
    ASSERT_TRUE(store->CreateText(kText, 1));
    TRow* row = store->CreateFileDT(1)->Items(0);
    // The file is left write-only for its owner, so opening it for reading fails. Reads and both
    // writes then report Unreadable.
    ASSERT_TRUE(QFile::setPermissions(body(1), QFileDevice::WriteOwner));
    EXPECT_EQ(store->ReadTextBody(row).status, BodyStatus::Unreadable);
    EXPECT_EQ(store->WriteTextBody(row, "x"), BodyStatus::Unreadable);
    EXPECT_EQ(store->AppendText("x", 1), BodyStatus::Unreadable);
    // Once read permission is back, the body reads as before, which shows the refused writes left
    // it intact.
    QFile::setPermissions(body(1), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(store->ReadTextBody(row).text, kText);
}

} // namespace
