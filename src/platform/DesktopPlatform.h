#pragma once

#include "platform/Platform.h"

class DesktopOpener;
class QSoundEffect;

// The parts of the desktop that are the same under X11 and Wayland: autostart
// entries, session actions, the process table, links, sounds and the tray.
class DesktopPlatform : public Platform {
    Q_OBJECT
public:
    using Platform::Platform;

    bool createAutostart(const QString& name, const QString& program, const QStringList& arguments) override;
    bool autostartExists(const QString& name) override;
    bool removeAutostart(const QString& name) override;

    void runSessionAction(SessionAction action) override;
    bool isProgramRunning(const QString& programName) override;
    bool openOnDesktop(const QUrl& url) override;
    void playSound(const QString& fileName) override;
    bool hasSystemTray() override;

private:
    QSoundEffect* FSound = nullptr;
    DesktopOpener* FOpener = nullptr;
};
