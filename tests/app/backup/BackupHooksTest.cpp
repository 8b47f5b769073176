/*
 * Runs the real main window over a session built by Startup and checks the backup dialog that
 * InstallBackupDialog attaches to the Data menu item. A backup started from the dialog must
 * include settings held only in memory. A restore handed to the companion must close the window.
 * Each test redirects APPDATA to a temporary folder and puts it back afterwards.
 */
#include "app/windows/backup/BackupHooks.h"

#include "BackupFixture.h"
#include "app/windows/TfrmMain.h"
#include "app/windows/MenuBinder.h"
#include "app/Startup.h"
#include "archive/RestoreStaging.h"
#include "config/Config.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The main window over a started session, with the backup dialog installed.
struct MainWindowBackup : testing::Test {
    QTemporaryDir dir;
    // Captured when the fixture is built, before SetUp changes it, so TearDown can restore it.
    QByteArray oldAppData = qgetenv("APPDATA");
    ScriptedPrompter prompter;
    std::unique_ptr<Session> session;
    std::unique_ptr<TfrmMain> window;

    void SetUp() override {
        qputenv("APPDATA", (dir.path() + "/appdata").toLocal8Bit());
        QDir().mkpath(program());
        QDir().mkpath(backups());
        Startup::Options o;
        o.programFolder = program();
        o.locale = QLocale(QStringLiteral("en_US"));
        o.instanceFolder = dir.path();
        o.instanceName = QStringLiteral("Jotfolio-backup-test");
        Startup startup(prompter, o);
        // Startup must decide to run the program; any other outcome stops the test here.
        ASSERT_EQ(startup.run(), Startup::Outcome::Run);
        Session::Options options = Session::Options::fromStartup(startup);
        options.platform = std::make_unique<FakePlatform>();
        session = std::make_unique<Session>(std::move(options));
        session->config().SetText(cpBackupFolder, backups());
        TfrmMain::Options w;
        w.prompter = &prompter;
        w.trayAvailable = [] { return true; };
        window = std::make_unique<TfrmMain>(*session, w);
        InstallBackupDialog(*window, *session, prompter);
        window->show();
    }
    void TearDown() override {
        // The window is destroyed before the session it was built on.
        window.reset();
        session.reset();
        qputenv("APPDATA", oldAppData);
    }
    QString program() const { return dir.path() + "/program/"; }
    QString backups() const { return dir.path() + "/backups/"; }

    // Opens the dialog from the main menu and runs `inside` on it while it is shown.
    void openDialog(const std::function<void(QDialog&)>& inside) {
        bool ran = false;
        // Triggering the menu item does not return while the dialog is open, so this zero-delay
        // timer runs while the dialog is shown. Rejecting a dialog that is still open lets the
        // trigger call return.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->objectName(), "frmDataBackup");
            ran = true;
            inside(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        window->mainMenuItems().action(QStringLiteral("muData"))->trigger();
        // Holds only if the timer found the dialog before trigger returned.
        EXPECT_TRUE(ran);
    }
};

} // namespace

TEST_F(MainWindowBackup, DataItemBacksUpWhatTheWindowHoldsAndRestoreClosesIt) {
    // Only in memory until the window saves: the backup must still hold it.
    session->config().SetText(cpServerAddress, "https://only-in-memory.example");
    openDialog([&](QDialog& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnBackup"), Qt::LeftButton);
        // The box shown at the end of the run signals that the backup finished.
        EXPECT_TRUE(waitUntil([&] { return !prompter.boxes.isEmpty(); }));
    });
    EXPECT_TRUE(window->isVisible());
    const QStringList archives = QDir(backups()).entryList(QDir::Files);
    ASSERT_EQ(archives.size(), 1);
    QTemporaryDir restored;
    // Unpacks the only archive into a fresh Data folder so its Config.db can be loaded and
    // checked.
    ASSERT_TRUE(RestoreArchive(backups() + archives.at(0), restored.path() + "/Data", QString()));
    EXPECT_TRUE(readBytes(restored.path() + "/Data/Config.db").size() > 0);
    TDataTable config(QString(), ByteSet{});
    config.Load(restored.path() + "/Data/Config.db", 0, 0);
    // The test never saved this value, so finding it shows the settings were written before the
    // files were archived.
    EXPECT_EQ(config.Props(cpServerAddress)->Text(), "https://only-in-memory.example");

    // A restore handed to the companion closes the window.
    writeBytes(program() + "Tendrel", "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(program() + "Tendrel", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    prompter.answer = true;
    openDialog([&](QDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>("lstDataFile");
        // Row 1 is the archive just written; row 0 is the line for a new backup.
        list->setCurrentRow(1);
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnRecover"), Qt::LeftButton);
    });
    // On failure the last box's text is printed to show why the window stayed open.
    EXPECT_FALSE(window->isVisible()) << prompter.last().toStdString();
    // The command table for the companion is left in the user folder.
    EXPECT_TRUE(QFile::exists(session->folders().user + "Tendrel.dat"));
}
