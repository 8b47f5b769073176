/*
 * Moves one round's batches between the local outbox and the server's WebDAV log folders. Run
 * either writes a pending snapshot and stops, or it first lists this computer's own log, clearing
 * temporary objects, pruning what an own snapshot covers and spotting numbers it never wrote. It
 * then uploads each outbox file under a temporary name and moves it to its number. When
 * downloading, it walks every other computer's folder in name order, reads snapshot parts and
 * logs, and hands each opened object to `deliver`. Results are left in members: counts, forkAt,
 * snapshotDue, holes, setAside, listed and the request count.
 */
#include "sync/SyncTransfer.h"

#include "crypto/ProtectedFile.h"
#include "sync/SyncLogPlan.h"
#include "sync/SyncSnapshot.h"
#include "web/WebDavClient.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>

namespace {

// At most 18 digits, so toLongLong cannot overflow: 999999999999999999 is below the qint64 limit
// of about 9.2e18.
bool isNumber(const QString& name) {
    if (name.isEmpty() || name.size() > 18)
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The numbers of a log listing, each once: a server may list a name many times.
QSet<qint64> numbersOf(const QList<DavEntry>& entries) {
    QSet<qint64> numbers;
    for (const DavEntry& e : entries) {
        // Folders and names that do not consist only of digits, such as temporaries ("t...") or
        // snapshot parts ("s..."), are skipped.
        if (!e.folder && isNumber(e.name))
            numbers.insert(e.name.toLongLong());
    }
    return numbers;
}

} // namespace

// The sequence is padded to ten digits and followed by the record count, so seq 42 with 3 records
// gives "0000000042.3".
QString SyncTransfer::OutboxName(qint64 seq, int records) {
    return QStringLiteral("%1.%2").arg(seq, 10, 10, QLatin1Char('0')).arg(records);
}

QString SyncTransfer::LogName(qint64 seq) {
    return QStringLiteral("%1").arg(seq, 10, 10, QLatin1Char('0'));
}

// Used as the associated data when sealing and opening a log; seq 42 of computer c gives
// "log/c/0000000042".
QByteArray SyncTransfer::Associated(const QString& computer, qint64 seq) {
    return QStringLiteral("log/%1/%2").arg(computer, LogName(seq)).toUtf8();
}

void SyncTransfer::Run() {
    WebDavClient dav(url, user, password.clone());
    dav.SetCancelFlag(&cancel);
    dav.SetTimeouts(limits.connectSeconds, limits.stallSeconds, limits.totalSeconds);
    dav.SetReplyLimit(kObjectLimit);
    auto step = [&](const char* name) {
        if (hook)
            hook(name);
    };
    auto failed = [&](const SyncError& why) {
        ok = false;
        error = why;
        requests = dav.Requests();
    };
    const QString own = QStringLiteral("log/%1/").arg(me);
    // A round with a snapshot to write does nothing else: no upload and no download.
    if (!snapshot.isEmpty()) {
        SyncError why;
        if (!SyncSnapshot::Write(dav, key, me, snapshotSeq, snapshotId, snapshot, snapshotIds, &why, hook))
            return failed(why);
        requests = dav.Requests();
        return;
    }
    int sentLogs = 0;
    qint64 sentBytes = 0;
    SyncSnapshot::Folder ownFolder;

    QStringList pending = QDir(outbox).entryList(QDir::Files, QDir::Name);
    // Only files whose name starts with a number count as batches.
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [](const QString& n) { return !isNumber(n.section(u'.', 0, 0)); }),
                  pending.end());
    // Our own log, every round: temporary names left by rounds cut short, and
    // numbers we never wrote (another computer under our id).
    if (!pending.isEmpty() || download) {
        QList<DavEntry> mine;
        DavError why;
        bool missing = false;
        if (!dav.List(own, &mine, &why, &missing)) {
            // A missing own folder is not an error. It is created, with log/ first, only when
            // there is something to upload.
            if (!missing)
                return failed(SyncError::of(why));
            if (!pending.isEmpty() && (!dav.MakeFolder(QStringLiteral("log/"), &why) || !dav.MakeFolder(own, &why)))
                return failed(SyncError::of(why));
        }
        QSet<QString> temps;
        for (const DavEntry& e : mine) {
            if (e.name.startsWith(u't') && !e.folder)
                temps.insert(e.name);
        }
        for (const QString& name : temps) {
            if (!dav.Delete(own + name, &why))
                return failed(SyncError::of(why));
        }
        // A number at or above nextSeq was never written by us, so another computer is using our
        // id. For example, nextSeq 7 with 7 and 8 listed sets forkAt to 7, and the round stops
        // before uploading.
        for (qint64 n : numbersOf(mine)) {
            if (n >= nextSeq)
                forkAt = forkAt ? std::min(forkAt, nextSeq) : nextSeq;
        }
        if (forkAt) {
            requests = dav.Requests();
            return;
        }
        // What a snapshot of ours covers, and a round cut short left behind.
        ownFolder = SyncSnapshot::Read(mine);
        // The folder read above, taken before this round's uploads, is also what Due weighs the
        // logs sent below against.
        SyncError pruned;
        if (!SyncSnapshot::Prune(dav, me, ownFolder, snapshotIds, &pruned))
            return failed(pruned);
    }
    for (const QString& name : pending) {
        const qint64 seq = name.section(u'.', 0, 0).toLongLong();
        QString text;
        if (ReadProtectedFile(outbox + name, installationKey, false, &text) != ProtectedFileStatus::Ok)
            return failed(SyncError(SyncError::CannotRead, outbox + name));
        QByteArray plain = text.toUtf8();
        WipeQString(text);
        // Sealing happens at upload time; the outbox file holds the plain batch under the
        // installation key.
        const QByteArray sealed = SealObject(key, Associated(me, seq), plain);
        // The batch is uploaded under a random temporary name and moved to its number only once
        // the Put has succeeded.
        const QString temp = own + QStringLiteral("t") + RandomId(8);
        DavError why;
        if (!dav.Put(temp, sealed, false, &why)) {
            WipeBytes(plain);
            return failed(SyncError::of(why));
        }
        step("put");
        bool exists = false;
        // When the name is already taken, the temporary is dropped and the object there is opened
        // and compared with our plain batch.
        if (!dav.Move(temp, own + LogName(seq), &why, &exists)) {
            if (!exists) {
                WipeBytes(plain);
                return failed(SyncError::of(why));
            }
            DavError ignored;
            dav.Delete(temp, &ignored);
            // Ours only if it is this very batch: a round cut short after its MOVE.
            QByteArray there;
            QByteArray opened;
            if (!dav.Get(own + LogName(seq), &there, &why)) {
                WipeBytes(plain);
                return failed(SyncError::of(why));
            }
            const bool same = OpenObject(key, Associated(me, seq), there, &opened) && opened == plain;
            WipeBytes(opened);
            if (!same) {
                WipeBytes(plain);
                // Another writer's batch holds our number: forkAt is that seq, and the round ends
                // with the outbox file kept.
                forkAt = seq;
                requests = dav.Requests();
                return;
            }
        }
        WipeBytes(plain);
        step("moved");
        // A failed remove counts as a failure only if the file is still there.
        if (!QFile::remove(outbox + name) && QFile::exists(outbox + name))
            return failed(SyncError(SyncError::CannotWrite, outbox + name));
        // The record count comes from the part of the file name after the dot.
        uploaded += name.section(u'.', 1, 1).toInt();
        ++sentLogs;
        sentBytes += sealed.size();
    }
    if (!pending.isEmpty()) {
        snapshotDue = SyncSnapshot::Due(ownFolder, sentLogs, sentBytes);
        step("uploaded");
    }
    if (!download) {
        requests = dav.Requests();
        return;
    }

    QList<DavEntry> computers;
    DavError why;
    bool missing = false;
    if (!dav.List(QStringLiteral("log/"), &computers, &why, &missing)) {
        // No log/ folder yet means there is nothing to download, not an error.
        if (missing) {
            requests = dav.Requests();
            return;
        }
        return failed(SyncError::of(why));
    }
    QStringList others;
    for (const DavEntry& computer : computers) {
        // A server may list a folder more than once, so each computer is taken once and the list
        // is sorted to read them in the same order every round.
        if (computer.folder && computer.name != me && !others.contains(computer.name))
            others.append(computer.name);
    }
    others.sort();
    for (const QString& computer : others) {
        const QString folder = QStringLiteral("log/%1/").arg(computer);
        QList<DavEntry> logs;
        if (!dav.List(folder, &logs, &why))
            return failed(SyncError::of(why));
        // Behind that computer's latest snapshot: the snapshot, then the logs after it.
        const SyncSnapshot::Folder theirs = SyncSnapshot::Read(logs);
        const QStringList parts = SyncSnapshot::PartsToRead(theirs, cursors.value(computer, 0));
        // The snapshot's seq is passed only when its parts will be read; otherwise it is 0.
        const SyncLogPlan plan =
            SyncLogPlan::Of(cursors.value(computer, 0), numbersOf(logs), parts.isEmpty() ? 0 : theirs.seq);
        logs.clear();
        listed.append(computer);
        if (plan.missing)
            holes.insert(computer, plan.missing);
        skipRest = false;
        bool waits = false;
        for (const QString& part : parts) {
            if (skipRest || cancel)
                break;
            QByteArray sealed;
            if (!dav.Get(folder + part, &sealed, &why)) {
                if (why.kind != DavError::BadAnswer)
                    return failed(SyncError::of(why));
                // A BadAnswer leaves the part empty, so it is set aside like one that did not
                // open.
                sealed.clear();
            }
            Fetched f;
            f.by = computer;
            f.seq = theirs.seq;
            f.snapshot = true;
            f.last = part == parts.last();
            f.name = folder + part;
            const bool opened =
                !sealed.isEmpty() && OpenObject(key, SyncSnapshot::Associated(computer, part), sealed, &f.plain, nullptr);
            sealed = QByteArray();
            if (!opened) {
                setAside.append(folder + part);
                waits = true;
                // A part that cannot be read stops this computer: its logs are skipped this round
                // as well.
                break;
            }
            if (deliver) {
                deliver(std::move(f));
                // Each delivered object is followed by a wait at FSlot, so the next download
                // starts only after that returns; a cancel seen then ends the round.
                FSlot.acquire();
                if (cancel)
                    return failed(SyncError(SyncError::Unreachable, QStringLiteral("cancelled")));
            }
        }
        if (waits)
            continue;
        for (qint64 seq : plan.take) {
            if (skipRest)
                break;
            if (cancel)
                return failed(SyncError(SyncError::Unreachable, QStringLiteral("cancelled")));
            QByteArray sealed;
            if (!dav.Get(folder + LogName(seq), &sealed, &why)) {
                // Too large for anything we write: as good as damaged.
                if (why.kind != DavError::BadAnswer)
                    return failed(SyncError::of(why));
                setAside.append(folder + LogName(seq));
                break;
            }
            Fetched f;
            f.by = computer;
            f.seq = seq;
            const bool opened = OpenObject(key, Associated(computer, seq), sealed, &f.plain, nullptr);
            sealed = QByteArray();
            if (!opened) {
                // Its log waits here; every other computer's changes still come in.
                setAside.append(folder + LogName(seq));
                break;
            }
            if (deliver) {
                deliver(std::move(f));
                FSlot.acquire();
                if (cancel)
                    return failed(SyncError(SyncError::Unreachable, QStringLiteral("cancelled")));
            }
        }
    }
    step("downloaded");
    requests = dav.Requests();
}
