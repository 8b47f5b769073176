#include "app/CommandLine.h"

#include "app/Global.h"
#include "util/UserFolders.h"

InfoRequest InfoRequestOf(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return InfoRequest::Help;
        if (argument == QLatin1String("--version"))
            return InfoRequest::Version;
    }
    return InfoRequest::None;
}

QString ProgramHelpText() {
    return QStringLiteral("usage: jotfolio [--capture | --append | --quick-note]\n"
                          "\n"
                          "Starts %1, or brings the copy that runs to the front.\n"
                          "\n"
                          "  --capture     copy the selection of the program in front into a new draft\n"
                          "  --append      add the selection to the last note of the open category\n"
                          "  --quick-note  open a quick note\n"
                          "  --help        show this text and end\n"
                          "  --version     show the version and end\n"
                          "\n"
                          "When %1 runs already, a shortcut is handed to it and this command ends.\n"
                          "Notes and settings live in $APPDATA/%1 when APPDATA is set, otherwise in\n"
                          "$XDG_DATA_HOME/%1 (usually ~/.local/share/%1).\n")
        .arg(EditionName);
}

QString ProgramVersionText() {
    return EditionName + QLatin1Char(' ') + ProgramVersion + QLatin1Char('\n');
}
