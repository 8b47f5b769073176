#pragma once

#include "app/MenuRules.h" // LangLookup
#include "crypto/SecretText.h"
#include "sync/SyncAccount.h"

#include <QObject>
#include <QString>
#include <functional>

// What the Sync page of the settings shows and does, without its widgets: the
// fields from the account, the checks before a setup, the setup itself on a
// worker (it reaches the server and derives a key, seconds at worst), forgetting
// and the interval. The passwords go from the fields straight into SecretText and
// on to SyncAccount::Setup; nothing here keeps or shows them back.
//
// The UI thread only; the setup hook alone runs on the worker, while the page
// offers nothing else (no setup, forget or interval change meanwhile).
class SyncSettingsForm : public QObject {
    Q_OBJECT
public:
    // The account operations the page uses; of() binds a SyncAccount.
    struct Account {
        std::function<bool()> configured;
        std::function<SyncSettings()> settings;
        std::function<SyncSummary()> lastSummary;
        std::function<bool(const SyncSettings&, const SecretText&, const SecretText&, SyncError*)> setup;
        std::function<bool(SyncError*)> forget;
        std::function<bool(const SyncSettings&, SyncError*)> saveSettings;
        static Account of(SyncAccount& account);
    };
    // Runs `work` away from the UI thread and `done` back on it; null: a QThread.
    using Background = std::function<void(std::function<void()> work, std::function<void()> done)>;

    struct View {
        QString url;
        QString user;
        QString interval;
        QString status;     // one line: not set up, with which server, setting up, unreadable
        QString lastResult; // the last round's summary and time
        QString error;      // the last setup or forget's error, one line; empty: none
        bool editable = true; // address, user, passwords, interval
        bool canSetUp = true;
        bool canForget = false;
        bool canTurnOn = false; // left off after a restore
    };

    static constexpr int MaxIntervalMinutes = 24 * 60;

    // `loadError`: why the account could not be read (then it is shown, and nothing
    // is offered that would write over it). `roundRunning`: a round is on (no
    // setup or forget under it); null: never.
    SyncSettingsForm(Account account, LangLookup text, QString loadError, std::function<bool()> roundRunning,
                     QObject* parent = nullptr);
    ~SyncSettingsForm() override;

    void setBackground(Background background) { FBackground = std::move(background); }
    // Ends a running round and waits for it: Forget is then offered under a
    // round too, and stops it first.
    void setStopRound(std::function<void()> stop) { FStopRound = std::move(stop); }

    View view() const;
    bool working() const { return FWorking; }

    // Checks the input and starts the setup; false (and view().error) when it was
    // refused before anything ran. The result comes with setupFinished.
    bool setUp(const QString& url, const QString& user, const QString& interval, SecretText serverPassword,
               SecretText passphrase);
    bool forget();
    // Sync left off after a restore goes on again; the schedule starts over.
    bool turnOn();
    // The interval of a configured account, stored at once; an unconfigured one
    // takes it with its setup.
    bool saveInterval(const QString& interval);
    // The summary line a round ends with, in the interface language.
    static QString summaryText(const SyncSummary& summary, const LangLookup& text);

signals:
    void changed();
    // After a setup, or after a forget: the schedule starts over.
    void accountChanged();
    void setupFinished(bool ok);

private:
    bool parseInterval(const QString& text, int* minutes) const;
    bool refuse(TextId id);

    Account FAccount;
    LangLookup FText;
    QString FLoadError;
    std::function<bool()> FRoundRunning;
    std::function<void()> FStopRound;
    Background FBackground;
    bool FWorking = false;
    QString FError;
    // The address, user and interval last entered, shown while not set up.
    SyncSettings FEntered;
    // The default worker; waited for when the page goes, since it uses the account.
    class QThread* FWorker = nullptr;
};
