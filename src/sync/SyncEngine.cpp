#include "sync/SyncEngine.h"

#include "crypto/ProtectedFile.h"
#include "notes/NotesStore.h"
#include "sync/SyncAccount.h"
#include "sync/SyncLocal.h"
#include "sync/SyncSnapshot.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>

namespace {

constexpr int kFullLookEvery = 10;
// A number missing from a listing this many rounds in a row is reported: one
// round's lag is ordinary for some servers.
constexpr int kHoleRounds = 3;

} // namespace

SyncEngine::SyncEngine(NotesStore& store, SyncAccount& account, QObject* parent)
    : QObject(parent), FStore(store), FAccount(account) {
    // Notes taken in by a round whose state could not be written reach the disk
    // with the next save of the store (an edit's) or a table written at once (a
    // new note): the state naming them goes first, or at the latest right after.
    const auto catchUp = [this] {
        SyncError ignored;
        if (FStateUnsaved)
            saveState(&ignored);
    };
    connect(&store, &NotesStore::aboutToSave, this, catchUp, Qt::DirectConnection);
    // Whether anything changed here while the worker ran.
    const auto dirty = [this, catchUp] {
        // A batch being taken in changes notes too; what it leaves to send
        // (conflict copies) is recorded when the round's batches are in.
        if (!FApplying)
            FDirty = true;
        catchUp();
    };
    connect(&store, &NotesStore::noteAdded, this, dirty);
    connect(&store, &NotesStore::noteChanged, this, dirty);
    connect(&store, &NotesStore::noteMoved, this, dirty);
    connect(&store, &NotesStore::noteRemoved, this, dirty);
    connect(&store, &NotesStore::notesReset, this, dirty);
    connect(&store, &NotesStore::categoryAdded, this, dirty);
    connect(&store, &NotesStore::categoryRenamed, this, dirty);
    connect(&store, &NotesStore::categoryMoved, this, dirty);
    connect(&store, &NotesStore::categoryDeleted, this, dirty);
    connect(&store, &NotesStore::categoryChanged, this, dirty);
    connect(&store, &NotesStore::categoriesReset, this, dirty);
}

SyncEngine::~SyncEngine() {
    Cancel();
    if (FThread) {
        FThread->wait();
        delete FThread;
    }
}

void SyncEngine::Cancel() {
    if (FTransfer)
        FTransfer->Cancel();
}

void SyncEngine::Stop() {
    // A transfer that ended well just before may still start the last pass.
    while (FRunning && FTransfer) {
        FTransfer->Cancel();
        if (FThread)
            FThread->wait();
        transferDone();
    }
}

QString SyncEngine::me() const {
    return FState.computer.isEmpty() ? FAccount.ComputerId() : FState.computer;
}

void SyncEngine::step(const char* name) const {
    if (FHook)
        FHook(name);
}

bool SyncEngine::loadState(SyncError* error) {
    if (FStateLoaded) {
        // A round that could not write the state left it in memory, with the
        // notes it describes: both go to disk before anything else is done. The
        // older state on disk is never read back over them, or what was taken in
        // would look like notes made here and travel back as doubles.
        if (!FStateUnsaved && FState.applying.isEmpty())
            return true;
        return saveAhead(error) && saveState(error);
    }
    const QString path = FAccount.SyncFolder() + QStringLiteral("state");
    if (!FState.Load(path, FAccount.InstallationKey(), nullptr)) {
        *error = SyncError(SyncError::CannotRead, path);
        return false;
    }
    if (!FState.applying.isEmpty()) {
        // The last save of the notes may have been cut short: they are put back as
        // the state has them, or they would look like changes made here.
        SyncLocal(FStore, FState, me(), FAccount.ComputerName()).Restore();
        if (!FStore.Save()) {
            *error = SyncError(SyncError::CannotWrite, FStore.DataFolder());
            return false;
        }
        FState.applying.clear();
        if (!saveState(error))
            return false;
    }
    // A new id taken when another computer wrote under ours: the state went to
    // disk with it first, the account may have missed it.
    if (!FState.computer.isEmpty() && FState.computer != FAccount.ComputerId())
        FAccount.SetComputerId(FState.computer);
    FStateLoaded = true;
    return true;
}

bool SyncEngine::saveState(SyncError* error) {
    const QString path = FAccount.SyncFolder() + QStringLiteral("state");
    FStateUnsaved = !FState.Save(path, FAccount.InstallationKey(), nullptr, FStore.Environment().files());
    if (!FStateUnsaved)
        return true;
    *error = SyncError(SyncError::CannotWrite, path);
    return false;
}

// The state goes first, naming what it is ahead of the notes in: a save of the
// notes cut short is finished from it, never taken for changes made here.
bool SyncEngine::saveAhead(SyncError* error) {
    if (!saveState(error))
        return false;
    step("saved");
    if (!FStore.Save()) {
        *error = SyncError(SyncError::CannotWrite, FStore.DataFolder());
        FStateLoaded = false;
        return false;
    }
    step("stored");
    FState.applying.clear(); // on disk with the next save of the state
    return true;
}

// This computer's changes since the last round, into the outbox; the outbox
// file is on disk before the state that counts it as recorded.
bool SyncEngine::record(SyncError* error) {
    FDirty = false;
    FQuietRounds = 0;
    FLocal.reset(); // its index of the notes may be out of date after Detect
    SyncLocal local(FStore, FState, me(), FAccount.ComputerName());
    const QList<SyncBatch> batches = local.Detect(QDateTime::currentMSecsSinceEpoch());
    if (local.Refiled() > 0 && !FStore.Save()) {
        *error = SyncError(SyncError::CannotWrite, FStore.DataFolder());
        FStateLoaded = false;
        return false;
    }
    const QString outbox = FAccount.SyncFolder() + QStringLiteral("outbox/");
    if (!batches.isEmpty() && !QDir().mkpath(outbox)) {
        *error = SyncError(SyncError::CannotWrite, outbox);
        return false;
    }
    // Outbox files at or past the next sequence come from a round cut short
    // before its state was saved: never uploaded, and recorded again now.
    const QStringList stale = QDir(outbox).entryList(QDir::Files);
    for (const QString& name : stale) {
        if (name.section(u'.', 0, 0).toLongLong() >= FState.nextSeq - batches.size())
            QFile::remove(outbox + name);
    }
    for (const SyncBatch& batch : batches) {
        QString text = QString::fromUtf8(batch.toJson());
        const bool written = WriteProtectedFile(outbox + SyncTransfer::OutboxName(batch.seq, batch.size()), text,
                                                FAccount.InstallationKey(), false, 1, 2, FStore.Environment().files());
        WipeQString(text);
        if (!written) {
            *error = SyncError(SyncError::CannotWrite, outbox);
            FStateLoaded = false; // the state in memory ran ahead of the disk
            return false;
        }
    }
    // The outbox files are there: the state counting them stays in memory when
    // it cannot be written, and the next round writes it first.
    if (!batches.isEmpty() && !saveState(error))
        return false;
    step("detected");
    return true;
}

bool SyncEngine::Start() {
    if (FRunning || !FAccount.Configured())
        return false;
    FRunning = true;
    FSummary = SyncSummary();
    FRequests = 0;
    FFinalPass = false;
    FForked = false;
    FTakingIn = false;
    FTookIn = false;
    FTakeInError = SyncError();
    FSnapshotDue = false;
    FSnapshotPass = false;
    emit stage(Stage::Sending);
    SyncError error;
    if (FAccount.Settings().off) {
        QMetaObject::invokeMethod(this, [this] { finish(SyncError(SyncError::Off)); }, Qt::QueuedConnection);
        return true;
    }
    // A first round takes the server's categories in before naming its own, so
    // that categories both computers have are not made twice.
    // The store announces every change it makes; a full look at the notes now
    // and then still catches a body changed behind its back.
    const bool look = FDirty || ++FQuietRounds >= kFullLookEvery;
    if (!loadState(&error) || (!FState.fresh && look && !record(&error))) {
        QMetaObject::invokeMethod(this, [this, error] { finish(error); }, Qt::QueuedConnection);
        return true;
    }
    startTransfer(true);
    return true;
}

void SyncEngine::startTransfer(bool download, QList<QByteArray> snapshot, const QString& snapshotId) {
    auto job = std::make_shared<SyncTransfer>();
    const SyncSettings settings = FAccount.Settings();
    job->url = settings.url;
    job->user = settings.user;
    job->password = FAccount.ServerPassword();
    job->key = FAccount.Key();
    job->me = me();
    job->nextSeq = FState.nextSeq;
    job->outbox = FAccount.SyncFolder() + QStringLiteral("outbox/");
    job->installationKey = FAccount.InstallationKey();
    job->cursors = FState.cursors;
    job->download = download;
    job->hook = FHook;
    job->limits = FLimits;
    job->snapshot = std::move(snapshot);
    job->snapshotSeq = FState.nextSeq - 1;
    job->snapshotId = snapshotId;
    job->snapshotIds =
        SyncSnapshot::LoadIds(FAccount.SyncFolder() + QStringLiteral("snapshots"), FAccount.InstallationKey());
    // Each batch is taken in on this thread while the worker waits: one batch in
    // memory at a time. A call left queued when the engine goes is dropped with it.
    const std::weak_ptr<SyncTransfer> weak = job;
    job->deliver = [this, weak](SyncTransfer::Fetched&& fetched) {
        auto box = std::make_shared<SyncTransfer::Fetched>(std::move(fetched));
        QMetaObject::invokeMethod(this, [this, weak, box] {
            if (const auto current = weak.lock(); current && current == FTransfer)
                takeIn(current.get(), *box);
        }, Qt::QueuedConnection);
    };
    FTransfer = job;
    FThread = QThread::create([job] { job->Run(); });
    // Stop() may have ended this transfer already.
    connect(FThread, &QThread::finished, this, [this, weak] {
        if (const auto current = weak.lock(); current && current == FTransfer)
            transferDone();
    }, Qt::QueuedConnection);
    FThread->start();
}

// One batch of another computer, while the worker waits for the next.
void SyncEngine::takeIn(SyncTransfer* job, SyncTransfer::Fetched& fetched) {
    const QString name = fetched.snapshot ? fetched.name
                                          : QStringLiteral("log/%1/%2").arg(fetched.by, SyncTransfer::LogName(fetched.seq));
    auto stop = [&](const SyncError& error) {
        FTakeInError = error;
        job->Cancel();
    };
    SyncError error;
    if (!FTakingIn) {
        FTakingIn = true;
        emit stage(Stage::TakingIn);
    }
    // Changes made here meanwhile are recorded before anything from elsewhere
    // touches the notes.
    if (!FState.fresh && FDirty && !record(&error))
        return stop(error);
    SyncBatch batch;
    const bool read = SyncBatch::fromJson(fetched.plain, &batch) && batch.by == fetched.by && batch.seq == fetched.seq;
    WipeBytes(fetched.plain);
    fetched.plain = QByteArray();
    if (!read) {
        // Opens, but is no batch of that place: set aside like one that does not open.
        FSummary.setAside.append(name);
        job->skipRest = true;
        job->Next();
        return;
    }
    if (!FLocal) {
        FLocal = std::make_unique<SyncLocal>(FStore, FState, me(), FAccount.ComputerName());
        FLocal->SetCheckpoint([this] {
            SyncError ignored;
            if (!saveAhead(&ignored))
                return false;
            step("copied");
            return true;
        });
    }
    FApplying = true;
    const SyncLocal::Applied applied = FLocal->Apply(batch);
    FApplying = false;
    if (!applied.ok) {
        // What was taken in stays known as such; the batch is read again next
        // round (its cursor stays) and the records applied already are skipped.
        SyncError ignored;
        if (saveAhead(&ignored))
            saveState(&ignored);
        qWarning("jotfolio: sync: %s", qPrintable(applied.error));
        return stop(SyncError(SyncError::CannotApply, FStore.DataFolder()));
    }
    step("applied");
    // A snapshot moves the cursor once all of it is in.
    if (!fetched.snapshot || fetched.last)
        FState.cursors[fetched.by] = fetched.seq;
    if (!saveAhead(&error))
        return stop(error);
    FTookIn = true;
    FSummary.applied += applied.records;
    FSummary.conflicts += applied.conflicts;
    job->Next();
}

// Another computer writes under our id: a data folder copied along. Ours goes
// on under a new id, and what the server refused is recorded and sent again.
bool SyncEngine::fork(qint64 firstLost, SyncError* error) {
    const QString old = me();
    const QString id = RandomId(8);
    FState.Fork(old, id, firstLost);
    // The state (with the new id) first: outbox files it no longer counts are
    // removed by the next record in any case.
    if (!saveState(error))
        return false;
    const QString outbox = FAccount.SyncFolder() + QStringLiteral("outbox/");
    for (const QString& name : QDir(outbox).entryList(QDir::Files))
        QFile::remove(outbox + name);
    FAccount.SetComputerId(id);
    qWarning("jotfolio: sync: another computer writes as %s from %lld on (a copied data folder?); this one goes on as %s",
             qPrintable(old), static_cast<long long>(firstLost), qPrintable(id));
    FForked = true;
    FDirty = true;
    return true;
}

void SyncEngine::noteHoles(const SyncTransfer& job) {
    bool changed = false;
    for (const QString& computer : job.listed) {
        const qint64 missing = job.holes.value(computer, 0);
        if (!missing) {
            changed = FState.holes.remove(computer) > 0 || changed;
            continue;
        }
        SyncState::Hole& hole = FState.holes[computer];
        hole.rounds = hole.seq == missing ? hole.rounds + 1 : 1;
        hole.seq = missing;
        changed = true;
    }
    for (auto it = FState.holes.begin(); it != FState.holes.end(); ++it) {
        if (it->rounds >= kHoleRounds)
            FSummary.holes.append(QStringLiteral("log/%1/%2").arg(it.key(), SyncTransfer::LogName(it->seq)));
    }
    if (changed) {
        SyncError ignored;
        saveState(&ignored); // only a report; written with the next state at the latest
    }
}

void SyncEngine::transferDone() {
    if (FThread) {
        FThread->wait();
        delete FThread;
        FThread = nullptr;
    }
    std::shared_ptr<SyncTransfer> job = std::move(FTransfer);
    FLocal.reset();
    if (job->cancel && job->ok && FTakeInError.isNull())
        FTakeInError = SyncError(SyncError::Unreachable, QStringLiteral("cancelled"));
    FRequests += job->requests;
    FSummary.uploaded += job->uploaded;
    FSnapshotDue = FSnapshotDue || job->snapshotDue;
    if (!FTakeInError.isNull())
        return finish(FTakeInError);
    if (!job->ok)
        return finish(job->error);
    if (FSnapshotPass)
        return finish(SyncError());
    SyncError error;
    if (job->forkAt) {
        // Once a round: a server that keeps answering with objects that are not
        // ours must not make us take id after id.
        if (FForked)
            return finish(SyncError(SyncError::ServerRefused,
                                    QStringLiteral("MOVE %1: 412").arg(QString::fromLatin1(
                                        SyncTransfer::Associated(job->me, job->forkAt)))));
        if (!fork(job->forkAt, &error) || !record(&error))
            return finish(error);
        FFinalPass = true;
        startTransfer(false);
        return;
    }
    if (FFinalPass)
        return finishOrCompact();
    noteHoles(*job);
    FSummary.setAside += job->setAside;
    if (!FTakingIn)
        emit stage(Stage::TakingIn);

    // Changes made here while the worker ran are recorded before the round ends.
    if (!FState.fresh && FDirty && !record(&error))
        return finish(error);
    if (FTookIn && !saveState(&error))
        return finish(error);
    // Conflict copies and notes of deleted categories are changes of this computer.
    if (FTookIn && !FState.fresh && !record(&error))
        return finish(error);
    if (FState.fresh) {
        if (!record(&error))
            return finish(error);
        FState.fresh = false;
        if (!saveState(&error))
            return finish(error);
    }
    if (QDir(FAccount.SyncFolder() + QStringLiteral("outbox/")).isEmpty(QDir::Files))
        return finishOrCompact();
    FFinalPass = true;
    startTransfer(false);
}

// Everything sent: a snapshot due goes to the server and the logs it covers
// go away (SyncSnapshot). A note changed or unreadable since it was sent puts
// it off to a later round.
void SyncEngine::finishOrCompact() {
    if (!FSnapshotDue || FState.fresh || FState.nextSeq <= 1 ||
        !QDir(FAccount.SyncFolder() + QStringLiteral("outbox/")).isEmpty(QDir::Files))
        return finish(SyncError());
    QList<QByteArray> parts;
    SyncLocal local(FStore, FState, me(), FAccount.ComputerName());
    if (!SyncSnapshot::Build(local, FState, me(), FAccount.ComputerName(), FState.nextSeq - 1, &parts))
        return finish(SyncError());
    // Known as ours before it exists, so that a kill after writing it still prunes.
    const QString ids = FAccount.SyncFolder() + QStringLiteral("snapshots");
    QStringList mine = SyncSnapshot::LoadIds(ids, FAccount.InstallationKey());
    const QString id = RandomId(4);
    mine.append(id);
    while (mine.size() > 8)
        mine.removeFirst();
    if (!SyncSnapshot::SaveIds(ids, FAccount.InstallationKey(), mine, FStore.Environment().files()))
        return finish(SyncError());
    FSnapshotPass = true;
    startTransfer(false, std::move(parts), id);
}

void SyncEngine::finish(const SyncError& error) {
    FSummary.ok = error.isNull();
    FSummary.error = error;
    FSummary.finishedAt = QDateTime::currentDateTime();
    FRunning = false;
    FAccount.SaveLastSummary(FSummary);
    emit finished(FSummary);
}

SyncSummary SyncEngine::RunRound() {
    SyncSummary result;
    if (FRunning || !FAccount.Configured()) {
        result.error = SyncError(FRunning ? SyncError::Running : SyncError::NotSetUp);
        result.finishedAt = QDateTime::currentDateTime();
        return result;
    }
    QEventLoop loop;
    const auto connection = connect(this, &SyncEngine::finished, &loop, [&](const SyncSummary& s) {
        result = s;
        loop.quit();
    });
    if (Start())
        loop.exec();
    disconnect(connection);
    return result;
}
