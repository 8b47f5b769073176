#include "SyncFixture.h"

#include <QRandomGenerator>
#include <csignal>
#include <sys/wait.h>

namespace {

class SyncFaults : public TwoComputersTest {
protected:
    // Every text ever saved on either computer is on both.
    void expectAllTexts() {
        const auto onA = a->notes();
        const auto onB = b->notes();
        for (const QString& text : texts) {
            EXPECT_TRUE(onA.values().contains(text)) << "alpha lacks " << text.toStdString();
            EXPECT_TRUE(onB.values().contains(text)) << "beta lacks " << text.toStdString();
        }
        EXPECT_EQ(onA, onB);
    }
    QStringList texts;
};

TEST_F(SyncFaults, SetupRefusesAWrongPassphraseAndPlainHttpElsewhere) {
    SyncError error;
    ASSERT_TRUE(a->setup(server, kPassphrase, &error)) << Said(error);
    EXPECT_FALSE(b->setup(server, QStringLiteral("horse battery stapler"), &error));
    EXPECT_EQ(error.kind, SyncError::WrongPassphrase);
    EXPECT_FALSE(b->account->Configured());
    EXPECT_FALSE(QFile::exists(b->account->SyncFolder() + QStringLiteral("account")));

    SyncSettings settings;
    settings.user = server.user();
    const std::pair<const char*, SyncError::Kind> refused[] = {
        {"http://192.168.1.10/dav/", SyncError::PlainHttp},
        {"http://example.org/dav/", SyncError::PlainHttp},
        {"ftp://127.0.0.1/", SyncError::BadAddress},
        {"http://user:pw@127.0.0.1:1/", SyncError::UserInAddress},
        {"http://127.0.0.1:1/dav/", SyncError::Unreachable},
    };
    for (const auto& [url, kind] : refused) {
        settings.url = QString::fromLatin1(url);
        EXPECT_FALSE(b->account->Setup(settings, SecretText(server.password()), SecretText(kPassphrase), &error)) << url;
        EXPECT_EQ(error.kind, kind) << url << " " << Said(error);
    }
    settings.url = server.url();
    EXPECT_FALSE(b->account->Setup(settings, SecretText(u"wrong"), SecretText(kPassphrase), &error));
    EXPECT_EQ(error.kind, SyncError::LoginRefused) << Said(error);
    EXPECT_TRUE(error.detail.contains(QLatin1String("401"))) << Said(error);

    // Stored and read back after a restart; the secrets are not on disk in the clear.
    a->open();
    EXPECT_TRUE(a->account->Configured());
    EXPECT_EQ(a->account->Settings().url, server.url());
    EXPECT_EQ(ClearTexts(a->account->SyncFolder(), {server.password(), kPassphrase}), QStringList());
}

TEST_F(SyncFaults, AnAccountThatCannotBeReadIsNeverWrittenOver) {
    ASSERT_TRUE(a->setup(server));
    const QString file = a->account->SyncFolder() + QStringLiteral("account");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(20);
    f.write("garbage garbage garbage");
    f.close();
    const QByteArray damaged = [&] {
        QFile r(file);
        r.open(QIODevice::ReadOnly);
        return r.readAll();
    }();
    SyncAccount account(a->data, a->env.key);
    SyncError error;
    EXPECT_FALSE(account.Load(&error));
    EXPECT_EQ(error.kind, SyncError::AccountUnreadable);
    EXPECT_EQ(error.detail, file);
    EXPECT_FALSE(account.Configured());
    SyncSettings settings;
    settings.url = server.url();
    settings.user = server.user();
    EXPECT_FALSE(account.Setup(settings, SecretText(server.password()), SecretText(kPassphrase), &error));
    EXPECT_FALSE(account.SaveSettings(settings, &error));
    SyncSummary summary;
    summary.ok = true;
    EXPECT_FALSE(account.SaveLastSummary(summary));
    QFile r(file);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    EXPECT_EQ(r.readAll(), damaged);
}

// A save cut short between two tables can lose a moved note's row while its
// body stays: that note is filed again, and never sent away as deleted.
TEST_F(SyncFaults, ANoteWhoseRowWasLostIsFiledAgain) {
    ASSERT_TRUE(a->setup(server));
    ASSERT_TRUE(b->setup(server));
    a->create(QStringLiteral("Moved"), QStringLiteral("half saved"));
    a->save();
    settle();
    int from = -1;
    TRow* row = a->find(QStringLiteral("Moved"), &from);
    ASSERT_NE(row, nullptr);
    TDataTable* table = a->store->CreateFileDT(from);
    a->store->RemoveText(*table, table->IndexOfId(row->Id()), false);
    a->save();
    a->open();
    ASSERT_EQ(a->find(QStringLiteral("Moved")), nullptr);
    settle();
    EXPECT_EQ(a->notes().value(QStringLiteral("T51/Moved")), QStringLiteral("half saved"));
    EXPECT_EQ(b->notes().value(QStringLiteral("T51/Moved")), QStringLiteral("half saved"));

    // Cut the other way, the note is in both tables: the one where it was stays.
    a->store->CreateFileDT(2)->AddItem(a->find(QStringLiteral("Moved")), true);
    a->save();
    a->open();
    settle();
    EXPECT_EQ(a->notes().values(), QStringList{QStringLiteral("half saved")});
    EXPECT_EQ(b->notes(), a->notes());
}

// Every fourth request fails in one of three ways; rounds fail with one line
// and the next ones finish the work.
TEST_F(SyncFaults, AServerThatFailsRequestsLosesNothing) {
    FaultyProxy proxy(server.port(), 0);
    struct Proxied : DavServer {
        Proxied(const DavServer& real, int port) {
            FPort = port;
            FFolder = real.folder();
        }
    } proxied(server, proxy.port());
    ASSERT_TRUE(a->setup(proxied));
    ASSERT_TRUE(b->setup(proxied));
    proxy.SetEvery(4);
    int failedRounds = 0;
    for (int i = 0; i < 12; ++i) {
        Computer& c = i % 2 ? *b : *a;
        const QString text = QStringLiteral("%1 text %2").arg(c.name).arg(i);
        c.create(QStringLiteral("%1 note %2").arg(c.name).arg(i), text);
        texts << text;
        if (i > 2) {
            const QString edited = QStringLiteral("%1 edit %2").arg(c.name).arg(i);
            c.edit(QStringLiteral("%1 note %2").arg(c.name).arg(i - 2), edited);
            texts.removeAll(QStringLiteral("%1 text %2").arg(c.name).arg(i - 2));
            texts << edited;
        }
        c.save();
        const SyncSummary s = c.engine->RunRound();
        if (!s.ok) {
            ++failedRounds;
            EXPECT_FALSE(s.error.detail.contains(u'\n')) << Said(s.error);
        }
    }
    EXPECT_GT(proxy.failures(), 3);
    EXPECT_GT(failedRounds, 0);
    proxy.SetEvery(0);
    settle();
    expectAllTexts();
}

// A round cut short anywhere (at each named step, or killed at a random time)
// loses nothing; the next round finishes the work.
TEST_F(SyncFaults, RoundsKilledAnywhereLoseNothing) {
    ASSERT_TRUE(a->setup(server));
    ASSERT_TRUE(b->setup(server));
    const char* steps[] = {"detected", "put", "moved", "uploaded", "downloaded", "applied", "saved", nullptr};
    QRandomGenerator random(1234);
    int cutAtStep = 0;
    for (int i = 0; i < 16; ++i) {
        Computer& c = i % 2 ? *b : *a;
        const QString text = QStringLiteral("%1 text %2").arg(c.name).arg(i);
        c.create(QStringLiteral("%1 note %2").arg(c.name).arg(i), text);
        texts << text;
        if (i > 1) {
            // Both sides edit one shared note now and then: conflicts under kills.
            c.edit(QStringLiteral("alpha note 0"), QStringLiteral("shared by %1 at %2").arg(c.name).arg(i));
            texts.removeAll(QStringLiteral("alpha text 0"));
            texts << QStringLiteral("shared by %1 at %2").arg(c.name).arg(i);
        }
        c.save();
        const char* step = steps[i % 8];
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            c.open();
            c.engine->SetStepHook([step](const char* at) {
                if (step && qstrcmp(at, step) == 0)
                    _exit(3);
            });
            const SyncSummary s = c.engine->RunRound();
            _exit(s.ok ? 0 : 1);
        }
        if (!step) {
            QThread::msleep(random.bounded(5, 120));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
            ++cutAtStep;
        c.open();
        // The other side syncs in between, unharmed.
        Computer& other = i % 2 ? *a : *b;
        other.round();
    }
    // Most named steps are reached (a round with nothing to send skips some).
    EXPECT_GE(cutAtStep, 8);
    settle();
    // Shared texts overwritten by a later edit survive as conflict copies only
    // where edits crossed; the final texts of every note are on both.
    const auto onA = a->notes();
    for (const QString& t : texts) {
        if (!t.startsWith(QLatin1String("shared"))) {
            EXPECT_TRUE(onA.values().contains(t)) << t.toStdString();
        }
    }
    EXPECT_EQ(onA, b->notes());
}

} // namespace
