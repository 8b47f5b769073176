/*
 * Keeps a multi-file change of the notes store all-or-nothing by writing, before the change, a
 * journal file that holds each affected table's prior bytes and the bodies the change adds. A
 * change calls begin, writes its tables, then commit, removeDoomed and finish, or rollBack when it
 * fails; FPending holds the begun record for rollBack. recover runs at open and either finishes a
 * committed journal or undoes an uncommitted one. Every record is a QDataStream body followed by
 * its SHA-256, and decode refuses any name that is not a plain relative path, so a journal never
 * steers a write or removal outside the data folder.
 */
#include "notes/StoreJournal.h"

#include "util/AtomicFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr quint32 kMagic = 0x4A4F544A; // "JOTJ"
constexpr quint32 kVersion = 1;

// Names come from the journal: only plain paths below the data folder are followed.
bool plainRelative(const QString& name) {
    // Empty, absolute or NUL-holding names are refused; each slash-separated part must then be
    // non-empty and neither "." nor "..", so "a//b" and "a/../b" both fail.
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(QChar(0)))
        return false;
    for (const QString& part : name.split(u'/')) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

StoreJournal::StoreJournal(const QString& dataFolder, const FileEnv& files)
    : FFolder(dataFolder.endsWith(u'/') ? dataFolder : dataFolder + u'/'), FFiles(files) {}

QString StoreJournal::path() const {
    return FFolder + FileName;
}

bool StoreJournal::exists() const {
    return QFileInfo::exists(path());
}

// Layout: magic, version, committed flag, image count, each image, then the added batch and the
// doomed list; decode reads them back in this order, and the digest over the body lets recover
// tell a torn or spoiled journal from a good one.
QByteArray StoreJournal::encode(const Record& record) const {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kVersion << record.committed << quint32(record.images.size());
    for (const Image& image : record.images)
        out << image.name << image.present << image.bytes;
    out << record.added.table << record.added.numbers << record.added.bodies << record.doomed;
    return body + QCryptographicHash::hash(body, QCryptographicHash::Sha256);
}

bool StoreJournal::decode(const QByteArray& bytes, Record* record) const {
    // A SHA-256 digest is 32 bytes; a file no longer than that has no body to check.
    constexpr int digest = 32;
    if (bytes.size() <= digest)
        return false;
    const QByteArray body = bytes.left(bytes.size() - digest);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != bytes.right(digest))
        return false;
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0, count = 0;
    in >> magic >> version >> record->committed >> count;
    if (magic != kMagic || version != kVersion || in.status() != QDataStream::Ok)
        return false;
    // Stops as soon as the stream fails, so a spoiled count cannot keep reading past the data; the
    // status check below then refuses the record.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        Image image;
        in >> image.name >> image.present >> image.bytes;
        record->images.push_back(std::move(image));
    }
    in >> record->added.table >> record->added.numbers >> record->added.bodies >> record->doomed;
    if (in.status() != QDataStream::Ok)
        return false;
    // Every name is checked before any caller acts on the record: one bad name refuses the whole
    // of it.
    auto plain = [](const QStringList& names) {
        for (const QString& name : names) {
            if (!plainRelative(name))
                return false;
        }
        return true;
    };
    for (const Image& image : record->images) {
        if (!plainRelative(image.name))
            return false;
    }
    // An empty table name is allowed, as a record with no batch has none.
    return plain(record->added.bodies) && plain(record->doomed) &&
           (record->added.table.isEmpty() || plainRelative(record->added.table));
}

bool StoreJournal::write(const Record& record, QString* error) {
    return WriteFileAtomic(path(), encode(record), error, FFiles);
}

bool StoreJournal::begin(const QStringList& tables, const Added& added, QString* error) {
    Record record;
    // Each table's current bytes are captured, or present=false when it has no file, so undo can
    // restore the file or delete one the change created.
    for (const QString& name : tables) {
        Image image;
        image.name = name;
        QFile file(FFolder + name);
        image.present = file.exists();
        if (image.present) {
            if (!file.open(QIODevice::ReadOnly)) {
                if (error)
                    *error = QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString());
                return false;
            }
            image.bytes = file.readAll();
        }
        record.images.push_back(std::move(image));
    }
    record.added = added;
    // FPending is set only once the journal is on disk; on failure nothing was written and the
    // caller must not touch the tables.
    if (!write(record, error))
        return false;
    FPending = std::move(record);
    step("journal");
    return true;
}

bool StoreJournal::commit(const QStringList& doomedBodies, QString* error) {
    Record record;
    // The committed record carries no images, so a crash from here on makes recover remove the
    // doomed bodies and finish, never undo.
    record.committed = true;
    record.doomed = doomedBodies;
    if (!write(record, error))
        return false;
    // Cleared so that a later rollBack finds nothing left to undo.
    FPending = Record();
    step("committed");
    return true;
}

void StoreJournal::removeDoomed(const QStringList& doomedBodies) const {
    for (const QString& name : doomedBodies) {
        // Removal failures are not reported, and the step is signalled regardless.
        if (plainRelative(name))
            QFile::remove(FFolder + name);
    }
    step("doomed");
}

bool StoreJournal::finish() {
    FPending = Record();
    // A journal that is already gone counts as removed; only one that still exists after a failed
    // remove is a failure.
    if (!QFile::remove(path()) && exists())
        return false;
    // The removal is what makes the change: it must not come back after a crash.
    const int fd = ::open(QFile::encodeName(FFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The folder's fsync is skipped when it cannot be opened, and finish still returns true.
    if (fd >= 0) {
        FFiles.fsync(fd);
        ::close(fd);
    }
    step("finished");
    return true;
}

bool StoreJournal::undo(const Record& record) {
    bool ok = true;
    // All images are tried even after a failure, so one file that cannot be written does not stop
    // the others; the result is false if any failed.
    for (const Image& image : record.images) {
        const QString target = FFolder + image.name;
        if (image.present) {
            // An unchanged file needs no write (and a failing disk no second failure).
            QFile file(target);
            if (file.open(QIODevice::ReadOnly) && file.readAll() == image.bytes)
                continue;
            if (!WriteFileAtomic(target, image.bytes, nullptr, FFiles))
                ok = false;
        } else if (QFileInfo::exists(target) && !QFile::remove(target)) {
            ok = false;
        }
    }
    return ok;
}

bool StoreJournal::rollBack() {
    // The table of a batch was not written (or it would not be rolled back): its bodies go.
    const bool ok = undo(FPending) && undoAdded(FPending.added, [](const QString&, int) { return false; });
    // The journal stays when anything failed, so the next open tries again.
    if (!ok)
        return false;
    return finish();
}

bool StoreJournal::undoAdded(const Added& added, const std::function<bool(const QString&, int)>& holds) {
    // Only the first number is asked: the batch's rows reach the table in one write, so it holds
    // all of them or none. No numbers means no batch and nothing to remove.
    if (added.numbers.isEmpty() || holds(added.table, added.numbers.first()))
        return true;
    // Removal failures are not counted; this always returns true.
    for (const QString& name : added.bodies) {
        if (plainRelative(name))
            QFile::remove(FFolder + name);
    }
    return true;
}

StoreJournal::Outcome StoreJournal::recover(const std::function<bool(const QString& table, int number)>& holds) {
    QFile file(path());
    if (!file.exists())
        return Outcome::None;
    Record record;
    // The whole file is decoded at once; one that cannot be read or decoded is set aside rather
    // than acted on.
    if (!file.open(QIODevice::ReadOnly) || !decode(file.readAll(), &record)) {
        file.close();
        // Written whole and synced before any table is touched: a journal that
        // does not read was damaged afterwards, and undoing half of it would do harm.
        QString target = path() + QStringLiteral(".bad");
        // The first free name is used: "Text.journal.bad", then ".bad1", ".bad2" and so on, so
        // earlier damaged journals are kept.
        for (int n = 1; QFileInfo::exists(target); ++n)
            target = path() + QStringLiteral(".bad%1").arg(n);
        QFile::rename(path(), target);
        return Outcome::Damaged;
    }
    file.close();
    // A committed journal is finished forward; Kept means its file could not be removed and the
    // next open meets it again.
    if (record.committed) {
        removeDoomed(record.doomed);
        return finish() ? Outcome::Finished : Outcome::Kept;
    }
    // Table bytes are restored first, then the batch's bodies go by the caller's holds answer; any
    // failure keeps the journal for another try.
    if (!undo(record) || !undoAdded(record.added, holds))
        return Outcome::Kept;
    return finish() ? Outcome::RolledBack : Outcome::Kept;
}
