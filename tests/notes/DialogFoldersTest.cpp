/*
 * Checks where the save dialog and the program chooser open, using temporary folders so that each
 * fallback can be reached by making a folder exist or not.
 */
#include "notes/DialogFolders.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// SaveAsStartPath uses the last folder if it exists (a trailing slash is cleaned off), else the
// documents folder if it exists, else home; the file name is then appended to the cleaned folder.
TEST(DialogFolders, SaveAsStartsInTheLastFolderThenTheDocumentsNeverWhereTheProgramStarted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString documents = dir.filePath("Documents");
    const QString last = dir.filePath("exports");
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_TRUE(QDir().mkpath(last));
    const struct {
        QString last;
        QString documents;
        QString folder;
    } cases[] = {
        {QString(), documents, documents},
        {last, documents, last},
        {last + "/", documents, last},
        {dir.filePath("removed since"), documents, documents},
        {QString(), dir.filePath("no documents"), QDir::homePath()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveAsStartPath(c.last, c.documents, "note.txt"), QDir::cleanPath(c.folder) + "/note.txt")
            << qPrintable(c.last);
    EXPECT_EQ(FolderOf(last + "/a b.txt"), last);
    EXPECT_EQ(FolderOf(QString()), QString());
}

TEST(DialogFolders, ProgramChooserOpensWhereProgramsAre) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.filePath(".local/bin")));
    // A program's own folder is used when it exists; an empty path or a vanished folder falls back
    // to /usr/bin.
    EXPECT_EQ(ProgramChooserFolder(home.filePath(".local/bin/myedit")), home.filePath(".local/bin"));
    EXPECT_EQ(ProgramChooserFolder(QString()), "/usr/bin");
    EXPECT_EQ(ProgramChooserFolder("/gone/away/edit"), "/usr/bin");
    // ProgramFolders puts /usr/bin first and adds folders under the given home only if they exist.
    const QStringList folders = ProgramFolders(home.path());
    EXPECT_EQ(folders.first(), "/usr/bin");
    EXPECT_TRUE(folders.contains(home.filePath(".local/bin")));
    EXPECT_FALSE(folders.contains(home.filePath("Applications"))) << "only folders that exist";
}

} // namespace
