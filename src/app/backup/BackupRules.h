#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class DateTimeFormat;

// The rules of the backup dialog that need no window: which files of the backup
// folder are archives, how they are listed, what a new archive is called, which
// line is selected after a refill and which buttons that allows.

// Names cut to this width in the list, so that the sizes line up.
inline constexpr int ArchiveLineNameWidth = 35;

// The backup folder offered while none is set: "Jotfolio Backups" in the documents
// folder (the home folder when there is none), ending in "/".
QString DefaultBackupFolder(const QString& documents, const QString& home);

// A folder as typed: "~" stands for `home`, surrounding blanks go, ends in "/"; empty
// for an empty text.
QString TypedBackupFolder(const QString& text, const QString& home);

// "Jotfolio_Data_2012_11_05.bak" for that day; when that file exists in
// `folder`, "_1", "_2"... goes before ".bak", the first number that is free.
QString NewArchiveName(const QString& folder, const QDate& day);

// Archives in `folder`: "*.bak" files whose name holds the edition name
// followed by "_Data", newest first (by name, ignoring case, descending).
QStringList ListArchives(const QString& folder);

// A list line: the name padded or cut to the width, when it was written (the date
// and time in `format`, when given), "( ", its size text, " )".
QString ArchiveLine(const QString& name, qint64 size, const QString& written = QString());

// The list of the dialog: entry 0 stands for a new backup; the others carry
// the archives' full names (a line may show a cut one).
struct ArchiveList {
    QStringList lines;
    QStringList names; // empty for entry 0
};
ArchiveList MakeArchiveList(const QString& folder, const QString& newBackupLine, const DateTimeFormat& format);

// The line to select after a refill: the line of `wanted` when listed; else
// entry 0 when nothing was selected, the previous line while it exists, else
// the last one.
int ArchiveListSelection(const ArchiveList& list, const QString& wanted, int previous);

// Entry 0 allows a backup only; an archive allows restore and delete only.
struct BackupButtonStates {
    bool recover = false;
    bool remove = false;
    bool backup = false;
    bool operator==(const BackupButtonStates&) const = default;
};
BackupButtonStates ButtonStatesFor(int selected);
