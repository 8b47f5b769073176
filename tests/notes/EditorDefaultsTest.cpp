/*
 * Checks which default editors are offered for a given desktop, and how the editor list is loaded
 * and saved. Desktop turns plain lists and maps into an EditorProbe whose program search, default
 * entry, entry files, environment and launcher all read the struct, so each case sets only what it
 * needs. The EditorTable tests load from a temporary folder and count calls to the defaults
 * function, to see when the desktop is asked.
 */
#include "notes/EditorTable.h"

#include "StoreTestHelpers.h"
#include "store/TDataTable.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A desktop with these programs in /usr/bin, these desktop entries and this environment.
struct Desktop {
    QStringList programs;
    QString defaultEntry;
    QMap<QString, QString> entries;
    QMap<QString, QString> env;
    QString launcher;

    EditorProbe probe() const {
        EditorProbe p;
        // Only names in programs are found, as a path under /usr/bin; any other name gives an
        // empty string.
        p.find = [this](const QString& name) {
            return programs.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        };
        p.defaultTextEntry = [this] { return defaultEntry; };
        // Maps a desktop entry id to the entry file's path; an unknown id gives an empty path.
        p.entryFile = [this](const QString& id) { return entries.value(id); };
        p.environment = [this](const char* name) { return env.value(QLatin1String(name)); };
        p.terminalLauncher = launcher;
        return p;
    }
};

class EditorDefaults : public testing::Test {
protected:
    // Writes a shell script that the owner can run, so cases that need a terminal launcher have a
    // real one; pointing at a file that does not exist tests its absence.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        launcher = dir.filePath(QStringLiteral("jotfolio-terminal-editor"));
        QFile file(launcher);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
    // Writes a desktop entry file into the temporary folder and returns its path for the entries
    // map.
    QString entry(const QString& id, const QString& text) {
        const QString path = dir.filePath(id);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    }
    QList<EditorChoice> choices(const Desktop& desktop) {
        return DefaultEditorChoices(desktop.probe(), QStringLiteral("Text editor"), QStringLiteral("terminal"));
    }

    QTemporaryDir dir;
    QString launcher;
};

TEST_F(EditorDefaults, AKnownEditorIsOfferedAlone) {
    Desktop desktop;
    desktop.programs = {"mousepad", "xterm", "nano"};
    desktop.launcher = launcher;
    desktop.defaultEntry = "other.desktop";
    // mousepad is a known editor, so it is the only choice; xterm, nano and the desktop default
    // are not offered beside it.
    EXPECT_EQ(choices(desktop), (QList<EditorChoice>{{"Text editor", "/usr/bin/mousepad"}}));
}

TEST_F(EditorDefaults, WithoutAKnownEditorTheDesktopDefaultAndTheTerminalEditorAreOffered) {
    Desktop desktop;
    desktop.programs = {"sublime", "xterm", "nano", "vim"};
    desktop.launcher = launcher;
    desktop.defaultEntry = "sublime_text.desktop";
    // The name comes from the Desktop Entry section. The program is the first Exec word after the
    // env prefix and quotes, found through find; the action section's Exec is ignored.
    desktop.entries["sublime_text.desktop"] =
        entry("sublime_text.desktop", "[Desktop Entry]\nName=Sublime Text\nExec=env A=1 \"sublime\" %F\n"
                                      "[Desktop Action new]\nName=New Window\nExec=other\n");
    // From "vim -p" only the first word names the editor. It is offered through the launcher,
    // labelled with " (terminal)".
    desktop.env["EDITOR"] = "vim -p";
    EXPECT_EQ(choices(desktop), (QList<EditorChoice>{{"Sublime Text", "/usr/bin/sublime"},
                                                     {"vim (terminal)", launcher}}));

    // Nothing set: the first of editor, nano, vi.
    desktop.env.clear();
    desktop.defaultEntry.clear();
    EXPECT_EQ(choices(desktop), (QList<EditorChoice>{{"nano (terminal)", launcher}}));
    // VISUAL wins over EDITOR, and its base name hx is offered even though /opt/bin/hx is not
    // among the programs.
    desktop.env["VISUAL"] = "/opt/bin/hx";
    desktop.env["EDITOR"] = "nano";
    EXPECT_EQ(choices(desktop), (QList<EditorChoice>{{"hx (terminal)", launcher}}));
}

TEST_F(EditorDefaults, NothingIsOfferedThatCannotRun) {
    // Each case lacks one thing that is needed to run an editor (a terminal program, a terminal
    // editor or the launcher), and the list must then be empty.
    const struct {
        const char* why;
        QStringList programs;
        QString entryText;
        bool launcherThere;
    } cases[] = {
        {"no terminal program", {"nano", "vimish"}, "[Desktop Entry]\nExec=vimish\nTerminal=true\n", true},
        {"no terminal editor", {"xterm"}, "[Desktop Entry]\nExec=missing %U\n", true},
        {"no launcher shipped", {"xterm", "nano"}, "[Desktop Entry]\nName=Broken\n", false},
    };
    for (const auto& c : cases) {
        Desktop desktop;
        desktop.programs = c.programs;
        desktop.launcher = c.launcherThere ? launcher : dir.filePath("missing");
        desktop.defaultEntry = "x.desktop";
        desktop.entries["x.desktop"] = entry("x.desktop", c.entryText);
        EXPECT_TRUE(choices(desktop).isEmpty()) << c.why;
    }
}

// A new list holds only the chooser row. While that is all it has, each load asks for defaults and
// adds them with the chosen property at 1, the first editor. Once editors are there, the list is
// left as it is.
TEST(EditorTable, AListWithoutEditorsGetsTheDefaultsOnceTheyAreFound) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    int asked = 0;
    const QList<EditorChoice> none;
    const QList<EditorChoice> found{{"Sublime Text", "/usr/bin/sublime"}, {"nano (terminal)", "/t"}};
    QList<EditorChoice> offered = none;
    const auto defaults = [&] {
        ++asked;
        return offered;
    };

    auto table = LoadEditorTable(folder, "key", "<choose>", defaults);
    ASSERT_EQ(table->ItemCount(), 1);
    // Saved with just the chooser row, so that the next load sees a list without editors and asks
    // again.
    ASSERT_TRUE(table->Save());

    offered = found;
    table = LoadEditorTable(folder, "key", "<choose>", defaults);
    ASSERT_EQ(table->ItemCount(), 3);
    EXPECT_EQ(table->Items(1)->Items(ecName)->Text(), "Sublime Text");
    EXPECT_EQ(table->Items(2)->Items(ecProgram)->Text(), "/t");
    EXPECT_EQ(table->Props(EditorChosenProp)->Value(), 1);
    ASSERT_TRUE(table->Save());

    // A list with editors is the user's: the desktop is not asked again.
    asked = 0;
    table = LoadEditorTable(folder, "key", "<choose>", defaults);
    EXPECT_EQ(table->ItemCount(), 3);
    EXPECT_EQ(asked, 0);
}

// With the writes failing, the save reports failure with the system's message for a full disk. The
// file keeps the bytes of the earlier save, and no other file is left in the folder.
TEST(EditorTable, AListThatCannotBeWrittenIsReportedAndTheOldOneStays) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const auto defaults = [] { return QList<EditorChoice>{{"Kate", "/usr/bin/kate"}}; };
    auto table = LoadEditorTable(folder, "key", "<choose>", defaults);
    ASSERT_TRUE(SaveEditorTable(*table));
    const QByteArray saved = readAll(folder + "EdiText.dat");

    const StubFileEnv fullDisk(failingWrite);
    // The stub environment is given to the loader, so the table's later save writes through it.
    table = LoadEditorTable(folder, "key", "<choose>", defaults, fullDisk);
    table->Items(1)->Items(ecName)->SetText("Kate 2");
    QString error;
    EXPECT_FALSE(SaveEditorTable(*table, &error));
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << error.toStdString();
    EXPECT_EQ(readAll(folder + "EdiText.dat"), saved);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"EdiText.dat"});
}

} // namespace
