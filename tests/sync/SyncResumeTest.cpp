#include "SyncFixture.h"

#include <cerrno>
#include <sys/wait.h>

namespace {

// Rounds cut short while taking in another computer's batch: the next round
// finishes the work, takes nothing in twice and sends nothing back as a change
// of its own.
class SyncResume : public TwoComputersTest {
protected:
    void SetUp() override {
        TwoComputersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(a->setup(server));
        ASSERT_TRUE(b->setup(server));
    }
    // One round of `c` in a child process that ends at `step`, as a kill there
    // would; true when the round got there.
    static bool roundCutAt(Computer& c, const char* step) {
        fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            c.open();
            c.engine->SetStepHook([step](const char* at) {
                if (qstrcmp(at, step) == 0)
                    _exit(3);
            });
            _exit(c.engine->RunRound().ok ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        c.open();
        return WIFEXITED(status) && WEXITSTATUS(status) == 3;
    }
    static int countOf(const QMultiMap<QString, QString>& notes, const QString& key) {
        return int(notes.values(key).size());
    }
    static QStringList copies(const QMultiMap<QString, QString>& notes) {
        QStringList found;
        for (auto it = notes.begin(); it != notes.end(); ++it) {
            if (it.key().contains(QLatin1String("conflict copy")))
                found << it.value();
        }
        return found;
    }

};

// A new note, a renamed one, a moved one, a new category and a renamed one,
// taken in by a round that stops before, between and after the saves of the
// state and of the notes.
TEST_F(SyncResume, ABatchIsTakenInOnceWhereverTheRoundStops) {
    a->create(QStringLiteral("Renamed"), QStringLiteral("renamed body"));
    a->create(QStringLiteral("Mover"), QStringLiteral("mover body"));
    a->save();
    settle();
    int round = 0;
    for (const char* step : {"applied", "saved", "stored"}) {
        SCOPED_TRACE(step);
        ++round;
        const QString created = QStringLiteral("New %1").arg(round);
        const QString caption = QStringLiteral("Renamed %1").arg(round);
        a->create(created, QStringLiteral("new body %1").arg(round));
        TRow* renamed = a->find(round == 1 ? QStringLiteral("Renamed") : QStringLiteral("Renamed %1").arg(round - 1));
        ASSERT_NE(renamed, nullptr);
        MutableNoteRow(renamed).setCaption(caption);
        int from = -1;
        TRow* mover = a->find(QStringLiteral("Mover"), &from);
        ASSERT_NE(mover, nullptr);
        const int to = from == 2 ? 3 : 2;
        ASSERT_NE(a->store->MoveText(from, a->store->CreateFileDT(from)->IndexOfId(mover->Id()), to), nullptr);
        a->store->AddCategory(QStringLiteral("Added %1").arg(round), -1, 20 + round);
        MutableCategoryRow(a->store->TypeDT().Items(4)).setName(QStringLiteral("Category %1").arg(round));
        a->save();
        a->round();

        EXPECT_TRUE(roundCutAt(*b, step));
        settle();
        const auto onA = a->notes(), onB = b->notes();
        EXPECT_EQ(countOf(onB, QStringLiteral("T51/") + created), 1);
        EXPECT_EQ(countOf(onA, QStringLiteral("T51/") + created), 1);
        // Alpha's changes hold on both, not sent back undone by beta.
        EXPECT_EQ(onA.value(QStringLiteral("T51/") + caption), QStringLiteral("renamed body"));
        const QString place = CategoryRow(a->store->TypeDT().Items(to)).name();
        EXPECT_EQ(countOf(onA, place + QStringLiteral("/Mover")), 1)
            << QStringList(onA.keys()).join(u'|').toStdString();
        EXPECT_EQ(onA, onB);
        EXPECT_TRUE(a->categories().contains(QStringLiteral("Category %1<").arg(round)));
        EXPECT_EQ(b->categories().count(QStringLiteral("Added %1<").arg(round)), 1)
            << b->categories().join(u'|').toStdString();
        EXPECT_EQ(a->categories(), b->categories());
    }
}

// The losing computer keeps one conflict copy of its text however its round
// is cut: after the copy, before or after the saves that follow it.
TEST_F(SyncResume, AConflictCopyIsMadeOnceWhereverTheRoundStops) {
    int round = 0;
    for (const char* step : {"copied", "saved", "stored", "applied"}) {
        SCOPED_TRACE(step);
        ++round;
        const QString caption = QStringLiteral("Shared %1").arg(round);
        a->create(caption, QStringLiteral("first"));
        a->save();
        settle();
        // Beta's edit is recorded first (its round cut before sending), alpha's
        // later: alpha's wins and beta keeps its own text as the copy.
        const QString betaText = QStringLiteral("from beta %1").arg(round);
        b->edit(caption, betaText);
        b->save();
        EXPECT_TRUE(roundCutAt(*b, "detected"));
        a->edit(caption, QStringLiteral("from alpha %1").arg(round));
        a->save();
        a->round();

        EXPECT_TRUE(roundCutAt(*b, step));
        settle();
        const auto onA = a->notes(), onB = b->notes();
        EXPECT_EQ(onA.value(QStringLiteral("T51/") + caption), QStringLiteral("from alpha %1").arg(round));
        EXPECT_EQ(copies(onA).count(betaText), 1) << copies(onA).join(u'|').toStdString();
        EXPECT_EQ(onA, onB);
    }
}

// Renames onto one file fail once, as on a full disk.
class FailOneRename : public FileEnv {
public:
    int rename(const char* from, const char* to) const override {
        if (left > 0 && QByteArray(to).endsWith(target)) {
            --left;
            errno = ENOSPC;
            return -1;
        }
        return FileEnv::rename(from, to);
    }
    QByteArray target;
    mutable int left = 1;
};

// The winning text cannot be written after the copy was made: the round fails,
// and the next one writes the text without a second copy.
TEST_F(SyncResume, AConflictCopyIsMadeOnceWhenTheWinningTextFailsToWrite) {
    a->create(QStringLiteral("Shared"), QStringLiteral("first"));
    a->save();
    settle();
    b->edit(QStringLiteral("Shared"), QStringLiteral("from beta"));
    b->save();
    EXPECT_TRUE(roundCutAt(*b, "detected"));
    a->edit(QStringLiteral("Shared"), QStringLiteral("from alpha"));
    a->save();
    a->round();

    FailOneRename failing;
    failing.target = QStringLiteral("/%1.txt").arg(NoteRow(b->find(QStringLiteral("Shared"))).number()).toUtf8();
    b->env.failing = &failing;
    EXPECT_FALSE(b->engine->RunRound().ok);
    EXPECT_EQ(failing.left, 0);
    b->env.failing = nullptr;
    settle();
    const auto onA = a->notes();
    EXPECT_EQ(onA.value(QStringLiteral("T51/Shared")), QStringLiteral("from alpha"));
    EXPECT_EQ(copies(onA), QStringList{QStringLiteral("from beta")});
    EXPECT_EQ(onA, b->notes());
}

// The sync state cannot be written while a batch is taken in (full disk): the
// round fails, and whatever follows (a later round, a save of the notes by an
// edit, a restart, both) takes every note in once and sends none back.
TEST_F(SyncResume, ABatchIsTakenInOnceWhenTheStateFailsToWrite) {
    a->create(QStringLiteral("Renamed"), QStringLiteral("renamed body"));
    a->create(QStringLiteral("Edited"), QStringLiteral("first"));
    a->save();
    settle();
    struct Case {
        const char* name;
        bool saveBetween; // the notes saved by something else before the next round
        bool make;        // a note made here (its table written at once) before it
        bool restart;     // the program started again before the next round
    };
    const Case cases[] = {
        {"next round", false, false, false},
        {"notes saved", true, false, false},
        {"restart", false, false, true},
        {"notes saved, restart", true, false, true},
        {"note made, restart", false, true, true},
    };
    int made = 0;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const QString created = QStringLiteral("Taken %1").arg(round);
        const QString caption = QStringLiteral("Renamed %1").arg(round);
        a->create(created, QStringLiteral("taken body %1").arg(round));
        TRow* renamed = a->find(round == 1 ? QStringLiteral("Renamed") : QStringLiteral("Renamed %1").arg(round - 1));
        ASSERT_NE(renamed, nullptr);
        MutableNoteRow(renamed).setCaption(caption);
        a->edit(QStringLiteral("Edited"), QStringLiteral("edit %1").arg(round));
        a->store->AddCategory(QStringLiteral("Added %1").arg(round), -1, 30 + round);
        a->save();
        a->round();

        FailOneRename failing;
        failing.target = QByteArrayLiteral("/state");
        b->env.failing = &failing;
        EXPECT_FALSE(b->engine->RunRound().ok);
        EXPECT_EQ(failing.left, 0);
        b->env.failing = nullptr;
        if (c.saveBetween)
            b->save();
        if (c.make) {
            b->create(QStringLiteral("Made %1").arg(round), QStringLiteral("made here"));
            ++made;
        }
        if (c.restart)
            b->open();
        settle();
        const auto onA = a->notes(), onB = b->notes();
        for (int i = 1; i <= round; ++i) {
            EXPECT_EQ(countOf(onA, QStringLiteral("T51/Taken %1").arg(i)), 1) << i;
            EXPECT_EQ(countOf(onB, QStringLiteral("T51/Taken %1").arg(i)), 1) << i;
        }
        EXPECT_EQ(onA.value(QStringLiteral("T51/") + caption), QStringLiteral("renamed body"));
        EXPECT_EQ(onA.value(QStringLiteral("T51/Edited")), QStringLiteral("edit %1").arg(round));
        EXPECT_EQ(onA.size(), round + 2 + made) << QStringList(onA.keys()).join(u'|').toStdString();
        EXPECT_EQ(onA, onB);
        EXPECT_EQ(a->categories().count(QStringLiteral("Added %1<").arg(round)), 1)
            << a->categories().join(u'|').toStdString();
        EXPECT_EQ(a->categories(), b->categories());
    }
}

} // namespace
