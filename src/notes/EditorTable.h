#pragma once

#include "util/FileEnv.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TDataTable;

// "EdiText.dat" in the data folder: the external editors offered for a note. Row 0 is
// the entry for choosing another program; each row holds the display name (cell 0) and
// the program's full path (cell 1); property 1 is the chosen row, -1 for none.

enum EditorCell { ecName = 0, ecProgram = 1 };
inline constexpr int EditorChosenProp = 1;

// Editors tried as the default, in order; the first installed one wins.
QStringList DefaultEditorPrograms();

// Full path of the first installed default editor; empty when none is. `find` maps a
// program name to its full path (empty when missing); unset, the PATH is searched.
QString FindDefaultEditor(const std::function<QString(const QString&)>& find = {});

// One editor a new list offers: the name shown and the program started with the file.
struct EditorChoice {
    QString name;
    QString program;
    bool operator==(const EditorChoice&) const = default;
};

// The desktop around the program, as the default editors see it. Unset members look
// at the real system.
struct EditorProbe {
    // Program name to its full path, empty when missing.
    std::function<QString(const QString&)> find;
    // The desktop's default application for plain text, a desktop entry id
    // ("org.gnome.TextEditor.desktop"); empty when there is none.
    std::function<QString()> defaultTextEntry;
    // The file of a desktop entry id; empty when none is installed.
    std::function<QString(const QString&)> entryFile;
    std::function<QString(const char*)> environment;
    // The launcher that opens a file in a terminal editor and waits for it (shipped
    // beside the program); empty or missing: not offered.
    QString terminalLauncher;
};

// Terminal programs the launcher knows, in the order it tries them.
QStringList TerminalPrograms();

// Name and program of a desktop entry's text ([Desktop Entry] Name and the program of
// Exec); empty when it runs in a terminal or names no program.
EditorChoice DesktopEntryEditor(const QString& entryText,
                                const std::function<QString(const QString&)>& find);

// The editors a new list offers, the first to be chosen: the first known desktop editor,
// named `editorText`. Without one, the desktop's default for plain text under its own
// name, and the user's terminal editor ($VISUAL, $EDITOR, else editor, nano or vi) as
// "<editor> (<terminalText>)" when a terminal program is there to show it.
QList<EditorChoice> DefaultEditorChoices(const EditorProbe& probe, const QString& editorText,
                                         const QString& terminalText);

// Loads the table keyed with the installation key, every cell escaped. An empty or new
// one gets [`otherText`, ""] and the editors `defaults` gives, the first chosen; so does
// one that holds only that first entry and no choice (made where no editor was found).
// `defaults` is asked only then. A file that is there but cannot be read is kept in
// memory only, so that it is never written over. The table is saved through `files`.
std::unique_ptr<TDataTable> LoadEditorTable(const QString& dataFolder, const QString& installationKey,
                                            const QString& otherText,
                                            const std::function<QList<EditorChoice>()>& defaults,
                                            const FileEnv& files = FileEnv::Default());

// Writes the table when it changed. True also when there was nothing to write or the
// table lives in memory only; false with `error` set when the file could not be written.
bool SaveEditorTable(TDataTable& table, QString* error = nullptr);
