#include "messages/core/UpgradeJob.h"

#include "config/Texts.h"
#include "messages/core/UrlThreads.h"
#include "store/TDataTable.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <QDir>
#include <QFile>

namespace {

qint64 cellNumber(const TRow& row, int index) {
    return index < row.ItemCount() ? row.Items(index)->Text().trimmed().toLongLong() : 0;
}

QString cellText(const TRow& row, int index) {
    return index < row.ItemCount() ? row.Items(index)->Text() : QString();
}

bool rowDone(const TRow& row) {
    int value = 0;
    return row.ItemCount() > 0 && ParseInteger(row.Items(ucDone)->StoredView(), value) && value != 0;
}

} // namespace

UpgradeJob::UpgradeJob(Settings settings, QObject* parent) : QObject(parent), FSettings(std::move(settings)) {
    TimerQuery.setSingleShot(true);
    TimerQuery.setInterval(FSettings.queryDelayMs);
    connect(&TimerQuery, &QTimer::timeout, this, &UpgradeJob::onTimerQuery);
    Timer1.setSingleShot(true);
    Timer1.setInterval(FSettings.stepDelayMs);
    connect(&Timer1, &QTimer::timeout, this, &UpgradeJob::onTimer1);
}

UpgradeJob::~UpgradeJob() {
    // The threads free themselves; they only must not write on after we are gone.
    if (FThrGetUrlBin)
        FThrGetUrlBin->Stop();
    if (FThrGetUrlData)
        FThrGetUrlData->Stop();
    if (FDownDT && FDownDT->ItemCount() > 0 && FDownDT->DataChanged())
        FDownDT->Save();
}

QString UpgradeJob::lang(TextId id) const {
    return FSettings.langText ? FSettings.langText(id) : QString();
}

QString UpgradeJob::updateFolder() const {
    return FSettings.userFolder + QStringLiteral("Update/");
}

void UpgradeJob::Start() {
    if (FQuerying || FDT || FEnded)
        return;
    FQuerying = true;
    FUsedSize = FTotalSize = FFileSize = 0;
    FDownCount = FQueryCount = 0;
    emit FileChanged(QString());
    emit StatusChanged(lang(Texts::LookingForUpdates));
    emit GaugesChanged(0, 0);
    TimerQuery.start();
}

void UpgradeJob::Cancel() {
    if (FThrGetUrlBin)
        FThrGetUrlBin->Stop();
    end(QString());
}

void UpgradeJob::onTimerQuery() {
    TimerQuery.stop();
    if (FQueryCount > 2 || FEnded)
        return;
    if (!IsAllowedUpdateServer(FSettings.serverUrl)) {
        // Code fetched from a server nobody can vouch for is never installed.
        emit StatusChanged(lang(Texts::ServerUnreachable));
        end(lang(Texts::UpdateNotAvailable));
        return;
    }
    emit StatusChanged(lang(Texts::LookingForUpdates));
    auto* thread = new TGetUrlStrThread(UpgradeQueryUrl(FSettings.serverUrl, FSettings.softName,
                                                        FSettings.installId, FSettings.programVersion),
                                        QString(), FSettings.codePage);
    connect(thread, &TGetUrlStrThread::Done, this, &UpgradeJob::onAnswer);
    FThrGetUrlData = thread;
    ++FQueryCount;
    thread->Run();
}

void UpgradeJob::onAnswer(const QString& answer) {
    if (FEnded)
        return;
    UpgradeAnswer a = ParseUpgradeAnswer(answer, FSettings.programVersion);
    QString result;
    switch (a.result) {
    case UpgradeAnswer::Try:
        emit StatusChanged(lang(TextId{0, a.statusText}));
        result = QStringLiteral("try");
        break;
    case UpgradeAnswer::Status:
        result = a.status;
        break;
    case UpgradeAnswer::New:
        result = QStringLiteral("new");
        break;
    case UpgradeAnswer::Ok: {
        FDT = std::move(a.list);
        MarkInstalled(*FDT, FSettings.programFolder, FSettings.fileVersion);
        FDownDT = NewDownTable();
        FDownDT->Load(updateFolder() + QStringLiteral("Down.dat"));
        if (FDownDT->ItemCount() == 1 && FDownDT->Items(0)->ToString(true).isEmpty())
            FDownDT->Clear(); // an empty file reads as one empty row
        FDownDT->SetDataChanged(false);
        MarkFetched(*FDT, *FDownDT, updateFolder());
        bool pending = false;
        for (int i = 0; i < FDT->ItemCount(); ++i) {
            const TRow& row = *FDT->Items(i);
            if (rowDone(row))
                continue;
            pending = true;
            FTotalSize += cellNumber(row, ucPackedSize);
            QDir().mkpath(updateFolder() + LocalPath(cellText(row, ucFolder)));
        }
        if (pending) {
            result = QStringLiteral("ok");
            FQuerying = false;
            Timer1.start();
            emit StatusChanged(lang(Texts::DownloadingVersion) + u' ' + FDT->Props(0)->Text() +
                               QStringLiteral(" ..."));
        }
        break;
    }
    }

    if (result == QLatin1String("try") && FQueryCount < 2) {
        TimerQuery.start();
        return;
    }
    if (result == QLatin1String("ok"))
        return;
    emit StatusChanged(lang(Texts::ServerUnreachable));
    if (result.startsWith(QLatin1String("10")))
        end(QString());
    else if (result == QLatin1String("new"))
        end(lang(Texts::AlreadyLatestVersion));
    else
        end(lang(Texts::UpdateNotAvailable));
}

void UpgradeJob::onTimer1() {
    Timer1.stop();
    if (!FDT || FEnded)
        return;
    for (int i = 0; i < FDT->ItemCount(); ++i) {
        const TRow& row = *FDT->Items(i);
        if (rowDone(row))
            continue;
        FItemIndex = i;
        FFileSize = cellNumber(row, ucPackedSize);
        emit FileChanged(lang(Texts::File) + u' ' + cellText(row, ucName) + QStringLiteral(" (") +
                         SizeText(FFileSize) + u')');
        emit GaugesChanged(0, ProgressPercent(FUsedSize, FTotalSize));
        const QString target = updateFolder() + LocalPath(cellText(row, ucFolder) + cellText(row, ucPacked));
        auto* thread = new TGetUrlBinThread(
            UpgradeFileUrl(FSettings.serverUrl, FSettings.softName, *FDT, row), target, FFileSize);
        connect(thread, &TGetUrlBinThread::Progressed, this, &UpgradeJob::onProgress);
        connect(thread, &TGetUrlBinThread::Done, this, &UpgradeJob::onDownloaded);
        FThrGetUrlBin = thread;
        thread->Run();
        return;
    }
    FItemIndex = -1;
    if (FDownCount > 0 && FUsedSize == FTotalSize) {
        if (!WriteUpdateList(*FDT, updateFolder() + QStringLiteral("Update.dat"), FSettings.codePage)) {
            end(lang(Texts::DownloadFailed));
            return;
        }
        end(QString(), true);
        return;
    }
    end(QString());
}

void UpgradeJob::onDownloaded(bool ok, bool stopped) {
    if (FEnded || !FDT || FItemIndex < 0)
        return;
    TRow& row = *FDT->Items(FItemIndex);
    const QString packed = updateFolder() + LocalPath(cellText(row, ucFolder) + cellText(row, ucPacked));
    if (!ok) {
        QFile::remove(packed);
        if (stopped)
            end(QString());
        else
            end(lang(Texts::DownloadFailed));
        return;
    }
    const QString target = updateFolder() + LocalPath(cellText(row, ucFolder) + cellText(row, ucName));
    const qint64 size = cellNumber(row, ucSize);
    // Never more than the list says the file holds; the digest decides the rest.
    bool unpacked = DecompressFile(packed, target, size > 0 ? size : 1);
    QFile::remove(packed);
    if (unpacked && !DigestMatches(target, cellText(row, ucDigest)))
        unpacked = false;
    if (!unpacked) {
        // A file that is not what the list promised must not wait for installation.
        QFile::remove(target);
        end(lang(Texts::DownloadFailed));
        return;
    }
    ++FDownCount;
    FUsedSize += cellNumber(row, ucPackedSize);
    row.Items(ucDone)->SetAsBool(true);
    FDownDT->AddItem(&row, true);
    FDownDT->Save();
    emit GaugesChanged(100, ProgressPercent(FUsedSize, FTotalSize));
    Timer1.start();
}

void UpgradeJob::onProgress(qint64 received) {
    if (FEnded)
        return;
    emit GaugesChanged(ProgressPercent(received, FFileSize),
                       ProgressPercent(FUsedSize + received, FTotalSize));
}

void UpgradeJob::end(const QString& message, bool restart) {
    if (FEnded)
        return;
    FEnded = true;
    FQuerying = false;
    TimerQuery.stop();
    Timer1.stop();
    if (FThrGetUrlBin)
        FThrGetUrlBin->Stop();
    FDT.reset();
    if (FDownDT && FDownDT->ItemCount() > 0 && FDownDT->DataChanged())
        FDownDT->Save();
    FDownDT.reset();
    emit Ended(message, restart);
}
