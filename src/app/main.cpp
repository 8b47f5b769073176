#include "app/MainWindow.h"
#include "app/Startup.h"
#include "archive/BackupArchive.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(EditionName);
    app.setApplicationVersion(ProgramVersion);

    WidgetPrompter prompter;
    Startup::Options options;
    options.programFolder = QCoreApplication::applicationDirPath();
    Startup startup(prompter, options);
    switch (startup.run()) {
    case Startup::Outcome::Run:
        break;
    case Startup::Outcome::Refused:
    case Startup::Outcome::HandedToInstaller:
        return 0;
    case Startup::Outcome::Failed:
        QMessageBox::critical(nullptr, EditionName, startup.error());
        return 1;
    }

    std::unique_ptr<MainWindow> window;
    try {
        window = std::make_unique<MainWindow>(startup.folders(), startup.applicationTitle());
    } catch (const std::exception& e) {
        // The data is kept in a crash archive for the bug report before giving up.
        QString dumpError;
        const bool dumped = MakeFaultDump(startup.folders().data, &dumpError);
        std::fprintf(stderr, "jotfolio: the main window could not be built: %s\n%s\n", e.what(),
                     dumped ? "a crash archive was written to Jotfolio.bug in the home folder"
                            : qPrintable(QStringLiteral("no crash archive: ") + dumpError));
        return 1;
    }
    if (SingleInstance* instance = startup.instance())
        QObject::connect(instance, &SingleInstance::activationRequested, window.get(),
                         &MainWindow::bringToFront);
    window->showPlaced();
    return app.exec();
}
