/*
 * Reads and writes note bodies by row: path turns the row's file name into a path inside the body
 * folder, and access picks the key, the installation key for a plain note and the unlock key for a
 * locked one. read, rewrite and setLocked build on those two. Text goes through the protected-file
 * functions with a fixed cipher and hash, an empty text becomes an empty file, and row fields
 * change only after a write succeeded.
 */
#include "notes/NoteBodies.h"

#include "crypto/ProtectedFile.h"
#include "notes/NoteDisplay.h"
#include "notes/NoteRow.h"
#include "notes/NotesStoreTables.h"
#include "util/AtomicFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using notes_detail::kBodyCipher;
using notes_detail::kBodyHash;

NoteBodies::NoteBodies(const QString& bodyFolder, NotesEnvironment& environment, UnlockKeyProvider& unlockKey)
    : FFilePath(bodyFolder), FEnvironment(environment), FUnlockKey(unlockKey) {}

QString NoteBodies::path(const TRow* row) const {
    const QString name = NoteRow(row).fileName();
    // Cell 6 comes from a file: it must not lead out of the body folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains('/') ||
        name.contains('\\'))
        return QString();
    return FFilePath + name;
}

bool NoteBodies::syncAll() const {
    // O_DIRECTORY makes the open fail unless the path is a folder; a failed open counts as a
    // failed sync.
    const int fd = ::open(QFile::encodeName(FFilePath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The file system's data, then the folder's own entries through the environment.
    const bool ok = ::syncfs(fd) == 0 && FEnvironment.files().fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool NoteBodies::writeNew(const QString& path, const QByteArray& bytes) const {
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL fails when the file already exists, so no existing body is written over here; the new
    // file is readable by its owner only (0600).
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const FileEnv& files = FEnvironment.files();
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        const long n = files.write(fd, data, static_cast<unsigned long>(left));
        // A write interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        data += n;
        left -= n;
    }
    // The result of close counts too; any failure removes the partly written file.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlink(name.constData());
    return ok;
}

bool NoteBodies::replace(TRow* row, const QString& text, bool locked, const QByteArray& lockedBody) const {
    const QString path = this->path(row);
    if (path.isEmpty())
        return false;
    // A locked body arrives already enciphered and is written as is; plain text is enciphered
    // under the installation key.
    const bool written = locked ? WriteFileAtomic(path, lockedBody, nullptr, FEnvironment.files())
                                : write(path, text, SecretText(FEnvironment.installationKey()), false);
    if (!written)
        return false;
    // The row changes only after the body was written, so a failed write leaves both as they were.
    MutableNoteRow note(row);
    note.setLocked(locked);
    if (!locked)
        note.setSize(NoteDisplay::TextSize(text));
    return true;
}

BodyStatus NoteBodies::access(const TRow* row, QString* path, SecretText* key, bool* wrapped) const {
    *path = this->path(row);
    if (path->isEmpty())
        return BodyStatus::Damaged;
    *wrapped = NoteRow(row).locked();
    *key = *wrapped ? FUnlockKey.UnlockKey() : SecretText(FEnvironment.installationKey());
    // A locked note without an unlock key gives Locked, so an empty key is never handed on.
    return *wrapped && key->isEmpty() ? BodyStatus::Locked : BodyStatus::Ok;
}

bool NoteBodies::write(const QString& path, const QString& text, const SecretText& key, bool wrapped) const {
    // An empty text is stored as an empty file, without the protected format.
    if (text.isEmpty())
        return WriteFileAtomic(path, QByteArray(), nullptr, FEnvironment.files());
    return WriteProtectedFile(path, text, key, wrapped, kBodyCipher, kBodyHash, FEnvironment.files());
}

BodyRead NoteBodies::read(const TRow* row) const {
    QString path;
    SecretText key;
    bool wrapped = false;
    BodyRead read;
    read.status = access(row, &path, &key, &wrapped);
    if (read.status != BodyStatus::Ok)
        return read;
    switch (ReadProtectedFile(path, key, wrapped, &read.text)) {
    case ProtectedFileStatus::Ok:
        break;
    case ProtectedFileStatus::Missing:
        read.status = BodyStatus::Missing;
        break;
    case ProtectedFileStatus::Unreadable:
        read.status = BodyStatus::Unreadable;
        break;
    case ProtectedFileStatus::Damaged:
        read.status = BodyStatus::Damaged;
        break;
    case ProtectedFileStatus::BadKey:
        // The unlock key held is unusable: as good as none.
        read.status = BodyStatus::Locked;
        break;
    }
    return read;
}

BodyStatus NoteBodies::rewrite(const TRow* row, const QString& text) const {
    // The body must read first, so a file that cannot be read is never replaced by text nobody has
    // seen.
    const BodyRead current = read(row);
    if (!current.readable())
        return current.status;
    QString path;
    SecretText key;
    bool wrapped = false;
    // Called again only for the path, key and wrapped flag, which read already found usable.
    access(row, &path, &key, &wrapped);
    if (!write(path, text, key, wrapped))
        return BodyStatus::WriteFailed;
    return BodyStatus::Ok;
}

BodyStatus NoteBodies::setLocked(TRow* row, bool locked) const {
    if (!row)
        return BodyStatus::Damaged;
    // Already in the wanted state: nothing is read or written, even without an unlock key.
    if (NoteRow(row).locked() == locked)
        return BodyStatus::Ok;
    const SecretText unlockKey = FUnlockKey.UnlockKey();
    // Both directions need the unlock key: locking to encipher under it, unlocking to read the
    // current body.
    if (unlockKey.isEmpty())
        return BodyStatus::Locked;
    const BodyRead current = read(row);
    if (!current.readable())
        return current.status;
    const SecretText installationKey = locked ? SecretText() : SecretText(FEnvironment.installationKey());
    // Only an Ok read is rewritten, under the unlock key and wrapped when locking, under the
    // installation key otherwise; another readable status changes the flag alone.
    if (current.status == BodyStatus::Ok &&
        !write(path(row), current.text, locked ? unlockKey : installationKey, locked))
        return BodyStatus::WriteFailed;
    MutableNoteRow(row).setLocked(locked);
    return BodyStatus::Ok;
}
