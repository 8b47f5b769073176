/*
 * Drives the TfrmDataBackup dialog through its widgets. It lists archives, chooses or types the
 * backup folder, runs backups that succeed, fail or are stopped, and deletes and restores
 * archives. Each test replaces the form's hooks. The day is fixed so archive names are known, the
 * save step is counted, and the folder chooser and editor check are scripted. Backups run
 * asynchronously, so tests wait for the prompter box that ends each run. Archives are compared
 * with one written directly by WriteArchive.
 */
#include "app/windows/backup/TfrmDataBackup.h"

#include "ArchiveTestSupport.h"
#include "BackupFixture.h"
#include "FileSizeLimit.h"
#include "app/backup/BackupContents.h"
#include "archive/ArchiveWriter.h"
#include "archive/CompanionCommand.h"
#include "config/Config.h"
#include "store/TDataTable.h"
#include "util/StrUtils.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QToolButton>

namespace {

// The fixed day that every archive name in these tests is built from.
const QDate kDay(2012, 11, 5);

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The generator is seeded, so each run gets the same bytes. Random data hardly compresses, so
    // the file stays large in the archive and takes time to pack. It fills size / 4 words, which
    // covers every byte for the multiples of four used here.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

struct BackupDialog : BackupFixture {
    std::unique_ptr<TfrmDataBackup> form;
    int saves = 0;

    void open() {
        // The hooks are set before show, so every action the test takes uses them.
        form = std::make_unique<TfrmDataBackup>(*session, prompter);
        form->Today = [] { return kDay; };
        form->OnSave = [this] {
            ++saves;
            return true;
        };
        form->show();
    }
    template <typename T> T* find(const char* name) const {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        // A missing widget fails the test but still returns null to the caller.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QListWidget* list() const { return find<QListWidget>("lstDataFile"); }
    // Recover, delete, backup.
    std::tuple<bool, bool, bool> buttons() const {
        return {find<QPushButton>("btnRecover")->isEnabled(), find<QToolButton>("sbDeleteFile")->isEnabled(),
                find<QPushButton>("btnBackup")->isEnabled()};
    }
    void clickLine(int row) {
        QListWidget* l = list();
        // Clicks the item's centre in the viewport, so the selection changes as it would from a
        // real click.
        const QRect rect = l->visualItemRect(l->item(row));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Clicks "Back up" and waits for the box that ends the run.
    void backUp() {
        // Counts the boxes before clicking, so only a box shown by this run ends the wait.
        const qsizetype boxes = prompter.boxes.size();
        QTest::mouseClick(find<QPushButton>("btnBackup"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return prompter.boxes.size() > boxes; }));
    }
    void useBackupFolder() { session->config().SetText(cpBackupFolder, backups()); }
};

} // namespace

TEST_F(BackupDialog, ListsTheBackupFolderAndFollowsTheSelection) {
    writeBytes(backups() + "Jotfolio_Data_2012_11_04.bak", QByteArray(2048, 'x'));
    writeBytes(backups() + "Jotfolio_Data_2012_11_05.bak", "x");
    writeBytes(backups() + "notes.bak", "x");
    useBackupFolder();
    open();
    // Texts come from the session's language table, looked up by group and number.
    EXPECT_EQ(form->windowTitle(), lang(0, 45));
    EXPECT_EQ(find<QLineEdit>("editBackupFolder")->text(), backups());
    EXPECT_FALSE(find<QLineEdit>("editBackupFolder")->isReadOnly()) << "a folder can be typed";
    EXPECT_EQ(find<QLabel>("lblBackupPath")->text(), lang(0, 46) + ":");
    EXPECT_FALSE(find<QCheckBox>("chkNeedPass")->isVisible());

    QListWidget* l = list();
    // The list holds the new-backup line plus two archives; notes.bak lacks the archive prefix.
    ASSERT_EQ(l->count(), 3);
    EXPECT_EQ(l->item(0)->text(), lang(0, 51));
    // Row 1 is the later day; row 2 is the earlier one, with the 2048-byte size.
    EXPECT_TRUE(l->item(1)->text().startsWith("Jotfolio_Data_2012_11_05.bak "));
    EXPECT_TRUE(l->item(2)->text().endsWith("( " + SizeText(2048) + " )"));
    EXPECT_EQ(l->currentRow(), 0);
    EXPECT_EQ(buttons(), std::make_tuple(false, false, true));

    clickLine(2);
    EXPECT_EQ(buttons(), std::make_tuple(true, true, false));
    clickLine(0);
    EXPECT_EQ(buttons(), std::make_tuple(false, false, true));
}

TEST_F(BackupDialog, FolderChoiceIsKeptInTheConfiguration) {
    writeBytes(backups() + "Jotfolio_Data_2012_11_05.bak", "x");
    open();
    EXPECT_EQ(list()->count(), 1);
    QString offered;
    QString choice;
    // The chooser returns `choice`, and an empty string counts as a cancelled dialog.
    form->ChooseFolder = [&](const QString& title, const QString&) {
        offered = title;
        return choice;
    };
    QTest::mouseClick(find<QToolButton>("btnSelectFolder"), Qt::LeftButton);
    EXPECT_EQ(offered, lang(12, 31)) << "a window title, not a label: no colon";
    EXPECT_TRUE(session->config().Text(cpBackupFolder).isEmpty()); // cancelled

    // Chosen without a trailing slash; the stored and shown folder gain one.
    choice = dir.path() + "/backups";
    QTest::mouseClick(find<QToolButton>("btnSelectFolder"), Qt::LeftButton);
    EXPECT_EQ(session->config().Text(cpBackupFolder), backups());
    EXPECT_EQ(find<QLineEdit>("editBackupFolder")->text(), backups());
    // The archive in the chosen folder now appears under the new-backup line.
    EXPECT_EQ(list()->count(), 2);
}

TEST_F(BackupDialog, WithoutAFolderSetTheDocumentsFolderIsOfferedAndATypedOneIsKept) {
    open();
    auto* edit = find<QLineEdit>("editBackupFolder");
    EXPECT_EQ(edit->text(), TfrmDataBackup::defaultFolder());
    EXPECT_TRUE(edit->text().endsWith("/Jotfolio Backups/")) << qPrintable(edit->text());
    EXPECT_TRUE(find<QPushButton>("btnBackup")->isEnabled());
    EXPECT_TRUE(session->config().Text(cpBackupFolder).isEmpty()) << "nothing written by looking";

    // A typed folder that does not exist yet is made by the backup and remembered.
    const QString typed = dir.path() + "/new/backups";
    edit->setText("  " + typed + "  ");
    QTest::keyClick(edit, Qt::Key_Return);
    // Return trims the spaces, adds the slash and stores the folder at once.
    EXPECT_EQ(edit->text(), typed + "/");
    EXPECT_EQ(session->config().Text(cpBackupFolder), typed + "/");
    backUp();
    // The backup made the missing folder, and the archive name comes from the fixed day.
    EXPECT_TRUE(QFileInfo::exists(typed + "/Jotfolio_Data_2012_11_05.bak")) << qPrintable(prompter.last());
    EXPECT_EQ(list()->count(), 2);
    // Reopening shows the stored folder is read back from the configuration.
    form = nullptr;
    open();
    EXPECT_EQ(find<QLineEdit>("editBackupFolder")->text(), typed + "/");

    // Emptied, the field goes back to the default.
    find<QLineEdit>("editBackupFolder")->clear();
    QTest::keyClick(find<QLineEdit>("editBackupFolder"), Qt::Key_Return);
    EXPECT_EQ(find<QLineEdit>("editBackupFolder")->text(), TfrmDataBackup::defaultFolder());
    EXPECT_TRUE(session->config().Text(cpBackupFolder).isEmpty());
}

TEST_F(BackupDialog, BackupNeedsAFolderItCanMake) {
    writeBytes(dir.path() + "/plain file", "x");
    // The folder lies beneath a plain file, so it cannot be made.
    session->config().SetText(cpBackupFolder, dir.path() + "/plain file/sub/");
    open();
    QTest::mouseClick(find<QPushButton>("btnBackup"), Qt::LeftButton);
    EXPECT_EQ(prompter.last(), lang(0, 54));
    // The folder is checked before the save step, which never ran.
    EXPECT_EQ(saves, 0);
}

TEST_F(BackupDialog, BackupSavesFirstWritesTheArchiveAndSelectsIt) {
    useBackupFolder();
    // Cleared so the run's update of the last-backup setting can be seen.
    session->config().SetText(cpLastBackup, "");
    open();
    QList<int> progress;
    QObject::connect(find<QProgressBar>("gaugeBackup"), &QProgressBar::valueChanged,
                     [&](int value) { progress.append(value); });
    // The main window saves before the files are listed: what it writes goes in.
    form->OnSave = [this] {
        ++saves;
        writeBytes(data() + "TextFiles/3.txt", "saved just now");
        return true;
    };
    backUp();
    const QString first = backups() + "Jotfolio_Data_2012_11_05.bak";
    EXPECT_EQ(saves, 1);
    // The final box joins the done text, a blank line, and a label followed by the archive's path.
    EXPECT_EQ(prompter.last(), lang(0, 53) + "\n\n" + lang(12, 29) + ": " + first);
    // The last-backup setting holds the fixed day in the program's date format.
    EXPECT_EQ(session->config().Text(cpLastBackup), session->config().ProgramFormat().formatDate(kDay));
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_FALSE(find<QProgressBar>("gaugeBackup")->isVisible());
    EXPECT_TRUE(find<QLabel>("lblMsg")->text().isEmpty());

    // The same archive the writer makes of the data folder.
    ArchiveFileList files = BackupFileList(data());
    const QString direct = dir.path() + "/direct.bak";
    ASSERT_TRUE(WriteArchive(direct, data(), "", files, session->config().InstallationKey()));
    EXPECT_EQ(ArchiveEssence(first), ArchiveEssence(direct));
    // The file written during the save step is inside, so saving happens before the files are
    // listed.
    EXPECT_TRUE(ArchiveEssence(first).contains("TextFiles\\,3.txt"));

    // The new archive is selected: restore and delete, no second backup from here.
    EXPECT_EQ(list()->currentItem()->text().left(28), "Jotfolio_Data_2012_11_05.bak");
    EXPECT_EQ(buttons(), std::make_tuple(true, true, false));
    clickLine(0);
    // Back on the new-backup line, a second run on the same day takes the suffix _1, and that
    // archive is selected in turn.
    backUp();
    EXPECT_TRUE(QFile::exists(backups() + "Jotfolio_Data_2012_11_05_1.bak"));
    EXPECT_EQ(list()->currentItem()->text().left(30), "Jotfolio_Data_2012_11_05_1.bak");
    EXPECT_EQ(list()->count(), 3);
}

TEST_F(BackupDialog, FailedBackupIsShownAndLeavesNoArchive) {
    useBackupFolder();
    // 3 MiB of random data cannot fit under the 1 MiB limit set below.
    writeBytes(data() + "ImageFiles/big.png", randomBytes(3 << 20));
    open();
    {
        // The limit object lives only for this block, around the run.
        FileSizeLimit full(1 << 20);
        backUp();
    }
    EXPECT_TRUE(prompter.last().startsWith("Cannot write")) << prompter.last().toStdString();
    // Hidden files are listed too, so the folder must be wholly empty.
    EXPECT_TRUE(QDir(backups()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(list()->count(), 1);
    // The list and buttons are back to the state with only the new-backup line.
    EXPECT_EQ(buttons(), std::make_tuple(false, false, true));
    EXPECT_TRUE(find<QLabel>("lblMsg")->text().isEmpty());
}

TEST_F(BackupDialog, ClosingDuringABackupStopsItAndLeavesNothing) {
    // Small files first, then one that takes a while to compress: the run is still
    // going when the first progress arrives.
    writeBytes(data() + "ImageFiles/big.png", randomBytes(6 << 20));
    useBackupFolder();
    open();
    bool sawProgress = false;
    QObject::connect(find<QProgressBar>("gaugeBackup"), &QProgressBar::valueChanged, [&](int value) {
        if (value > 0)
            sawProgress = true;
    });
    QTest::mouseClick(find<QPushButton>("btnBackup"), Qt::LeftButton);
    // The run is still going when the click returns.
    EXPECT_TRUE(form->isBackingUp());
    // While it runs nothing else may start.
    EXPECT_EQ(buttons(), std::make_tuple(false, false, false));
    EXPECT_FALSE(list()->isEnabled());
    // The dialog closes only after real progress, so the stop hits a run that is under way.
    ASSERT_TRUE(waitUntil([&] { return sawProgress; }));
    form->close();
    form = nullptr;
    // Lets any events still queued from the stopped run be handled before the folder is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(QDir(backups()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Stopping a run by closing the dialog shows no box at all.
    EXPECT_TRUE(prompter.boxes.isEmpty());
}

TEST_F(BackupDialog, DeleteAsksAndRefills) {
    for (const char* name : {"Jotfolio_Data_2012_11_03.bak", "Jotfolio_Data_2012_11_04.bak"})
        writeBytes(backups() + name, "x");
    useBackupFolder();
    open();
    // Row 2 is the older of the two archives.
    clickLine(2);
    prompter.answer = false;
    QTest::mouseClick(find<QToolButton>("sbDeleteFile"), Qt::LeftButton);
    ASSERT_EQ(prompter.boxes.size(), 1);
    EXPECT_TRUE(prompter.boxes.at(0).question);
    // The question names the archive by its full path.
    EXPECT_TRUE(prompter.boxes.at(0).text.contains(backups() + "Jotfolio_Data_2012_11_03.bak"));
    EXPECT_TRUE(QFile::exists(backups() + "Jotfolio_Data_2012_11_03.bak"));

    prompter.answer = true;
    QTest::mouseClick(find<QToolButton>("sbDeleteFile"), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(backups() + "Jotfolio_Data_2012_11_03.bak"));
    // The last line went: the selection moves to the line that is now last.
    ASSERT_EQ(list()->count(), 2);
    EXPECT_EQ(list()->currentRow(), 1);
    // Row 1 is still an archive, so restore and delete stay enabled.
    EXPECT_EQ(buttons(), std::make_tuple(true, true, false));
}

TEST_F(BackupDialog, RestoreHandsOffAndEndsWithOk) {
    useBackupFolder();
    open();
    backUp();
    const QString archive = backups() + "Jotfolio_Data_2012_11_05.bak";
    bool waiting = true;
    // While the editor reports it is waiting on an outside program, restore only shows a message.
    form->EditorWaitingForExternal = [&] { return waiting; };
    QTest::mouseClick(find<QPushButton>("btnRecover"), Qt::LeftButton);
    EXPECT_EQ(prompter.last(), lang(7, 79));
    // Nothing is handed to the companion yet, and the dialog stays open.
    EXPECT_FALSE(QFile::exists(commandTable()));
    EXPECT_TRUE(form->isVisible());

    waiting = false;
    QTest::mouseClick(find<QPushButton>("btnRecover"), Qt::LeftButton);
    // Once nothing is waiting, the dialog writes one command row and closes with Accepted.
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    TDataTable table(QString(), CompanionConvertSet());
    LoadCompanionTable(table, commandTable());
    ASSERT_EQ(table.ItemCount(), 1);
    // The row holds the command code "2", the chosen archive and the data folder.
    EXPECT_EQ(table.Items(0)->Items(ccCommand)->Text(), "2");
    EXPECT_EQ(table.Items(0)->Items(ccArchive)->Text(), archive);
    EXPECT_EQ(table.Items(0)->Items(ccDataFolder)->Text(), data());
    // The stand-in writes its line after making the file: wait for the line itself.
    const QByteArray expected = session->folders().user.toUtf8() + " Jotfolio ";
    // The companion's arguments begin with the user folder and the expected name; the wait is
    // limited to 5 seconds.
    EXPECT_TRUE(waitUntil([&] { return readBytes(started()).startsWith(expected); }, 5000))
        << readBytes(started()).toStdString();
}
