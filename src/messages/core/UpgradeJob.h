#pragma once

#include "config/TextId.h"
#include "messages/core/UpdateList.h"
#include "util/StrUtils.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class TDataTable;
class TGetUrlBinThread;
class TGetUrlStrThread;

// One run of the online update without its window: the query (one retry), the
// answer, marking what is already there, fetching the rest one file after the
// other, unpacking and checking each, and finally the install list
// "Update/Update.dat". Files go below user folder + "Update/"; "Update/Down.dat"
// remembers what was unpacked, so a later run does not fetch it again.
//
// The owner shows the texts it is given and, at Ended, closes its window and
// shows `message` (when not empty) or, with `restart`, asks whether to restart.
// The UI thread only.
class UpgradeJob : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString serverUrl;      // configuration property 24
        QString softName;       // the edition name in lower case
        QString installId;      // configuration property 39
        QString programVersion; // four numbers
        QString programFolder;  // ends in "/"
        QString userFolder;     // ends in "/"
        FileVersionFunc fileVersion;
        std::function<QString(TextId id)> langText;
        // Of the server's answer and the install list.
        CodePage codePage = CodePage::Western;
        int queryDelayMs = 1000; // TimerQuery: before the query and its retry
        int stepDelayMs = 1000;  // Timer1: before each file
    };

    explicit UpgradeJob(Settings settings, QObject* parent = nullptr);
    ~UpgradeJob() override;

    // Starts querying; a job runs once.
    void Start();
    // Stops a running download and ends without a message.
    void Cancel();
    bool Working() const { return FDT != nullptr || FQuerying; }

    TDataTable* List() const { return FDT.get(); }
    int DownCount() const { return FDownCount; }
    int QueryCount() const { return FQueryCount; }
    qint64 TotalSize() const { return FTotalSize; }
    qint64 UsedSize() const { return FUsedSize; }

signals:
    void StatusChanged(const QString& text);
    void FileChanged(const QString& text);
    void GaugesChanged(int file, int all);
    void Ended(const QString& message, bool restart);

private:
    void onTimerQuery();
    void onAnswer(const QString& answer);
    void onTimer1();
    void onDownloaded(bool ok, bool stopped);
    void onProgress(qint64 received);
    void end(const QString& message, bool restart = false);
    QString lang(TextId id) const;
    QString updateFolder() const;

    Settings FSettings;
    std::unique_ptr<TDataTable> FDT;
    std::unique_ptr<TDataTable> FDownDT;
    int FItemIndex = -1;
    qint64 FFileSize = 0;
    qint64 FUsedSize = 0;
    qint64 FTotalSize = 0;
    int FDownCount = 0;
    int FQueryCount = 0;
    bool FQuerying = false;
    bool FEnded = false;
    QTimer TimerQuery;
    QTimer Timer1;
    QPointer<TGetUrlStrThread> FThrGetUrlData;
    QPointer<TGetUrlBinThread> FThrGetUrlBin;
};
