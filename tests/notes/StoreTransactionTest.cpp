// Changes that span files, killed at every write, sync and rename they make:
// at the next open every note is in exactly one list, the change happened whole
// or not at all, and no body file is left without its row.

#include "NotesFixture.h"
#include "notes/CategoryRow.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "notes/StoreJournal.h"

#include <QDirIterator>
#include <QMap>
#include <QSet>
#include <cerrno>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Ends the process (as a kill would, nothing cleaned up) at the given call
// through the environment, or makes that call fail.
class StepFiles : public FileEnv {
public:
    enum class Mode { Count, Kill, Fail };
    // Only write, fsync and rename go through step and are counted; any other call on the
    // environment passes straight through.
    long write(int fd, const void* data, unsigned long count) const override {
        return step() ? -1 : FileEnv::write(fd, data, count);
    }
    int fsync(int fd) const override { return step() ? -1 : FileEnv::fsync(fd); }
    int rename(const char* from, const char* to) const override { return step() ? -1 : FileEnv::rename(from, to); }

    Mode mode = Mode::Count;
    int at = -1;
    mutable int calls = 0;

private:
    // True: this call fails.
    bool step() const {
        // Every counted call increments `calls`, and only the call whose number, counted from 0,
        // equals `at` is affected, so at = -1 affects none. Kill ends the process at once with
        // status 0, which killedAt reads as killed. Fail sets errno to EIO and reports failure.
        if (calls++ != at)
            return false;
        if (mode == Mode::Kill)
            ::_exit(0);
        errno = EIO;
        return mode == Mode::Fail;
    }
};

// Where each note is (number -> category) and which bodies are on disk.
struct Place {
    // Maps note number to category. A number listed twice keeps its last category here and is also
    // recorded in duplicates.
    QMap<int, int> notes;
    QSet<int> bodies;
    QStringList duplicates; // numbers listed more than once
    // Equality ignores duplicates; the tests check them separately.
    bool operator==(const Place& o) const { return notes == o.notes && bodies == o.bodies; }
};

std::ostream& operator<<(std::ostream& os, const Place& p) {
    for (auto it = p.notes.begin(); it != p.notes.end(); ++it)
        os << it.key() << "@" << it.value() << " ";
    os << "| bodies:";
    for (int b : p.bodies)
        os << " " << b;
    if (!p.duplicates.isEmpty())
        os << " | twice: " << p.duplicates.join(',').toStdString();
    return os;
}

struct Operation {
    const char* name;
    std::function<bool(NotesStore&)> run;
};

class StoreTransaction : public NotesFixture {
protected:
    // Builds the fixed start state: notes 1 (b) and 2 (a) in category 1, 3 (c) in category 2, and
    // 4 (d) recycled from row 0 of category 1. The data folder is then saved and copied to the
    // snapshot.
    void SetUp() override {
        NotesFixture::SetUp();
        // The fixture's environment uses StepFiles, so every store opened here has its writes,
        // syncs and renames counted.
        env.fileEnv = &files;
        auto store = open();
        // Category 1: a, b; category 2: c; the recycle bin: d, which came from 1.
        for (const char* text : {"b", "a"})
            ASSERT_TRUE(store->CreateText(text, 1));
        ASSERT_TRUE(store->CreateText("c", 2));
        ASSERT_TRUE(store->CreateText("d", 1));
        ASSERT_NE(store->RecycleText(*store->CreateFileDT(1), 0), nullptr);
        ASSERT_TRUE(store->Save());
        snapshot = dir.path() + QStringLiteral("/snapshot/");
        copyTree(data, snapshot);
    }

    // Replaces `to` with a copy of every file under `from`, hidden files included, keeping
    // relative paths.
    static void copyTree(const QString& from, const QString& to) {
        QDir(to).removeRecursively();
        QDir().mkpath(to);
        QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = to + path.mid(from.size());
            QDir().mkpath(QFileInfo(target).path());
            ASSERT_TRUE(QFile::copy(path, target)) << path.toStdString();
        }
    }

    void reset() {
        QDir(data).removeRecursively();
        copyTree(snapshot, data);
    }

    // Switches to Count mode so that opening cannot be killed or made to fail, then records each
    // note in the non-deleted categories. Body files under TextFiles are recorded by their base
    // name read as a number.
    Place place() {
        files.mode = StepFiles::Mode::Count;
        auto store = open();
        Place p;
        for (int t = 0; t < store->TypeDT().ItemCount(); ++t) {
            if (CategoryRow(store->TypeDT().Items(t)).deleted())
                continue;
            TDataTable* notes = store->CreateFileDT(t);
            for (int i = 0; notes && i < notes->ItemCount(); ++i) {
                const int number = NoteRow(notes->Items(i)).number();
                if (p.notes.contains(number))
                    p.duplicates << QString::number(number);
                p.notes.insert(number, t);
            }
        }
        QDirIterator it(data + QStringLiteral("TextFiles"), QDir::Files);
        while (it.hasNext())
            p.bodies.insert(QFileInfo(it.next()).baseName().toInt());
        return p;
    }

    // Runs the operation in a child process killed at call `at` (-1: never).
    // False when it ended before that call.
    bool killedAt(const Operation& op, int at) {
        // The child opens the store with at = -1 so that opening is never hit, zeroes the counter,
        // and then arms `at`. A child that reaches _exit(3) finished the operation before call
        // `at`, so the function returns false.
        const pid_t child = ::fork();
        if (child == 0) {
            files.mode = StepFiles::Mode::Kill;
            files.at = -1;
            auto store = open();
            files.calls = 0;
            files.at = at;
            op.run(*store);
            ::_exit(3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child must end through _exit, never by a signal.
        EXPECT_TRUE(WIFEXITED(status)) << op.name;
        return WEXITSTATUS(status) == 0;
    }

    StepFiles files;
    QString snapshot;
};

const int kBin = 9;

// Each operation spans files and returns true only when it succeeded. "empty a category" must
// report 2 notes and "empty the recycle bin" 1.
const Operation kOperations[] = {
    {"move", [](NotesStore& s) { return s.MoveText(1, 0, 2) && s.Save(); }},
    {"to the recycle bin", [](NotesStore& s) { return s.RecycleText(*s.CreateFileDT(1), 1) && s.Save(); }},
    {"restore", [](NotesStore& s) { return s.RestoreText(s.CreateFileDT(kBin)->Items(0)) >= 0 && s.Save(); }},
    {"delete a category", [](NotesStore& s) { return s.DeleteCategory(1) && s.Save(); }},
    {"empty a category", [](NotesStore& s) { return s.EmptyCategory(1) == 2 && s.Save(); }},
    {"empty the recycle bin", [](NotesStore& s) { return s.EmptyCategory(kBin) == 1 && s.Save(); }},
    {"delete for good", [](NotesStore& s) { return s.PurgeText(*s.CreateFileDT(2), 0); }},
    {"import", [](NotesStore& s) {
         int left = 3;
         // The callback fills content and returns left-- > 0. Calls see left = 3, 2 and 1 and
         // return true, then see 0 and return false, so 3 notes are created.
         return s.CreateTexts(2, [&](NewText* t) {
             t->content = QStringLiteral("imported %1").arg(left);
             return left-- > 0;
         }) == 3;
     }},
};

// For each operation, a run without a kill gives the after state, which must differ from the
// before state. A kill at call 0, 1, 2, … then follows until the operation ends before the armed
// call. Each reopened state must be before or after, with no duplicate and no journal left. Every
// operation must have more than 2 kill points.
TEST_F(StoreTransaction, AKillAtEveryStepLeavesEachNoteInOnePlaceAndNoBodyAlone) {
    const Place before = place();
    ASSERT_EQ(before.notes, (QMap<int, int>{{1, 1}, {2, 1}, {3, 2}, {4, kBin}})) << before;
    for (const Operation& op : kOperations) {
        reset();
        ASSERT_FALSE(killedAt(op, -1)) << op.name;
        const Place after = place();
        ASSERT_FALSE(after == before) << op.name;
        ASSERT_TRUE(after.duplicates.isEmpty()) << op.name << ": " << after;
        int steps = 0;
        for (int at = 0;; ++at) {
            reset();
            if (!killedAt(op, at))
                break;
            ++steps;
            const Place now = place();
            EXPECT_TRUE(now == before || now == after)
                << op.name << ", killed at call " << at << ":\n  " << now << "\nbefore " << before << "\nafter  "
                << after;
            EXPECT_TRUE(now.duplicates.isEmpty()) << op.name << " at " << at << ": " << now;
            EXPECT_FALSE(QFileInfo::exists(data + StoreJournal::FileName)) << op.name << " at " << at;
        }
        EXPECT_GT(steps, 2) << op.name;
    }
}

// Runs in process with call `at` failing, until the operation no longer reaches it. A reported
// success must leave the after state, and a failure the before state. After a failure, except for
// import, one more Save must bring the after state.
TEST_F(StoreTransaction, AFailedWriteLeavesTheFilesAsTheyWereAndTheNextSaveMakesTheChange) {
    const Place before = place();
    for (const Operation& op : kOperations) {
        reset();
        ASSERT_FALSE(killedAt(op, -1)) << op.name;
        const Place after = place();
        for (int at = 0;; ++at) {
            reset();
            auto store = open();
            files.mode = StepFiles::Mode::Fail;
            files.calls = 0;
            files.at = at;
            const bool done = op.run(*store);
            // The armed call was reached only if the counter passed `at`.
            const bool reached = files.calls > at;
            files.mode = StepFiles::Mode::Count;
            if (!reached)
                break;
            const Place now = place();
            // Only the folder's sync after the journal's removal may fail once the change is made.
            EXPECT_TRUE(done ? now == after : now == before)
                << op.name << ", failed at call " << at << ": " << now << "\nbefore " << before;
            if (done || std::string(op.name) == "import")
                continue;
            EXPECT_TRUE(store->Save()) << op.name << " at " << at;
            EXPECT_EQ(place(), after) << op.name << ", saved again after a failure at call " << at;
        }
    }
}

// What the notes page, the channel and sync do with a category's notes now.
TEST_F(StoreTransaction, DeletingOrEmptyingACategoryMovesItsNotesToTheRecycleBin) {
    // Locks note 2, which is row 0 of category 1. Emptying category 1 moves only the unlocked note
    // 1. Deleting the category then moves note 2 too, still locked and with origin 1. Emptying the
    // bin removes notes 1 and 4 and their bodies for good, keeping locked note 2.
    auto store = open();
    // Category 1 lists a (2) above b (1); a is locked.
    MutableNoteRow(store->CreateFileDT(1)->Items(0)).setLocked(true);
    EXPECT_EQ(store->EmptyCategory(1), 1);
    ASSERT_TRUE(store->Save());
    Place p = place();
    EXPECT_EQ(p.notes, (QMap<int, int>{{1, kBin}, {2, 1}, {3, 2}, {4, kBin}})); // the locked note stays
    EXPECT_EQ(p.bodies, QSet<int>({1, 2, 3, 4}));

    EXPECT_TRUE(store->DeleteCategory(1));
    ASSERT_TRUE(store->Save());
    p = place();
    EXPECT_EQ(p.notes, (QMap<int, int>{{1, kBin}, {2, kBin}, {3, 2}, {4, kBin}}));
    EXPECT_EQ(p.bodies, QSet<int>({1, 2, 3, 4}));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("Text/1.dat")));
    TDataTable* bin = store->CreateFileDT(kBin);
    ASSERT_EQ(bin->ItemCount(), 3);
    EXPECT_EQ(NoteRow(bin->Items(2)).number(), 2);
    EXPECT_EQ(NoteRow(bin->Items(2)).origin(), 1);
    EXPECT_TRUE(NoteRow(bin->Items(2)).locked());
    // Only the recycle bin is emptied for good; its locked note stays.
    EXPECT_EQ(store->EmptyCategory(kBin), 2);
    ASSERT_TRUE(store->Save());
    p = place();
    EXPECT_EQ(p.notes, (QMap<int, int>{{2, kBin}, {3, 2}}));
    EXPECT_EQ(p.bodies, QSet<int>({2, 3}));
}

TEST_F(StoreTransaction, AJournalThatDoesNotReadIsKeptAsideAndUndoesNothing) {
    const Place before = place();
    // 200 bytes of 'x' written as the journal; place() reopens the store, which must leave every
    // note as before and rename the journal with a ".bad" suffix.
    writeBytes(data + StoreJournal::FileName, QByteArray(200, 'x'));
    EXPECT_EQ(place(), before);
    EXPECT_FALSE(QFileInfo::exists(data + StoreJournal::FileName));
    EXPECT_TRUE(QFileInfo::exists(data + StoreJournal::FileName + QStringLiteral(".bad")));
}

} // namespace
