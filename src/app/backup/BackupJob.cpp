#include "app/backup/BackupJob.h"

#include "app/backup/BackupContents.h"
#include "archive/ArchiveWriter.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <algorithm>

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
    int percentTold = 0;
    auto tell = [&](qsizetype done, qsizetype) {
        if (FStop)
            return false;
        // Each percent, and in between now and then: a slow file can follow a fast run.
        const int percent = int(done * 100 / std::max(total, 1));
        if (percent != percentTold || sinceTold.elapsed() >= kProgressIntervalMs) {
            percentTold = percent;
            sinceTold.restart();
            post([this, done = int(done), total] { emit progress(done, total); });
        }
        return true;
    };
    QString error;
    QStringList leftOut;
    const bool ok = !FStop && WriteArchive(FRequest.archiveFileName, FRequest.dataFolder,
                                           FRequest.passwordDigest, files, FRequest.keyText, &error, tell,
                                           &leftOut, FRequest.files ? *FRequest.files : FileEnv::Default());
    if (!ok && error.isEmpty())
        error = QStringLiteral("The backup was stopped");
    if (ok && !leftOut.isEmpty())
        error = QStringLiteral("Left out, as links that lead out of the data folder:\n") +
                leftOut.join(QLatin1Char('\n'));
    post([this, ok, error] {
        if (FThread.joinable())
            FThread.join();
        FRunning = false;
        emit finished(ok, error);
    });
}
