#pragma once

// A headless sway for tests with native Wayland clients. sway refuses to run as
// root: run as root, the compositor runs as nobody in a folder of its own (root's
// clients reach its socket all the same); run as anyone else, it runs as that
// user. Tests skip with reason() only when sway is missing or does not come up.
// Kind::Weston starts a headless weston instead: a compositor without data-control,
// as GNOME is for us, which runs as root too.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

class HeadlessSway {
public:
    static constexpr uid_t kNobody = 65534;

    enum class Kind { Sway, Weston };

    explicit HeadlessSway(Kind kind = Kind::Sway) {
        if (kind == Kind::Weston) {
            startWeston();
            return;
        }
        const QString sway = QStandardPaths::findExecutable(QStringLiteral("sway"));
        if (sway.isEmpty()) {
            FReason = QStringLiteral("sway is not installed");
            return;
        }
        // The folder must be reachable by nobody; QTemporaryDir makes it 0700.
        if (!FDir.isValid()) {
            FReason = QStringLiteral("no temporary folder");
            return;
        }
        ::chmod(FDir.path().toLocal8Bit().constData(), 0755);
        const QString runtime = FDir.path() + QStringLiteral("/run");
        const QString config = FDir.path() + QStringLiteral("/config");
        QDir().mkpath(runtime);
        ::chmod(runtime.toLocal8Bit().constData(), 0700);
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write("xwayland disable\n") < 0) {
            FReason = QStringLiteral("the sway configuration could not be written");
            return;
        }
        file.close();
        ::chmod(config.toLocal8Bit().constData(), 0644);

        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
        env.insert(QStringLiteral("HOME"), FDir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        FProcess.setProcessEnvironment(env);
        FProcess.setStandardOutputFile(FDir.path() + QStringLiteral("/sway.log"));
        FProcess.setStandardErrorFile(FDir.path() + QStringLiteral("/sway.log"), QIODevice::Append);
        QStringList arguments{QStringLiteral("-c"), config};
        if (::getuid() == 0) {
            if (::chown(runtime.toLocal8Bit().constData(), kNobody, kNobody) != 0) {
                FReason = QStringLiteral("the runtime folder could not be given to nobody");
                return;
            }
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty()) {
                FReason = QStringLiteral("setpriv is needed to run sway as nobody");
                return;
            }
            arguments.prepend(sway);
            arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                    QStringLiteral("--clear-groups")} +
                        arguments;
            FProcess.start(setpriv, arguments);
        } else {
            FProcess.start(sway, arguments);
        }
        if (!FProcess.waitForStarted(5000)) {
            FReason = QStringLiteral("sway did not start: ") + FProcess.errorString();
            return;
        }
        // sway names its socket wayland-N, the first free N.
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && FProcess.state() == QProcess::Running) {
            const QStringList sockets =
                QDir(runtime).entryList({QStringLiteral("wayland-*")}, QDir::System | QDir::Files);
            for (const QString& name : sockets)
                if (!name.endsWith(QLatin1String(".lock")))
                    FSocket = runtime + u'/' + name;
            if (!FSocket.isEmpty())
                break;
            QThread::msleep(50);
        }
        if (FSocket.isEmpty())
            FReason = QStringLiteral("sway did not come up: ") + log();
    }

    ~HeadlessSway() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(5000)) {
                FProcess.kill();
                FProcess.waitForFinished(5000);
            }
        }
    }

    bool running() const { return !FSocket.isEmpty() && FProcess.state() == QProcess::Running; }
    QString reason() const { return FReason; }
    // The socket's full path: a valid WAYLAND_DISPLAY wherever the client runs.
    QString socket() const { return FSocket; }
    QString log() const {
        QFile file(FDir.path() + QStringLiteral("/sway.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(2000)) : QString();
    }

    // `base` made into the environment of a client of this compositor, with no way
    // back to an X server or another compositor.
    QProcessEnvironment clientEnvironment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const {
        base.insert(QStringLiteral("WAYLAND_DISPLAY"), FSocket);
        base.remove(QStringLiteral("DISPLAY"));
        base.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return base;
    }

private:
    void startWeston() {
        const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
        if (weston.isEmpty()) {
            FReason = QStringLiteral("weston is not installed");
            return;
        }
        if (!FDir.isValid()) {
            FReason = QStringLiteral("no temporary folder");
            return;
        }
        const QString runtime = FDir.path() + QStringLiteral("/run");
        QDir().mkpath(runtime);
        ::chmod(runtime.toLocal8Bit().constData(), 0700);
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
        env.insert(QStringLiteral("HOME"), FDir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.path()); // no weston.ini of the user's
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        FProcess.setProcessEnvironment(env);
        FProcess.setStandardOutputFile(FDir.path() + QStringLiteral("/sway.log"));
        FProcess.setStandardErrorFile(FDir.path() + QStringLiteral("/sway.log"), QIODevice::Append);
        FProcess.start(weston, {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=wayland-jot"),
                                QStringLiteral("--idle-time=0")});
        if (!FProcess.waitForStarted(5000)) {
            FReason = QStringLiteral("weston did not start: ") + FProcess.errorString();
            return;
        }
        const QString socket = runtime + QStringLiteral("/wayland-jot");
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && FProcess.state() == QProcess::Running && !QFile::exists(socket))
            QThread::msleep(50);
        if (QFile::exists(socket))
            FSocket = socket;
        else
            FReason = QStringLiteral("weston did not come up: ") + log();
    }

    QTemporaryDir FDir{QDir::tempPath() + QStringLiteral("/jotfolio-sway-XXXXXX")};
    QProcess FProcess;
    QString FSocket;
    QString FReason;
};

// A suite on one headless sway, started before its first test and ended after
// its last. Each test is skipped, with the reason, when sway is not there; a
// suite's own SetUp calls this one first and returns when IsSkipped().
class HeadlessSwayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sway = new HeadlessSway; }
    static void TearDownTestSuite() {
        delete sway;
        sway = nullptr;
    }

    void SetUp() override {
        if (!sway->running())
            GTEST_SKIP() << "headless sway is not available: " << sway->reason().toStdString();
    }

    inline static HeadlessSway* sway = nullptr;
};

// The same on one headless weston: the desktop without clipboard access.
class HeadlessWestonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { weston = new HeadlessSway(HeadlessSway::Kind::Weston); }
    static void TearDownTestSuite() {
        delete weston;
        weston = nullptr;
    }

    void SetUp() override {
        if (!weston->running())
            GTEST_SKIP() << "headless weston is not available: " << weston->reason().toStdString();
    }

    inline static HeadlessSway* weston = nullptr;
};
