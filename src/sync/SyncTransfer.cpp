#include "sync/SyncTransfer.h"

#include "crypto/ProtectedFile.h"
#include "sync/SyncSnapshot.h"
#include "web/WebDavClient.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

bool isNumber(const QString& name) {
    if (name.isEmpty() || name.size() > 18)
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

QString SyncTransfer::OutboxName(qint64 seq, int records) {
    return QStringLiteral("%1.%2").arg(seq, 10, 10, QLatin1Char('0')).arg(records);
}

QString SyncTransfer::LogName(qint64 seq) {
    return QStringLiteral("%1").arg(seq, 10, 10, QLatin1Char('0'));
}

QByteArray SyncTransfer::Associated(const QString& computer, qint64 seq) {
    return QStringLiteral("log/%1/%2").arg(computer, LogName(seq)).toUtf8();
}

void SyncTransfer::Run() {
    WebDavClient dav(url, user, password.clone());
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
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [](const QString& n) { return !isNumber(n.section(u'.', 0, 0)); }),
                  pending.end());
    if (!pending.isEmpty()) {
        // Temporary names left by rounds that were cut short.
        QList<DavEntry> mine;
        DavError why;
        bool missing = false;
        if (!dav.List(own, &mine, &why, &missing)) {
            if (!missing || !dav.MakeFolder(QStringLiteral("log/"), &why) || !dav.MakeFolder(own, &why))
                return failed(SyncError::of(why));
        }
        for (const DavEntry& e : mine) {
            if (e.name.startsWith(u't') && !dav.Delete(own + e.name, &why))
                return failed(SyncError::of(why));
        }
        // What a snapshot covers and a round cut short left behind.
        ownFolder = SyncSnapshot::Read(mine);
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
        const QByteArray sealed = SealObject(key, Associated(me, seq), plain);
        WipeBytes(plain);
        const QString temp = own + QStringLiteral("t") + RandomId(8);
        DavError why;
        if (!dav.Put(temp, sealed, false, &why))
            return failed(SyncError::of(why));
        step("put");
        bool exists = false;
        if (!dav.Move(temp, own + LogName(seq), &why, &exists)) {
            if (!exists)
                return failed(SyncError::of(why));
            dav.Delete(temp, &why);
        }
        step("moved");
        if (!QFile::remove(outbox + name) && QFile::exists(outbox + name))
            return failed(SyncError(SyncError::CannotWrite, outbox + name));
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
        if (missing) {
            requests = dav.Requests();
            return;
        }
        return failed(SyncError::of(why));
    }
    for (const DavEntry& computer : computers) {
        if (!computer.folder || computer.name == me)
            continue;
        const QString folder = QStringLiteral("log/%1/").arg(computer.name);
        QList<DavEntry> logs;
        if (!dav.List(folder, &logs, &why))
            return failed(SyncError::of(why));
        QList<qint64> seqs;
        qint64 cursor = cursors.value(computer.name, 0);
        // Behind its latest snapshot: the snapshot rather than the logs.
        const SyncSnapshot::Folder theirs = SyncSnapshot::Read(logs);
        const QStringList parts = SyncSnapshot::PartsToRead(theirs, cursor);
        for (const QString& part : parts) {
            QByteArray sealed;
            if (!dav.Get(folder + part, &sealed, &why))
                return failed(SyncError::of(why));
            Fetched f;
            f.by = computer.name;
            f.seq = theirs.seq;
            f.snapshot = true;
            f.last = part == parts.last();
            if (!OpenObject(key, SyncSnapshot::Associated(computer.name, part), sealed, &f.plain, nullptr))
                return failed(SyncError(SyncError::Damaged, folder + part));
            fetched.append(std::move(f));
        }
        if (!parts.isEmpty())
            cursor = theirs.seq;
        for (const DavEntry& e : logs) {
            if (!e.folder && isNumber(e.name) && e.name.toLongLong() > cursor)
                seqs.append(e.name.toLongLong());
        }
        std::sort(seqs.begin(), seqs.end());
        for (qint64 seq : seqs) {
            QByteArray sealed;
            if (!dav.Get(folder + LogName(seq), &sealed, &why))
                return failed(SyncError::of(why));
            Fetched f;
            f.by = computer.name;
            f.seq = seq;
            if (!OpenObject(key, Associated(computer.name, seq), sealed, &f.plain, nullptr))
                return failed(SyncError(SyncError::Damaged, folder + LogName(seq)));
            fetched.append(std::move(f));
        }
    }
    step("downloaded");
    requests = dav.Requests();
}
