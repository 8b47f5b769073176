#pragma once

#include <QString>
#include <QStringList>

// Where the file dialogs of notes start. Window-free, so that tests need no dialog.

// The path a "save as" dialog opens with: `fileName` in the folder last saved to while
// that folder still exists, else in `documents`, else in the home folder.
QString SaveAsStartPath(const QString& lastFolder, const QString& documents, const QString& fileName);

// The folder of a chosen file, to be remembered for the next "save as".
QString FolderOf(const QString& file);

// The program chooser opens in the folder of the program chosen now, else in /usr/bin.
QString ProgramChooserFolder(const QString& currentProgram);

// Folders where programs live that exist here, for the chooser's side bar: the
// system's, /opt and the user's own (~/.local/bin, ~/bin, ~/Applications).
QStringList ProgramFolders(const QString& home);
