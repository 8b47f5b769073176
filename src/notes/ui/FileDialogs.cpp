/*
 * Qt file dialogs for saving a note and for picking a program; the save dialog records the folder
 * chosen in the configuration, and the program chooser is built separately so that ChooseProgram
 * can run it modally.
 */
#include "notes/ui/FileDialogs.h"

#include "config/Config.h"
#include "config/Configuration.h"
#include "notes/DialogFolders.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>


QString AskSaveAsFileName(QWidget* parent, Configuration& config, const QString& suggested,
                          const QString& filter) {
    // The start path comes from the stored save folder, the documents location and the suggested
    // name.
    const QString start = SaveAsStartPath(config.Text(cpSaveFolder),
                                          QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                          suggested);
    // The dialog itself asks nothing when an existing file is picked.
    const QString chosen = QFileDialog::getSaveFileName(parent, QString(), start, filter, nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    // A cancelled dialog leaves the stored folder as it was.
    if (!chosen.isEmpty())
        config.SetText(cpSaveFolder, FolderOf(chosen));
    return chosen;
}

QFileDialog* MakeProgramChooser(QWidget* parent, const QString& filterName, const QString& currentProgram) {
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("dlgChooseProgram"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The desktop's own dialog knows no "executable only" filter.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // "(*)" matches every name; the executable-and-folders filter below does the narrowing.
    dialog->setNameFilter(filterName + QStringLiteral(" (*)"));
    dialog->setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    dialog->setDirectory(ProgramChooserFolder(currentProgram));
    QList<QUrl> places;
    for (const QString& folder : ProgramFolders(QDir::homePath()))
        places << QUrl::fromLocalFile(folder);
    dialog->setSidebarUrls(places);
    return dialog;
}

QString ChooseProgram(QWidget* parent, const QString& filterName, const QString& currentProgram) {
    QFileDialog* dialog = MakeProgramChooser(parent, filterName, currentProgram);
    QString chosen;
    // Accepted with no selected file still yields an empty result.
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    // Deleted at once instead of living on until the parent goes.
    delete dialog;
    return chosen;
}
