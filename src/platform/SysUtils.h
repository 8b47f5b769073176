#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Desktop and system helpers. They return empty, 0 or false on failure.

enum SpecialFolderKind {
    FolderDesktop = 0,
    FolderQuickLaunch = 1, // no counterpart here: always empty
    FolderSendTo = 2,      // no counterpart here: always empty
    FolderApplications = 3,
    FolderAutostart = 4,
};
// The folder without a trailing "/", empty when the kind has none.
QString SpecialFolder(int kind);

// Where CreateShortcut puts its file: SpecialFolder(kind) [+ "/" + subFolder] +
// "/" + linkName's base name + ".desktop"; empty when the folder has no meaning.
QString ShortcutFileName(const QString& linkName, const QString& subFolder, int kind);

// Writes a launcher (.desktop file) that starts `target` with `arguments` in the
// target's folder. Folders are made as needed; false when nothing was written.
bool CreateShortcut(const QString& target, const QStringList& arguments, const QString& linkName,
                    const QString& subFolder, int kind);

// The Exec value of a launcher: each word quoted as launchers require.
QString DesktopExecValue(const QString& target, const QStringList& arguments);

// Full path of a process's executable, empty when it cannot be read.
QString ProcessExePath(qint64 pid);

struct ProcessInfo {
    QString name; // executable name
    qint64 pid = 0;
    QString path; // empty when the process is not ours to inspect
};
QList<ProcessInfo> ProcessTable();

// Whether a Ctrl (Shift) key is held now, whichever window has the focus.
bool CtrlDown();
bool ShiftDown();

// Kernel major, minor and patch numbers written one after the other ("610").
QString OSVersionText();

// The system's program folder, with a trailing "/".
QString WindowsFolder();
QString SystemFolder();
// $TMPDIR or /tmp, with a trailing "/".
QString TempFolder();

// Drops from other programs need no permission here.
inline void AllowDropFromLowerRights() {}

// Opens `file` the way the desktop does: an address or document in its
// application; an executable (or anything given `params`) is started directly
// with `params` as its arguments.
bool ShellRun(const QString& file, const QStringList& params = {});
