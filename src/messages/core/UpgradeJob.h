#pragma once

#include "config/TextId.h"
#include "messages/core/UpdateNotice.h"
#include "util/StrUtils.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class TGetUrlStrThread;

// One update check without its window: the query (one retry) and the answer. A
// newer version ends the run with an offer (its version and the server's list of
// changes) for the owner to tell the user about; nothing is downloaded, as the
// program's files belong to the package manager or to the user (UpdateNotice.h).
//
// The owner shows the status texts it is given and, at Ended, either tells of
// `Offer()` or shows `message` (when not empty). The UI thread only.
class UpgradeJob : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString serverUrl;      // configuration property 24
        QString softName;       // the edition name in lower case
        QString installId;      // configuration property 39
        QString programVersion; // four numbers
        std::function<QString(TextId id)> langText;
        // Of the server's answer.
        CodePage codePage = CodePage::Western;
        int queryDelayMs = 1000; // TimerQuery: before the query and its retry
    };

    explicit UpgradeJob(Settings settings, QObject* parent = nullptr);
    ~UpgradeJob() override;

    // Starts querying; a job runs once.
    void Start();
    // Stops a running query and ends without a message.
    void Cancel();
    bool Working() const { return FQuerying; }

    int QueryCount() const { return FQueryCount; }
    // After Ended: the newer version the server offers; empty when there is none.
    const UpdateOffer& Offer() const { return FOffer; }

signals:
    void StatusChanged(const QString& text);
    void Ended(const QString& message);

private:
    void onTimerQuery();
    void onAnswer(const QString& answer);
    void end(const QString& message);
    QString lang(TextId id) const;

    Settings FSettings;
    UpdateOffer FOffer;
    int FQueryCount = 0;
    bool FQuerying = false;
    bool FEnded = false;
    QTimer TimerQuery;
    QPointer<TGetUrlStrThread> FThrGetUrlData;
};
