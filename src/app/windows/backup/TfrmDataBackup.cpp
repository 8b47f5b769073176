/*
 * Runs the backup and restore dialog over one destination folder. The constructor reads the folder
 * from the configuration, or the default when none is stored, and lists that folder's archives;
 * row 0 of the list carries no archive, and the buttons follow the selected row through
 * updateButtons. A backup starts a BackupJob whose progress and finished signals come back here;
 * while it runs, every control that could change the folder or the list is disabled. A restore
 * hands StartRestore callbacks into the session and closes the dialog once the restore is handed
 * off. Closing or rejecting destroys any running job.
 */
#include "app/windows/backup/TfrmDataBackup.h"

#include "app/Prompter.h"
#include "app/Session.h"
#include "app/backup/BackupJob.h"
#include "config/Configuration.h"
#include "config/Texts.h"
#include "sync/SyncAccount.h"
#include "util/FileUtils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

TfrmDataBackup::TfrmDataBackup(Session& session, Prompter& prompter, QWidget* parent)
    : QDialog(parent), FSession(session), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmDataBackup"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    lblBackupPath = new QLabel(this);
    lblBackupPath->setObjectName(QStringLiteral("lblBackupPath"));
    editBackupFolder = new QLineEdit(this);
    editBackupFolder->setObjectName(QStringLiteral("editBackupFolder"));
    editBackupFolder->setClearButtonEnabled(true);
    btnSelectFolder = new QToolButton(this);
    btnSelectFolder->setObjectName(QStringLiteral("btnSelectFolder"));
    btnSelectFolder->setText(QStringLiteral("..."));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(editBackupFolder, 1);
    folderRow->addWidget(btnSelectFolder);

    lblDataFiles = new QLabel(this);
    lblDataFiles->setObjectName(QStringLiteral("lblDataFiles"));
    sbDeleteFile = new QToolButton(this);
    sbDeleteFile->setObjectName(QStringLiteral("sbDeleteFile"));
    sbDeleteFile->setAutoRaise(true);
    // Stays disabled until updateButtons runs for the first selection.
    sbDeleteFile->setEnabled(false);
    auto* listHead = new QHBoxLayout;
    listHead->addWidget(lblDataFiles, 1);
    listHead->addWidget(sbDeleteFile);

    lstDataFile = new QListWidget(this);
    lstDataFile->setObjectName(QStringLiteral("lstDataFile"));
    // Lines are padded with spaces so that the sizes form a column.
    lstDataFile->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lstDataFile->setUniformItemSizes(true);

    chkNeedPass = new QCheckBox(this);
    chkNeedPass->setObjectName(QStringLiteral("chkNeedPass"));
    // Never shown here, so it stays unchecked unless code checks it; only a checked box puts the
    // password digest into a backup.
    chkNeedPass->setVisible(false);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setAlignment(Qt::AlignCenter);
    gaugeBackup = new QProgressBar(this);
    gaugeBackup->setObjectName(QStringLiteral("gaugeBackup"));
    // Reads as done / total, e.g. "12 / 40" for 12 done of 40.
    gaugeBackup->setFormat(QStringLiteral("%v / %m"));
    gaugeBackup->setAlignment(Qt::AlignCenter);
    // Keeps its place while hidden, so the dialog does not jump when a backup starts.
    QSizePolicy keepPlace = gaugeBackup->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    gaugeBackup->setSizePolicy(keepPlace);
    gaugeBackup->setVisible(false);

    btnRecover = new QPushButton(this);
    btnRecover->setObjectName(QStringLiteral("btnRecover"));
    btnBackup = new QPushButton(this);
    btnBackup->setObjectName(QStringLiteral("btnBackup"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnRecover);
    buttons->addWidget(btnBackup);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblBackupPath);
    layout->addLayout(folderRow);
    layout->addSpacing(4);
    layout->addLayout(listHead);
    layout->addWidget(lstDataFile, 1);
    layout->addWidget(chkNeedPass);
    layout->addWidget(lblMsg);
    layout->addWidget(gaugeBackup);
    layout->addLayout(buttons);
    // Room for a name, its time and its size on one line.
    resize(qMax(460, QFontMetrics(lstDataFile->font()).horizontalAdvance(QString(ArchiveLineNameWidth + 34, u'0')) + 40),
           360);

    connect(btnSelectFolder, &QToolButton::clicked, this, &TfrmDataBackup::btnSelectFolderClick);
    connect(sbDeleteFile, &QToolButton::clicked, this, &TfrmDataBackup::sbDeleteFileClick);
    connect(btnBackup, &QPushButton::clicked, this, &TfrmDataBackup::btnBackupClick);
    connect(btnRecover, &QPushButton::clicked, this, &TfrmDataBackup::btnRecoverClick);
    // Only user selection changes reach this; FillArchiveList blocks the list's signals and calls
    // updateButtons itself.
    connect(lstDataFile, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });

    connect(editBackupFolder, &QLineEdit::editingFinished, this, &TfrmDataBackup::editBackupFolderDone);

    const QString folder = FSession.config().Text(cpBackupFolder);
    // The folder carries a trailing separator, since archive paths are built as FDestDir + name.
    FDestDir = folder.isEmpty() ? defaultFolder() : WithSlash(folder);
    editBackupFolder->setText(FDestDir);
    FillArchiveList();
    RefreshTexts();
}

TfrmDataBackup::~TfrmDataBackup() = default;

QString TfrmDataBackup::lang(TextId id, bool colon) const {
    return FSession.texts().GetLangText(id, colon);
}

void TfrmDataBackup::information(const QString& text) {
    FPrompter.information(FSession.applicationTitle(), text);
}

QString TfrmDataBackup::defaultFolder() {
    return DefaultBackupFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                               QDir::homePath());
}

void TfrmDataBackup::editBackupFolderDone() {
    const QString typed = TypedBackupFolder(editBackupFolder->text(), QDir::homePath());
    // An emptied field goes back to the default.
    const QString folder = typed.isEmpty() ? defaultFolder() : typed;
    editBackupFolder->setText(folder);
    // The field is corrected either way, but a folder change during a backup is ignored.
    if (folder == FDestDir || isBackingUp())
        return;
    FDestDir = folder;
    // The configuration keeps what was typed, empty included, so an emptied field stores no folder
    // and the default is derived again on the next opening.
    FSession.config().SetText(cpBackupFolder, typed);
    FillArchiveList();
}

QDate TfrmDataBackup::today() const {
    return Today ? Today() : QDate::currentDate();
}

void TfrmDataBackup::RefreshTexts() {
    setWindowTitle(lang(Texts::BackupAndRestore));
    lblBackupPath->setText(lang(Texts::BackupFolder, true));
    lblDataFiles->setText(lang(Texts::BackupFiles, true));
    sbDeleteFile->setText(lang(Texts::Delete));
    btnRecover->setText(lang(Texts::RestoreBackup));
    btnBackup->setText(lang(Texts::BackUp));
}

bool TfrmDataBackup::isBackingUp() const {
    return FJob && FJob->isRunning();
}

QString TfrmDataBackup::selectedName() const {
    const int row = lstDataFile->currentRow();
    // Row 0 and out-of-range rows give an empty name, which the delete and restore clicks treat as
    // nothing to do.
    return row > 0 && row < FList.names.size() ? FList.names.at(row) : QString();
}

void TfrmDataBackup::FillArchiveList(const QString& select) {
    const int previous = lstDataFile->currentRow();
    // Rebuilt from the folder on every call; the program date format is passed for the times
    // shown.
    FList = MakeArchiveList(FDestDir, lang(Texts::NewBackupEntry), FSession.config().ProgramFormat());
    {
        const QSignalBlocker quiet(lstDataFile);
        lstDataFile->clear();
        lstDataFile->addItems(FList.lines);
        // A cut name shows whole on hovering.
        for (int i = 1; i < FList.names.size(); ++i)
            if (FList.names.at(i).size() > ArchiveLineNameWidth)
                lstDataFile->item(i)->setToolTip(FList.names.at(i));
        // The selection is chosen from the name asked for and the row selected before the refill.
        lstDataFile->setCurrentRow(ArchiveListSelection(FList, select, previous));
    }
    updateButtons();
}

void TfrmDataBackup::updateButtons() {
    const BackupButtonStates states = ButtonStatesFor(lstDataFile->currentRow());
    const bool idle = !isBackingUp();
    // While a job runs all controls are off whatever the row allows; the folder field turns
    // read-only instead of disabled.
    btnRecover->setEnabled(idle && states.recover);
    sbDeleteFile->setEnabled(idle && states.remove);
    btnBackup->setEnabled(idle && states.backup);
    btnSelectFolder->setEnabled(idle);
    editBackupFolder->setReadOnly(!idle);
    lstDataFile->setEnabled(idle);
}

void TfrmDataBackup::btnSelectFolderClick() {
    const QString title = lang(Texts::ChooseFolder);
    // The default folder is made only by the first backup: start beside it until then.
    const QString start = QFileInfo(FDestDir).isDir() ? FDestDir : QFileInfo(QDir::cleanPath(FDestDir)).path();
    // An uncreated "/home/u/Backups/" is cleaned to "/home/u/Backups", so the chooser starts in
    // "/home/u".
    const QString chosen = ChooseFolder ? ChooseFolder(title, start)
                                        : QFileDialog::getExistingDirectory(this, title, start);
    if (chosen.isEmpty())
        return;
    FDestDir = WithSlash(chosen);
    editBackupFolder->setText(FDestDir);
    // Unlike a typed folder, a chosen one is stored whole, with its slash.
    FSession.config().SetText(cpBackupFolder, FDestDir);
    FillArchiveList();
}

void TfrmDataBackup::sbDeleteFileClick() {
    const QString name = selectedName();
    if (name.isEmpty() || isBackingUp())
        return;
    // One click would otherwise lose a backup for good.
    const QString path = FDestDir + name;
    if (!FPrompter.question(lang(Texts::Question), lang(Texts::AskDeleteBackup) + QStringLiteral(" \"") +
                                                       path + QStringLiteral("\"") +
                                                       lang(Texts::AskDeleteBackupEnd)))
        return;
    // A failed delete says nothing; the refill shows whether the archive is still there.
    QFile::remove(path);
    FillArchiveList();
}

void TfrmDataBackup::btnBackupClick() {
    if (isBackingUp())
        return;
    if (FDestDir.isEmpty()) {
        information(lang(Texts::ChooseBackupFolderFirst));
        return;
    }
    // The default folder, or one typed, is made on the first backup.
    if (!QFileInfo(FDestDir).isDir() && !QDir().mkpath(FDestDir)) {
        information(lang(Texts::BackupFolderMissing));
        return;
    }
    setCursor(Qt::BusyCursor);
    lblMsg->setText(lang(Texts::BackupWorking));
    // OnSave runs before the job starts, so the job reads the data folder after the window's save.
    if (OnSave)
        OnSave();

    Configuration& config = FSession.config();
    BackupJob::Request request;
    request.dataFolder = FSession.folders().data;
    // The archive name comes from the destination's contents and today(), the hook when set or
    // else the clock.
    request.archiveFileName = FDestDir + NewArchiveName(FDestDir, today());
    request.passwordDigest = chkNeedPass->isChecked() ? config.PasswordDigest() : QString();
    request.keyText = config.InstallationKey();
    request.files = &FSession.notesEnvironment().files();
    FJob = std::make_unique<BackupJob>(request);
    connect(FJob.get(), &BackupJob::progress, this, [this](int done, int total) {
        // A maximum of at least 1 keeps the bar out of Qt's busy mode, which a 0..0 range would
        // give.
        gaugeBackup->setMaximum(std::max(total, 1));
        gaugeBackup->setValue(done);
        gaugeBackup->setVisible(true);
    });
    connect(FJob.get(), &BackupJob::finished, this, &TfrmDataBackup::backupFinished);
    FJob->start();
    // Disables the controls now that isBackingUp() is true.
    updateButtons();
}

void TfrmDataBackup::backupFinished(bool ok, const QString& error) {
    // The archive path is read while the job still exists.
    const QString archive = FJob->request().archiveFileName;
    // This runs inside the job's own signal.
    FJob.release()->deleteLater();
    // FJob is empty from here on, so isBackingUp() is false for the refills and buttons below.
    lblMsg->clear();
    gaugeBackup->setVisible(false);
    gaugeBackup->reset();
    unsetCursor();
    if (!ok) {
        // A failed run keeps the previous selection where it can and shows the job's error.
        FillArchiveList();
        information(error);
        return;
    }
    FillArchiveList(QFileInfo(archive).fileName());
    Configuration& config = FSession.config();
    // Only a successful backup records the last-backup date, in the program's date format.
    config.SetText(cpLastBackup, config.ProgramFormat().formatDate(today()));
    // A non-empty error on success is added to the message after a blank line.
    information(lang(Texts::BackupComplete) + QStringLiteral("\n\n") + lang(Texts::File, true) +
                QLatin1Char(' ') + archive + (error.isEmpty() ? QString() : QStringLiteral("\n\n") + error));
}

void TfrmDataBackup::btnRecoverClick() {
    const QString name = selectedName();
    if (name.isEmpty() || isBackingUp())
        return;
    RestoreSteps steps;
    steps.question = [this](const QString& caption, const QString& text) {
        return FPrompter.question(caption, text);
    };
    steps.information = [this](const QString& text) { information(text); };
    // The hooks are handed over as set now; unset ones reach StartRestore empty.
    steps.editorWaitingForExternal = EditorWaitingForExternal;
    steps.askPassword = AskArchivePassword;
    steps.handOff = [this](const QStringList& row, QString* error) {
        return FSession.companion().handOff(row, error);
    };
    steps.syncOn = [this] {
        // Sync counts as on only when it loaded without error, has an account configured and is
        // not switched off.
        return FSession.syncLoadError().isEmpty() && FSession.syncAccount().Configured() &&
               !FSession.syncAccount().Settings().off;
    };
    steps.setSyncOff = [this](bool off, QString* error) {
        SyncSettings settings = FSession.syncAccount().Settings();
        settings.off = off;
        // A failed save puts why's text, in the program language, into *error and returns false.
        SyncError why;
        if (FSession.syncAccount().SaveSettings(settings, &why))
            return true;
        *error = why.text([this](TextId id) { return lang(id); });
        return false;
    };
    // Only a hand-off to the companion closes the dialog; every other outcome leaves it open on
    // the same list.
    if (StartRestore(FDestDir + name, FSession.folders().data, FSession.texts(), steps) ==
        RestoreOutcome::HandedOff)
        accept();
}

void TfrmDataBackup::closeEvent(QCloseEvent* event) {
    // Stops the run at the next file; the half-written archive is removed.
    FJob.reset();
    QDialog::closeEvent(event);
}

void TfrmDataBackup::reject() {
    // Escape and reject() from code come here, so they drop a running job the same way closing
    // does.
    FJob.reset();
    QDialog::reject();
}
