#pragma once

#include <QString>
#include <QStringList>

// The arguments that only ask about the program. They are answered before anything
// else starts: no display, no lock, no data folder.
enum class InfoRequest { None, Help, Version };
InfoRequest InfoRequestOf(const QStringList& arguments);

// What `--help` and `--version` print, each ending in a line break.
QString ProgramHelpText();
QString ProgramVersionText();
