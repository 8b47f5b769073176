/*
 * Lists the reminder sounds in the user's Media/Timer folder, plays each one as it is selected,
 * and adds copies of other .wav files or deletes ones there. Row kRemindRow of the configuration
 * table holds the sound name in cell kSoundCell and the play count in cell kCycleCell; the
 * constructor reads the count, showEvent reads the name, and confirm writes both back. deleteFile
 * may also rewrite the name when it removes the configured sound.
 */
#include "app/windows/TfrmTimerWave.h"

#include "app/Prompter.h"
#include "app/Session.h"
#include "config/Texts.h"
#include "store/TDataTable.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <stdexcept>

namespace {
constexpr int kRemindRow = 8;
constexpr int kSoundCell = 0;
constexpr int kCycleCell = 1;
} // namespace

TfrmTimerWave::TfrmTimerWave(Session& session, Prompter& prompter, QWidget* parent)
    : QDialog(parent), FSession(session), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmTimerWave"));
    setWindowTitle(lang(Texts::ChooseSound));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* group = new QGroupBox(lang(Texts::SoundFilesFilter), this);
    group->setObjectName(QStringLiteral("gbSoundFile"));
    auto* groupLayout = new QVBoxLayout(group);
    FList = new QListWidget(group);
    FList->setObjectName(QStringLiteral("lstTimerWave"));
    FList->setFixedSize(220, 150);
    groupLayout->addWidget(FList);

    auto* times = new QLabel(lang(Texts::TimesToPlay, true), this);
    times->setObjectName(QStringLiteral("lblTimes"));
    FCount = new QSpinBox(this);
    FCount->setObjectName(QStringLiteral("seCycleCount"));
    // Counts run 1..9; a stored value that is not a number starts at 1, and a number outside the
    // range is clamped by the spin box, so 12 shows as 9.
    FCount->setRange(1, 9);
    FCount->setFixedWidth(64);
    bool ok = false;
    const int cycles = session.config().Table().Items(kRemindRow)->Items(kCycleCell)->Text().toInt(&ok);
    FCount->setValue(ok ? cycles : 1);

    auto* okButton = new QPushButton(lang(Texts::OK), this);
    okButton->setObjectName(QStringLiteral("btnOk"));
    auto* cancel = new QPushButton(lang(Texts::Cancel), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* add = new QPushButton(lang(Texts::Add), this);
    add->setObjectName(QStringLiteral("btnAddSoundFiles"));
    auto* remove = new QPushButton(lang(Texts::Delete), this);
    remove->setObjectName(QStringLiteral("btnDeleteSoundFile"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(group, 0, 0, 4, 2);
    grid->addWidget(add, 0, 2);
    grid->addWidget(remove, 1, 2);
    grid->addWidget(times, 4, 0);
    grid->addWidget(FCount, 4, 1, Qt::AlignLeft);
    grid->addWidget(okButton, 5, 1);
    grid->addWidget(cancel, 5, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(FList, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        // Changes while the dialog is hidden play nothing; while shown, each change plays the new
        // file, including the one deleteFile selects.
        if (!name.isEmpty() && isVisible())
            FSession.platform().playSound(soundFolder() + name);
    });
    connect(add, &QPushButton::clicked, this, &TfrmTimerWave::addFiles);
    connect(remove, &QPushButton::clicked, this, &TfrmTimerWave::deleteFile);
    connect(okButton, &QPushButton::clicked, this, &TfrmTimerWave::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmTimerWave::lang(TextId id, bool addColon) const {
    try {
        // A missing text gives an empty caption instead of letting the exception leave the
        // constructor.
        return FSession.texts().GetLangText(id, addColon);
    } catch (const std::exception&) {
        return QString();
    }
}

QString TfrmTimerWave::soundFolder() const {
    return FSession.folders().user + QStringLiteral("Media/Timer/");
}

void TfrmTimerWave::fillList() {
    FList->clear();
    // Only plain files matching *.wav, as bare names sorted by name; a missing folder gives an
    // empty list.
    FList->addItems(QDir(soundFolder()).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name));
}

void TfrmTimerWave::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fillList();
    const QString current = FSession.config().Table().Items(kRemindRow)->Items(kSoundCell)->Text();
    const QList<QListWidgetItem*> found = FList->findItems(current, Qt::MatchExactly);
    // A configured sound no longer in the folder leaves nothing selected and nothing played.
    if (!found.isEmpty()) {
        FList->setCurrentItem(found.first());
        FSession.platform().playSound(soundFolder() + current);
    }
}

void TfrmTimerWave::addFiles() {
    const QStringList files = ChooseFiles ? ChooseFiles()
                                          : QFileDialog::getOpenFileNames(this, QString(), QString(),
                                                                          QStringLiteral("*.wav (*.wav)"));
    if (files.isEmpty())
        return;
    QDir().mkpath(soundFolder());
    QStringList failed;
    for (const QString& file : files) {
        const QString target = soundFolder() + QFileInfo(file).fileName();
        // QFile::copy does not overwrite, so a file of the same name is removed first and the new
        // copy takes its place.
        QFile::remove(target);
        if (!QFile::copy(file, target))
            failed.append(QDir::toNativeSeparators(file));
    }
    fillList();
    // Every file that could not be copied is named on its own line in one message, after the list
    // is refreshed.
    if (!failed.isEmpty())
        FPrompter.information(FSession.applicationTitle(), failed.join(QLatin1Char('\n')));
}

void TfrmTimerWave::deleteFile() {
    QListWidgetItem* item = FList->currentItem();
    // The last remaining sound cannot be deleted, and nothing happens without a selection.
    if (FList->count() <= 1 || !item)
        return;
    const QString name = item->text();
    if (!FPrompter.question(lang(Texts::Question),
                            lang(Texts::AskDeleteSound) + name + QStringLiteral("\"?")))
        return;
    // A failed delete shows the path and leaves the list and configuration as they were.
    if (!QFile::remove(soundFolder() + name)) {
        FPrompter.information(FSession.applicationTitle(), QDir::toNativeSeparators(soundFolder() + name));
        return;
    }
    const int index = FList->row(item);
    delete FList->takeItem(index);
    // The row that took the deleted one's place is selected, or the new last row: deleting row 2
    // of 3 leaves 2 rows, and min(2, 1) selects row 1.
    FList->setCurrentRow(qMin(index, FList->count() - 1));
    TCell* sound = FSession.config().Table().Items(kRemindRow)->Items(kSoundCell);
    // When the configured sound was the one deleted, the configuration follows the new selection
    // at once, even if the dialog is later cancelled.
    if (sound->Text() == name && FList->currentItem())
        sound->SetText(FList->currentItem()->text());
}

void TfrmTimerWave::confirm() {
    // Without a selection OK does nothing and the dialog stays open.
    if (!FList->currentItem())
        return;
    TDataTable& table = FSession.config().Table();
    table.Items(kRemindRow)->Items(kSoundCell)->SetText(FList->currentItem()->text());
    table.Items(kRemindRow)->Items(kCycleCell)->SetValue(FCount->value());
    accept();
}
