#include "app/backup/BackupJob.h"

#include "archive/BackupArchive.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace {
// Often enough for a smooth bar, seldom enough not to flood the window's queue.
constexpr qint64 kProgressIntervalMs = 40;
} // namespace

BackupJob::BackupJob(Request request, QObject* parent) : QObject(parent), FRequest(std::move(request)) {}

BackupJob::~BackupJob() {
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

void BackupJob::start() {
    if (FRunning || FThread.joinable())
        return;
    FRunning = true;
    FThread = std::thread([this] { run(); });
}

void BackupJob::stop() {
    FStop = true;
}

void BackupJob::run() {
    // Queued to this object: calls still waiting when it is destroyed are dropped.
    auto post = [this](auto call) { QMetaObject::invokeMethod(this, call, Qt::QueuedConnection); };

    ArchiveFileList files = BackupFileList(FRequest.dataFolder);
    const int total = static_cast<int>(files.size());
    post([this, total] { emit progress(0, total); });

    QElapsedTimer sinceTold;
    sinceTold.start();
    auto tell = [&](qsizetype done, qsizetype) {
        if (FStop)
            return false;
        if (done == total || sinceTold.elapsed() >= kProgressIntervalMs) {
            sinceTold.restart();
            post([this, done = int(done), total] { emit progress(done, total); });
        }
        return true;
    };
    QString error;
    const bool ok = !FStop && WriteArchive(FRequest.archiveFileName, FRequest.dataFolder,
                                           FRequest.passwordDigest, files, FRequest.keyText, &error, tell);
    post([this, ok, error] {
        if (FThread.joinable())
            FThread.join();
        FRunning = false;
        emit finished(ok, error);
    });
}
