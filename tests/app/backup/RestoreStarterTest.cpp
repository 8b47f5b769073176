/*
 * Tests how StartRestore turns an archive path, the data folder, texts and a set of RestoreSteps
 * callbacks into a RestoreOutcome. The fixture writes one unprotected archive and builds callbacks
 * that record every question asked, every message shown and the row handed off. The tests check
 * when the flow stops before the hand-off: the user says no, a note is open outside, the archive
 * is bad, the password is wrong, or sync settings cannot be stored. They also check that the
 * handed-off row carries the password digest.
 */
#include "app/backup/RestoreStarter.h"

#include "BackupFixture.h"
#include "app/backup/BackupContents.h"
#include "archive/ArchiveWriter.h"
#include "archive/CompanionCommand.h"

namespace {

// `asked`, `told` and `handedOff` record the callbacks' traffic, while `yes` and `editorWaiting`
// decide what the callbacks answer.
struct RestoreStart : BackupFixture {
    QString archive;
    QStringList handedOff;
    QStringList told;
    QStringList asked;
    bool yes = true;
    bool editorWaiting = false;
    int passwordPrompts = 0;

    void SetUp() override {
        BackupFixture::SetUp();
        archive = backups() + "Jotfolio_Data_2012_11_05.bak";
        makeArchive(archive, QString());
    }
    // An empty digest writes an unprotected archive. A failed ASSERT here ends only this helper,
    // not the test that called it.
    void makeArchive(const QString& path, const QString& digest) {
        ArchiveFileList files = BackupFileList(data());
        QString error;
        ASSERT_TRUE(WriteArchive(path, data(), digest, files, session->config().InstallationKey(), &error))
            << error.toStdString();
    }
    // The lambdas capture `this` and read `yes` and `editorWaiting` when they are called, so case
    // loops can change those fields between runs without rebuilding the steps.
    RestoreSteps steps() {
        RestoreSteps s;
        s.question = [this](const QString&, const QString& text) {
            asked.append(text);
            return yes;
        };
        s.information = [this](const QString& text) { told.append(text); };
        s.editorWaitingForExternal = [this] { return editorWaiting; };
        s.handOff = [this](const QStringList& row, QString*) {
            handedOff = row;
            return true;
        };
        return s;
    }
    RestoreOutcome run(const RestoreSteps& s) { return StartRestore(archive, data(), session->texts(), s); }
};

} // namespace

TEST_F(RestoreStart, AsksThenHandsTheRestoreRowToTheCompanion) {
    EXPECT_EQ(run(steps()), RestoreOutcome::HandedOff);
    ASSERT_EQ(asked.size(), 1);
    // The confirmation text is lang(0,80), then the quoted archive path, then lang(0,81).
    EXPECT_EQ(asked.at(0), lang(0, 80) + " \"" + archive + "\" " + lang(0, 81));
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(handedOff,
              (QStringList{"2", lang(0, 84), lang(12, 52), "-1", "6", archive, data(), "", "", "0"}));
}

TEST_F(RestoreStart, RefusalsLeaveNoCommand) {
    QByteArray bytes = readBytes(archive);
    const QString flagZero = backups() + "Jotfolio_Data_flag0.bak";
    const QString flagThree = backups() + "Jotfolio_Data_flag3.bak";
    // The archive's last byte is overwritten to make copies whose flag is 0 and 3, and both are
    // refused.
    bytes[bytes.size() - 1] = 0;
    writeBytes(flagZero, bytes);
    bytes[bytes.size() - 1] = 3;
    writeBytes(flagThree, bytes);
    // Trailer whole, catalogue not: the companion would refuse it after the program closed.
    QByteArray damaged = readBytes(archive);
    // Stepping back 4+1+9+40 bytes from the end passes over the trailer fields, so the flipped
    // byte lies before them. Swapping between 'A' and 'B' changes the byte whatever it held.
    const qsizetype catalogueAt = damaged.size() - 4 - 1 - 9 - 40;
    damaged[catalogueAt] = damaged[catalogueAt] == 'A' ? 'B' : 'A';
    const QString damagedCatalogue = backups() + "Jotfolio_Data_damaged.bak";
    writeBytes(damagedCatalogue, damaged);
    const QString empty = backups() + "Jotfolio_Data_empty.bak";
    writeBytes(empty, QByteArray());

    struct Case {
        const char* what;
        QString path;
        bool yes, editorWaiting;
        RestoreOutcome outcome;
        QString message; // empty: none
    };
    // Only the user's refusal gives Declined with no message. Every other case is Refused with
    // exactly one message.
    const QList<Case> cases = {
        {"the user says no", archive, false, false, RestoreOutcome::Declined, ""},
        {"a note is edited outside", archive, true, true, RestoreOutcome::Refused, lang(7, 79)},
        {"flag 0", flagZero, true, false, RestoreOutcome::Refused, lang(0, 82)},
        {"flag 3", flagThree, true, false, RestoreOutcome::Refused, lang(0, 82)},
        {"empty file", empty, true, false, RestoreOutcome::Refused, lang(0, 82)},
        {"missing file", backups() + "Jotfolio_Data_gone.bak", true, false, RestoreOutcome::Refused,
         lang(0, 82)},
        {"damaged catalogue", damagedCatalogue, true, false, RestoreOutcome::Refused, lang(0, 82)},
    };
    // The fixture fields persist across iterations, so each case clears the recorders and sets the
    // answers first.
    for (const Case& c : cases) {
        told.clear();
        handedOff.clear();
        yes = c.yes;
        editorWaiting = c.editorWaiting;
        // StartRestore is called directly because run() always uses `archive`, not the case's
        // path.
        EXPECT_EQ(StartRestore(c.path, data(), session->texts(), steps()), c.outcome) << c.what;
        EXPECT_EQ(told, c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.what;
        EXPECT_TRUE(handedOff.isEmpty()) << c.what;
    }
}

TEST_F(RestoreStart, ProtectedArchiveHandsOnTheDigestThePromptAccepted) {
    const QString key = session->config().InstallationKey();
    const QString digest = ArchivePasswordDigest(key, "backup secret");
    makeArchive(archive, digest);

    RestoreSteps s = steps();
    ArchivePasswordPrompt seen;
    QString answer = digest;
    bool accept = true;
    // The lambda captures `answer` and `accept` by reference, so the case loop below can change
    // them and reuse `s`.
    s.askPassword = [&](const ArchivePasswordPrompt& prompt, QString* out) {
        ++passwordPrompts;
        seen = prompt;
        *out = answer;
        return accept;
    };
    EXPECT_EQ(run(s), RestoreOutcome::HandedOff);
    EXPECT_EQ(seen.caption, lang(0, 83));
    EXPECT_EQ(seen.prefix, key);
    // The prompt gets the digest's first 10 and last 10 characters joined together, with a count
    // of 10.
    EXPECT_EQ(seen.expected, digest.left(10) + digest.right(10));
    EXPECT_EQ(seen.count, 10);
    ASSERT_EQ(handedOff.size(), 10);
    EXPECT_EQ(handedOff.at(ccDigest), digest);

    // Cancelled, or a digest that does not match: nothing more happens.
    struct Case {
        const char* what;
        bool accept;
        QString answer;
    };
    // A cancelled prompt and a 40-character digest that does not match both end as Declined, with
    // no message and no hand-off.
    for (const Case& c : {Case{"cancelled", false, digest}, Case{"wrong digest", true, QString(40, 'A')}}) {
        handedOff.clear();
        told.clear();
        accept = c.accept;
        answer = c.answer;
        EXPECT_EQ(run(s), RestoreOutcome::Declined) << c.what;
        EXPECT_TRUE(handedOff.isEmpty()) << c.what;
        EXPECT_TRUE(told.isEmpty()) << c.what;
    }

    // Without a prompt a protected archive is not restored.
    handedOff.clear();
    // steps() never sets askPassword, so this run has no way to ask for the password.
    EXPECT_EQ(run(steps()), RestoreOutcome::Declined);
    EXPECT_TRUE(handedOff.isEmpty());
}

TEST_F(RestoreStart, FailedHandOffIsShownAndKeepsTheProgramOpen) {
    RestoreSteps s = steps();
    // The hand-off's error text becomes the one information message, and the outcome is Refused.
    s.handOff = [](const QStringList&, QString* error) {
        *error = "Cannot start Tendrel";
        return false;
    };
    EXPECT_EQ(run(s), RestoreOutcome::Refused);
    EXPECT_EQ(told, QStringList{"Cannot start Tendrel"});
}

// With sync on, the restore says what the next round will bring back and offers
// to leave sync off; the choice is stored before the program closes.
TEST_F(RestoreStart, WithSyncOnTheRestoreOffersToLeaveSyncOff) {
    const QString syncQuestion = lang(11, 101);
    struct Case {
        const char* what;
        bool syncOn;
        QList<bool> answers; // to the questions in turn
        bool writes, handOffWorks;
        RestoreOutcome outcome;
        QStringList calls; // of setSyncOff, and "handoff"
        int questions;
    };
    // When the user chooses to leave sync off, setSyncOff(true) runs before the hand-off. If
    // storing that fails, there is no hand-off and the run is Refused. If the hand-off fails,
    // setSyncOff(false) turns sync back on.
    const QList<Case> cases = {
        {"no sync", false, {true}, true, true, RestoreOutcome::HandedOff, {"handoff"}, 1},
        {"left off", true, {true, true}, true, true, RestoreOutcome::HandedOff, {"off", "handoff"}, 2},
        {"kept on", true, {true, false}, true, true, RestoreOutcome::HandedOff, {"handoff"}, 2},
        {"cannot store the choice", true, {true, true}, false, true, RestoreOutcome::Refused, {"off"}, 2},
        {"hand-off fails: on again", true, {true, true}, true, false, RestoreOutcome::Refused,
         {"off", "handoff", "on"}, 2},
    };
    for (const Case& c : cases) {
        asked.clear();
        told.clear();
        QStringList calls;
        QList<bool> answers = c.answers;
        RestoreSteps s = steps();
        s.question = [&](const QString&, const QString& text) {
            asked.append(text);
            // Once the scripted answers run out, any further question gets false.
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        s.syncOn = [&] { return c.syncOn; };
        s.setSyncOff = [&](bool off, QString* error) {
            calls << (off ? "off" : "on");
            if (!c.writes)
                *error = "cannot write Sync/account";
            return c.writes;
        };
        s.handOff = [&](const QStringList&, QString* error) {
            calls << "handoff";
            if (!c.handOffWorks)
                *error = "Cannot start Tendrel";
            return c.handOffWorks;
        };
        EXPECT_EQ(run(s), c.outcome) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
        ASSERT_EQ(asked.size(), c.questions) << c.what;
        if (c.questions == 2) {
            EXPECT_EQ(asked.at(1), syncQuestion) << c.what;
        }
        if (!c.writes) {
            EXPECT_EQ(told, QStringList{"cannot write Sync/account"}) << c.what;
        }
    }
}
