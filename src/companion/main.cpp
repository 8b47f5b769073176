// Tendrel: restarts Jotfolio and restores backups after Jotfolio has ended.
// Arguments: user folder, edition, skin name, application title.
#include "archive/CompanionCommand.h"
#include "companion/Companion.h"
#include "util/FileUtils.h"

#include <QCoreApplication>
#include <QDir>

#ifdef JOT_COMPANION_WIDGETS
#include <QApplication>
#include <QMessageBox>
#endif

#include <cstdio>
#include <memory>

namespace {

// Long enough for the program to save everything on a slow disk.
constexpr int kWaitForExitMs = 60000;

#ifdef JOT_COMPANION_WIDGETS
bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
#endif

} // namespace

int main(int argc, char** argv) {
    std::unique_ptr<QCoreApplication> app;
#ifdef JOT_COMPANION_WIDGETS
    bool boxes = false;
    if (hasDisplay()) {
        // A display that cannot be reached must not stop a restore: fall back to printing.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                           ? "xcb;offscreen"
                                           : "wayland;xcb;offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        const QString platform = QGuiApplication::platformName();
        boxes = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    }
#endif
    if (!app)
        app = std::make_unique<QCoreApplication>(argc, argv);

    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.at(1).isEmpty()) {
        std::fputs("usage: Tendrel USERFOLDER [EDITION SKIN TITLE]\n", stderr);
        return 2;
    }
    const QString title = args.size() > 4 && !args.at(4).isEmpty() ? args.at(4) : QStringLiteral("Jotfolio");
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(kMainProgram);

    // The data folder the program handed over from; held while restoring, so that
    // neither a new start nor jotctl writes into it meanwhile.
    const QString dataFolder = QDir(args.at(1)).filePath(QStringLiteral("Data/"));
    std::unique_ptr<DataFolderLock> held;
    CompanionHooks hooks;
    hooks.waitForProgramEnd = [&](QString* holder) {
        // A restore may bring back a folder that was lost meanwhile.
        QDir().mkpath(dataFolder);
        held = HoldDataFolder(dataFolder, kWaitForExitMs, holder);
        return held != nullptr;
    };
    hooks.startProgram = [&] {
        held.reset();
        return StartProcess(program) != 0;
    };
    hooks.showMessage = [&](const QString& text, bool isError) {
#ifdef JOT_COMPANION_WIDGETS
        if (boxes) {
            if (isError)
                QMessageBox::warning(nullptr, title, text);
            else
                QMessageBox::information(nullptr, title, text);
            return;
        }
#endif
        (void)isError;
        std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    };
    return RunCompanionCommands(args.at(1), hooks);
}
