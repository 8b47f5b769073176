#include "app/MainWindow.h"
#include "app/MessageHooks.h"
#include "app/Session.h"
#include "app/SettingsHooks.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/TerminationSignals.h"
#include "app/backup/BackupHooks.h"
#include "archive/BackupArchive.h"
#include "channel/NotesRequestHandler.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(EditionName);
    app.setApplicationVersion(ProgramVersion);
    // Skins are style sheets over Fusion. The window lives on in the tray, so closing
    // the last visible window (a dialog) must not end the program; the main window's
    // close does.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);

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

    const AppFolders folders = startup.folders();
    std::unique_ptr<Session> session;
    std::unique_ptr<TfrmMain> window;
    try {
        session = std::make_unique<Session>(Session::Options::fromStartup(startup));
        TfrmMain::Options windowOptions;
        windowOptions.arguments = app.arguments().mid(1);
        window = std::make_unique<TfrmMain>(*session, windowOptions);
    } catch (const std::exception& e) {
        // The data is kept in a crash archive for the bug report before giving up.
        QString dumpError;
        const bool dumped = MakeFaultDump(folders.data, &dumpError);
        std::fprintf(stderr, "jotfolio: the main window could not be built: %s\n%s\n", e.what(),
                     dumped ? "a crash archive was written to Jotfolio.bug in the home folder"
                            : qPrintable(QStringLiteral("no crash archive: ") + dumpError));
        return 1;
    }
    InstallBackupDialog(*window, *session, prompter);
    // Requests from jotctl and later starts go through the session's own store, so that
    // the windows follow and nothing is written behind the program's back.
    NotesRequestHandler requests(session->notes(), session->unlockKey());
    requests.OnActivate = [&window] { window->bringToFront(); };
    // The same way out as the exit menu, after the reply has gone out.
    requests.OnQuit = [&app] {
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    if (SingleInstance* instance = session->instance())
        instance->server().setHandler(&requests);

    // The end of the desktop session, `kill` or Ctrl+C: the same way out as the exit
    // menu, so that the window saves as it closes.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [&app] { app.quit(); });

    auto settings = std::make_unique<SettingsHooks>(*window, *session, prompter);
    auto messages = std::make_unique<MessageParts>(*window, *session);

    window->showPlaced();
    const int code = app.exec();
    if (SingleInstance* instance = session->instance())
        instance->server().setHandler(nullptr);
    messages.reset();
    settings.reset();
    window.reset();
    session.reset();
    return code;
}
