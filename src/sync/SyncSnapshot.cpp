/*
 * Turns a computer's whole state into a snapshot, splits it into sealed parts and reads snapshot
 * and log names back from a folder listing. Read picks the newest snapshot whose parts are all
 * listed and marks every other set stale. Due and PartsToRead decide, from that Folder, when to
 * write a new snapshot and when a reader needs one rather than the logs. Build makes the parts,
 * and Write uploads them and then calls Prune. Prune removes the logs the snapshot covers and
 * older sets, but only for snapshot ids in `mine`.
 */
#include "sync/SyncSnapshot.h"

#include "crypto/ProtectedFile.h"
#include "sync/SyncLocal.h"
#include "sync/SyncTransfer.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>

namespace SyncSnapshot {

namespace {

// Only ASCII digits count, so signs, spaces and other scripts' digits are refused before
// toLongLong or toInt sees them; `most` keeps the value within range.
bool digits(const QString& text, int most) {
    return !text.isEmpty() && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Lowercase only: an id written in uppercase is not taken as a snapshot id.
bool hex(const QString& text) {
    return !text.isEmpty() && text.size() <= 32 &&
           std::all_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

} // namespace

// A part's name is "s", then seq, id, part and parts joined by dots. For example, the second of
// three parts gives part 2 and parts 3. Anything else, including a part number of zero or above
// the count, is refused and `part` is left untouched.
bool ParseName(const QString& name, Part* part) {
    if (!name.startsWith(u's'))
        return false;
    const QStringList fields = name.mid(1).split(u'.');
    if (fields.size() != 4 || !digits(fields[0], 18) || !hex(fields[1]) || !digits(fields[2], 6) ||
        !digits(fields[3], 6))
        return false;
    Part p;
    p.seq = fields[0].toLongLong();
    p.id = fields[1];
    p.part = fields[2].toInt();
    p.parts = fields[3].toInt();
    if (p.seq <= 0 || p.part < 1 || p.part > p.parts)
        return false;
    *part = p;
    return true;
}

QString Name(const Part& part) {
    return QStringLiteral("s%1.%2.%3.%4").arg(SyncTransfer::LogName(part.seq), part.id).arg(part.part).arg(part.parts);
}

// Associated data for sealing a part, naming the computer and the file name it is written under.
QByteArray Associated(const QString& computer, const QString& name) {
    return QStringLiteral("snap/%1/%2").arg(computer, name).toUtf8();
}

// Plain numeric names are logs and s-names are snapshot parts; folders and other names are
// ignored.
Folder Read(const QList<DavEntry>& listing) {
    Folder f;
    struct Set {
        qint64 seq = 0;
        int parts = 0;
        QMap<int, QString> names;
        qint64 bytes = 0;
    };
    // Parts of one set share both id and seq; the same id at two seqs makes two sets.
    QHash<QString, Set> sets; // by id and seq
    QSet<qint64> logs;
    for (const DavEntry& e : listing) {
        if (e.folder)
            continue;
        Part p;
        if (digits(e.name, 18)) {
            const qint64 seq = e.name.toLongLong();
            // A seq listed twice keeps the size of its first entry.
            if (seq > 0 && !logs.contains(seq)) {
                logs.insert(seq);
                f.logSizes.insert(seq, std::max<qint64>(0, e.size));
            }
        } else if (ParseName(e.name, &p)) {
            Set& s = sets[p.id + u'/' + QString::number(p.seq)];
            // Parts that disagree on their number make the set incomplete.
            s.seq = p.seq;
            // Once parts disagree, -1 sticks: a later part cannot bring it back to a positive
            // count, so the set is never chosen.
            s.parts = s.parts == 0 || s.parts == p.parts ? p.parts : -1;
            // A part listed twice adds its bytes once; the later name replaces the earlier one.
            if (!s.names.contains(p.part))
                s.bytes += std::max<qint64>(0, e.size);
            s.names.insert(p.part, e.name);
        }
    }
    f.logs = QList<qint64>(logs.begin(), logs.end());
    std::sort(f.logs.begin(), f.logs.end());
    QString best;
    for (auto it = sets.begin(); it != sets.end(); ++it) {
        const Set& s = *it;
        // The chosen set must be complete (one name per part number) and have the highest seq.
        // With equal seqs, the first in hash order wins because the test is strict.
        if (s.parts > 0 && s.names.size() == s.parts && s.seq > f.seq) {
            best = it.key();
            f.seq = s.seq;
        }
    }
    // Every set not chosen is stale, incomplete ones included, even when newer than the chosen
    // one; Prune decides which of them may go.
    for (auto it = sets.begin(); it != sets.end(); ++it) {
        if (it.key() == best) {
            f.id = it.key().section(u'/', 0, 0);
            f.parts = QStringList(it->names.begin(), it->names.end());
            f.bytes = it->bytes;
        } else {
            f.stale += QStringList(it->names.begin(), it->names.end());
        }
    }
    f.stale.sort();
    return f;
}

// Counts the logs past the snapshot plus those uploaded this round. A snapshot is due once they
// reach kMaxLogs, or when they outweigh the current snapshot by more than kSlackBytes.
bool Due(const Folder& own, int uploadedLogs, qint64 uploadedBytes) {
    int logs = uploadedLogs;
    qint64 bytes = uploadedBytes;
    for (qint64 seq : own.logs) {
        if (seq > own.seq) {
            ++logs;
            bytes += own.logSizes.value(seq);
        }
    }
    return logs >= kMaxLogs || (logs > 0 && bytes > own.bytes + kSlackBytes);
}

// Empty means the logs are enough. For example, with cursor 5 and a snapshot at 8, logs 6, 7 and 8
// all listed give empty, while a missing 7 gives the snapshot's parts.
QStringList PartsToRead(const Folder& folder, qint64 cursor) {
    if (folder.seq <= cursor)
        return {};
    if (folder.seq - cursor > kReadLogsUpTo)
        return folder.parts;
    for (qint64 seq = cursor + 1; seq <= folder.seq; ++seq) {
        if (!folder.logSizes.contains(seq))
            return folder.parts; // removed: only the snapshot has them now
    }
    return {};
}

bool Build(SyncLocal& local, const SyncState& state, const QString& me, const QString& name, qint64 seq,
           QList<QByteArray>* parts) {
    QList<SyncBatch> batches;
    SyncBatch current;
    current.by = me;
    current.name = name;
    current.seq = seq;
    for (const CategoryState& c : state.categories)
        current.categories.append(c);
    qint64 bytes = 0;
    for (const NoteState& st : state.notes) {
        NoteRecord record;
        // A gone note goes in as its state's version with no body.
        if (st.gone) {
            // Never had here: the computer that removed it has the whole record.
            if (st.category.isEmpty())
                continue;
            // Copies only the NoteVersion part of the state; the record's other fields keep their
            // defaults.
            static_cast<NoteVersion&>(record) = st;
            record.hasBody = false;
        } else if (!local.SentRecord(st, &record)) {
            for (SyncBatch& b : batches)
                for (NoteRecord& n : b.notes)
                    WipeQString(n.text);
            for (NoteRecord& n : current.notes)
                WipeQString(n.text);
            return false;
        }
        // A rough byte estimate: 512 for each record's framing, two bytes per character of text
        // and caption, and a third more for the locked body, which grows when encoded.
        bytes += 512 + record.text.size() * 2 + record.lockedBody.size() * 4 / 3 + record.caption.size() * 2;
        current.notes.append(std::move(record));
        // The split comes after the note that crosses kPartBytes, so a part can exceed it by one
        // note; every part carries the same seq.
        if (bytes > kPartBytes) {
            batches.append(std::move(current));
            current = SyncBatch();
            current.by = me;
            current.name = name;
            current.seq = seq;
            bytes = 0;
        }
    }
    // At least one part is always made, so a computer with nothing gets an empty snapshot rather
    // than none.
    if (current.size() > 0 || batches.isEmpty())
        batches.append(std::move(current));
    parts->clear();
    for (SyncBatch& b : batches) {
        parts->append(b.toJson());
        for (NoteRecord& n : b.notes)
            WipeQString(n.text);
    }
    return true;
}

bool Write(WebDavClient& dav, const SyncKey& key, const QString& me, qint64 seq, const QString& id,
           QList<QByteArray>& parts, const QStringList& mine, SyncError* error,
           const std::function<void(const char*)>& step) {
    const QString own = QStringLiteral("log/%1/").arg(me);
    Part p;
    p.seq = seq;
    p.id = id;
    p.parts = int(parts.size());
    DavError why;
    for (int i = 0; i < parts.size(); ++i) {
        p.part = i + 1;
        const QString name = Name(p);
        const QByteArray sealed = SealObject(key, Associated(me, name), parts[i]);
        // The plaintext of each part is wiped as soon as it is sealed, even if the upload then
        // fails.
        WipeBytes(parts[i]);
        // Written under a random temporary name and then moved, so a part is listed under its real
        // name only when complete.
        const QString temp = own + QStringLiteral("t") + RandomId(8);
        if (!dav.Put(temp, sealed, false, &why)) {
            *error = SyncError::of(why);
            return false;
        }
        bool exists = false;
        // When the move fails and `exists` is set, the temporary copy is deleted; the failure is
        // returned either way.
        if (!dav.Move(temp, own + name, &why, &exists)) {
            // Not ours to build on: a name taken by someone else is never counted as written.
            DavError ignored;
            if (exists)
                dav.Delete(temp, &ignored);
            *error = SyncError::of(why);
            return false;
        }
    }
    parts.clear();
    if (step)
        step("snapshot");
    QList<DavEntry> listing;
    if (!dav.List(own, &listing, &why)) {
        *error = SyncError::of(why);
        return false;
    }
    const Folder folder = Read(listing);
    // Pruning waits until a listing shows a complete set at this seq or later; a round that cannot
    // see it yet still succeeds.
    if (folder.seq < seq) {
        // Our parts are not all listed (a lagging server): remove nothing yet.
        return true;
    }
    return Prune(dav, me, folder, mine, error);
}

bool Prune(WebDavClient& dav, const QString& me, const Folder& own, const QStringList& mine, SyncError* error) {
    // Nothing is removed unless the newest complete snapshot carries one of our own ids.
    if (own.seq <= 0 || !mine.contains(own.id))
        return true;
    const QString folder = QStringLiteral("log/%1/").arg(me);
    DavError why;
    // Logs are sorted ascending by Read, so the first log past the snapshot ends the loop.
    for (qint64 seq : own.logs) {
        if (seq > own.seq)
            break;
        // Gone already (404) counts as removed.
        if (!dav.Delete(folder + SyncTransfer::LogName(seq), &why)) {
            *error = SyncError::of(why);
            return false;
        }
    }
    for (const QString& name : own.stale) {
        Part p;
        // Stale sets newer than the snapshot, or not ours, stay untouched.
        if (!ParseName(name, &p) || p.seq > own.seq || !mine.contains(p.id))
            continue; // a newer one being written, or not ours
        if (!dav.Delete(folder + name, &why)) {
            *error = SyncError::of(why);
            return false;
        }
    }
    return true;
}

// Any read failure gives an empty list; lines that are not lowercase hex of up to 32 characters
// are dropped.
QStringList LoadIds(const QString& path, const QString& key) {
    QString text;
    if (ReadProtectedFile(path, key, false, &text) != ProtectedFileStatus::Ok)
        return {};
    QStringList ids;
    for (const QString& id : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (hex(id))
            ids << id;
    }
    return ids;
}

// Saved newline-separated, the form LoadIds splits on.
bool SaveIds(const QString& path, const QString& key, const QStringList& ids, const FileEnv& files) {
    return WriteProtectedFile(path, ids.join(u'\n'), key, false, 1, 2, files);
}

} // namespace SyncSnapshot
