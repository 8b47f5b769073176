/*
 * Runs BackupJob over the fixture's data folder and records its progress and finished signals. The
 * job runs asynchronously, so each test waits on the event loop until finished has arrived. One
 * test checks the progress counts and that the archive matches one written directly by
 * WriteArchive. The other stops the job before it starts.
 */
#include "app/backup/BackupJob.h"

#include "ArchiveTestSupport.h"
#include "BackupFixture.h"
#include "app/backup/BackupContents.h"
#include "archive/ArchiveWriter.h"

#include <optional>

namespace {

struct BackupJobRun : BackupFixture {
    QList<std::pair<int, int>> progress;
    std::optional<std::pair<bool, QString>> end;

    BackupJob::Request request(const QString& name) {
        // Passes the data folder, the target archive path, an empty string and the installation
        // key from the configuration.
        return {data(), backups() + name, QString(), session->config().InstallationKey()};
    }
    void watch(BackupJob& job) {
        QObject::connect(&job, &BackupJob::progress, [this](int done, int total) {
            progress.append({done, total});
        });
        QObject::connect(&job, &BackupJob::finished,
                         [this](bool ok, const QString& error) { end = std::make_pair(ok, error); });
    }
};

} // namespace

TEST_F(BackupJobRun, ReportsFilesDoneOfAllAndWritesWhatTheWriterWrites) {
    // Adds files 3 to 399 beside the fixture's two, so the run reports many steps; for example, i
    // = 3 writes 503 bytes of 'd'.
    for (int i = 3; i < 400; ++i)
        writeBytes(data() + QString("TextFiles/%1.txt").arg(i), QByteArray(500 + i, char('a' + i % 26)));
    BackupJob job(request("job.bak"));
    watch(job);
    job.start();
    // start returns at once while the job is still running.
    EXPECT_TRUE(job.isRunning());
    ASSERT_TRUE(waitUntil([&] { return end.has_value(); }));
    EXPECT_TRUE(end->first) << end->second.toStdString();
    EXPECT_FALSE(job.isRunning());

    const int total = int(BackupFileList(data()).size());
    ASSERT_FALSE(progress.isEmpty());
    // Progress starts at zero of the full count from BackupFileList, ends at all of it, and never
    // goes back in between.
    EXPECT_EQ(progress.first(), std::make_pair(0, total));
    EXPECT_EQ(progress.last(), std::make_pair(total, total));
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress.at(i - 1).first, progress.at(i).first);

    ArchiveFileList files = BackupFileList(data());
    ASSERT_TRUE(
        WriteArchive(backups() + "direct.bak", data(), "", files, session->config().InstallationKey()));
    EXPECT_EQ(ArchiveEssence(backups() + "job.bak"), ArchiveEssence(backups() + "direct.bak"));
}

TEST_F(BackupJobRun, StoppedRunEndsAsFailedWithoutAnArchive) {
    BackupJob job(request("stopped.bak"));
    watch(job);
    job.stop(); // before it starts: the quickest stop there is
    job.start();
    ASSERT_TRUE(waitUntil([&] { return end.has_value(); }));
    EXPECT_FALSE(end->first);
    EXPECT_FALSE(QFile::exists(backups() + "stopped.bak"));
}
