/*
 * Translates between the notes store's tables and the sync state. Detect compares every category
 * and note with the state and turns what changed into numbered batches of this computer's
 * versions; Apply files other computers' batches into the store. Version vectors decide the order:
 * a record the state already covers is skipped, one that covers the state overwrites it, and
 * concurrent edits go to the later time (ties to the larger computer id), with the losing local
 * text kept once as a conflict copy. Notes are found by number through an index that locate builds
 * lazily and that moves keep current. Restore, refile and dropDuplicates repair the store after a
 * save cut short.
 */
#include "sync/SyncLocal.h"

#include "crypto/ProtectedFile.h"
#include "notes/CategoryRow.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "store/TDataTable.h"
#include "sync/SyncCrypto.h"
#include "util/StrUtils.h"

#include <QDateTime>
#include <QFile>
#include <QPair>
#include <QSet>
#include <algorithm>
#include <sodium.h>
#include <sys/stat.h>

namespace {

// A batch stays well below what one request should carry.
constexpr qint64 kBatchBytes = 4 << 20;
// The base caption of a conflict copy is cut so that its suffix survives.
constexpr int kCopyCaptionWidth = 40;

bool visible(const CategoryRow& category) {
    return !category.deleted();
}

// A note or category changed here and there: the later change wins it.
template <class Here, class There> bool theyWin(const Here& st, const There& r) {
    return r.time > st.time || (r.time == st.time && r.by > st.by);
}

// The text changed here loses to `r`'s and is kept as a copy, once.
bool keepsCopy(const SyncState& state, const QString& me, const NoteState& st, const NoteRecord& r) {
    // A copy is kept only if the incoming record has a body, this computer wrote the local text,
    // the incoming vector has not seen that text's sequence, the hashes differ, and no copy under
    // this text's CopyId exists yet; the last test stops a reapplied batch from making a second
    // copy.
    return r.hasBody && st.textBy == me && r.vv.value(me, 0) < st.textSeq && st.hash != r.hash &&
           !state.notes.contains(SyncLocal::CopyId(st));
}

} // namespace

SyncLocal::SyncLocal(NotesStore& store, SyncState& state, const QString& computerId, const QString& computerName)
    : FStore(store), FState(state), FMe(computerId), FName(computerName) {}

// The one-letter prefix keeps a locked body and a plain text with the same bytes from hashing
// alike; the 16-byte digest is returned as 32 hex characters and the plaintext buffer is wiped.
QString SyncLocal::BodyHash(bool locked, const QString& text, const QByteArray& lockedBody) {
    SodiumReady();
    QByteArray data = locked ? QByteArray("l") + lockedBody : QByteArray("t") + text.toUtf8();
    unsigned char out[16];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(data.constData()),
                       (unsigned long long)data.size(), nullptr, 0);
    WipeBytes(data);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

// Depends only on the note id and on who wrote the losing text at which sequence, so the same
// conflict always yields the same 16-hex-character id.
QString SyncLocal::CopyId(const NoteVersion& version) {
    SodiumReady();
    const QByteArray data =
        QStringLiteral("copy|%1|%2|%3").arg(version.id, version.textBy).arg(version.textSeq).toUtf8();
    unsigned char out[8];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(data.constData()),
                       (unsigned long long)data.size(), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

// The two fixed ids map to the store's bin and drafts rows, others through the state. The result
// is -1 for an unknown id, a row out of the table's range or a deleted category; callers then fall
// back to drafts or to the note's current row.
int SyncLocal::categoryRow(const QString& id) const {
    if (id == kBinId)
        return FStore.RecycleBinIndex();
    if (id == kDraftsId)
        return FStore.DraftsIndex();
    const auto it = FState.categories.find(id);
    if (it == FState.categories.end() || it->row < 0 || it->row >= FStore.TypeDT().ItemCount())
        return -1;
    if (!visible(CategoryRow(FStore.TypeDT().Items(it->row))))
        return -1;
    return it->row;
}

// Reverse lookup by a linear scan of the state; empty for a negative row or a row no state entry
// claims.
QString SyncLocal::categoryId(int row) const {
    if (row < 0)
        return QString();
    if (row == FStore.RecycleBinIndex())
        return kBinId;
    if (row == FStore.DraftsIndex())
        return kDraftsId;
    for (const CategoryState& c : FState.categories) {
        if (c.row == row)
            return c.id;
    }
    return QString();
}

// Plain notes go through the store's reader; a locked body is read raw from its file. A missing
// locked file counts as a readable empty body, while an empty path or a read error does not. The
// return value always equals *readable.
bool SyncLocal::readBody(const TRow* row, bool locked, QString* text, QByteArray* lockedBody, bool* readable) const {
    if (!locked) {
        const BodyRead read = FStore.ReadTextBody(row);
        *readable = read.readable();
        *text = read.text;
        return *readable;
    }
    const QString path = FStore.BodyPath(row);
    QFile file(path);
    if (path.isEmpty()) {
        *readable = false;
    } else if (!file.exists()) {
        *readable = true;
        lockedBody->clear();
    } else {
        *readable = file.open(QIODevice::ReadOnly);
        if (*readable)
            *lockedBody = file.readAll();
        *readable = *readable && file.error() == QFile::NoError;
    }
    return *readable;
}

// Rebuilds the record last sent for a note from what is on disk. It refuses when the note is gone,
// has no number, hash or row, or its body no longer hashes to the state's hash, so a changed body
// is never passed off as the one sent.
bool SyncLocal::SentRecord(const NoteState& st, NoteRecord* record) {
    if (st.gone || st.number < 0 || st.hash.isEmpty())
        return false;
    const Located at = locate(st.number);
    if (!at.row)
        return false;
    QString text;
    QByteArray lockedBody;
    bool readable = false;
    if (!readBody(at.row, st.locked, &text, &lockedBody, &readable) || BodyHash(st.locked, text, lockedBody) != st.hash) {
        WipeQString(text);
        return false;
    }
    static_cast<NoteVersion&>(*record) = st;
    record->hasBody = true;
    record->text = std::move(text);
    record->lockedBody = std::move(lockedBody);
    return true;
}

void SyncLocal::noteFileStamp(const TRow* row, NoteState& state) const {
    // Nanoseconds: a body rewritten within the same millisecond must still count.
    struct stat info {};
    const QByteArray path = QFile::encodeName(FStore.BodyPath(row));
    // No path or a failed stat gives time 0 and size -1; no file has size -1, so a later real
    // stamp differs and the body is read again.
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0) {
        state.bodyTime = 0;
        state.bodySize = -1;
        return;
    }
    state.bodyTime = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    state.bodySize = qint64(info.st_size);
}

// Builds this computer's batches from everything that differs from the state and updates the state
// as if they were sent. Batches are numbered from nextSeq, and each version's vector entry for
// this computer is the sequence of the batch it goes into. Categories come first, then notes found
// in the tables, then notes missing from every table.
QList<SyncBatch> SyncLocal::Detect(qint64 now) {
    QList<SyncBatch> out;
    SyncBatch current;
    current.by = FMe;
    current.name = FName;
    current.seq = FState.nextSeq;
    qint64 bytes = 0;
    // Closes the current batch only if it holds something; the next continues the sequence, so
    // after batch 7 comes 8, and a flush of an empty batch uses no number.
    auto flush = [&] {
        if (current.size() == 0)
            return;
        out.append(current);
        current.categories.clear();
        current.notes.clear();
        current.seq += 1;
        bytes = 0;
    };

    TDataTable& types = FStore.TypeDT();
    const int bin = FStore.RecycleBinIndex();
    const int drafts = FStore.DraftsIndex();
    QHash<int, QString> rowIds;
    // Rows the state already maps; a row missing here is a category made on this computer since
    // the last round.
    for (const CategoryState& c : FState.categories) {
        if (c.row >= 0)
            rowIds.insert(c.row, c.id);
    }
    QSet<QString> fresh;
    // Ordinary, non-deleted categories other than the bin and drafts that the state does not know
    // get a random id; fresh makes sure they are sent.
    for (int r = 0; r < types.ItemCount(); ++r) {
        const CategoryRow category(types.Items(r));
        if (r == bin || r == drafts || category.kind() != NotesStore::kindOrdinary || rowIds.contains(r) ||
            category.deleted())
            continue;
        CategoryState s;
        s.id = RandomId(8);
        s.row = r;
        FState.categories.insert(s.id, s);
        rowIds.insert(r, s.id);
        fresh.insert(s.id);
    }
    auto idOfRow = [&](int r) -> QString {
        if (r < 0)
            return QString();
        if (r == bin)
            return kBinId;
        if (r == drafts)
            return kDraftsId;
        return rowIds.value(r);
    };
    for (auto it = rowIds.begin(); it != rowIds.end(); ++it) {
        // A mapped row past the end of the table is skipped and its state left as it was.
        if (it.key() >= types.ItemCount())
            continue;
        const CategoryRow category(types.Items(it.key()));
        CategoryState& st = FState.categories[it.value()];
        CategoryVersion v;
        v.id = st.id;
        v.name = category.name();
        v.parent = idOfRow(category.parent(-1));
        v.order = category.order();
        v.deleted = category.deleted();
        // Unchanged and already sent: nothing to send. unsent forces a category out even when its
        // content matches.
        if (!fresh.contains(v.id) && !st.unsent && st.sameContent(v))
            continue;
        v.time = now;
        v.by = FMe;
        // Starting from the state's vector and setting this computer's entry to the batch sequence
        // makes the version cover everything seen before.
        v.vv = st.vv;
        v.vv[FMe] = current.seq;
        static_cast<CategoryVersion&>(st) = v;
        st.unsent = false;
        current.categories.append(v);
    }

    QHash<int, QString> numberIds;
    // Note numbers of the notes the state still has on a row; a number not found here is a note
    // new on this computer.
    for (const NoteState& n : FState.notes) {
        if (!n.gone && n.number >= 0)
            numberIds.insert(n.number, n.id);
    }
    // Duplicates are removed before the scan, so each number is met in one table only.
    dropDuplicates(numberIds, idOfRow);
    QSet<QString> seen;
    QSet<QString> unreadableCategories;
    for (int t = 0; t < types.ItemCount(); ++t) {
        const CategoryRow category(types.Items(t));
        const QString catId = idOfRow(t);
        if (category.deleted() || catId.isEmpty())
            continue;
        TDataTable* dt = FStore.CreateFileDT(t);
        if (!dt)
            continue;
        // A notes table that could not be read is not an empty category: its
        // notes must not look deleted.
        if (dt->FileName().isEmpty() &&
            QFile::exists(FStore.DataFolder() + QStringLiteral("Text/%1.dat").arg(t))) {
            unreadableCategories.insert(catId);
            continue;
        }
        for (int i = 0; i < dt->ItemCount(); ++i) {
            TRow* row = dt->Items(i);
            const NoteRow note(row);
            const int number = note.number();
            if (number < 0)
                continue;
            QString id = numberIds.value(number);
            const bool isNew = id.isEmpty();
            if (isNew)
                id = RandomId(8);
            // An id already taken in this pass is not sent twice.
            if (seen.contains(id))
                continue;
            NoteState probe;
            probe.number = number;
            noteFileStamp(row, probe);
            NoteVersion v;
            v.id = id;
            v.category = catId;
            v.origin = t == bin ? idOfRow(note.origin(-1)) : QString();
            v.caption = note.caption();
            v.highlight = note.highlight();
            v.locked = note.locked();
            v.created = note.created();
            v.modified = note.modified();
            const NoteState old = isNew ? NoteState() : FState.notes.value(id);
            // No hash yet: a conflict copy filed here and never sent.
            const bool bodyChanged = isNew || probe.bodyTime != old.bodyTime || probe.bodySize != old.bodySize ||
                                     v.locked != old.locked || old.hash.isEmpty();
            QString text;
            QByteArray lockedBody;
            bool readable = true;
            bool read = false;
            if (bodyChanged) {
                readBody(row, v.locked, &text, &lockedBody, &readable);
                if (!readable)
                    continue; // waits until it can be read; never sent as empty
                read = true;
                v.hash = BodyHash(v.locked, text, lockedBody);
            } else {
                v.hash = old.hash;
            }
            seen.insert(id);
            // Same content: only the file stamp is refreshed, so a rewritten but identical body is
            // not read again next round.
            if (!isNew && v.sameContent(old)) {
                FState.notes[id].bodyTime = probe.bodyTime;
                FState.notes[id].bodySize = probe.bodySize;
                continue;
            }
            NoteRecord record;
            static_cast<NoteVersion&>(record) = v;
            record.time = now;
            record.by = FMe;
            record.vv = old.vv;
            record.vv[FMe] = current.seq;
            // textBy and textSeq follow the text alone: a change of caption or category keeps the
            // previous writer's stamp, which keepsCopy uses to decide whose text a conflict loses.
            if (isNew || v.hash != old.hash) {
                record.textBy = FMe;
                record.textSeq = current.seq;
            } else {
                record.textBy = old.textBy;
                record.textSeq = old.textSeq;
            }
            // A body not read because only attributes changed is read now; if it cannot be read
            // the record goes without a body.
            if (!read)
                readBody(row, v.locked, &text, &lockedBody, &readable);
            record.hasBody = readable;
            record.text = text;
            record.lockedBody = lockedBody;
            NoteState st;
            static_cast<NoteVersion&>(st) = record;
            st.number = number;
            st.bodyTime = probe.bodyTime;
            st.bodySize = probe.bodySize;
            FState.notes.insert(id, st);
            current.notes.append(record);
            // A rough size: 512 per record, two bytes per text or caption character, four per
            // three locked bytes; a 1000-character note with a 20-character caption counts 512 +
            // 2000 + 40 = 2552.
            bytes += 512 + text.size() * 2 + lockedBody.size() * 4 / 3 + v.caption.size() * 2;
            if (bytes > kBatchBytes)
                flush();
        }
    }
    // Gone from here (purged, or with a deleted category): elsewhere it goes to
    // the recycle bin, never further.
    for (NoteState& st : FState.notes) {
        // Skipped: notes already gone, found on a row in this pass, or in a category whose table
        // could not be read.
        if (st.gone || seen.contains(st.id) || unreadableCategories.contains(st.category))
            continue;
        // A purge removes the body; one still on disk lost its row to a save cut
        // short between two tables (a move): it is filed again, not deleted.
        if (refile(st))
            continue;
        st.gone = true;
        // A note already in the bin is only marked gone; any other becomes a bodiless record
        // moving it to the bin with its old category as origin.
        if (st.category == kBinId)
            continue;
        NoteRecord record;
        static_cast<NoteVersion&>(record) = st;
        record.origin = st.category;
        record.category = kBinId;
        record.time = now;
        record.by = FMe;
        record.vv[FMe] = current.seq;
        record.hasBody = false;
        static_cast<NoteVersion&>(st) = record;
        current.notes.append(record);
        bytes += 512;
        if (bytes > kBatchBytes)
            flush();
    }
    // nextSeq moves only when a batch exists, so a round without changes takes no sequence number.
    flush();
    if (!out.isEmpty())
        FState.nextSeq = out.last().seq + 1;
    return out;
}

// A save cut short between two tables can also leave a moved note in both.
// The row in the category the state knows stays (else the last one found);
// the others go without their body, which they share.
void SyncLocal::dropDuplicates(const QHash<int, QString>& numberIds, const std::function<QString(int)>& idOfRow) {
    TDataTable& types = FStore.TypeDT();
    QHash<int, QList<QPair<int, int>>> places; // number -> (category, row id)
    for (int t = 0; t < types.ItemCount(); ++t) {
        if (CategoryRow(types.Items(t)).deleted())
            continue;
        TDataTable* dt = FStore.CreateFileDT(t);
        for (int i = 0; dt && i < dt->ItemCount(); ++i) {
            const int number = NoteRow(dt->Items(i)).number();
            if (number >= 0)
                places[number].append({t, dt->Items(i)->Id()});
        }
    }
    for (auto it = places.begin(); it != places.end(); ++it) {
        if (it->size() < 2)
            continue;
        const QString known = FState.notes.value(numberIds.value(it.key())).category;
        // With places [(3, x), (5, y)] and the state naming row 3's category, index 0 is kept and
        // row y is removed from table 5; with no match, the last entry stays.
        int keep = int(it->size()) - 1;
        for (int k = 0; k < it->size(); ++k) {
            if (!known.isEmpty() && idOfRow(it->at(k).first) == known)
                keep = k;
        }
        for (int k = 0; k < it->size(); ++k) {
            if (k == keep)
                continue;
            TDataTable* dt = FStore.CreateFileDT(it->at(k).first);
            const int index = dt->IndexOfId(it->at(k).second);
            if (index >= 0) {
                FStore.RemoveText(*dt, index, false);
                // FRefiled counts every row repaired here and in refile.
                ++FRefiled;
            }
        }
    }
}

// Files a note that lost its row back into the category the state names, from its body file still
// on disk. A plain body is decrypted with the installation key, a locked one passed raw, and an
// empty plain file filed as empty text. False when there is no number or no readable file; Detect
// then marks the note gone.
bool SyncLocal::refile(NoteState& st) {
    if (st.number < 0)
        return false;
    const QString path = FStore.DataFolder() + QStringLiteral("TextFiles/%1.txt").arg(st.number);
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray raw = file.readAll();
    file.close();
    QString text;
    if (!st.locked && !raw.isEmpty() &&
        ReadProtectedFile(path, FStore.InstallationKey(), false, &text) != ProtectedFileStatus::Ok)
        return false;
    TRow* row = fileVersion(st, st.number, text, raw, false);
    WipeQString(text);
    if (!row)
        return false;
    noteFileStamp(row, st);
    ++FRefiled;
    return true;
}

// Creates a row for a version under the given number; an unknown or deleted category falls back to
// drafts, and a note in the bin gets its origin resolved the same way. The chosen category row is
// reported through category when it is given.
TRow* SyncLocal::fileVersion(const NoteVersion& version, int number, const QString& text,
                             const QByteArray& lockedBody, bool deferSync, int* category) {
    int target = categoryRow(version.category);
    if (target < 0)
        target = FStore.DraftsIndex();
    if (category)
        *category = target;
    TRow* row = FStore.FileNote(target, number, version.caption, text, version.locked, lockedBody, deferSync);
    if (!row)
        return nullptr;
    MutableNoteRow note(row);
    if (version.highlight)
        note.setHighlight(version.highlight);
    note.setCreated(version.created);
    note.setModified(version.modified);
    if (target == FStore.RecycleBinIndex()) {
        const int origin = categoryRow(version.origin);
        note.setOrigin(origin >= 0 ? origin : FStore.DraftsIndex());
    }
    return row;
}

// Maps each note number to its category and row over every non-deleted category; a number present
// twice keeps the later place.
void SyncLocal::indexNotes() {
    FIndex.clear();
    TDataTable& types = FStore.TypeDT();
    for (int t = 0; t < types.ItemCount(); ++t) {
        if (CategoryRow(types.Items(t)).deleted())
            continue;
        TDataTable* dt = FStore.CreateFileDT(t);
        for (int i = 0; dt && i < dt->ItemCount(); ++i) {
            const int number = NoteRow(dt->Items(i)).number();
            if (number >= 0)
                FIndex.insert(number, Located{t, dt->Items(i)});
        }
    }
    FIndexed = true;
}

// Rebuilds the index on first use after it was invalidated; a number not found gives a Located
// with a null row.
SyncLocal::Located SyncLocal::locate(int number) {
    if (!FIndexed)
        indexNotes();
    return FIndex.value(number);
}

bool SyncLocal::createNote(const NoteRecord& record, int number, Applied& result) {
    int target = -1;
    TRow* row = fileVersion(record, number, record.text, record.lockedBody, true, &target);
    // Set before the result is checked, so Apply syncs the bodies written even when this filing
    // failed.
    FUnsynced = true;
    if (!row) {
        result.ok = false;
        result.error = QStringLiteral("cannot write a note that came from the server");
        return false;
    }
    NoteState st;
    static_cast<NoteVersion&>(st) = record;
    // A record without a body leaves an empty hash in the state, which makes the next Detect read
    // and send the body.
    if (!record.hasBody)
        st.hash.clear();
    st.number = number;
    noteFileStamp(row, st);
    FState.notes.insert(record.id, st);
    // Listed as being applied so that Restore can put its category and attributes back after a
    // save cut short.
    FState.applying.insert(record.id);
    if (FIndexed)
        FIndex.insert(number, Located{target, row});
    ++result.records;
    return true;
}

// Writes only the fields that differ, so applying the same version twice changes nothing; outside
// the bin any origin is cleared.
void SyncLocal::setAttributes(TRow* row, int target, const NoteVersion& version) {
    MutableNoteRow note(row);
    if (target == FStore.RecycleBinIndex()) {
        int origin = categoryRow(version.origin);
        if (origin < 0)
            origin = FStore.DraftsIndex();
        if (note.origin(-1) != origin)
            note.setOrigin(origin);
    } else if (note.origin(-1) != -1) {
        note.clearOrigin();
    }
    if (note.caption() != version.caption)
        note.setCaption(version.caption);
    if (note.highlight() != version.highlight)
        note.setHighlight(version.highlight);
    if (note.created() != version.created)
        note.setCreated(version.created);
    if (note.modified() != version.modified)
        note.setModified(version.modified);
}

// Overwrites a known note with a winning record: moves it to its category if needed, sets its
// attributes and replaces the body only when the hash or the lock differs. A record without a body
// keeps the state's text fields, so a bare move does not claim the text.
bool SyncLocal::writeNote(const NoteRecord& record, NoteState& st, Applied& result) {
    Located at = locate(st.number);
    if (!at.row) {
        // Gone here since the state was written: take it in as new.
        if (!record.hasBody) {
            // A bodiless record for a note gone here only merges the vectors; nothing is filed.
            st.gone = true;
            st.vv = VvMerged(st.vv, record.vv);
            return true;
        }
        const int number = takeNumber();
        if (number < 0) {
            result.ok = false;
            result.error = QStringLiteral("cannot write the category table");
            return false;
        }
        return createNote(record, number, result);
    }
    // Listed before any change is made, so Restore can put the note back if the save is cut short.
    FState.applying.insert(record.id);
    int target = categoryRow(record.category);
    if (target < 0)
        target = FStore.DraftsIndex();
    TRow* row = at.row;
    if (at.typeIndex != target) {
        TDataTable* from = FStore.CreateFileDT(at.typeIndex);
        row = from ? FStore.MoveText(at.typeIndex, from->IndexOfId(row->Id()), target) : nullptr;
        if (!row) {
            result.ok = false;
            result.error = QStringLiteral("cannot move a note to its category");
            return false;
        }
        FIndex.insert(st.number, Located{target, row});
    }
    setAttributes(row, target, record);
    if (record.hasBody && (record.hash != st.hash || record.locked != NoteRow(row).locked())) {
        if (!FStore.ReplaceBody(row, record.text, record.locked, record.lockedBody)) {
            result.ok = false;
            result.error = QStringLiteral("cannot write a note's body");
            return false;
        }
    }
    const NoteState old = st;
    static_cast<NoteVersion&>(st) = record;
    if (!record.hasBody) {
        st.hash = old.hash;
        st.locked = old.locked;
        st.textBy = old.textBy;
        st.textSeq = old.textSeq;
    }
    noteFileStamp(row, st);
    ++result.records;
    return true;
}

// Files the losing local text as a new note in the winner's category, or where the loser is,
// captioned with the loser's time and this computer's name. A loser with no row needs no copy and
// succeeds.
bool SyncLocal::conflictCopy(const NoteState& loser, const QString& winnerCategory, Applied& result) {
    const Located at = locate(loser.number);
    if (!at.row)
        return true;
    QString text;
    QByteArray lockedBody;
    bool readable = false;
    if (!readBody(at.row, loser.locked, &text, &lockedBody, &readable)) {
        result.ok = false;
        result.error = QStringLiteral("cannot read a note to keep its conflict copy");
        return false;
    }
    const QString when = FStore.Environment().dateTimeText(QDateTime::fromMSecsSinceEpoch(loser.time));
    const QString caption = QStringLiteral("%1 (conflict copy %2, %3)")
                                .arg(CutByWidth(loser.caption, kCopyCaptionWidth), when, FName);
    int target = categoryRow(winnerCategory);
    if (target < 0)
        target = at.typeIndex;
    const int number = takeNumber();
    TRow* row = number < 0 ? nullptr : FStore.FileNote(target, number, caption, text, loser.locked, lockedBody);
    WipeQString(text);
    if (!row) {
        result.ok = false;
        result.error = QStringLiteral("cannot write a conflict copy");
        return false;
    }
    MutableNoteRow note(row);
    if (loser.highlight)
        note.setHighlight(loser.highlight);
    if (FIndexed)
        FIndex.insert(number, Located{target, row});
    // Known to the state under an id of the losing text, without a hash: Detect
    // sends it as this computer's new note, and a batch applied again finds it.
    NoteState copy;
    copy.id = CopyId(loser);
    copy.category = categoryId(target);
    copy.caption = NoteRow(row).caption();
    copy.highlight = loser.highlight;
    copy.locked = loser.locked;
    copy.created = NoteRow(row).created();
    copy.modified = NoteRow(row).modified();
    copy.number = number;
    FState.notes.insert(copy.id, copy);
    FState.applying.insert(copy.id);
    // The copy is on disk, state and table, before the winner's text replaces
    // the loser's: a round cut short between the two neither loses nor repeats it.
    if (FUnsynced && !FStore.SyncBodies()) {
        result.ok = false;
        result.error = QStringLiteral("cannot write the notes that came from the server to the disk");
        return false;
    }
    FUnsynced = false;
    // FCheckpoint, when set, takes the place of the plain Save; either failing ends the batch with
    // ok false.
    if (FCheckpoint ? !FCheckpoint() : !FStore.Save()) {
        result.ok = false;
        result.error = QStringLiteral("cannot save a conflict copy");
        return false;
    }
    ++result.conflicts;
    return true;
}

// Puts back in the store what the state records for ids in the applying set, after a save that did
// not reach the notes. Missing categories are added again, then names, parents and orders set and
// deleted ones removed; notes are moved back to their category and given their attributes. Bodies
// are not touched.
void SyncLocal::Restore() {
    TDataTable& types = FStore.TypeDT();
    // Categories added by the batch whose rows the table lost: added again in
    // the same order, so they get the same rows.
    QList<CategoryState*> known;
    for (CategoryState& c : FState.categories) {
        if (c.row >= 0 && FState.applying.contains(c.id))
            known.append(&c);
    }
    std::sort(known.begin(), known.end(),
              [](const CategoryState* x, const CategoryState* y) { return x->row < y->row; });
    for (const CategoryState* c : known) {
        // Only a category whose row equals the current row count is added, and rows are visited in
        // ascending order, so a gap stops the later ones from being added.
        if (c->row == types.ItemCount() && !c->deleted)
            FStore.AddCategory(c->name, -1, c->order);
    }
    for (const CategoryState* c : known) {
        if (c->row >= types.ItemCount() || CategoryRow(types.Items(c->row)).deleted())
            continue;
        if (c->deleted) {
            deleteCategory(c->row);
            continue;
        }
        MutableCategoryRow row(types.Items(c->row));
        if (row.name() != c->name)
            row.setName(c->name);
        const int parent = c->parent.isEmpty() ? -1 : categoryRow(c->parent);
        // A parent that cannot be resolved, or that would be the category itself, leaves the
        // parent as it is.
        if ((c->parent.isEmpty() || parent >= 0) && parent != c->row && row.parent(-1) != parent)
            row.setParent(parent);
        if (row.order() != c->order)
            row.setOrder(c->order);
    }
    // The index is rebuilt because categories and rows may have changed above.
    FIndexed = false;
    for (const NoteState& st : std::as_const(FState.notes)) {
        if (st.gone || st.number < 0 || !FState.applying.contains(st.id))
            continue;
        const Located at = locate(st.number);
        if (!at.row)
            continue;
        const int target = categoryRow(st.category);
        TRow* row = at.row;
        if (target >= 0 && target != at.typeIndex) {
            TDataTable* from = FStore.CreateFileDT(at.typeIndex);
            TRow* moved = from ? FStore.MoveText(at.typeIndex, from->IndexOfId(row->Id()), target) : nullptr;
            if (!moved)
                continue;
            row = moved;
            FIndex.insert(st.number, Located{target, row});
        }
        // A note whose category cannot be resolved keeps the category it is in.
        setAttributes(row, target >= 0 ? target : at.typeIndex, st);
    }
}

void SyncLocal::deleteCategory(int row) {
    const int bin = FStore.RecycleBinIndex();
    TDataTable* dt = FStore.CreateFileDT(row);
    // Its notes go to the recycle bin first: deleting a category deletes its bodies.
    while (dt && dt->ItemCount() > 0) {
        const int number = NoteRow(dt->Items(0)).number();
        TRow* moved = FStore.MoveText(row, 0, bin);
        // A move that fails stops here and leaves the category undeleted.
        if (!moved)
            return;
        if (number >= 0 && FIndexed)
            FIndex.insert(number, Located{bin, moved});
    }
    FStore.DeleteCategory(row);
}

// Skips a version the state's vector already covers. An unknown id becomes a new state entry,
// matched to an unclaimed ordinary row of the same name and parent or added; a deleted unknown one
// gets no row. A known one takes the record when it covers ours or wins on time; the vectors are
// merged either way, so a losing version is not applied again.
void SyncLocal::applyCategory(const CategoryVersion& record, Applied& result) {
    TDataTable& types = FStore.TypeDT();
    auto it = FState.categories.find(record.id);
    if (it != FState.categories.end() && VvCovered(record.vv, it->vv))
        return;
    if (it == FState.categories.end()) {
        CategoryState s;
        static_cast<CategoryVersion&>(s) = record;
        if (!record.deleted) {
            const int parent = record.parent.isEmpty() ? -1 : categoryRow(record.parent);
            QSet<int> mapped;
            for (const CategoryState& c : FState.categories)
                mapped.insert(c.row);
            // One of the same name and place that nothing claimed yet (a second
            // computer's first round) is the same category.
            for (int r = 0; r < types.ItemCount() && s.row < 0; ++r) {
                const CategoryRow c(types.Items(r));
                if (!mapped.contains(r) && r != FStore.RecycleBinIndex() && r != FStore.DraftsIndex() &&
                    !c.deleted() && c.kind() == NotesStore::kindOrdinary && c.name() == record.name &&
                    c.parent(-1) == parent)
                    s.row = r;
            }
            if (s.row < 0)
                s.row = FStore.AddCategory(record.name, parent, record.order);
        }
        FState.categories.insert(s.id, s);
        FState.applying.insert(s.id);
        ++result.records;
        return;
    }
    CategoryState& st = *it;
    const bool theirs = VvCovered(st.vv, record.vv) || theyWin(st, record);
    const VersionVector merged = VvMerged(st.vv, record.vv);
    if (theirs) {
        FState.applying.insert(st.id);
        if (st.row >= 0 && st.row < types.ItemCount() && !CategoryRow(types.Items(st.row)).deleted()) {
            MutableCategoryRow row(types.Items(st.row));
            if (row.name() != record.name)
                row.setName(record.name);
            const int parent = record.parent.isEmpty() ? -1 : categoryRow(record.parent);
            if ((record.parent.isEmpty() || parent >= 0) && parent != st.row && row.parent(-1) != parent)
                row.setParent(parent);
            if (row.order() != record.order)
                row.setOrder(record.order);
            if (record.deleted)
                deleteCategory(st.row);
        }
        // The row belongs to this computer's state and is not carried by the record.
        const int keepRow = st.row;
        static_cast<CategoryVersion&>(st) = record;
        st.row = keepRow;
        ++result.records;
    }
    st.vv = merged;
}

SyncLocal::Applied SyncLocal::Apply(const SyncBatch& batch) {
    Applied result = applyBatch(batch);
    // New bodies are on the disk before any table names them, also after a failure.
    if (FUnsynced && !FStore.SyncBodies() && result.ok) {
        result.ok = false;
        result.error = QStringLiteral("cannot write the notes that came from the server to the disk");
    }
    FUnsynced = false;
    return result;
}

// Uses the numbers reserved in advance and reserves one more only when they have run out; -1 when
// the store gives none.
int SyncLocal::takeNumber() {
    if (FNumbers.isEmpty())
        FNumbers = FStore.ReserveNoteNumbers(1);
    return FNumbers.isEmpty() ? -1 : FNumbers.takeFirst();
}

// Applies a batch in a fixed order: numbers reserved, categories that are not deleted (parents
// first), their parents set again, notes, and deleted categories last, so their notes have moved
// out before the rows go. The first failing note ends the batch with ok false.
SyncLocal::Applied SyncLocal::applyBatch(const SyncBatch& batch) {
    Applied result;
    FIndexed = false;
    // The numbers of new notes and conflict copies are taken first: taking one
    // writes the category table, which must not carry this batch's categories
    // to disk before the state that names them.
    int needed = 0;
    for (const NoteRecord& r : batch.notes) {
        const auto it = FState.notes.constFind(r.id);
        if (it != FState.notes.cend() && VvCovered(r.vv, it->vv))
            continue;
        // Mirrors the note loop below: one number per new note with a body and per conflict copy.
        if (it == FState.notes.cend() || it->gone)
            needed += r.hasBody ? 1 : 0;
        else if (!VvCovered(it->vv, r.vv) && theyWin(*it, r) && keepsCopy(FState, FMe, *it, r))
            ++needed;
    }
    FNumbers = FStore.ReserveNoteNumbers(needed);
    if (FNumbers.size() != needed) {
        result.ok = false;
        result.error = QStringLiteral("cannot write the category table");
        return result;
    }
    // Parents before their children, so that a child is matched or made in its place.
    QList<const CategoryVersion*> pending;
    for (const CategoryVersion& c : batch.categories) {
        if (!c.deleted)
            pending.append(&c);
    }
    while (!pending.isEmpty()) {
        QSet<QString> waiting;
        for (const CategoryVersion* c : pending)
            waiting.insert(c->id);
        QList<const CategoryVersion*> later;
        for (const CategoryVersion* c : pending) {
            if (!c->parent.isEmpty() && waiting.contains(c->parent) && c->parent != c->id)
                later.append(c);
            else
                applyCategory(*c, result);
        }
        // When a pass makes no progress the rest form a cycle of parents; with A under B and B
        // under A, both are applied as they come.
        if (later.size() == pending.size()) { // a cycle: take them as they come
            for (const CategoryVersion* c : later)
                applyCategory(*c, result);
            later.clear();
        }
        pending = later;
    }
    // Parents named before they were made in this batch.
    TDataTable& types = FStore.TypeDT();
    for (const CategoryVersion& c : batch.categories) {
        const auto it = FState.categories.constFind(c.id);
        // Only a category whose state now carries this very version (same author and time) and has
        // a row gets its parent set again, now that every parent in the batch exists.
        if (c.deleted || c.parent.isEmpty() || it == FState.categories.cend() || it->by != c.by ||
            it->time != c.time || it->row < 0)
            continue;
        const int parent = categoryRow(c.parent);
        MutableCategoryRow row(types.Items(it->row));
        if (parent >= 0 && parent != it->row && row.parent(-1) != parent)
            row.setParent(parent);
    }

    for (const NoteRecord& r : batch.notes) {
        auto it = FState.notes.find(r.id);
        if (it != FState.notes.end() && VvCovered(r.vv, it->vv))
            continue;
        if (it == FState.notes.end() || it->gone) {
            // A bodiless record for an unknown or gone note (a move to the bin) only records the
            // note as gone.
            if (!r.hasBody) {
                NoteState& st = FState.notes[r.id];
                st.id = r.id;
                st.gone = true;
                st.vv = VvMerged(st.vv, r.vv);
                continue;
            }
            const int number = takeNumber();
            if (number < 0) {
                result.ok = false;
                result.error = QStringLiteral("cannot write the category table");
                return result;
            }
            if (!createNote(r, number, result))
                return result;
            continue;
        }
        NoteState& st = *it;
        // The record has seen everything the state has, so it simply wins.
        if (VvCovered(st.vv, r.vv)) {
            if (!writeNote(r, st, result))
                return result;
            continue;
        }
        // Changed here and there: the later change wins the note. The computer
        // whose text lost keeps it as a copy, so exactly one copy appears.
        const VersionVector merged = VvMerged(st.vv, r.vv);
        // When ours wins, nothing is written and only the vectors are merged, so this record is
        // not applied again.
        if (theyWin(st, r)) {
            if (keepsCopy(FState, FMe, st, r) && !conflictCopy(st, r.category, result))
                return result;
            if (!writeNote(r, st, result))
                return result;
        }
        st.vv = merged;
    }

    // Deleted categories come last; deleteCategory moves any remaining notes to the bin before the
    // row is removed.
    for (const CategoryVersion& c : batch.categories) {
        if (c.deleted)
            applyCategory(c, result);
    }
    return result;
}
