#pragma once

#include "util/FileEnv.h"

#include <QString>
#include <QStringList>

// The note of a password change in progress, kept in the data folder from before
// the first new body is written until the last old one is gone. It names the
// bodies (relative to the data folder) and the digests before and after, never a
// key: each body's new text waits beside it as "<body>.rekey" and, while swapping,
// its old text as "<body>.old", so finishing or undoing the change needs renames only.
struct RekeyJournal {
    QString oldDigest;
    QString newDigest;
    QStringList bodies; // relative to the data folder

    static QString path(const QString& dataFolder);
    static QString freshName(const QString& body) { return body + QStringLiteral(".rekey"); }
    static QString backupName(const QString& body) { return body + QStringLiteral(".old"); }

    // Replaces the journal atomically, through `files`.
    bool write(const QString& dataFolder, QString* error, const FileEnv& files = FileEnv::Default()) const;
    enum class ReadStatus { Ok, Missing, Damaged };
    ReadStatus read(const QString& dataFolder, QString* error);
};

// What a start found of a password change that did not end.
struct RekeyRecovery {
    enum Outcome {
        None,       // no change was under way
        Completed,  // the new digest was saved: every body now opens with the new password
        RolledBack, // it was not: every body opens with the old one again
        Failed,     // a file could not be renamed or the journal not read; it stays for the next start
    };
    Outcome outcome = None;
    QString error;
};

// Ends a change left by a killed program: completes it when `savedDigest` (the
// configuration's digest as read at start) is the journal's new one, else undoes
// it. To be run before any body is read. The renames go through `files`.
RekeyRecovery RecoverBodyRekey(const QString& dataFolder, const QString& savedDigest,
                               const FileEnv& files = FileEnv::Default());
