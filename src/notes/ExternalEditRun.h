#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

// One external program editing a note's temporary file: started with an
// argument list (never through a shell), then polled until it ends. The
// process is held through a pidfd, so that a process id reused by another
// program is never mistaken for the editor. The UI thread only.
class ExternalEditRun : public QObject {
    Q_OBJECT
public:
    // Starts a program detached and returns its process id, or 0.
    using Launcher = std::function<qint64(const QString& program, const QStringList& arguments)>;

    explicit ExternalEditRun(QObject* parent = nullptr);
    ~ExternalEditRun() override;

    void SetLauncher(Launcher launcher) { FLauncher = std::move(launcher); }
    void SetPollInterval(int ms) { FTimer.setInterval(ms); }
    int PollInterval() const { return FTimer.interval(); }

    // Starts `program` with `file` as its one argument. False when it could not
    // be started; then nothing is watched.
    bool Start(const QString& program, const QString& file);
    bool Running() const { return FTimer.isActive(); }
    QString TempFile() const { return FFile; }
    // Stops watching without waiting for the program; its file stays.
    void Abandon();

signals:
    // The program ended; `file` is the temporary file it was given.
    void finished(const QString& file);

private:
    void poll();
    void release();

    Launcher FLauncher;
    QTimer FTimer;
    QString FFile;
    int FPidFd = -1;
    bool FEnded = false;
};
