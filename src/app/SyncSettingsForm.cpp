/*
 * Turns the Sync page's actions into calls on the account hooks and a View snapshot that the
 * widgets redraw on changed(). Setup runs its hook on a worker (FBackground when set, else a
 * QThread) while FWorking blocks every other action; forget, turnOn and saveInterval run at once.
 * FEntered keeps what was typed, so an unconfigured account still shows it.
 */
#include "app/SyncSettingsForm.h"

#include "config/Texts.h"

#include <QThread>
#include <QUrl>
#include <memory>

// The lambdas hold `account` by reference, so the SyncAccount must outlive this Account and every
// copy of its hooks, including the one a setup worker carries.
SyncSettingsForm::Account SyncSettingsForm::Account::of(SyncAccount& account) {
    Account a;
    a.configured = [&account] { return account.Configured(); };
    a.settings = [&account] { return account.Settings(); };
    a.lastSummary = [&account] { return account.LastSummary(); };
    a.setup = [&account](const SyncSettings& settings, const SecretText& password, const SecretText& passphrase,
                         SyncError* error) { return account.Setup(settings, password, passphrase, error); };
    a.forget = [&account](SyncError* error) { return account.Forget(error); };
    a.saveSettings = [&account](const SyncSettings& settings, SyncError* error) {
        return account.SaveSettings(settings, error);
    };
    return a;
}

SyncSettingsForm::SyncSettingsForm(Account account, LangLookup text, QString loadError,
                                   std::function<bool()> roundRunning, QObject* parent)
    : QObject(parent), FAccount(std::move(account)), FText(std::move(text)), FLoadError(std::move(loadError)),
      FRoundRunning(std::move(roundRunning)) {
    // With a load error the account is never read, and FEntered keeps default settings.
    if (FLoadError.isEmpty())
        FEntered = FAccount.settings();
}

SyncSettingsForm::~SyncSettingsForm() {
    // Only the default worker is waited for; work handed to FBackground is not tracked here.
    if (FWorker) {
        FWorker->wait();
        delete FWorker;
    }
}

QString SyncSettingsForm::summaryText(const SyncSummary& summary, const LangLookup& text) {
    return summary.Text(text);
}

SyncSettingsForm::View SyncSettingsForm::view() const {
    View v;
    v.error = FError;
    if (!FLoadError.isEmpty()) {
        v.status = FText(Texts::SyncAccountUnreadable).arg(FLoadError);
        v.editable = v.canSetUp = v.canForget = false;
        return v;
    }
    if (FWorking) {
        // The worker has the account: nothing of it is read meanwhile.
        v.url = FEntered.url;
        v.user = FEntered.user;
        v.interval = QString::number(FEntered.intervalMinutes);
        v.status = FText(Texts::SyncSettingUp);
        v.editable = v.canSetUp = v.canForget = false;
        return v;
    }
    const bool configured = FAccount.configured();
    const SyncSettings settings = configured ? FAccount.settings() : FEntered;
    v.url = settings.url;
    v.user = settings.user;
    v.interval = QString::number(settings.intervalMinutes);
    const bool busy = FRoundRunning && FRoundRunning();
    v.canSetUp = !busy;
    // Under a running round, Forget is offered only when a stop hook exists to end that round
    // first.
    v.canForget = configured && (!busy || FStopRound);
    v.canTurnOn = configured && settings.off;
    if (configured)
        v.status = FText(settings.off ? Texts::SyncOffWith : Texts::SyncSetUpWith)
                       .arg(QUrl(settings.url).toDisplayString());
    else
        v.status = FText(Texts::SyncNotSetUp);
    const SyncSummary last = FAccount.lastSummary();
    if (!configured || (!last.finishedAt.isValid() && last.error.isNull()))
        v.lastResult = FText(Texts::SyncNeverRun);
    else
        v.lastResult = summaryText(last, FText) +
                       (last.finishedAt.isValid()
                            ? QStringLiteral(" (%1)").arg(last.finishedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                            : QString());
    return v;
}

bool SyncSettingsForm::refuse(TextId id) {
    FError = FText(id);
    emit changed();
    return false;
}

// Whitespace is trimmed, so " 15 " gives 15; negatives, non-numbers and anything above 1440 are
// refused and leave *minutes as it was.
bool SyncSettingsForm::parseInterval(const QString& text, int* minutes) const {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0 || value > MaxIntervalMinutes)
        return false;
    *minutes = value;
    return true;
}

bool SyncSettingsForm::setUp(const QString& url, const QString& user, const QString& interval,
                             SecretText serverPassword, SecretText passphrase) {
    // Refused without touching FError while the account is unreadable, a setup runs or a round is
    // on.
    if (!view().canSetUp)
        return false;
    SyncSettings settings;
    settings.url = url.trimmed();
    settings.user = user.trimmed();
    // The fields are remembered before the checks, so a refusal still shows what was typed; the
    // interval joins them only once it parses.
    FEntered = settings;
    if (!parseInterval(interval, &settings.intervalMinutes))
        return refuse(Texts::SyncIntervalInvalid);
    FEntered.intervalMinutes = settings.intervalMinutes;
    // The server password may be empty; only the address and the passphrase are required.
    if (settings.url.isEmpty() || passphrase.isEmpty())
        return refuse(Texts::SyncFieldsMissing);
    // A password written into the address would be stored and shown in the clear.
    if (!QUrl(settings.url).password().isEmpty())
        return refuse(Texts::SyncPasswordInAddress);

    FError.clear();
    // FWorking goes up and the page redraws before the worker starts, so no second setup, forget
    // or interval change can begin meanwhile.
    FWorking = true;
    emit changed();
    struct Job {
        SyncSettings settings;
        SecretText password, passphrase;
        bool ok = false;
        SyncError error;
    };
    // The job is shared by the worker and `done`, so it lives until both have run, whichever ends
    // last.
    auto job = std::make_shared<Job>();
    job->settings = settings;
    job->password = std::move(serverPassword);
    job->passphrase = std::move(passphrase);
    // The worker gets a copy of the setup hook rather than `this`, and wipes both secrets as soon
    // as the hook returns.
    auto work = [job, setup = FAccount.setup] {
        job->ok = setup(job->settings, job->password, job->passphrase, &job->error);
        job->password.clear();
        job->passphrase.clear();
    };
    auto done = [this, job] {
        FWorking = false;
        // A failure that set no error shows the generic failure text with "-" in place of a
        // reason.
        FError = job->ok ? QString()
                         : (job->error.isNull() ? FText(Texts::SyncFailed).arg(QStringLiteral("-"))
                                                : job->error.text(FText));
        if (job->ok)
            FEntered = FAccount.settings();
        emit changed();
        emit accountChanged();
        emit setupFinished(job->ok);
    };
    if (FBackground) {
        FBackground(work, done);
        return true;
    }
    // Any previous worker has already emitted finished, since setUp is refused while FWorking is
    // set; it is reaped here before the next one.
    if (FWorker) {
        FWorker->wait();
        delete FWorker;
    }
    FWorker = QThread::create(work);
    connect(FWorker, &QThread::finished, this, done);
    FWorker->start();
    return true;
}

bool SyncSettingsForm::forget() {
    if (!view().canForget)
        return false;
    // view() allowed this under a running round only with a stop hook, which ends the round before
    // the account is forgotten.
    if (FStopRound && FRoundRunning && FRoundRunning())
        FStopRound();
    SyncError error;
    const bool ok = FAccount.forget(&error);
    FError = ok ? QString() : error.text(FText);
    emit changed();
    if (ok)
        emit accountChanged();
    return ok;
}

bool SyncSettingsForm::turnOn() {
    // Offered only for a configured account whose settings have sync left off.
    if (!view().canTurnOn)
        return false;
    SyncSettings settings = FAccount.settings();
    settings.off = false;
    SyncError error;
    const bool ok = FAccount.saveSettings(settings, &error);
    FError = ok ? QString() : error.text(FText);
    emit changed();
    if (ok)
        emit accountChanged();
    return ok;
}

bool SyncSettingsForm::saveInterval(const QString& interval) {
    int minutes = 0;
    // Refused only while the account is unreadable or a setup runs, so it also works under a
    // running round.
    if (!FLoadError.isEmpty() || FWorking)
        return false;
    if (!parseInterval(interval, &minutes))
        return refuse(Texts::SyncIntervalInvalid);
    FEntered.intervalMinutes = minutes;
    // An unconfigured account only remembers the interval for its setup, and nothing is emitted.
    if (!FAccount.configured())
        return true;
    SyncSettings settings = FAccount.settings();
    if (settings.intervalMinutes == minutes)
        return true;
    settings.intervalMinutes = minutes;
    SyncError error;
    if (!FAccount.saveSettings(settings, &error)) {
        FError = error.text(FText);
        emit changed();
        return false;
    }
    FError.clear();
    emit changed();
    emit accountChanged();
    return true;
}
