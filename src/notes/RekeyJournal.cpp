/*
 * Keeps a journal of a change of key across many note bodies, and replays it after an
 * interruption. write puts a header, the old and new digests and one relative body name per line
 * into "Rekey.jnl", replacing the file atomically. read parses that file and refuses any malformed
 * line or any name outside the data folder. RecoverBodyRekey compares the saved password digest
 * with the journal's new one. It then finishes the swap of each body from its fresh file, or
 * restores it from its backup. The journal is removed only once every body has succeeded, so a
 * failed recovery can run again.
 */
#include "notes/RekeyJournal.h"

#include "util/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const QString kHeader = QStringLiteral("jotfolio rekey 1");

// Reads errno when called, so it must follow the failed call directly, before anything else can
// change errno.
QString systemError(const QString& what, const QString& path) {
    return QStringLiteral("%1 %2: %3")
        .arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
}

// A journal is data like any other file: a name that leaves the data folder is refused.
bool safeRelative(const QString& name) {
    // Backslashes are refused outright because cleanPath would not treat them as separators, and a
    // Windows-style "..\x" would slip through.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(QLatin1Char('\\')))
        return false;
    const QString clean = QDir::cleanPath(name);
    // Requiring the cleaned path to equal the name rejects "a//b", "a/./b" and "a/../b". For
    // example, "TextFiles/7.txt" passes, while ".." and "../x" fail.
    return clean == name && clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../"));
}

bool digestLike(const QString& text) {
    // The star allows an empty digest; read insists separately that the new digest is not empty.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    return hex.match(text).hasMatch();
}

bool renameOver(const QString& from, const QString& to, QString* error, const FileEnv& files) {
    // Success is a return of 0. Replacing the target in one step is what lets a fresh or backup
    // file take the body's place.
    if (files.rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = systemError(QStringLiteral("Cannot rename to"), to);
    return false;
}

bool removeFile(const QString& path, QString* error) {
    // An absent file counts as removed, so a recovery run again after partial progress does not
    // fail on files already gone.
    if (!QFileInfo::exists(path) || QFile::remove(path))
        return true;
    *error = QStringLiteral("Cannot remove %1").arg(QDir::toNativeSeparators(path));
    return false;
}

} // namespace

QString RekeyJournal::path(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("Rekey.jnl"));
}

bool RekeyJournal::write(const QString& dataFolder, QString* error, const FileEnv& files) const {
    QStringList lines{kHeader, QStringLiteral("old ") + oldDigest, QStringLiteral("new ") + newDigest};
    for (const QString& body : bodies) {
        // A bad name stops the write before anything reaches disk, so no journal ever names a path
        // outside the data folder.
        if (!safeRelative(body)) {
            *error = QStringLiteral("The note body %1 lies outside the data folder").arg(body);
            return false;
        }
        lines.append(QStringLiteral("body ") + body);
    }
    return WriteFileAtomic(path(dataFolder), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
                           error, files);
}

RekeyJournal::ReadStatus RekeyJournal::read(const QString& dataFolder, QString* error) {
    const QString file = path(dataFolder);
    QFile in(file);
    if (!in.exists())
        return ReadStatus::Missing;
    const auto damaged = [&] {
        *error = QStringLiteral("The password change journal %1 cannot be read")
                     .arg(QDir::toNativeSeparators(file));
        return ReadStatus::Damaged;
    };
    // A journal names a few thousand bodies at most.
    if (!in.open(QIODevice::ReadOnly) || in.size() > 4 * 1024 * 1024)
        return damaged();
    // Skipping empty parts drops the empty piece after the final newline that write adds.
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A journal with exactly three lines is valid and names no bodies.
    if (in.error() != QFileDevice::NoError || lines.size() < 3 || lines.at(0) != kHeader ||
        !lines.at(1).startsWith(QLatin1String("old ")) || !lines.at(2).startsWith(QLatin1String("new ")))
        return damaged();
    oldDigest = lines.at(1).mid(4);
    newDigest = lines.at(2).mid(4);
    if (!digestLike(oldDigest) || !digestLike(newDigest) || newDigest.isEmpty())
        return damaged();
    // Cleared before parsing so that names from an earlier read of the same object do not carry
    // over.
    bodies.clear();
    for (int i = 3; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (!line.startsWith(QLatin1String("body ")) || !safeRelative(line.mid(5)))
            return damaged();
        bodies.append(line.mid(5));
    }
    return ReadStatus::Ok;
}

RekeyRecovery RecoverBodyRekey(const QString& dataFolder, const QString& savedDigest, const FileEnv& files) {
    RekeyRecovery result;
    RekeyJournal journal;
    QString error;
    switch (journal.read(dataFolder, &error)) {
    case RekeyJournal::ReadStatus::Missing:
        return result;
    case RekeyJournal::ReadStatus::Damaged:
        result.outcome = RekeyRecovery::Failed;
        result.error = error;
        return result;
    case RekeyJournal::ReadStatus::Ok:
        break;
    }

    const QDir data(dataFolder);
    QStringList errors;
    // Only a saved digest equal to the journal's new one means the new password was stored. Then
    // every body is brought forward; any other digest rolls every body back.
    const bool forward = savedDigest == journal.newDigest;
    for (const QString& name : std::as_const(journal.bodies)) {
        const QString body = data.filePath(name);
        const QString fresh = RekeyJournal::freshName(body);
        const QString backup = RekeyJournal::backupName(body);
        // Swapping consumes the fresh file, so its absence marks a body already swapped or never
        // prepared.
        const bool swapped = !QFileInfo::exists(fresh);
        bool ok = true;
        if (forward) {
            // A body swapped already has no new file left; an old copy beside it goes.
            if (!swapped)
                ok = renameOver(fresh, body, &error, files);
            if (ok)
                ok = removeFile(backup, &error);
        } else if (swapped) {
            // Its old text is the second name kept while swapping, if the swap got that far.
            if (QFileInfo::exists(backup))
                ok = renameOver(backup, body, &error, files);
        } else {
            // Not swapped: the body is still the old one, any backup only a second name of it.
            ok = removeFile(fresh, &error) && removeFile(backup, &error);
        }
        if (!ok)
            errors.append(error);
    }
    // When any body failed, the journal stays, so the next recovery retries the same list.
    if (errors.isEmpty() && !QFile::remove(RekeyJournal::path(dataFolder)))
        errors.append(QStringLiteral("Cannot remove %1")
                          .arg(QDir::toNativeSeparators(RekeyJournal::path(dataFolder))));
    result.outcome = !errors.isEmpty() ? RekeyRecovery::Failed
                     : forward         ? RekeyRecovery::Completed
                                       : RekeyRecovery::RolledBack;
    result.error = errors.join(QLatin1Char('\n'));
    return result;
}
