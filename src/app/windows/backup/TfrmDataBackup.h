#pragma once

#include "app/backup/BackupRules.h"
#include "app/backup/RestoreStarter.h"
#include "config/TextId.h"

#include <QDate>
#include <QDialog>
#include <functional>
#include <memory>

class BackupJob;
class Prompter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;
class Session;

// The backup dialog: lists the archives of the backup folder, makes new ones
// on a worker thread with a progress bar, deletes them and starts a restore.
// Ends with Accepted only when a restore was handed to the companion program:
// the main window must then close.
class TfrmDataBackup : public QDialog {
    Q_OBJECT
public:
    TfrmDataBackup(Session& session, Prompter& prompter, QWidget* parent = nullptr);
    ~TfrmDataBackup() override;

    // The main window's Save, so that the archive gets what is only in memory.
    std::function<bool()> OnSave;
    // True while a note is edited in an external program.
    std::function<bool()> EditorWaitingForExternal;
    // The password prompt for protected archives.
    ArchivePasswordAsk AskArchivePassword;
    // Asks for a folder; empty when cancelled. Unset: the folder browser.
    std::function<QString(const QString& title, const QString& current)> ChooseFolder;
    // Today, for the archive name and the last-backup date. Unset: the clock.
    std::function<QDate()> Today;

    QString destDir() const { return FDestDir; }
    bool isBackingUp() const;

    void FillArchiveList(const QString& select = QString());
    void btnSelectFolderClick();
    // The folder typed into the field is taken (Enter or leaving the field).
    void editBackupFolderDone();
    // The folder offered while none is set: "Jotfolio Backups" in the documents folder.
    static QString defaultFolder();
    void sbDeleteFileClick();
    void btnBackupClick();
    void btnRecoverClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void RefreshTexts();
    void updateButtons();
    void backupFinished(bool ok, const QString& error);
    QString selectedName() const;
    QDate today() const;
    QString lang(TextId id, bool colon = false) const;
    void information(const QString& text);

    Session& FSession;
    Prompter& FPrompter;
    QString FDestDir;
    ArchiveList FList;
    std::unique_ptr<BackupJob> FJob;

    QLabel* lblBackupPath = nullptr;
    QLineEdit* editBackupFolder = nullptr;
    QToolButton* btnSelectFolder = nullptr;
    QLabel* lblDataFiles = nullptr;
    QToolButton* sbDeleteFile = nullptr;
    QListWidget* lstDataFile = nullptr;
    QCheckBox* chkNeedPass = nullptr;
    QLabel* lblMsg = nullptr;
    QProgressBar* gaugeBackup = nullptr;
    QPushButton* btnRecover = nullptr;
    QPushButton* btnBackup = nullptr;
};
