#include "app/MainWindow.h"
#include "app/Startup.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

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

    try {
        MainWindow window(startup.folders(), startup.applicationTitle());
        if (SingleInstance* instance = startup.instance())
            QObject::connect(instance, &SingleInstance::activationRequested, &window,
                             &MainWindow::bringToFront);
        window.showPlaced();
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jotfolio: the main window could not be built: %s\n", e.what());
        return 1;
    }
}
