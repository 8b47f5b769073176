#include "app/SyncSettingsForm.h"

#include "config/Texts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString text(TextId id) {
    // Room for the three numbers of a round's summary.
    return QStringLiteral("%1/%2 %3").arg(id.group).arg(id.number).arg(QStringLiteral("%1 %2 %3"));
}

// An account in memory that records what the page asked of it.
struct FakeAccount {
    bool configured = false;
    SyncSettings settings;
    SyncSummary last;
    bool setupWorks = true;
    bool forgetWorks = true;
    QStringList calls;
    QString password, passphrase;
    QThread* setupThread = nullptr;

    SyncSettingsForm::Account bind() {
        SyncSettingsForm::Account a;
        a.configured = [this] { return configured; };
        a.settings = [this] { return settings; };
        a.lastSummary = [this] { return last; };
        a.setup = [this](const SyncSettings& s, const SecretText& pw, const SecretText& phrase, SyncError* error) {
            calls << QStringLiteral("setup %1 %2 %3").arg(s.url, s.user).arg(s.intervalMinutes);
            password = pw.view().toString();
            passphrase = phrase.view().toString();
            setupThread = QThread::currentThread();
            if (!setupWorks) {
                *error = SyncError(SyncError::LoginRefused, QStringLiteral("PROPFIND https://dav.example.org/J/: 401"));
                return false;
            }
            configured = true;
            settings = s;
            return true;
        };
        a.forget = [this](SyncError* error) {
            calls << QStringLiteral("forget");
            if (!forgetWorks) {
                *error = SyncError(SyncError::CannotWrite, QStringLiteral("/d/Sync/"));
                return false;
            }
            configured = false;
            return true;
        };
        a.saveSettings = [this](const SyncSettings& s, SyncError*) {
            calls << QStringLiteral("save %1").arg(s.intervalMinutes);
            settings = s;
            return true;
        };
        return a;
    }
};

// Runs the worker's part at once, on this thread.
void atOnce(std::function<void()> work, std::function<void()> done) {
    work();
    done();
}

SecretText secret(const char* s) {
    return SecretText(QString::fromUtf8(s));
}

TEST(SyncSettingsForm, RefusedInputNeverReachesTheAccount) {
    struct Case {
        const char* url;
        const char* interval;
        const char* passphrase;
        TextId error;
    } cases[] = {
        {"", "15", "phrase", Texts::SyncFieldsMissing},
        {"https://dav.example.org/J/", "15", "", Texts::SyncFieldsMissing},
        {"https://dav.example.org/J/", "-1", "phrase", Texts::SyncIntervalInvalid},
        {"https://dav.example.org/J/", "1441", "phrase", Texts::SyncIntervalInvalid},
        {"https://dav.example.org/J/", "soon", "phrase", Texts::SyncIntervalInvalid},
        {"https://me:hunter2@dav.example.org/J/", "15", "phrase", Texts::SyncPasswordInAddress},
    };
    for (const Case& c : cases) {
        FakeAccount account;
        SyncSettingsForm form(account.bind(), text, QString(), nullptr);
        form.setBackground(atOnce);
        EXPECT_FALSE(form.setUp(c.url, "me", c.interval, secret("pw"), secret(c.passphrase))) << c.url;
        EXPECT_EQ(form.view().error, text(c.error)) << c.url;
        EXPECT_TRUE(account.calls.isEmpty());
        // What was typed stays in the fields for the next try.
        EXPECT_EQ(form.view().url, QString::fromUtf8(c.url));
    }
}

TEST(SyncSettingsForm, SetupSucceedsOrSaysWhyInOneLine) {
    FakeAccount account;
    SyncSettingsForm form(account.bind(), text, QString(), nullptr);
    form.setBackground(atOnce);
    QSignalSpy changedAccount(&form, &SyncSettingsForm::accountChanged);
    EXPECT_EQ(form.view().status, text(Texts::SyncNotSetUp));
    EXPECT_FALSE(form.view().canForget);

    account.setupWorks = false;
    ASSERT_TRUE(form.setUp(" https://dav.example.org/J/ ", " me ", "30", secret("pw"), secret("phrase")));
    // The account's error in the interface language, its technical line inside.
    EXPECT_EQ(form.view().error, text(Texts::SyncErrorLogin).arg("PROPFIND https://dav.example.org/J/: 401"));
    EXPECT_EQ(form.view().status, text(Texts::SyncNotSetUp));

    account.setupWorks = true;
    ASSERT_TRUE(form.setUp("https://dav.example.org/J/", "me", "30", secret("pw"), secret("phrase")));
    EXPECT_EQ(account.calls, QStringList({"setup https://dav.example.org/J/ me 30",
                                          "setup https://dav.example.org/J/ me 30"}));
    EXPECT_EQ(account.password, "pw");
    EXPECT_EQ(account.passphrase, "phrase");
    const SyncSettingsForm::View view = form.view();
    EXPECT_TRUE(view.error.isEmpty());
    EXPECT_EQ(view.status, text(Texts::SyncSetUpWith).arg("https://dav.example.org/J/"));
    EXPECT_TRUE(view.canForget);
    EXPECT_EQ(view.lastResult, text(Texts::SyncNeverRun));
    EXPECT_EQ(changedAccount.count(), 2);
}

TEST(SyncSettingsForm, SetupRunsOnAWorkerAndNothingElseIsOfferedMeanwhile) {
    FakeAccount account;
    SyncSettingsForm form(account.bind(), text, QString(), nullptr);
    QSignalSpy finished(&form, &SyncSettingsForm::setupFinished);
    ASSERT_TRUE(form.setUp("https://dav.example.org/J/", "", "15", secret("pw"), secret("phrase")));
    // Until the worker's result is back on this thread, the page is busy.
    EXPECT_TRUE(form.working());
    EXPECT_FALSE(form.view().canSetUp);
    EXPECT_FALSE(form.view().editable);
    EXPECT_EQ(form.view().status, text(Texts::SyncSettingUp));
    EXPECT_FALSE(form.setUp("https://other/", "", "15", secret("pw"), secret("phrase")));
    EXPECT_FALSE(form.saveInterval("5"));
    QDeadlineTimer deadline(5000);
    while (finished.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_NE(account.setupThread, QThread::currentThread());
    EXPECT_FALSE(form.working());
    EXPECT_EQ(account.calls.size(), 1);
}

TEST(SyncSettingsForm, ForgetAndIntervalWorkOnAConfiguredAccountOnly) {
    FakeAccount account;
    bool roundRunning = false;
    SyncSettingsForm form(account.bind(), text, QString(), [&] { return roundRunning; });
    // Not set up: the interval waits for the setup, and there is nothing to forget.
    EXPECT_TRUE(form.saveInterval("5"));
    EXPECT_EQ(form.view().interval, "5");
    EXPECT_FALSE(form.forget());
    EXPECT_TRUE(account.calls.isEmpty());

    account.configured = true;
    account.settings = {QStringLiteral("https://dav.example.org/J/"), QString(), 15};
    account.last = {true, {}, 3, 5, 1, QDateTime(QDate(2026, 12, 14), QTime(5, 1))};
    EXPECT_TRUE(form.saveInterval("0"));
    EXPECT_TRUE(form.saveInterval("0")); // unchanged: not written again
    EXPECT_FALSE(form.saveInterval("-5"));
    EXPECT_EQ(form.view().error, text(Texts::SyncIntervalInvalid));
    EXPECT_EQ(account.settings.intervalMinutes, 0);
    EXPECT_EQ(form.view().lastResult, text(Texts::SyncResult).arg(3).arg(5).arg(1) + " (2026-12-14 05:01)");
    account.last = {false, SyncError(SyncError::Unreachable, "GET log/: Couldn't connect to server"), 0, 0, 0,
                    QDateTime(QDate(2026, 12, 14), QTime(5, 2))};
    EXPECT_EQ(form.view().lastResult,
              text(Texts::SyncFailed).arg(text(Texts::SyncErrorServer).arg("GET log/: Couldn't connect to server")) +
                  " (2026-12-14 05:02)");

    // Not under a running round.
    roundRunning = true;
    EXPECT_FALSE(form.view().canForget);
    EXPECT_FALSE(form.view().canSetUp);
    EXPECT_FALSE(form.forget());
    roundRunning = false;
    account.forgetWorks = false;
    EXPECT_FALSE(form.forget());
    EXPECT_EQ(form.view().error, text(Texts::SyncErrorLocal).arg("/d/Sync/"));
    account.forgetWorks = true;
    EXPECT_TRUE(form.forget());
    EXPECT_EQ(form.view().status, text(Texts::SyncNotSetUp));
    EXPECT_EQ(account.calls, QStringList({"save 0", "forget", "forget"}));
}

// With a way to stop the round, Forget is offered under it and ends it first.
TEST(SyncSettingsForm, ForgetUnderARoundStopsItFirst) {
    FakeAccount account;
    account.configured = true;
    account.settings = {QStringLiteral("https://dav.example.org/J/"), QString(), 15};
    bool roundRunning = true;
    SyncSettingsForm form(account.bind(), text, QString(), [&] { return roundRunning; });
    form.setStopRound([&] {
        account.calls << QStringLiteral("stop");
        roundRunning = false;
    });
    EXPECT_TRUE(form.view().canForget);
    EXPECT_FALSE(form.view().canSetUp);
    EXPECT_TRUE(form.forget());
    EXPECT_EQ(account.calls, QStringList({"stop", "forget"}));
}

TEST(SyncSettingsForm, AnUnreadableAccountIsShownAndNeverWrittenOver) {
    FakeAccount account;
    SyncSettingsForm form(account.bind(), text, QStringLiteral("Sync/account does not decipher"), nullptr);
    form.setBackground(atOnce);
    const SyncSettingsForm::View view = form.view();
    EXPECT_EQ(view.status, text(Texts::SyncAccountUnreadable).arg("Sync/account does not decipher"));
    EXPECT_FALSE(view.editable || view.canSetUp || view.canForget);
    EXPECT_FALSE(form.setUp("https://dav.example.org/J/", "", "15", secret("pw"), secret("phrase")));
    EXPECT_FALSE(form.forget());
    EXPECT_FALSE(form.saveInterval("5"));
    EXPECT_TRUE(account.calls.isEmpty());
}

TEST(SyncSettingsForm, SummaryLinesInTheInterfaceLanguage) {
    EXPECT_EQ(SyncSettingsForm::summaryText({true, {}, 1, 2, 0, {}}, text), text(Texts::SyncResult).arg(1).arg(2).arg(0));
    const SyncSummary failed{false, SyncError(SyncError::CannotWrite, "/d/Sync/state"), 0, 0, 0, {}};
    EXPECT_EQ(SyncSettingsForm::summaryText(failed, text),
              text(Texts::SyncFailed).arg(text(Texts::SyncErrorLocal).arg("/d/Sync/state")));
}

} // namespace

TEST(SyncSettingsForm, SyncLeftOffAfterARestoreIsSaidAndTurnedOnAgain) {
    FakeAccount account;
    SyncSettingsForm form(account.bind(), text, QString(), nullptr);
    EXPECT_FALSE(form.turnOn()); // nothing set up
    account.configured = true;
    account.settings = {QStringLiteral("https://dav.example.org/J/"), QString(), 15};
    EXPECT_FALSE(form.view().canTurnOn);
    EXPECT_FALSE(form.turnOn());
    EXPECT_TRUE(account.calls.isEmpty());

    account.settings.off = true;
    EXPECT_TRUE(form.view().canTurnOn);
    EXPECT_EQ(form.view().status, text(Texts::SyncOffWith).arg("https://dav.example.org/J/"));
    // A change of the interval keeps it off.
    EXPECT_TRUE(form.saveInterval("5"));
    EXPECT_TRUE(account.settings.off);
    QSignalSpy changedAccount(&form, &SyncSettingsForm::accountChanged);
    EXPECT_TRUE(form.turnOn());
    EXPECT_FALSE(account.settings.off);
    EXPECT_EQ(account.settings.intervalMinutes, 5);
    EXPECT_EQ(changedAccount.count(), 1);
    EXPECT_EQ(form.view().status, text(Texts::SyncSetUpWith).arg("https://dav.example.org/J/"));
}
