#pragma once

#include "util/FileEnv.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

// One backup of the data folder, written on a thread of its own so that the
// window stays responsive: lists the files, then writes the archive exactly as
// WriteArchive does. Progress and the end come back as signals on the thread
// that owns the job. Destroying a running job stops it at the next file and
// waits; nothing is then left at the archive's name.
class BackupJob : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString dataFolder;
        QString archiveFileName;
        QString passwordDigest;         // empty: no password
        QString keyText;                // the installation key
        const FileEnv* files = nullptr; // what the archive is written through; null: the real files
    };

    explicit BackupJob(Request request, QObject* parent = nullptr);
    ~BackupJob() override;

    // Starts the run; once per job.
    void start();
    // Asks the run to end at the next file; finished() follows with ok false.
    void stop();
    bool isRunning() const { return FRunning; }
    const Request& request() const { return FRequest; }

signals:
    // Files in the archive so far, of all; first (0, total) once the files are listed.
    void progress(int done, int total);
    // With ok, `error` names the files left out (links out of the data folder), if any.
    void finished(bool ok, const QString& error);

private:
    void run();

    Request FRequest;
    std::thread FThread;
    std::atomic<bool> FStop = false;
    bool FRunning = false;
};
