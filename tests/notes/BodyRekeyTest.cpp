/*
 * Tests BodyRekey, which moves locked note bodies from one unlock key to another, and
 * RecoverBodyRekey, which finishes or undoes an interrupted move at the next start from the
 * journal left in the data folder. BodyRekey is used either as prepare followed by commit, or
 * through run, which also saves the password digest through a callback. Its file operations come
 * in an Ops set, so tests can fail a write, link, rename or checkpoint. The killed and failing
 * cases reset the start state, break the change off at each step in turn, and then check that
 * after recovery every body opens under the password whose digest was saved, with no working file
 * left over.
 */
#include "notes/BodyRekey.h"

#include "NotesFixture.h"
#include "crypto/CrypUtils.h"
#include "crypto/ProtectedFile.h"
#include "notes/Passwords.h"
#include "notes/RekeyJournal.h"
#include "util/AtomicFile.h"

#include <QDirIterator>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Locked notes in two categories, one in a deleted category, one unlocked note
// and one locked body that no key reads. The format has no integrity check, so a
// body under another password is not reliably told apart from a readable one: the
// unreadable body is one cut too short to hold any text.
class BodyRekeyTest : public NotesFixture {
protected:
    void SetUp() override {
        NotesFixture::SetUp();
        // Both keys are derived from passwords. The store opens with the old key set as the unlock
        // key.
        oldKey = MakeUnlockKey(SecretText(u"970153")).view().toString();
        newKey = MakeUnlockKey(SecretText(u"newpass")).view().toString();
        unlock.SetUnlockKey(oldKey);
        store = open();
        lockedNote(1, "one");                       // body 1
        lockedNote(3, "three");                     // body 2
        lockedNote(4, "deleted");                   // body 3
        ASSERT_TRUE(store->CreateText("plain", 2)); // body 4
        lockedNote(5, "stranger");                  // body 5
        // Body 5 is cut to 9 bytes, fewer than the 8-byte salt and the two choice bytes together,
        // so no key reads it.
        ASSERT_TRUE(WriteFileAtomic(body(5), readBytes(body(5)).left(9)));
        // An empty note is first created as "x", then emptied once locked, so its body is a locked
        // body with no text.
        lockedNote(6, QString()); // body 6, empty
        // Marking row 4 of the type table deleted puts body 3, in category 4, into a deleted
        // category.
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

    // Reads body `number` under `key`. A wrong key yields other text rather than failing.
    QString readWith(int number, const QString& key) { return ReadProtectedFile(body(number), key, true); }

    // Any file in TextFiles that does not end in ".txt" counts as a leftover of a move, such as a
    // ".rekey" copy.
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

    // After a recovery: the locked notes open under the key of the password saved,
    // the others are as they were, and nothing of the move is left over.
    void expectWholeUnder(const QString& key) {
        EXPECT_EQ(readWith(1, key), "one");
        EXPECT_EQ(readWith(2, key), "three");
        // Bodies 3 to 6 are never moved, so they keep their bytes under either password.
        for (int n : {3, 4, 5, 6})
            EXPECT_EQ(readBytes(body(n)), before[n]) << "body " << n;
        EXPECT_EQ(strayFiles(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(RekeyJournal::path(data)));
    }

    QString oldKey, newKey;
    std::unique_ptr<NotesStore> store;
    QMap<int, QByteArray> before;
};

TEST_F(BodyRekeyTest, FindsLockedBodiesOfCategoriesNotDeleted) {
    // Body 3 (deleted category) and body 4 (unlocked) are excluded; the unreadable and empty
    // locked bodies are included. The list is sorted before comparing, so its order does not
    // matter.
    QStringList expected = {body(1), body(2), body(5), body(6)};
    QStringList found = LockedBodyFiles(*store);
    found.sort();
    EXPECT_EQ(found, expected);
}

TEST_F(BodyRekeyTest, MovesEveryReadableBodyAndLeavesTheRest) {
    BodyRekey rekey{SecretText(oldKey), SecretText(newKey)};
    // prepare writes the new copies beside the bodies, which is why strayFiles is non-empty in a
    // later test, but the bodies themselves stay as they are.
    ASSERT_TRUE(rekey.prepare(LockedBodyFiles(*store))) << rekey.error().toStdString();
    // Nothing moves before the commit.
    EXPECT_EQ(readBytes(body(1)), before[1]);
    ASSERT_TRUE(rekey.commit()) << rekey.error().toStdString();
    // Only bodies 1 and 2 count as changed: body 5 cannot be read and body 6 holds no text.
    EXPECT_EQ(rekey.changed(), 2);
    EXPECT_EQ(readWith(1, newKey), "one");
    EXPECT_EQ(readWith(2, newKey), "three");
    EXPECT_NE(readWith(1, oldKey), "one");
    EXPECT_EQ(readBytes(body(3)), before[3]) << "deleted category";
    EXPECT_EQ(readBytes(body(4)), before[4]) << "not locked";
    EXPECT_EQ(readBytes(body(5)), before[5]) << "not readable";
    EXPECT_EQ(readBytes(body(6)), before[6]) << "empty";
    // Only body 5 is reported unreadable; the empty body 6 is not.
    EXPECT_EQ(rekey.unreadable(), QStringList{body(5)});
    EXPECT_EQ(strayFiles(), QStringList());
}

TEST_F(BodyRekeyTest, FailureInTheMiddleLeavesEveryBodyAsItWas) {
    enum Fault { Write, Link, Rename };
    for (const Fault fault : {Write, Link, Rename}) {
        SCOPED_TRACE(int(fault));
        BodyRekey::Ops ops = BodyRekey::realOps();
        int calls = 0;
        // Only the second call of the faulted operation fails, so one file has already gone
        // through when the failure comes. The lambda returns true when it injects a failure and
        // puts the path into the error.
        auto failSecond = [&calls](const QString& what, QString* error) {
            if (++calls != 2)
                return false;
            *error = "injected failure at " + what;
            return true;
        };
        // `real` is kept apart so that a wrapped operation calls the unwrapped one and not itself.
        const BodyRekey::Ops real = BodyRekey::realOps();
        if (fault == Write)
            ops.write = [&](const QString& p, const QString& t, const SecretText& k, QString* e) {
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
        BodyRekey rekey(SecretText(oldKey), SecretText(newKey), ops);
        // commit runs only if prepare succeeds. The failure may come from either step, and both
        // count as a failed change.
        const bool ok = rekey.prepare(LockedBodyFiles(*store)) && rekey.commit();
        EXPECT_FALSE(ok);
        EXPECT_TRUE(rekey.error().contains("injected")) << rekey.error().toStdString();
        // Every body keeps its bytes and no working file remains.
        expectUnchanged();
        EXPECT_EQ(readWith(1, oldKey), "one");
        EXPECT_EQ(readWith(2, oldKey), "three");
    }
}

TEST_F(BodyRekeyTest, DroppedBeforeCommitLeavesNoFiles) {
    {
        BodyRekey rekey{SecretText(oldKey), SecretText(newKey)};
        ASSERT_TRUE(rekey.prepare(LockedBodyFiles(*store)));
        // prepare leaves working files. Dropping the object without a commit must remove them.
        EXPECT_FALSE(strayFiles().isEmpty());
    }
    expectUnchanged();
}

// The configuration's digest stands in as a file of its own.
class KilledRekeyTest : public BodyRekeyTest {
protected:
    // A separate file holding the password digest as Latin-1, written atomically.
    QString digestFile() const { return dir.path() + "/digest"; }
    QString savedDigest() const { return QString::fromLatin1(readBytes(digestFile())); }
    bool saveDigest(const QString& digest, QString* error) {
        return WriteFileAtomic(digestFile(), digest.toLatin1(), error);
    }

    // Bodies, leftovers, journal and digest are reset, so that every kill point starts from the
    // same state.
    void restoreStart() {
        for (int n = 1; n <= 6; ++n)
            writeBytes(body(n), before[n]);
        for (const QString& name : strayFiles())
            QFile::remove(data + "TextFiles/" + name);
        QFile::remove(RekeyJournal::path(data));
        ASSERT_TRUE(saveDigest(oldDigest, nullptr));
    }

    // Runs the change in a child process that ends at its `killAt`-th step as a
    // kill would: no destructor, no cleanup. Returns false when it ran to the end.
    bool runKilledAt(int killAt, bool failSecondSwap) {
        // The list of files is taken before the fork, so the child works on the same list the
        // parent checks.
        const QStringList files = LockedBodyFiles(*store);
        const pid_t pid = ::fork();
        if (pid == 0) {
            int steps = 0, renames = 0;
            BodyRekey::Ops ops = BodyRekey::realOps();
            const BodyRekey::Ops real = BodyRekey::realOps();
            // Each checkpoint is counted. At the killAt-th one, _exit(3) ends the child without
            // destructors or exit handlers.
            ops.checkpoint = [&] {
                if (++steps == killAt)
                    ::_exit(3);
            };
            ops.rename = [&](const QString& f, const QString& t, QString* e) {
                // Only renames of ".rekey" files count, and with failSecondSwap the second of them
                // fails.
                if (failSecondSwap && f.endsWith(".rekey") && ++renames == 2) {
                    *e = "injected";
                    return false;
                }
                return real.rename(f, t, e);
            };
            BodyRekey rekey(SecretText(oldKey), SecretText(newKey), ops);
            rekey.run(data, oldDigest, newDigest, files,
                      [this](const QString& d, QString* e) { return saveDigest(d, e); });
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        // An exit code of 3 means the child was killed at a checkpoint. Exit code 0 means run got
        // to its end, whatever it returned.
        return WEXITSTATUS(status) == 3;
    }

    // The digests of the two passwords, compared with whatever run saved.
    const QString oldDigest = PasswordDigestOf(kKey, "970153");
    const QString newDigest = PasswordDigestOf(kKey, "newpass");
};

TEST_F(KilledRekeyTest, AStartAfterAKillAtAnyStepLeavesEveryBodyUnderTheSavedPassword) {
    for (const bool failSecondSwap : {false, true}) {
        bool killed = true;
        // killAt rises by one until a run ends without reaching it, so each checkpoint is tried
        // once. For example, a run with five checkpoints is killed at 1 to 5, and killAt 6 ends
        // the loop.
        for (int killAt = 1; killed; ++killAt) {
            SCOPED_TRACE(QString("kill at step %1%2").arg(killAt).arg(failSecondSwap ? ", second swap fails" : "")
                             .toStdString());
            restoreStart();
            killed = runKilledAt(killAt, failSecondSwap);
            const QString saved = savedDigest();
            // The digest is written atomically, so the file holds one of the two digests and never
            // a mix.
            ASSERT_TRUE(saved == oldDigest || saved == newDigest);
            // The outcome must match the saved digest: Completed goes with the new digest, and
            // RolledBack with the old.
            const RekeyRecovery recovery = RecoverBodyRekey(data, saved);
            EXPECT_NE(recovery.outcome, RekeyRecovery::Failed) << recovery.error.toStdString();
            if (recovery.outcome == RekeyRecovery::Completed) {
                EXPECT_EQ(saved, newDigest);
            }
            if (recovery.outcome == RekeyRecovery::RolledBack) {
                EXPECT_EQ(saved, oldDigest);
            }
            if (failSecondSwap && !killed) {
                EXPECT_EQ(saved, oldDigest) << "a failed swap ends under the old password";
            }

            const QString key = saved == newDigest ? newKey : oldKey;
            expectWholeUnder(key);
            // The test stops at the first step that fails, so later steps do not pile up follow-on
            // failures.
            if (HasFailure())
                return;
        }
    }
}

TEST_F(KilledRekeyTest, AFailedSwapWhoseDigestCannotGoBackIsCompletedAtTheNextStart) {
    ASSERT_TRUE(saveDigest(oldDigest, nullptr));
    BodyRekey::Ops ops = BodyRekey::realOps();
    int renames = 0;
    ops.rename = [&](const QString& f, const QString& t, QString* e) {
        // Here the second rename of any file fails, not only of ".rekey" files.
        if (++renames == 2) {
            *e = "injected";
            return false;
        }
        return BodyRekey::realOps().rename(f, t, e);
    };
    int saves = 0;
    {
        BodyRekey rekey(SecretText(oldKey), SecretText(newKey), ops);
        EXPECT_FALSE(rekey.run(data, oldDigest, newDigest, LockedBodyFiles(*store),
                               [&](const QString& d, QString* e) {
                                   // The second digest save fails. The check afterwards shows the
                                   // new digest still saved and the journal kept, and the error
                                   // points to the next start.
                                   if (++saves == 2) {
                                       *e = "disk full";
                                       return false;
                                   }
                                   return saveDigest(d, e);
                               }));
        EXPECT_TRUE(rekey.error().contains("next start")) << rekey.error().toStdString();
    }
    EXPECT_EQ(savedDigest(), newDigest);
    EXPECT_TRUE(QFileInfo::exists(RekeyJournal::path(data)));
    // Another change waits for the start to end this one.
    BodyRekey again{SecretText(newKey), SecretText(oldKey)};
    // While the journal of the unfinished change is there, a new change refuses to prepare.
    again.useJournal(data, newDigest, oldDigest);
    EXPECT_FALSE(again.prepare(LockedBodyFiles(*store)));

    // With the new digest saved, recovery completes the move and leaves no working file behind.
    EXPECT_EQ(RecoverBodyRekey(data, savedDigest()).outcome, RekeyRecovery::Completed);
    EXPECT_EQ(readWith(1, newKey), "one");
    EXPECT_EQ(readWith(2, newKey), "three");
    EXPECT_EQ(strayFiles(), QStringList());
}

// From its `from`-th write (a full disk) or rename (a file system gone read-only)
// on, every such call fails, as the system reports it.
class FailingFrom : public FileEnv {
public:
    enum Call { Write, Rename };
    // `call` chooses which kind of call fails, and `from` is the 1-based number of the first call
    // that fails.
    FailingFrom(Call call, int from) : FCall(call), FFrom(from) {}

    long write(int fd, const void* data, unsigned long count) const override {
        // Only calls of the chosen kind are counted. From the from-th call on, each fails with
        // ENOSPC, as a full disk reports it.
        if (FCall == Write && ++FCalls >= FFrom) {
            errno = ENOSPC;
            return -1;
        }
        return FileEnv::write(fd, data, count);
    }
    int rename(const char* from, const char* to) const override {
        if (FCall == Rename && ++FCalls >= FFrom) {
            errno = EROFS;
            return -1;
        }
        return FileEnv::rename(from, to);
    }
    // True once the failure has struck at least once, meaning this kind of call was made at least
    // `from` times.
    bool reached() const { return FCalls >= FFrom; }

private:
    Call FCall;
    int FFrom;
    // The count is mutable because the overridden calls are const.
    mutable int FCalls = 0;
};

// The change with the real operations, the digest saved through the same files:
// wherever the failure strikes, it is reported, and once the next start has run
// every body opens under the password the configuration names.
TEST_F(KilledRekeyTest, AFullDiskOrFailingRenamesAtAnyPointLeaveEveryBodyUnderOnePassword) {
    for (const FailingFrom::Call call : {FailingFrom::Write, FailingFrom::Rename}) {
        bool reached = true;
        int points = 0;
        // `from` rises until a run completes without the failure striking.
        for (int from = 1; reached; ++from) {
            SCOPED_TRACE(QString("%1 fails from call %2").arg(call == FailingFrom::Write ? "write" : "rename")
                             .arg(from)
                             .toStdString());
            // A bound, so that a failure which keeps striking cannot loop without end.
            ASSERT_LT(from, 100);
            restoreStart();
            const FailingFrom files(call, from);
            {
                // realOps(files) sends the change's file calls through FailingFrom.
                BodyRekey rekey(SecretText(oldKey), SecretText(newKey), BodyRekey::realOps(files));
                const bool ok = rekey.run(data, oldDigest, newDigest, LockedBodyFiles(*store),
                                          [&](const QString& d, QString* e) {
                                              // The digest write goes through the same
                                              // FailingFrom, so its failure points are among those
                                              // tried.
                                              return WriteFileAtomic(digestFile(), d.toLatin1(), e, files);
                                          });
                // The change must fail exactly when the failure struck, and it must then give an
                // error.
                reached = files.reached();
                // points counts the runs in which the failure struck.
                points += reached;
                EXPECT_EQ(ok, !reached) << rekey.error().toStdString();
                if (!ok) {
                    EXPECT_FALSE(rekey.error().isEmpty());
                }
            }
            const QString saved = savedDigest();
            ASSERT_TRUE(saved == oldDigest || saved == newDigest);
            const RekeyRecovery recovery = RecoverBodyRekey(data, saved);
            EXPECT_NE(recovery.outcome, RekeyRecovery::Failed) << recovery.error.toStdString();
            const QString key = saved == newDigest ? newKey : oldKey;
            expectWholeUnder(key);
            if (HasFailure())
                return;
        }
        // The journal, each body and the digest go through the files handed in.
        EXPECT_GE(points, 4);
    }
}

TEST_F(KilledRekeyTest, AJournalThatIsDamagedOrLeavesTheDataFolderChangesNothing) {
    // A leftover ".rekey" copy beside body 1; recovery must leave it in place.
    writeBytes(body(1) + ".rekey", "new");
    // The journal header is a first line, then the old digest, then the new digest, each on a line
    // of its own.
    const QByteArray header = "jotfolio rekey 1\nold " + oldDigest.toLatin1() + "\nnew " + newDigest.toLatin1();
    // The journals tried are a body path climbing out through "..", an absolute path, text that is
    // not a journal, and a header cut to 20 bytes.
    for (const QByteArray& journal : {header + "\nbody ../outside.txt\n", header + "\nbody /etc/passwd\n",
                                      QByteArray("garbage"), header.left(20)}) {
        SCOPED_TRACE(journal.toStdString());
        writeBytes(RekeyJournal::path(data), journal);
        const RekeyRecovery recovery = RecoverBodyRekey(data, newDigest);
        // Each journal fails recovery with an error, while the journal, body 1 and the leftover
        // all stay as they were.
        EXPECT_EQ(recovery.outcome, RekeyRecovery::Failed);
        EXPECT_FALSE(recovery.error.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(RekeyJournal::path(data))) << "kept for another try";
        EXPECT_EQ(readBytes(body(1)), before[1]);
        EXPECT_EQ(readBytes(body(1) + ".rekey"), "new");
    }
}

} // namespace
