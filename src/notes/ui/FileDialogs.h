#pragma once

#include <QString>

class Configuration;
class QFileDialog;
class QWidget;

// The file dialogs of notes and the editor.

// "Save as": opens in the documents folder, then in the folder last saved to (kept in
// the configuration across starts). The chosen file, or empty when cancelled.
QString AskSaveAsFileName(QWidget* parent, Configuration& config, const QString& suggested,
                          const QString& filter);

// The "choose another program" dialog: lists folders and executable files only (every
// name, whatever its extension), opens in the folder of the program chosen now, and
// offers the usual program folders in its side bar.
QFileDialog* MakeProgramChooser(QWidget* parent, const QString& filterName, const QString& currentProgram);

// Runs the chooser; the chosen program, or empty when cancelled.
QString ChooseProgram(QWidget* parent, const QString& filterName, const QString& currentProgram);
