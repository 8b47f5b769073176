/*
 * Tests Session as a whole, with a fake platform and a stub file layer. It covers what Open and
 * Close bring up and take down, how locked note bodies depend on the held unlock key, how failed
 * saves are reported, and how a termination signal reaches the event loop. SessionFixture's make
 * builds a fresh Session over the same temporary folder on each call, so a later session reads
 * what an earlier one saved. Every session shares the fixture's one StubFileEnv, which
 * FailingWrites can turn against. WarningLog replaces the Qt message handler for its lifetime to
 * catch warnings, and GrantingHolder answers every password prompt with one fixed key.
 */
#include "app/Session.h"

#include "StoreTestHelpers.h"
#include "TestSupport.h"
#include "app/windows/TfrmMain.h"
#include "app/TerminationSignals.h"
#include "FakePlatform.h"
#include "store/TDataTable.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

const QDate kToday(2026, 12, 13);
const QSize kScreen(1280, 1024);

// Grants `grant` when a locked note asks for the password.
class GrantingHolder : public UnlockKeyHolder {
public:
    explicit GrantingHolder(QString grant) : FGrant(std::move(grant)) {}
    // Grants without asking: each call counts a prompt and sets the same key, so a test can assert
    // how often the store asked.
    bool RequestUnlockKey() override {
        ++prompts;
        SetUnlockKey(SecretText(FGrant));
        return true;
    }
    int prompts = 0;

private:
    QString FGrant;
};

// Collects the warnings logged while it lives.
class WarningLog {
public:
    // The handler is a captureless lambda, which converts to a plain function pointer that can
    // carry no state; it reaches the log only through the static FLog, so one log at a time is
    // expected. Messages other than warnings are dropped, not passed on, while the log lives.
    WarningLog() {
        FLog = this;
        FPrevious =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtWarningMsg)
                    FLog->lines.append(text);
            });
    }
    // Puts back the handler that was active before, so nested logs unwind correctly only in
    // reverse order of creation.
    ~WarningLog() {
        qInstallMessageHandler(FPrevious);
        FLog = nullptr;
    }
    bool contains(const QString& part) const {
        for (const QString& line : lines)
            if (line.contains(part))
                return true;
        return false;
    }
    QStringList lines;

private:
    static inline WarningLog* FLog = nullptr;
    QtMessageHandler FPrevious = nullptr;
};

struct SessionFixture : testing::Test {
    QTemporaryDir dir;
    FakePlatform* fake = nullptr;
    StubFileEnv disk;

    // Each call points `fake` at the new session's platform. The file layer is always the
    // fixture's own disk, which outlives every session made here.
    std::unique_ptr<Session> make(std::unique_ptr<UnlockKeyHolder> holder = nullptr) {
        Session::Options options = Session::Options::inFolder(dir.path());
        auto platform = std::make_unique<FakePlatform>();
        fake = platform.get();
        options.platform = std::move(platform);
        options.unlockKey = std::move(holder);
        options.files = &disk;
        return std::make_unique<Session>(std::move(options));
    }
    // The data folder is Data/ under the folder given to inFolder, with a trailing slash, as the
    // first test checks.
    QString data() const { return dir.path() + QStringLiteral("/Data/"); }
};

} // namespace

TEST_F(SessionFixture, OpenBringsUpNotesClipboardHotKeysAndHistoryAndCloseTakesThemDown) {
    auto session = make();
    EXPECT_EQ(session->folders().data, data());
    EXPECT_EQ(session->applicationTitle(), session->texts().GetLangText(0, 120));
    EXPECT_EQ(session->config().InstallationKey().size(), 8);
    // Building touches neither the desktop nor the notes.
    EXPECT_TRUE(fake->registeredIds().isEmpty());
    EXPECT_FALSE(session->clipboard().joined());
    EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral("Text")));

    // Another program holds Ctrl+Alt+2.
    fake->takeKey(Platform::ModCtrl | Platform::ModAlt, '2');
    // The taken key does not stop Open: two hot keys still register, and the conflict report names
    // the one that clashed.
    session->Open();
    EXPECT_TRUE(session->clipboard().joined());
    EXPECT_EQ(fake->registeredIds().size(), 2) << "capture and quick note";
    EXPECT_GE(session->notes().DraftsIndex(), 0) << "the default categories are there";
    ASSERT_NE(session->searchHistory(), nullptr);
    EXPECT_EQ(session->searchHistory()->ItemCount(), 15);
    EXPECT_EQ(session->config().ModuleText(mnText, tcEnglish), QStringLiteral("-1"));
    // The hot keys speak the session's language.
    EXPECT_TRUE(session->hotKeys().conflictReport().startsWith(session->texts().GetLangText(12, 108)));
    EXPECT_TRUE(session->hotKeys().conflictReport().contains(QStringLiteral("Ctrl+Alt+2")));

    ASSERT_TRUE(session->notes().CreateText(QStringLiteral("first note"), session->notes().DraftsIndex()));
    QStringList errors;
    ASSERT_TRUE(session->Save(&errors)) << qPrintable(errors.join(u'\n'));
    EXPECT_TRUE(QFileInfo::exists(data() + QStringLiteral("Search.dat")));

    ASSERT_TRUE(session->Close());
    EXPECT_TRUE(fake->registeredIds().isEmpty());
    EXPECT_FALSE(session->clipboard().joined());
    EXPECT_TRUE(QFileInfo::exists(data() + QStringLiteral("Hotkey.dat")));
    // Close releases the hot keys and the clipboard and leaves Hotkey.dat on disk; calling it
    // again still returns true.
    EXPECT_TRUE(session->Close()) << "a second close does nothing";

    // The next session over the same folder finds the note under the same key.
    const QString key = session->config().InstallationKey();
    // The old session is destroyed before the next one opens the same folder, which must find the
    // key and the note it saved.
    session.reset();
    auto next = make();
    EXPECT_EQ(next->config().InstallationKey(), key);
    next->Open();
    TDataTable* drafts = next->notes().CreateFileDT(next->notes().DraftsIndex());
    ASSERT_NE(drafts, nullptr);
    ASSERT_EQ(drafts->ItemCount(), 1);
    EXPECT_EQ(next->notes().ReadTextBody(drafts->Items(0)).text, QStringLiteral("first note"));
}

TEST_F(SessionFixture, LockedBodiesUseTheHeldUnlockKeyAndForgetIt) {
    // Held as the interface lock keeps it: a protected string under the empty key.
    const QString key = EncryptText(HashToHex(QStringLiteral("pw"), 2), QString(), 1, 2);
    auto holder = std::make_unique<GrantingHolder>(key);
    GrantingHolder* granting = holder.get();
    auto session = make(std::move(holder));
    EXPECT_EQ(&session->unlockKey(), granting);
    session->Open();
    NotesStore& notes = session->notes();
    ASSERT_TRUE(notes.CreateText(QStringLiteral("plain"), notes.DraftsIndex()));
    TDataTable* drafts = notes.CreateFileDT(notes.DraftsIndex());
    TRow* row = drafts->Items(0);

    // SetNoteLocked refuses without prompting, which is why the prompt count below ends at one
    // rather than two.
    EXPECT_NE(notes.SetNoteLocked(row, true), BodyStatus::Ok) << "no key held: refused";
    EXPECT_FALSE(row->Items(NotesStore::ncLocked)->AsBool());
    session->unlockKey().SetUnlockKey(SecretText(key));
    ASSERT_EQ(notes.SetNoteLocked(row, true), BodyStatus::Ok);
    ASSERT_EQ(notes.WriteTextBody(row, QStringLiteral("secret")), BodyStatus::Ok);
    EXPECT_EQ(notes.ReadTextBody(row).text, QStringLiteral("secret"));

    // Forget drops the held key, after which reading a locked body returns Locked with empty text
    // instead of asking for the key.
    session->unlockKey().Forget();
    EXPECT_FALSE(session->unlockKey().HasKey());
    EXPECT_EQ(notes.ReadTextBody(row).status, BodyStatus::Locked) << "a forgotten key opens nothing";
    EXPECT_EQ(notes.ReadTextBody(row).text, QString());

    // Appending to a locked first note asks the holder, which grants here.
    EXPECT_EQ(notes.AppendText(QStringLiteral("more"), notes.DraftsIndex()), BodyStatus::Ok);
    // Exactly one prompt over the whole test: the earlier lock refused without asking, so only
    // this append requested the key.
    EXPECT_EQ(granting->prompts, 1);
    // The appended text is joined to the old body with a CRLF line end.
    EXPECT_EQ(notes.ReadTextBody(row).text, QStringLiteral("secret\r\nmore"));
}

TEST(UnlockKeyHolder, HoldsAndForgetsWithoutAPrompt) {
    UnlockKeyHolder holder;
    EXPECT_FALSE(holder.HasKey());
    // The base holder has no prompt of its own, so it returns false and still holds nothing.
    EXPECT_FALSE(holder.RequestUnlockKey()) << "no prompt yet: no key";
    holder.SetUnlockKey(SecretText(u"k1"));
    EXPECT_EQ(holder.UnlockKey().view().toString(), QStringLiteral("k1"));
    // A longer key replaces a shorter one whole, with nothing of the old key left over.
    holder.SetUnlockKey(SecretText(u"longer key"));
    EXPECT_EQ(holder.UnlockKey().view().toString(), QStringLiteral("longer key"));
    holder.Forget();
    EXPECT_FALSE(holder.HasKey());
    EXPECT_TRUE(holder.UnlockKey().isEmpty());
}

TEST_F(SessionFixture, FailedSavesAreReportedWithTheirReasonAndLogged) {
    auto session = make();
    FakePrompter prompter;
    TfrmMain::Options options;
    options.today = kToday;
    options.screen = kScreen;
    options.prompter = &prompter;
    // The window is built over the session before the failing block, so its Save goes through the
    // same stub disk.
    TfrmMain window(*session, options);
    // Changes a setting so Config.db has something to write; the errors are then expected to name
    // that file.
    session->config().SetSkinName(QStringLiteral("changed"));
    {
        // Writes fail only while `full` lives; after the block the same window saves again.
        FailingWrites full(disk);
        WarningLog log;
        QStringList errors;
        EXPECT_FALSE(session->Save(&errors));
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors.join(u'\n').contains(QStringLiteral("Config.db")))
            << qPrintable(errors.join(u'\n'));
        EXPECT_TRUE(errors.join(u'\n').contains(QStringLiteral("No space left on device")));

        // The window's Save returns only a bool, so its reason is checked in the warning log
        // instead.
        EXPECT_FALSE(window.Save());
        EXPECT_TRUE(log.contains(QStringLiteral("No space left on device")))
            << qPrintable(log.lines.join(u'\n'));
    }
    EXPECT_TRUE(window.Save());
}

// `kill` ends the program through the event loop: the window saves as on a normal close.
TEST_F(SessionFixture, TerminationSignalSavesAsANormalClose) {
    auto session = make();
    {
        FakePrompter prompter;
        TfrmMain::Options options;
        options.today = kToday;
        options.screen = kScreen;
        options.prompter = &prompter;
        TfrmMain window(*session, options);
        window.show();
        // Resized after show, so the size saved on close is 610 by 620, which Config.db is checked
        // for once the window is gone.
        window.resize(610, 620);
        TerminationSignals termination;
        ASSERT_TRUE(termination.installed());
        int received = 0;
        QObject::connect(&termination, &TerminationSignals::terminationRequested, qApp, [&](int number) {
            received = number;
            QCoreApplication::quit();
        });
        // Raised from a zero-delay timer so the signal comes after exec has started its loop; the
        // slot then ends that loop.
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        QCoreApplication::exec();
        EXPECT_EQ(received, SIGTERM);
        EXPECT_TRUE(QFileInfo::exists(data() + QStringLiteral("Hotkey.dat")))
            << "closed before the window went";
        EXPECT_TRUE(fake->registeredIds().isEmpty());
    }
    // By here the window has been destroyed, so this reads only what reached disk.
    TDataTable onDisk;
    ASSERT_TRUE(onDisk.Load(data() + QStringLiteral("Config.db")));
    EXPECT_EQ(onDisk.Props(cpWindowWidth)->Text(), QStringLiteral("610"));
    EXPECT_EQ(onDisk.Props(cpWindowHeight)->Text(), QStringLiteral("620"));
}

TEST(TerminationSignals, EachSignalArrivesOnTheEventLoopAndTheOldHandlersReturn) {
    // Saves SIGINT's action before any handler is installed, to compare once both objects are
    // gone.
    struct sigaction before {};
    ::sigaction(SIGINT, nullptr, &before);
    {
        TerminationSignals termination;
        ASSERT_TRUE(termination.installed());
        TerminationSignals second;
        EXPECT_FALSE(second.installed()) << "one at a time";
        QList<int> received;
        QObject::connect(&termination, &TerminationSignals::terminationRequested,
                         [&](int number) { received.append(number); });
        ::raise(SIGINT);
        ::raise(SIGHUP);
        EXPECT_TRUE(received.isEmpty()) << "nothing runs inside the handler";
        // Gives the queued signals up to 50 rounds of event processing to arrive, stopping as soon
        // as both are in.
        for (int i = 0; i < 50 && received.size() < 2; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(received, (QList<int>{SIGINT, SIGHUP}));
    }
    struct sigaction after {};
    ::sigaction(SIGINT, nullptr, &after);
    // Destroying the installed object puts the earlier SIGINT handler back.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}
