#include "app/MainWindow.h"
#include "app/Startup.h"
#include "archive/BackupArchive.h"
#include "channel/NotesRequestHandler.h"
#include "config/Config.h"
#include "config/Language.h"
#include "notes/NotesStore.h"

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
    // The program's one notes store; requests from jotctl go through it so that nothing
    // is written behind its back.
    BasicNotesEnvironment notesEnvironment(InstallationKey(), ProgramFormat(),
                                           [](int number) { return GetLangText(7, number); });
    FixedUnlockKey unlockKey;
    NotesStore notes(startup.folders().data, notesEnvironment, unlockKey);
    notes.Open();

    NotesRequestHandler requests(notes, unlockKey);
    requests.OnActivate = [&window]() { window->bringToFront(); };
    // Closed as the user closes it, after the reply has gone out.
    requests.OnQuit = [&window]() {
        QMetaObject::invokeMethod(
            window.get(),
            [&window]() {
                window->close();
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    };
    if (SingleInstance* instance = startup.instance())
        instance->server().setHandler(&requests);
    window->showPlaced();
    const int code = app.exec();
    if (SingleInstance* instance = startup.instance())
        instance->server().setHandler(nullptr);
    if (!notes.Save())
        std::fprintf(stderr, "jotfolio: the notes could not all be saved\n");
    return code;
}
