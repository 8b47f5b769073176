// A backup restored for real: the program runs on the test's X server, the dialog
// backs up and hands the restore to Tendrel, the program closes, Tendrel puts the
// archive back and starts the program again, which then shows the notes as they
// were at the backup.
#include "BackupFixture.h"
#include "JotctlRunner.h"
#include "app/windows/backup/TfrmDataBackup.h"
#include "archive/CompanionCommand.h"
#include "channel/net/ChannelClient.h"
#include "config/Config.h"
#include "store/TDataTable.h"

#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

class BackupRestoreX11 : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString runtime = dir.path() + "/run";
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        socket = runtime + "/Jotfolio-tester.sock";
        user = dir.path() + "/appdata/Jotfolio/";
        QDir().mkpath(backups());
        // Tendrel is started from this process and starts the program in turn: they
        // take this environment.
        const QList<std::pair<const char*, QString>> vars = {
            {"APPDATA", dir.path() + "/appdata"},
            {"XDG_RUNTIME_DIR", runtime},
            {"USER", "tester"},
            {"LANG", "en_US.UTF-8"},
        };
        for (const auto& [name, value] : vars) {
            saved.append({name, qgetenv(name)});
            qputenv(name, value.toLocal8Bit());
        }
        env = QProcessEnvironment::systemEnvironment();
    }
    void TearDown() override {
        if (answers())
            call(RequestCommand::Quit);
        waitUntil([&] { return !answers(); }, 15000);
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        for (const auto& [name, value] : saved)
            qputenv(name, value);
    }

    QString backups() const { return dir.path() + "/backups/"; }

    bool call(RequestCommand command) {
        Request request;
        request.command = command;
        ChannelClient client(socket);
        return client.call(request, 1000).ok();
    }
    bool answers() { return call(RequestCommand::NotesList); }

    void start() {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(JOT_BIN_DIR "/jotfolio"), QStringList());
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return answers(); })) << "jotfolio did not come up";
    }
    // Closes the program as its quit item does (it saves), and waits for it to end.
    void quit() {
        ASSERT_TRUE(call(RequestCommand::Quit));
        ASSERT_TRUE(program.waitForFinished(15000));
        EXPECT_EQ(program.exitCode(), 0);
    }

    Outcome notes(const QStringList& args, const QByteArray& input = QByteArray()) {
        return jotctl(QStringList{"notes"} << args, input, env);
    }
    QByteArray ok(const QStringList& args) {
        const Outcome r = notes(args);
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        return r.out;
    }
    // What the user sees of the notes: the drafts' list and every body.
    QByteArray state() {
        QByteArray all = ok({"list", "--category", "0"});
        for (int number = 1; number <= 5; ++number)
            all += "\n#" + QByteArray::number(number) + ": " + notes({"show", QString::number(number)}).out;
        return all;
    }

    // A session of this process over the same user folder, for the dialog.
    std::unique_ptr<Session> openSession() {
        Session::Options options = Session::Options::inFolder(user);
        options.folders.program = QStringLiteral(JOT_BIN_DIR "/");
        options.platform = std::make_unique<FakePlatform>();
        return std::make_unique<Session>(std::move(options));
    }

    QTemporaryDir dir;
    QString socket;
    QString user;
    QProcessEnvironment env;
    QProcess program;
    QList<std::pair<const char*, QByteArray>> saved;
    ScriptedPrompter prompter;
};

TEST_F(BackupRestoreX11, RestoredProgramComesBackWithTheNotesOfTheBackup) {
    start();
    for (const char* text : {"first note", "second note", "third note"})
        ok({"add", text});

    // Backup through the dialog, on the real X server.
    std::unique_ptr<Session> session = openSession();
    session->config().SetText(cpBackupFolder, backups());
    auto form = std::make_unique<TfrmDataBackup>(*session, prompter);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTest::mouseClick(form->findChild<QPushButton*>("btnBackup"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !prompter.boxes.isEmpty(); }));
    ASSERT_TRUE(prompter.last().startsWith(session->texts().GetLangText(0, 53)))
        << prompter.last().toStdString();
    const QByteArray atBackup = state();
    ASSERT_TRUE(atBackup.contains("#2: second note")) << atBackup.toStdString();
    form = nullptr;

    // Changed and added while the program runs; one note deleted with the program closed.
    ok({"append", "changed after the backup"});
    ok({"add", "added after the backup"});
    quit();
    {
        std::unique_ptr<Session> offline = openSession();
        offline->Open();
        NotesStore& store = offline->notes();
        TDataTable* drafts = store.CreateFileDT(store.DraftsIndex());
        ASSERT_NE(drafts, nullptr);
        ASSERT_EQ(drafts->ItemCount(), 4);
        store.RemoveText(*drafts, 2, true);
        ASSERT_TRUE(offline->Save());
        offline->Close();
    }
    start();
    const QByteArray changed = state();
    ASSERT_NE(changed, atBackup);
    ASSERT_TRUE(changed.contains("added after the backup"));

    // Restore: the dialog hands it to Tendrel; the program then closes as the main
    // window does after the dialog ended with OK.
    form = std::make_unique<TfrmDataBackup>(*session, prompter);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QListWidget* list = form->findChild<QListWidget*>("lstDataFile");
    ASSERT_EQ(list->count(), 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    prompter.answer = true;
    QTest::mouseClick(form->findChild<QPushButton*>("btnRecover"), Qt::LeftButton);
    ASSERT_EQ(form->result(), QDialog::Accepted) << prompter.last().toStdString();
    form = nullptr;
    quit();

    // Tendrel waits for the program to end, restores, and starts it again.
    ASSERT_TRUE(waitUntil([&] { return answers(); }, 60000)) << "the program did not come back";
    EXPECT_EQ(state(), atBackup);
    TDataTable commands(QString(), CompanionConvertSet());
    LoadCompanionTable(commands, user + "Tendrel.dat");
    EXPECT_EQ(commands.ItemCount(), 0);
}

} // namespace
