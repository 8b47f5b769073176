/*
 * Unit tests for the backup rules. They cover naming a new archive for a day, listing archives and
 * the lines shown for them, and choosing the selection after the list is refilled. They also cover
 * the button states for a selection and turning a default or typed backup folder into a full path.
 * Only the naming and listing tests touch the file system, each in its own temporary folder.
 */
#include "app/backup/BackupRules.h"

#include "util/DateTimeFormat.h"
#include "util/StrUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates or truncates the file and fills it with `size` 'x' bytes.
void touch(const QString& path, qint64 size = 0) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(QByteArray(size, 'x'));
}

} // namespace

TEST(ArchiveName, TakesTheFirstFreeNumberOfTheDay) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const QDate day(2012, 11, 5);
    struct Case {
        QStringList existing;
        QString expected;
    };
    const QList<Case> cases = {
        {{}, "Jotfolio_Data_2012_11_05.bak"},
        {{"Jotfolio_Data_2012_11_05.bak"}, "Jotfolio_Data_2012_11_05_1.bak"},
        {{"Jotfolio_Data_2012_11_05.bak", "Jotfolio_Data_2012_11_05_1.bak"},
         "Jotfolio_Data_2012_11_05_2.bak"},
        // A gap is filled: the first number whose file does not exist.
        {{"Jotfolio_Data_2012_11_05.bak", "Jotfolio_Data_2012_11_05_2.bak"},
         "Jotfolio_Data_2012_11_05_1.bak"},
        // Other days do not count.
        {{"Jotfolio_Data_2012_11_04.bak"}, "Jotfolio_Data_2012_11_05.bak"},
    };
    for (const Case& c : cases) {
        // Clears the folder so each case sees only its own files.
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + name);
        for (const QString& name : c.existing)
            touch(folder + name);
        // This temporary file shares the day's plain name, yet it must not make that name count as
        // taken.
        touch(folder + "Jotfolio_Data_2012_11_05.bak.tmp-abc123"); // a run in progress is no archive
        EXPECT_EQ(NewArchiveName(folder, day), c.expected) << c.existing.join(' ').toStdString();
    }
}

TEST(ArchiveList, KeepsOnlyArchivesOfThisEditionNewestFirst) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // The expected list keeps names that contain the exact-case prefix and end in ".bak" of any
    // case. It drops the other prefix, the lower-case one, the ".txt" file and the name lacking
    // "_Data".
    for (const char* name :
         {"Jotfolio_Data_2012_11_05.bak", "Jotfolio_Data_2013_01_02.bak", "Jotfolio_Data_2012_11_05_1.bak",
          "old Jotfolio_Data copy.BAK", "Other_Data_2013_01_02.bak", "jotfolio_data_2014_01_01.bak",
          "Jotfolio_Data_2013_01_02.txt", "Jotfolio_2013_01_02.bak"})
        touch(folder + name, 3000);
    // A folder with an archive-like name is not listed.
    QDir().mkpath(folder + "Jotfolio_Data_folder.bak");

    // The expected order is descending by name, which puts later days first and the free-form name
    // ahead of them all.
    EXPECT_EQ(ListArchives(folder),
              (QStringList{"old Jotfolio_Data copy.BAK", "Jotfolio_Data_2013_01_02.bak",
                           "Jotfolio_Data_2012_11_05_1.bak", "Jotfolio_Data_2012_11_05.bak"}));
    // An empty folder path or a missing folder gives an empty list.
    EXPECT_TRUE(ListArchives(QString()).isEmpty());
    EXPECT_TRUE(ListArchives(folder + "missing/").isEmpty());

    const DateTimeFormat format(QStringLiteral("yyyy/MM/dd"), QLatin1Char('-'));
    const QDateTime written(QDate(2013, 1, 2), QTime(21, 7));
    {
        QFile file(folder + "Jotfolio_Data_2013_01_02.bak");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Sets a known write time so the line's date and time can be checked.
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    const ArchiveList list = MakeArchiveList(folder, "<New backup>", format);
    ASSERT_EQ(list.lines.size(), 5);
    EXPECT_EQ(list.lines.at(0), "<New backup>");
    EXPECT_TRUE(list.names.at(0).isEmpty());
    // Each archive says when it was written.
    EXPECT_EQ(list.lines.at(2), "Jotfolio_Data_2013_01_02.bak       2013-01-02 21:07  ( " + SizeText(3000) + " )");
    EXPECT_EQ(list.names.at(2), "Jotfolio_Data_2013_01_02.bak");
}

TEST(ArchiveList, LinesCutLongNamesButKeepThemWhole) {
    const QString longName = "Jotfolio_Data_2013_01_02 before the big move.bak";
    const QString line = ArchiveLine(longName, 100);
    // ArchiveLine holds only the name and the size; this 48-character name keeps just its first 35
    // characters.
    EXPECT_EQ(line, longName.left(35) + "( 100 Bytes )");

    // The line cannot name the file, the list can.
    QTemporaryDir dir;
    touch(dir.path() + "/" + longName, 100);
    const ArchiveList list =
        MakeArchiveList(dir.path() + "/", "new", DateTimeFormat(QStringLiteral("yyyy/MM/dd"), QLatin1Char('-')));
    ASSERT_EQ(list.names.size(), 2);
    // names keeps the full file name, so actions on a selected line reach the real file.
    EXPECT_EQ(list.names.at(1), longName);
}

TEST(ArchiveList, SelectionAfterARefill) {
    ArchiveList list;
    list.lines = QStringList{"new", "c", "b", "a"};
    list.names = QStringList{"", "c.bak", "b.bak", "a.bak"};
    struct Case {
        QString wanted;
        int previous;
        int expected;
    };
    const QList<Case> cases = {
        {"b.bak", 3, 2},    // the named archive wins
        {"gone.bak", 3, 3}, // a name not listed falls back to the previous line
        {"", -1, 0},        // nothing selected before: the new-backup line
        {"", 1, 1},         // the previous line while it exists
        {"", 7, 3},         // else the last line
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArchiveListSelection(list, c.wanted, c.previous), c.expected)
            << c.wanted.toStdString() << " " << c.previous;

    ArchiveList onlyNew;
    onlyNew.lines = QStringList{"new"};
    onlyNew.names = QStringList{""};
    // With only the new-backup line, a previous row past the end falls back to the last line,
    // which is row 0.
    EXPECT_EQ(ArchiveListSelection(onlyNew, "", 2), 0);
}

TEST(ArchiveList, ButtonsFollowTheSelection) {
    // Row 0 (the new-backup line) and no selection both allow only a backup. An archive row allows
    // restore and delete but not a backup.
    EXPECT_EQ(ButtonStatesFor(0), (BackupButtonStates{false, false, true}));
    EXPECT_EQ(ButtonStatesFor(-1), (BackupButtonStates{false, false, true}));
    EXPECT_EQ(ButtonStatesFor(2), (BackupButtonStates{true, true, false}));
}

TEST(BackupFolder, DefaultLiesInTheDocumentsAndTypedFoldersAreMadeWhole) {
    // The default sits in the documents folder, or in the home folder when no documents folder is
    // given.
    EXPECT_EQ(DefaultBackupFolder("/home/u/Documents", "/home/u"), "/home/u/Documents/Jotfolio Backups/");
    EXPECT_EQ(DefaultBackupFolder("", "/home/u"), "/home/u/Jotfolio Backups/");
    // Typed text is trimmed, cleaned of doubled slashes and "..", given a trailing slash, and
    // resolved against the home folder when it starts with "~" or is relative. Blank text gives an
    // empty string.
    const struct {
        const char* typed;
        const char* folder;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" /media/usb/backups ", "/media/usb/backups/"},
        {"/media/usb//x/../backups/", "/media/usb/backups/"},
        {"~", "/home/u/"},
        {"~/Backups", "/home/u/Backups/"},
        {"Backups", "/home/u/Backups/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypedBackupFolder(QString::fromUtf8(c.typed), "/home/u"), QString::fromUtf8(c.folder)) << c.typed;
}
