#pragma once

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

// Loads the table keyed with the installation key, every cell escaped. An empty or new
// one gets the defaults: [`otherText`, ""] and, when `defaultEditor` is not empty,
// [`defaultEditorText`, `defaultEditor`] chosen. A file that is there but cannot be read
// is kept in memory only, so that it is never written over.
std::unique_ptr<TDataTable> LoadEditorTable(const QString& dataFolder, const QString& installationKey,
                                            const QString& otherText, const QString& defaultEditorText,
                                            const QString& defaultEditor);

// Writes the table when it changed. True also when there was nothing to write or the
// table lives in memory only; false with `error` set when the file could not be written.
bool SaveEditorTable(TDataTable& table, QString* error = nullptr);
