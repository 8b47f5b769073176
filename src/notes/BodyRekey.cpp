/*
 * Re-encrypts the bodies of locked notes from the old key to the new one. run writes a journal,
 * then a fresh copy of each readable body under the new key (prepare), saves the new digest and
 * swaps the copies in (commit). If a swap fails, it restores the digest and the old bodies.
 * FEntries carries the prepared files from prepare to commit, and a non-empty FJournalFolder means
 * the journal is still this object's to delete. discard, also called by the destructor, removes
 * leftover fresh files and that journal.
 */
#include "notes/BodyRekey.h"

#include "crypto/ProtectedFile.h"
#include "notes/CategoryRow.h"
#include "notes/NoteRow.h"
#include "notes/NotesStore.h"
#include "notes/Passwords.h"
#include "notes/RekeyJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kBodyCipher = 1;
constexpr int kBodyHash = 2;

QString systemError(const QString& what, const QString& path) {
    return QStringLiteral("%1 %2: %3")
        .arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
}

void syncFolder(const QString& path, const FileEnv& files) {
    // Opens the folder holding the path and fsyncs it, so a rename into it is recorded. If the
    // folder cannot be opened, the sync is skipped silently.
    const int fd =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        files.fsync(fd);
        ::close(fd);
    }
}

} // namespace

QStringList LockedBodyFiles(NotesStore& store) {
    QStringList files;
    TDataTable& types = store.TypeDT();
    for (int i = 0; i < types.ItemCount(); ++i) {
        // Only bodies that exist as regular files are listed, each once even when several notes
        // name it.
        if (CategoryRow(types.Items(i)).deleted())
            continue;
        TDataTable* notes = store.CreateFileDT(i);
        if (!notes)
            continue;
        for (int r = 0; r < notes->ItemCount(); ++r) {
            const TRow* row = notes->Items(r);
            if (!NoteRow(row).locked())
                continue;
            const QString path = store.BodyPath(row);
            if (!path.isEmpty() && QFileInfo(path).isFile() && !files.contains(path))
                files.append(path);
        }
    }
    return files;
}

bool AnyLockedNote(NotesStore& store) {
    TDataTable& types = store.TypeDT();
    for (int i = 0; i < types.ItemCount(); ++i) {
        // Unlike LockedBodyFiles, this also counts notes in deleted categories and locked notes
        // without a body file.
        const TDataTable* notes = store.CreateFileDT(i);
        for (int r = 0; notes && r < notes->ItemCount(); ++r)
            if (NoteRow(notes->Items(r)).locked())
                return true;
    }
    return false;
}

BodyRekey::Ops BodyRekey::realOps(const FileEnv& files) {
    Ops ops;
    ops.files = &files;
    // The lambdas hold files by reference, so the FileEnv must outlive the returned Ops.
    ops.write = [&files](const QString& path, const QString& text, const SecretText& key, QString* error) {
        if (WriteProtectedFile(path, text, key, true, kBodyCipher, kBodyHash, files))
            return true;
        *error = QStringLiteral("Cannot write %1").arg(QDir::toNativeSeparators(path));
        return false;
    };
    ops.rename = [&files](const QString& from, const QString& to, QString* error) {
        if (files.rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
            syncFolder(to, files);
            return true;
        }
        *error = systemError(QStringLiteral("Cannot replace"), to);
        return false;
    };
    ops.link = [](const QString& from, const QString& to, QString* error) {
        const QByteArray target = QFile::encodeName(to);
        ::unlink(target.constData()); // a backup left by a change that crashed
        // link refuses an existing target, hence the unlink above. Its failure when there is no
        // old backup is ignored.
        if (::link(QFile::encodeName(from).constData(), target.constData()) == 0)
            return true;
        *error = systemError(QStringLiteral("Cannot keep a copy of"), from);
        return false;
    };
    return ops;
}

BodyRekey::BodyRekey(SecretText oldKey, SecretText newKey, Ops ops)
    : FOldKey(std::move(oldKey)), FNewKey(std::move(newKey)), FOps(std::move(ops)) {}

BodyRekey::~BodyRekey() {
    discard();
}

void BodyRekey::useJournal(const QString& dataFolder, const QString& oldDigest, const QString& newDigest) {
    FJournalFolder = dataFolder;
    FOldDigest = oldDigest;
    FNewDigest = newDigest;
}

bool BodyRekey::prepare(const QStringList& bodyFiles) {
    FUnreadable.clear();
    FError.clear();
    if (!FJournalFolder.isEmpty() && QFileInfo::exists(RekeyJournal::path(FJournalFolder))) {
        // Only a start may end a change left unfinished: it alone knows the saved digest.
        FError = QStringLiteral("An earlier password change is not finished (%1); restart the program first.")
                     .arg(QDir::toNativeSeparators(RekeyJournal::path(FJournalFolder)));
        // Clearing the folder keeps discard, and so the destructor, from deleting that unfinished
        // journal.
        FJournalFolder.clear();
        return false;
    }
    discard();
    if (!FJournalFolder.isEmpty()) {
        RekeyJournal journal{FOldDigest, FNewDigest, {}};
        const QDir data(FJournalFolder);
        for (const QString& path : bodyFiles)
            journal.bodies.append(data.relativeFilePath(path));
        // Before the first new file, so that a kill while preparing leaves nothing unnamed.
        if (!journal.write(FJournalFolder, &FError, FOps.files ? *FOps.files : FileEnv::Default()))
            return false;
        step();
    }
    for (const QString& path : bodyFiles) {
        QString text;
        const ProtectedFileStatus status = ReadProtectedFile(path, FOldKey, true, &text);
        if (status == ProtectedFileStatus::Missing)
            continue;
        if (status != ProtectedFileStatus::Ok) {
            // An unreadable body is recorded in FUnreadable and stays under the old key; preparing
            // still succeeds.
            FUnreadable.append(path);
            continue;
        }
        // An empty body is an empty file under any key.
        if (text.isEmpty())
            continue;
        Entry entry{path, RekeyJournal::freshName(path), RekeyJournal::backupName(path)};
        QString error;
        const bool written = FOps.write(entry.fresh, text, FNewKey, &error);
        WipeString(text);
        // A failed write removes its partial copy. discard then removes the earlier copies and the
        // journal, so nothing of this run remains.
        if (!written) {
            QFile::remove(entry.fresh);
            FError = error;
            discard();
            return false;
        }
        FEntries.append(entry);
        step();
    }
    return true;
}

bool BodyRekey::commit(const std::function<bool(QString* error)>& restoreDigest) {
    // FChanged reports a count only after every swap went through; on failure it stays 0.
    FChanged = 0;
    for (int i = 0; i < FEntries.size(); ++i) {
        const Entry& entry = FEntries.at(i);
        QString error;
        // The old body keeps a second name until every swap went through, so a
        // failure further on can put it back.
        bool ok = FOps.link(entry.path, entry.backup, &error);
        if (ok) {
            step();
            ok = FOps.rename(entry.fresh, entry.path, &error);
        }
        if (ok) {
            step();
            continue;
        }
        FError = error;
        // Take three entries where the rename of entry 2 fails. The digest returns first, then
        // rollBack(2) drops entry 2's backup and renames the backups of entries 1 and 0 back.
        if (!FJournalFolder.isEmpty() && restoreDigest) {
            // The old digest goes back before the old bodies: a kill in between
            // then leaves a journal the next start undoes.
            QString digestError;
            if (!restoreDigest(&digestError)) {
                FError += QLatin1Char('\n') + digestError +
                          QStringLiteral("\nThe password change will be completed at the next start.");
                // Clearing both keeps discard from touching anything, so the fresh files, backups
                // and journal are left for the next start.
                FEntries.clear();
                FJournalFolder.clear();
                return false;
            }
            step();
        }
        // When an old body cannot return, the journal stays: the next start tries again.
        if (!rollBack(i))
            FJournalFolder.clear();
        // Entries before the failed one were already renamed into place, so removing their fresh
        // names does nothing. The failed entry's fresh file goes here.
        discard();
        return false;
    }
    for (const Entry& entry : std::as_const(FEntries)) {
        QFile::remove(entry.backup);
        step();
    }
    FChanged = int(FEntries.size());
    FEntries.clear();
    if (!FJournalFolder.isEmpty()) {
        // Left behind, it is harmless: the next start finds nothing to do but drop it.
        QFile::remove(RekeyJournal::path(FJournalFolder));
        FJournalFolder.clear();
        step();
    }
    return true;
}

bool BodyRekey::rollBack(int swapped) {
    // Entry `swapped` failed at its link or its rename: its body is still the old one.
    QFile::remove(FEntries.at(swapped).backup);
    bool ok = true;
    // Backups return in reverse order, and a failing rename does not stop the rest. Each error is
    // appended to FError.
    for (int i = swapped - 1; i >= 0; --i) {
        const Entry& entry = FEntries.at(i);
        QString error;
        if (!FOps.rename(entry.backup, entry.path, &error)) {
            FError += QLatin1Char('\n') + error;
            ok = false;
        }
        step();
    }
    return ok;
}

void BodyRekey::discard() {
    for (const Entry& entry : std::as_const(FEntries))
        QFile::remove(entry.fresh);
    FEntries.clear();
    if (!FJournalFolder.isEmpty())
        QFile::remove(RekeyJournal::path(FJournalFolder));
}

bool BodyRekey::run(const QString& dataFolder, const QString& oldDigest, const QString& newDigest,
                    const QStringList& bodyFiles, const SaveDigest& saveDigest) {
    useJournal(dataFolder, oldDigest, newDigest);
    if (!prepare(bodyFiles))
        return false;
    QString error;
    // The new digest is saved after every fresh copy exists and before any body is swapped.
    if (!saveDigest(newDigest, &error)) {
        FError = error;
        discard();
        FJournalFolder.clear();
        return false;
    }
    step();
    // The restore callback saves oldDigest back. It captures run's arguments by reference, and
    // they outlive commit.
    return commit([&](QString* restoreError) { return saveDigest(oldDigest, restoreError); });
}
