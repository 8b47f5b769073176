#include "SyncFixture.h"

namespace {

// A backup holds the notes and not Sync/; a restore replaces the files of the
// backup and keeps the others, as RestoreArchive does.
void copyNotes(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(from).relativeFilePath(path);
        if (relative.startsWith(QLatin1String("Sync/")))
            continue;
        const QString target = to + relative;
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(path, target)) << target.toStdString();
    }
}

class SyncRestore : public TwoComputersTest {};

// What a restore means for sync, as the restore dialog says it: the next round
// brings back what was synced since the backup and sends the backup's texts on
// as changes made here; left off, nothing travels until sync is on again.
TEST_F(SyncRestore, ARestoredBackupLeftOffWaitsAndThenBringsBackWhatWasSyncedSince) {
    ASSERT_TRUE(a->setup(server));
    ASSERT_TRUE(b->setup(server));
    a->create(QStringLiteral("Plan"), QStringLiteral("first draft"));
    a->save();
    settle();
    QTemporaryDir backup;
    const QString saved = backup.path() + QStringLiteral("/");
    copyNotes(a->data, saved);

    b->create(QStringLiteral("Since"), QStringLiteral("made after the backup"));
    b->edit(QStringLiteral("Plan"), QStringLiteral("second draft"));
    b->save();
    settle();
    ASSERT_EQ(a->notes().value(QStringLiteral("T51/Since")), QStringLiteral("made after the backup"));

    // Restored with sync left off (the choice is stored before the program closes).
    SyncSettings settings = a->account->Settings();
    settings.off = true;
    ASSERT_TRUE(a->account->SaveSettings(settings));
    a->engine.reset();
    a->store.reset();
    copyNotes(saved, a->data);
    a->open();
    ASSERT_EQ(a->find(QStringLiteral("Since")), nullptr);
    EXPECT_EQ(a->notes().value(QStringLiteral("T51/Plan")), QStringLiteral("first draft"));
    b->create(QStringLiteral("Meanwhile"), QStringLiteral("from beta"));
    b->save();
    b->round();
    const SyncSummary off = a->engine->RunRound();
    EXPECT_FALSE(off.ok);
    EXPECT_EQ(off.error.kind, SyncError::Off);
    EXPECT_EQ(a->find(QStringLiteral("Meanwhile")), nullptr);
    EXPECT_EQ(b->notes().value(QStringLiteral("T51/Plan")), QStringLiteral("second draft"));

    // On again: what was synced since the backup comes back, and the backup's
    // text of a note goes to the others as a change made here.
    settings.off = false;
    ASSERT_TRUE(a->account->SaveSettings(settings));
    settle();
    for (Computer* c : {a.get(), b.get()}) {
        const auto notes = c->notes();
        EXPECT_EQ(notes.value(QStringLiteral("T51/Since")), QStringLiteral("made after the backup")) << c->name.toStdString();
        EXPECT_EQ(notes.value(QStringLiteral("T51/Meanwhile")), QStringLiteral("from beta")) << c->name.toStdString();
        EXPECT_EQ(notes.value(QStringLiteral("T51/Plan")), QStringLiteral("first draft")) << c->name.toStdString();
    }
}

} // namespace
