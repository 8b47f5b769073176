#include "app/windows/AppIcon.h"
#include "app/windows/WidgetPrompter.h"
#include "app/CommandLine.h"
#include "app/windows/MainCapture.h"
#include "app/windows/TfrmMain.h"
#include "app/windows/MessageHooks.h"
#include "app/windows/PageModule.h"
#include "app/windows/QtTexts.h"
#include "app/windows/TfrmPassword.h"
#include "app/windows/RequestGate.h"
#include "app/ImportRun.h"
#include "app/Session.h"
#include "app/windows/SettingsHooks.h"
#include "app/windows/SyncStatusLine.h"
#include "app/SingleInstance.h"
#include "app/SkinTable.h"
#include "app/Startup.h"
#include "app/TerminationSignals.h"
#include "app/backup/BackupContents.h"
#include "app/windows/backup/BackupHooks.h"
#include "channel/NotesRequestHandler.h"
#include "channel/SyncReply.h"
#include "channel/RequestChannel.h"
#include "config/InterfaceTexts.h"
#include "config/Texts.h"
#include "controls/ProgramStyle.h"
#include "controls/WorkAreaFit.h"
#include "notes/NotesStore.h"
#include "platform/wayland/WaylandChoice.h"
#include "store/TDataTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// A desktop shortcut (--capture, --append, --quick-note, or the same request from a
// later start) does what its hot key does; true when a note was made or extended.
bool runDesktopShortcut(TfrmMain& window, RequestCommand command) {
    CaptureService& capture = window.capture().capture();
    switch (command) {
    case RequestCommand::Capture:
        return capture.CaptureByHK(CaptureService::Capture);
    case RequestCommand::Append:
        return capture.CaptureByHK(CaptureService::Append);
    case RequestCommand::QuickNote:
        return capture.QuickNotes();
    default:
        return false;
    }
}

// The line a later start prints when its shortcut came to nothing.
QString shortcutFailure(RequestCommand command) {
    switch (command) {
    case RequestCommand::Capture:
    case RequestCommand::Append:
        return QStringLiteral("nothing was captured: no text was selected in the program in front, it did not "
                          "copy, or the note could not be written");
    default:
        return QStringLiteral("no quick note was made: the note could not be written");
    }
}

// When the compositor ends, Qt logs it and ends the process at once, past every
// destructor: the lock and the socket are removed here, before that, so that the
// next start finds no leftovers. Paths kept encoded: the handler runs on any thread.
QByteArray gLockPath;
QByteArray gSocketPath;
QtMessageHandler gPreviousHandler = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (IsWaylandConnectionLost(message)) {
        if (!gSocketPath.isEmpty())
            ::unlink(gSocketPath.constData());
        if (!gLockPath.isEmpty())
            ::unlink(gLockPath.constData());
    }
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

// JOTFOLIO_TRACE=1 prints when the window is up with its category listed and when
// a shortcut arrives: benchmarks and end-to-end tests wait on these lines.
void trace(const QString& line) {
    static const bool on = qEnvironmentVariableIntValue("JOTFOLIO_TRACE") != 0;
    if (!on)
        return;
    std::fprintf(stderr, "jotfolio: %s\n", qPrintable(line));
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    // Answered before QApplication: it needs a display, and a second start would
    // otherwise reach the running copy.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString badOption;
    switch (InfoRequestOf(arguments, &badOption)) {
    case InfoRequest::BadOption:
        std::fputs(BadOptionText(badOption).toLocal8Bit().constData(), stderr);
        return 2;
    case InfoRequest::Help:
        std::fputs(ProgramHelpText().toLocal8Bit().constData(), stdout);
        return 0;
    case InfoRequest::Version:
        std::fputs(ProgramVersionText().toLocal8Bit().constData(), stdout);
        return 0;
    case InfoRequest::None:
        break;
    }

    // The Qt platform plugin is chosen before Qt starts: a Wayland session runs natively.
    const QByteArray qtPlatform = ChooseQtPlatform(QtPlatformInputs::fromEnvironment(arguments));
    if (!qtPlatform.isEmpty())
        qputenv("QT_QPA_PLATFORM", qtPlatform);
    QApplication app(argc, argv);
    app.setApplicationName(EditionName);
    app.setApplicationVersion(ProgramVersion);
    // Skins are style sheets over Fusion. The window lives on in the tray, so closing
    // the last visible window (a dialog) must not end the program; the main window's
    // close does.
    QApplication::setStyle(new ProgramStyle);
    QApplication::setQuitOnLastWindowClosed(false);
    WorkAreaFit::install();

    QElapsedTimer sinceStart;
    sinceStart.start();
    WidgetPrompter prompter;
    Startup::Options options;
    options.programFolder = QCoreApplication::applicationDirPath();
    // Dialogs before the main window (the notice of a second start) carry the program's icon
    // and the running copy's skin.
    QApplication::setWindowIcon(AppIcon());
    options.applySkin = [&app](const QString& name) {
        SkinTable skins(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        Skin skin;
        const int row = skins.load() ? skins.rowOf(name) : -1;
        if (row >= 0 && LoadSkin(skins.fileOf(row), skin))
            app.setStyleSheet(skin.styleSheet);
    };
    const RequestCommand shortcut = Startup::requestFromArguments(app.arguments().mid(1));
    options.request = shortcut;
    Startup startup(prompter, options);
    switch (startup.run()) {
    case Startup::Outcome::Run:
        break;
    case Startup::Outcome::Refused:
        return 0;
    case Startup::Outcome::RunningFailed:
        std::fprintf(stderr, "jotfolio: %s\n", qPrintable(startup.error()));
        return 1;
    case Startup::Outcome::Failed:
        // Also for a start from a terminal or a desktop that shows no box.
        std::fprintf(stderr, "jotfolio: %s\n", qPrintable(startup.error()));
        QMessageBox::critical(nullptr, EditionName, startup.error());
        return 1;
    }

    trace(QStringLiteral("platform ") + QGuiApplication::platformName());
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
    // Qt's buttons and file dialogs in the interface's language.
    QtTexts qtTexts(session->texts());
    QCoreApplication::installTranslator(&qtTexts);
    FileDialogFit fileDialogFit;
    app.installEventFilter(&fileDialogFit);
    // Protected archives ask with the same password window as the interface lock.
    InstallBackupDialog(*window, *session, prompter,
                        [&window, &session](const ArchivePasswordPrompt& ask, QString* digest) {
                            PasswordRequest request;
                            request.caption = ask.caption;
                            request.expectedDigest = ask.expected;
                            request.prefix = ask.prefix;
                            request.count = ask.count;
                            const PasswordResult result = PasswordPrompt(
                                request, session->config().InstallationKey(), session->texts(), window.get());
                            if (result.cancelled)
                                return false;
                            *digest = result.text.view().toString();
                            return true;
                        });
    // Requests from jotctl and later starts go through the session's own store, so that
    // the windows follow and nothing is written behind the program's back.
    NotesRequestHandler requests(session->notes(), session->unlockKey());
    requests.ImportCodePage = [&session] { return session->texts().TextCodePage(); };
    requests.SetFinder(&session->noteFinder());
    requests.OnActivate = [&window] { window->bringToFront(); };
    // The same way out as the exit menu, after the reply has gone out.
    requests.OnQuit = [&app] {
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    // Queued: a capture waits for the selection, the caller only for the reply.
    auto shortcutHook = [&app, &window](RequestCommand command) {
        return [&app, &window, command] {
            trace(QStringLiteral("shortcut ") + RequestChannel::commandName(command));
            QMetaObject::invokeMethod(
                &app, [&window, command] { runDesktopShortcut(*window, command); }, Qt::QueuedConnection);
        };
    };
    requests.OnCapture = shortcutHook(RequestCommand::Capture);
    requests.OnAppend = shortcutHook(RequestCommand::Append);
    requests.OnQuickNote = shortcutHook(RequestCommand::QuickNote);
    // A later start's shortcut: answered once it is done, so that the command can
    // say when nothing came of it.
    requests.OnShortcut = [&app, &window](RequestCommand command, const RequestHandler::LaterReply& reply) {
        trace(QStringLiteral("shortcut ") + RequestChannel::commandName(command));
        QMetaObject::invokeMethod(
            &app,
            [&window, command, reply] {
                reply(runDesktopShortcut(*window, command)
                          ? RequestResult::success()
                          : RequestResult::failure(RequestError::Failed, shortcutFailure(command)));
            },
            Qt::QueuedConnection);
    };
    // jotctl sync: a round now (or right after the running one), answered when it ends.
    requests.OnSync = [&session](const RequestHandler::LaterReply& reply) {
        session->sync().syncNow([reply, &session](const SyncSummary& summary) {
            reply(SyncSummaryResult(summary, [&session](TextId id) { return session->texts().GetLangText(id); }));
        });
    };
    // notes.import reads its files on a worker, so that the window keeps turning, and
    // files them here; the imports still running end before the session.
    QObject imports;
    requests.OnImport = [&session, &window, &requests, &imports](const QStringList& files, int category,
                                                                 const RequestHandler::LaterReply& reply) {
        auto* run = new ImportRun(session->notes(), session->texts().TextCodePage(), &imports);
        run->FilingHeld = [&window] { return NoteRowsHeld(window.get()); };
        QObject::connect(run, &ImportRun::progress, run, [&window, &session](int done, int total) {
            window->DisplayStateInfo(mnText,
                                     session->texts().GetLangText(Texts::ImportingFile) +
                                         QStringLiteral(" %1 / %2").arg(done).arg(total),
                                     1);
        });
        QObject::connect(run, &ImportRun::finished, run,
                         [run, reply, &requests, &window, &session, category](const NotesImport::Result& result) {
                             run->deleteLater();
                             window->DisplayStateInfo(mnText,
                                                      session->texts()
                                                          .GetLangText(Texts::ImportedCount)
                                                          .arg(result.imported)
                                                          .arg(result.total),
                                                      1);
                             reply(requests.ImportReply(result, category));
                         });
        run->Start(files, category);
    };
    // A dialog may hold note rows that a round would change under it.
    session->SyncPaused = [&window] { return NoteRowsHeld(window.get()); };
    if (SingleInstance* instance = session->instance()) {
        instance->server().setChangesHeld([&window] { return NoteRowsHeld(window.get()); });
        instance->server().setHandler(&requests);
        gLockPath = QFile::encodeName(instance->lockPath());
        gSocketPath = QFile::encodeName(instance->socketPath());
        gPreviousHandler = qInstallMessageHandler(messageHandler);
    }

    // The end of the desktop session, `kill` or Ctrl+C: the same way out as the exit
    // menu, so that the window saves as it closes.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [&app] { app.quit(); });

    auto settings = std::make_unique<SettingsHooks>(*window, *session, prompter);
    auto messages = std::make_unique<MessageParts>(*window, *session);
    auto syncLine = std::make_unique<SyncStatusLine>(*window, *session);

    window->showPlaced();
    QTimer::singleShot(0, window.get(), [&window] { window->capture().reportDesktopGap(); });
    // After the first pass of the event loop: the window is laid out and shown.
    QTimer::singleShot(0, &app, [&session, &sinceStart] {
        NotesStore& notes = session->notes();
        const TDataTable* shown = notes.CreateFileDT(notes.TypeIndex());
        trace(QStringLiteral("ready after %1 ms, %2 notes listed")
                  .arg(sinceStart.elapsed())
                  .arg(shown ? shown->ItemCount() : 0));
    });
    // Started by a shortcut while no copy ran: do it once the window is there.
    if (shortcut != RequestCommand::Activate)
        QTimer::singleShot(0, &app, [&requests, shortcut] {
            Request request;
            request.command = shortcut;
            requests.handle(request);
        });
    const int code = app.exec();
    qInstallMessageHandler(gPreviousHandler);
    gLockPath.clear();
    gSocketPath.clear();
    if (SingleInstance* instance = session->instance()) {
        instance->server().setHandler(nullptr);
        instance->server().setChangesHeld(nullptr);
    }
    session->SyncPaused = nullptr;
    syncLine.reset();
    messages.reset();
    settings.reset();
    window.reset();
    session.reset();
    return code;
}
