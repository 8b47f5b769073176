#include "notes/BodyRekey.h"

#include "crypto/ProtectedFile.h"
#include "notes/NotesStore.h"
#include "notes/Passwords.h"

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

void syncFolder(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// As the store reads flags: a number, or "true"; damaged cells read as false.
bool cellBool(const TRow* row, int index) {
    if (index >= row->ItemCount())
        return false;
    const QString text = row->Items(index)->Text();
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value != 0 : text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList LockedBodyFiles(NotesStore& store) {
    QStringList files;
    TDataTable& types = store.TypeDT();
    for (int i = 0; i < types.ItemCount(); ++i) {
        if (cellBool(types.Items(i), NotesStore::tcDeleted))
            continue;
        TDataTable* notes = store.CreateFileDT(i);
        if (!notes)
            continue;
        for (int r = 0; r < notes->ItemCount(); ++r) {
            const TRow* row = notes->Items(r);
            if (!cellBool(row, NotesStore::ncLocked))
                continue;
            const QString path = store.BodyPath(row);
            if (!path.isEmpty() && QFileInfo(path).isFile() && !files.contains(path))
                files.append(path);
        }
    }
    return files;
}

BodyRekey::Ops BodyRekey::realOps() {
    Ops ops;
    ops.write = [](const QString& path, const QString& text, const QString& key, QString* error) {
        if (WriteProtectedFile(path, text, key, true, kBodyCipher, kBodyHash))
            return true;
        *error = QStringLiteral("Cannot write %1").arg(QDir::toNativeSeparators(path));
        return false;
    };
    ops.rename = [](const QString& from, const QString& to, QString* error) {
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
            syncFolder(to);
            return true;
        }
        *error = systemError(QStringLiteral("Cannot replace"), to);
        return false;
    };
    ops.link = [](const QString& from, const QString& to, QString* error) {
        const QByteArray target = QFile::encodeName(to);
        ::unlink(target.constData()); // a backup left by a change that crashed
        if (::link(QFile::encodeName(from).constData(), target.constData()) == 0)
            return true;
        *error = systemError(QStringLiteral("Cannot keep a copy of"), from);
        return false;
    };
    return ops;
}

BodyRekey::BodyRekey(QString oldKey, QString newKey, Ops ops)
    : FOldKey(std::move(oldKey)), FNewKey(std::move(newKey)), FOps(std::move(ops)) {}

BodyRekey::~BodyRekey() {
    discard();
}

bool BodyRekey::prepare(const QStringList& bodyFiles) {
    discard();
    FUnreadable.clear();
    FError.clear();
    for (const QString& path : bodyFiles) {
        QString text;
        const ProtectedFileStatus status = ReadProtectedFile(path, FOldKey, true, &text);
        if (status == ProtectedFileStatus::Missing)
            continue;
        if (status != ProtectedFileStatus::Ok) {
            FUnreadable.append(path);
            continue;
        }
        // An empty body is an empty file under any key.
        if (text.isEmpty())
            continue;
        Entry entry{path, path + QStringLiteral(".rekey"), path + QStringLiteral(".old")};
        QString error;
        const bool written = FOps.write(entry.fresh, text, FNewKey, &error);
        WipeString(text);
        if (!written) {
            QFile::remove(entry.fresh);
            FError = error;
            discard();
            return false;
        }
        FEntries.append(entry);
    }
    return true;
}

bool BodyRekey::commit() {
    FChanged = 0;
    for (int i = 0; i < FEntries.size(); ++i) {
        const Entry& entry = FEntries.at(i);
        QString error;
        // The old body keeps a second name until every swap went through, so a
        // failure further on can put it back.
        if (!FOps.link(entry.path, entry.backup, &error) || !FOps.rename(entry.fresh, entry.path, &error)) {
            FError = error;
            rollBack(i);
            discard();
            return false;
        }
    }
    for (const Entry& entry : std::as_const(FEntries))
        QFile::remove(entry.backup);
    FChanged = int(FEntries.size());
    FEntries.clear();
    return true;
}

void BodyRekey::rollBack(int swapped) {
    // Entry `swapped` failed at its link or its rename: its body is still the old one.
    QFile::remove(FEntries.at(swapped).backup);
    for (int i = swapped - 1; i >= 0; --i) {
        const Entry& entry = FEntries.at(i);
        QString error;
        if (!FOps.rename(entry.backup, entry.path, &error))
            FError += QLatin1Char('\n') + error;
    }
}

void BodyRekey::discard() {
    for (const Entry& entry : std::as_const(FEntries))
        QFile::remove(entry.fresh);
    FEntries.clear();
}
