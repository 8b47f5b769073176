#include "notes/BodyRekey.h"

#include "NotesFixture.h"
#include "crypto/CrypUtils.h"
#include "crypto/ProtectedFile.h"
#include "notes/Passwords.h"
#include "util/AtomicFile.h"

#include <QDirIterator>

namespace {

// Locked notes in two categories, one in a deleted category, one unlocked note
// and one locked body that no key reads. The format has no integrity check, so a
// body under another password is not reliably told apart from a readable one: the
// unreadable body is one cut too short to hold any text.
class BodyRekeyTest : public NotesFixture {
protected:
    void SetUp() override {
        NotesFixture::SetUp();
        oldKey = MakeUnlockKey(QStringLiteral("970153"));
        newKey = MakeUnlockKey(QStringLiteral("newpass"));
        unlock.SetUnlockKey(oldKey);
        store = open();
        lockedNote(1, "one");                       // body 1
        lockedNote(3, "three");                     // body 2
        lockedNote(4, "deleted");                   // body 3
        ASSERT_TRUE(store->CreateText("plain", 2)); // body 4
        lockedNote(5, "stranger");                  // body 5
        ASSERT_TRUE(WriteFileAtomic(body(5), readBytes(body(5)).left(9)));
        lockedNote(6, QString()); // body 6, empty
        store->TypeDT().Items(4)->Items(NotesStore::tcDeleted)->SetText("-1");
        for (int n = 1; n <= 6; ++n)
            before[n] = readBytes(body(n));
    }

    void lockedNote(int category, const QString& text) {
        ASSERT_TRUE(store->CreateText(text.isEmpty() ? QStringLiteral("x") : text, category));
        TRow* row = store->DTArray()[category]->Items(0);
        ASSERT_EQ(store->SetNoteLocked(row, true), BodyStatus::Ok);
        if (text.isEmpty()) {
            ASSERT_EQ(store->WriteTextBody(row, QString()), BodyStatus::Ok);
        }
    }

    QString readWith(int number, const QString& key) { return ReadProtectedFile(body(number), key, true); }

    QStringList strayFiles() const {
        QStringList found;
        QDirIterator it(data + "TextFiles", QDir::Files);
        while (it.hasNext()) {
            const QString name = QFileInfo(it.next()).fileName();
            if (!name.endsWith(".txt"))
                found << name;
        }
        return found;
    }

    void expectUnchanged() {
        for (int n = 1; n <= 6; ++n)
            EXPECT_EQ(readBytes(body(n)), before[n]) << "body " << n;
        EXPECT_EQ(strayFiles(), QStringList());
    }

    QString oldKey, newKey;
    std::unique_ptr<NotesStore> store;
    QMap<int, QByteArray> before;
};

TEST_F(BodyRekeyTest, FindsLockedBodiesOfCategoriesNotDeleted) {
    QStringList expected = {body(1), body(2), body(5), body(6)};
    QStringList found = LockedBodyFiles(*store);
    found.sort();
    EXPECT_EQ(found, expected);
}

TEST_F(BodyRekeyTest, MovesEveryReadableBodyAndLeavesTheRest) {
    BodyRekey rekey(oldKey, newKey);
    ASSERT_TRUE(rekey.prepare(LockedBodyFiles(*store))) << rekey.error().toStdString();
    // Nothing moves before the commit.
    EXPECT_EQ(readBytes(body(1)), before[1]);
    ASSERT_TRUE(rekey.commit()) << rekey.error().toStdString();
    EXPECT_EQ(rekey.changed(), 2);
    EXPECT_EQ(readWith(1, newKey), "one");
    EXPECT_EQ(readWith(2, newKey), "three");
    EXPECT_NE(readWith(1, oldKey), "one");
    EXPECT_EQ(readBytes(body(3)), before[3]) << "deleted category";
    EXPECT_EQ(readBytes(body(4)), before[4]) << "not locked";
    EXPECT_EQ(readBytes(body(5)), before[5]) << "not readable";
    EXPECT_EQ(readBytes(body(6)), before[6]) << "empty";
    EXPECT_EQ(rekey.unreadable(), QStringList{body(5)});
    EXPECT_EQ(strayFiles(), QStringList());
}

TEST_F(BodyRekeyTest, FailureInTheMiddleLeavesEveryBodyAsItWas) {
    enum Fault { Write, Link, Rename };
    for (const Fault fault : {Write, Link, Rename}) {
        SCOPED_TRACE(int(fault));
        BodyRekey::Ops ops = BodyRekey::realOps();
        int calls = 0;
        auto failSecond = [&calls](const QString& what, QString* error) {
            if (++calls != 2)
                return false;
            *error = "injected failure at " + what;
            return true;
        };
        const BodyRekey::Ops real = BodyRekey::realOps();
        if (fault == Write)
            ops.write = [&](const QString& p, const QString& t, const QString& k, QString* e) {
                return failSecond(p, e) ? false : real.write(p, t, k, e);
            };
        if (fault == Link)
            ops.link = [&](const QString& f, const QString& t, QString* e) {
                return failSecond(f, e) ? false : real.link(f, t, e);
            };
        if (fault == Rename)
            ops.rename = [&](const QString& f, const QString& t, QString* e) {
                return failSecond(f, e) ? false : real.rename(f, t, e);
            };
        BodyRekey rekey(oldKey, newKey, ops);
        const bool ok = rekey.prepare(LockedBodyFiles(*store)) && rekey.commit();
        EXPECT_FALSE(ok);
        EXPECT_TRUE(rekey.error().contains("injected")) << rekey.error().toStdString();
        expectUnchanged();
        EXPECT_EQ(readWith(1, oldKey), "one");
        EXPECT_EQ(readWith(2, oldKey), "three");
    }
}

TEST_F(BodyRekeyTest, DroppedBeforeCommitLeavesNoFiles) {
    {
        BodyRekey rekey(oldKey, newKey);
        ASSERT_TRUE(rekey.prepare(LockedBodyFiles(*store)));
        EXPECT_FALSE(strayFiles().isEmpty());
    }
    expectUnchanged();
}

} // namespace
