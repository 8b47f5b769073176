/*
 * Classifies the command line before anything starts. Help ends the scan at once. Version and the
 * first unknown option are recorded, while plain words, the program's own options and the options
 * QApplication takes (with their values) are passed over. The remaining functions return the
 * usage, version and unknown-option texts, with the edition name filled in.
 */
#include "app/CommandLine.h"

#include "app/Global.h"
#include "util/UserFolders.h"

namespace {

// Matched as whole arguments, so "--capture=x" is not one of them.
const QStringList& programOptions() {
    static const QStringList options{QStringLiteral("--capture"), QStringLiteral("--append"),
                                     QStringLiteral("--quick-note")};
    return options;
}

// The options QApplication takes itself (with one or two dashes); those before the
// semicolon take a value as the next argument.
bool isQtOption(const QString& argument, bool* takesValue) {
    // Names without dashes: the argument's one or two leading dashes are stripped before matching.
    static const QStringList withValue{
        QStringLiteral("platform"),  QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),    QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"), QStringLiteral("display"),         QStringLiteral("geometry"),
        QStringLiteral("title"),     QStringLiteral("name"),               QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("session"),           QStringLiteral("visual"),
        QStringLiteral("ncols"),     QStringLiteral("cmap"),               QStringLiteral("im"),
        QStringLiteral("inputstyle"), QStringLiteral("qmljsdebugger")};
    static const QStringList alone{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"),  QStringLiteral("dograb"),
                                   QStringLiteral("sync"),    QStringLiteral("testability")};
    // "--style=fusion" becomes "style", which is recognised with its value inline, so takesValue
    // stays false. A plain "-style" makes the caller skip the next argument. "---x" becomes "-x",
    // which matches nothing.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(u'=');
    const bool inline_ = equals >= 0;
    if (inline_)
        name.truncate(equals);
    *takesValue = false;
    if (withValue.contains(name)) {
        *takesValue = !inline_;
        return true;
    }
    // Options that take no value are rejected when written with "=", so "-reverse=1" counts as
    // unknown.
    return !inline_ && alone.contains(name);
}

} // namespace

// Help wins wherever it stands. Version overrides an unknown option in either order: ["--bogus",
// "--version"] gives Version, though `badOption` still receives "--bogus". Only the first unknown
// option is reported.
InfoRequest InfoRequestOf(const QStringList& arguments, QString* badOption) {
    InfoRequest found = InfoRequest::None;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return InfoRequest::Help;
        if (argument == QLatin1String("--version")) {
            found = InfoRequest::Version;
            continue;
        }
        // Words without a dash ("ss" of the autostart entry) are not options.
        if (!argument.startsWith(u'-') || argument == QLatin1String("-") || programOptions().contains(argument))
            continue;
        bool takesValue = false;
        if (isQtOption(argument, &takesValue)) {
            // The next argument is consumed as the value, whatever it is: in ["-style",
            // "--bogus"], "--bogus" is never examined.
            if (takesValue)
                ++i;
            continue;
        }
        if (found == InfoRequest::None) {
            found = InfoRequest::BadOption;
            if (badOption)
                *badOption = argument;
        }
    }
    return found;
}

// QString::arg replaces every %1, so the edition name appears in each place.
QString ProgramHelpText() {
    return QStringLiteral("usage: jotfolio [--capture | --append | --quick-note]\n"
                          "\n"
                          "Starts %1, or brings the copy that runs to the front.\n"
                          "\n"
                          "  --capture     file the text selected in the program in front as a new note\n"
                          "                in the drafts\n"
                          "  --append      add the text selected in the program in front to the first\n"
                          "                note of the category %1 shows\n"
                          "  --quick-note  open a new empty note in the drafts\n"
                          "  --help        show this text and end\n"
                          "  --version     show the version and end\n"
                          "\n"
                          "These are the commands for desktop shortcuts: bind them to keys in the\n"
                          "desktop's keyboard settings where %1's own hot keys are not available\n"
                          "(Wayland). When %1 runs already, the command is handed to it and ends\n"
                          "with 0 once it is done, or with 1 and one line on standard error when\n"
                          "nothing was selected, the running copy refused, or it did not answer.\n"
                          "A plain start while %1 runs brings its window to the front.\n"
                          "Unknown options end with this usage and exit code 2.\n"
                          "\n"
                          "Notes and settings live in $APPDATA/%1 when APPDATA is set, otherwise in\n"
                          "$XDG_DATA_HOME/%1 (usually ~/.local/share/%1).\n")
        .arg(EditionName);
}

// The option is inserted as given, followed by a short usage line.
QString BadOptionText(const QString& option) {
    return QStringLiteral("jotfolio: unknown option %1\n"
                          "usage: jotfolio [--capture | --append | --quick-note | --help | --version]\n")
        .arg(option);
}

// Edition name, a space, the version and a closing line break.
QString ProgramVersionText() {
    return EditionName + QLatin1Char(' ') + ProgramVersion + QLatin1Char('\n');
}
