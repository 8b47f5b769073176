#pragma once

#include <QString>
#include <QStringList>

// The arguments that only ask about the program, or that it cannot take. They are
// answered before anything else starts: no display, no lock, no data folder.
// BadOption: an option that is neither the program's nor one of Qt's; the command
// ends with the usage and exit code 2.
enum class InfoRequest { None, Help, Version, BadOption };
InfoRequest InfoRequestOf(const QStringList& arguments, QString* badOption = nullptr);

// What `--help` and `--version` print, each ending in a line break.
QString ProgramHelpText();
QString ProgramVersionText();
// The lines an unknown option gets on standard error.
QString BadOptionText(const QString& option);
