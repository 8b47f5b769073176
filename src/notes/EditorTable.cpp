/*
 * Builds and loads the list of external editors offered for a note. DefaultEditorChoices probes
 * the system through an EditorProbe; each unset member falls back to the PATH, xdg-mime, the
 * installed desktop entries or the real environment, so tests can replace any of them.
 * DesktopEntryEditor parses a desktop entry and resolves its Exec program with the same lookup.
 * LoadEditorTable calls its defaults function only for an empty table or one holding the chooser
 * row alone, and SaveEditorTable writes only a table that has a file name and changed data.
 */
#include "notes/EditorTable.h"

#include "store/TDataTable.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringTokenizer>

namespace {

// An absolute name is checked on its own and kept only if executable; any other name goes to the
// probe's finder or, when that is unset, a PATH search.
QString findProgram(const EditorProbe& probe, const QString& name) {
    if (name.startsWith(u'/'))
        return QFileInfo(name).isExecutable() ? name : QString();
    return probe.find ? probe.find(name) : QStandardPaths::findExecutable(name);
}

QString environment(const EditorProbe& probe, const char* name) {
    return probe.environment ? probe.environment(name) : qEnvironmentVariable(name);
}

// Asks xdg-mime for the default desktop entry id of text/plain; a timeout, crash or nonzero exit
// gives an empty id, which callers treat as no default.
QString queryDefaultTextEntry() {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("text/plain")});
    // Runs only where no known editor is installed; a stuck query must not hold the start.
    if (!query.waitForFinished(2000)) {
        // After the 2-second timeout the query is killed and given half a second to end before the
        // empty id is returned.
        query.kill();
        query.waitForFinished(500);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    // Several ids may come back, separated by ";".
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed().section(u';', 0, 0);
}

// Gives the entry's whole text, or empty when the id has no file, the file cannot be opened or it
// is larger than 1 << 20 bytes (1 MiB).
QString readEntry(const EditorProbe& probe, const QString& id) {
    const QString file =
        probe.entryFile ? probe.entryFile(id)
                        : QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    if (file.isEmpty())
        return {};
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly) || entry.size() > 1 << 20)
        return {};
    return QString::fromUtf8(entry.readAll());
}

// The first word of an Exec value, its quotes taken off; "env NAME=value" skipped.
QString execProgram(const QString& exec) {
    QStringList words;
    QString word;
    // quoted flips on each double quote; any records that a quote was seen, so "" still yields an
    // empty word.
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u'\\' && quoted && i + 1 < exec.size()) {
            word += exec.at(++i);
        } else if (c.isSpace() && !quoted) {
            if (any || !word.isEmpty())
                words << word;
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.isEmpty())
        words << word;
    qsizetype at = 0;
    // For `env LANG=C "/opt/my editor" %f` the words are env, LANG=C, /opt/my editor and %f; env
    // and each following word with '=' are skipped, giving "/opt/my editor".
    if (at < words.size() && words.at(at) == QLatin1String("env")) {
        ++at;
        while (at < words.size() && words.at(at).contains(u'='))
            ++at;
    }
    return at < words.size() ? words.at(at) : QString();
}

} // namespace

QStringList DefaultEditorPrograms() {
    return {QStringLiteral("gedit"), QStringLiteral("mousepad"),          QStringLiteral("kate"),
            QStringLiteral("xed"),   QStringLiteral("gnome-text-editor"), QStringLiteral("featherpad")};
}

QString FindDefaultEditor(const std::function<QString(const QString&)>& find) {
    for (const QString& name : DefaultEditorPrograms()) {
        const QString path = find ? find(name) : QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QStringList TerminalPrograms() {
    return {QStringLiteral("x-terminal-emulator"), QStringLiteral("gnome-terminal"), QStringLiteral("konsole"),
            QStringLiteral("xfce4-terminal"),      QStringLiteral("mate-terminal"),  QStringLiteral("lxterminal"),
            QStringLiteral("qterminal"),           QStringLiteral("alacritty"),      QStringLiteral("kitty"),
            QStringLiteral("foot"),                QStringLiteral("xterm")};
}

EditorChoice DesktopEntryEditor(const QString& entryText, const std::function<QString(const QString&)>& find) {
    QString name;
    QString exec;
    bool terminal = false;
    bool inEntry = false;
    // Only keys inside the [Desktop Entry] group count; each group header resets inEntry, so keys
    // of any later group are ignored.
    for (const QStringView line : qTokenize(entryText, u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(u'[')) {
            inEntry = trimmed == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = trimmed.indexOf(u'=');
        // Skips lines without '=' and lines whose key would be empty; a repeated key overwrites
        // the earlier value.
        if (eq <= 0)
            continue;
        const QStringView key = trimmed.left(eq).trimmed();
        const QString value = trimmed.mid(eq + 1).trimmed().toString();
        if (key == u"Name")
            name = value;
        else if (key == u"Exec")
            exec = value;
        else if (key == u"Terminal")
            terminal = value == QLatin1String("true");
    }
    const QString word = execProgram(exec);
    if (terminal || word.isEmpty())
        return {};
    // Only find is set, so every other lookup uses the real system.
    EditorProbe probe;
    probe.find = find;
    const QString program = findProgram(probe, word);
    if (program.isEmpty())
        return {};
    // Without a Name key the program's file name is shown, e.g. "gedit" for "/usr/bin/gedit".
    return {name.isEmpty() ? QFileInfo(program).fileName() : name, program};
}

QList<EditorChoice> DefaultEditorChoices(const EditorProbe& probe, const QString& editorText,
                                         const QString& terminalText) {
    // A known desktop editor ends the search at once: the list then holds that editor alone, named
    // editorText.
    for (const QString& name : DefaultEditorPrograms()) {
        const QString path = findProgram(probe, name);
        if (!path.isEmpty())
            return {{editorText, path}};
    }
    QList<EditorChoice> choices;
    const QString id = probe.defaultTextEntry ? probe.defaultTextEntry() : queryDefaultTextEntry();
    if (!id.isEmpty() && !id.contains(u'/')) {
        const EditorChoice desktop = DesktopEntryEditor(readEntry(probe, id), probe.find);
        if (!desktop.program.isEmpty())
            choices << desktop;
    }
    const QFileInfo launcher(probe.terminalLauncher);
    bool terminal = false;
    for (const QString& name : TerminalPrograms())
        terminal = terminal || !findProgram(probe, name).isEmpty();
    // The terminal entry needs a launcher that is set and is an executable file, plus at least one
    // known terminal program.
    if (probe.terminalLauncher.isEmpty() || !launcher.isFile() || !launcher.isExecutable() || !terminal)
        return choices;
    QString editor = environment(probe, "VISUAL").trimmed();
    if (editor.isEmpty())
        editor = environment(probe, "EDITOR").trimmed();
    // Only the first word is kept: VISUAL="vim -u NONE" gives "vim".
    editor = editor.section(u' ', 0, 0, QString::SectionSkipEmpty);
    if (editor.isEmpty()) {
        for (const char* name : {"editor", "nano", "vi"}) {
            if (!findProgram(probe, QLatin1String(name)).isEmpty()) {
                editor = QLatin1String(name);
                break;
            }
        }
    }
    if (!editor.isEmpty())
        choices << EditorChoice{QFileInfo(editor).fileName() + QStringLiteral(" (") + terminalText + u')',
                                launcher.absoluteFilePath()};
    return choices;
}

std::unique_ptr<TDataTable> LoadEditorTable(const QString& dataFolder, const QString& installationKey,
                                            const QString& otherText,
                                            const std::function<QList<EditorChoice>()>& defaults,
                                            const FileEnv& files) {
    auto table = std::make_unique<TDataTable>(installationKey, ByteSet{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    table->SetFiles(files);
    bool readable = false;
    // A load that throws counts as unreadable, like one that returns false.
    try {
        readable = table->Load(dataFolder + QStringLiteral("EdiText.dat"));
    } catch (const std::exception&) {
    }
    // An unreadable file leaves an emptied table without a file name, so SaveEditorTable never
    // writes over that file.
    if (!readable) {
        table->Clear();
        table->SetFileName(QString());
    }
    if (table->PropCount() <= EditorChosenProp)
        table->SetPropCount(EditorChosenProp + 1);
    // A list made where no editor was found holds the chooser alone.
    bool chooserOnly = false;
    // A one-row table is the chooser alone when property 1 is not an integer or is below 1, e.g.
    // the -1 stored when no editor was found.
    if (table->ItemCount() == 1) {
        int chosen = -1;
        chooserOnly = !ParseInteger(table->Props(EditorChosenProp)->StoredView(), chosen) || chosen < 1;
    }
    if (table->ItemCount() > 0 && !chooserOnly)
        return table;
    const QList<EditorChoice> editors = defaults ? defaults() : QList<EditorChoice>();
    // A chooser-only table stays untouched while the defaults still find nothing, so it is not
    // marked changed again.
    if (chooserOnly && editors.isEmpty())
        return table;

    // Row 0 gets otherText and an empty program; editor i goes to row i + 1, so two editors give
    // three rows.
    table->Init(1 + int(editors.size()), 2);
    table->Items(0)->Items(ecName)->SetText(otherText);
    for (qsizetype i = 0; i < editors.size(); ++i) {
        table->Items(int(i) + 1)->Items(ecName)->SetText(editors.at(i).name);
        table->Items(int(i) + 1)->Items(ecProgram)->SetText(editors.at(i).program);
    }
    if (table->PropCount() <= EditorChosenProp)
        table->SetPropCount(EditorChosenProp + 1);
    table->Props(EditorChosenProp)->SetValue(editors.isEmpty() ? -1 : 1);
    // Marked changed so that SaveEditorTable writes the new list.
    table->SetDataChanged(true);
    return table;
}

bool SaveEditorTable(TDataTable& table, QString* error) {
    if (table.FileName().isEmpty() || !table.DataChanged())
        return true;
    if (table.Save())
        return true;
    if (error)
        *error = table.SaveError();
    return false;
}
