#include "NotesActionsFixture.h"
#include "app/windows/TfrmPassword.h"
#include "app/windows/RequestGate.h"
#include "channel/NotesRequestHandler.h"
#include "channel/net/ChannelServer.h"
#include "notes/Passwords.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLocalSocket>
#include <QTimer>

using NotesPageRules::CopyMode;

namespace {

// Notes a, b and c of category 1, in that order, b locked; b is the current row.
class RequestsDuringDialogsTest : public NotesActionsTest {
protected:
    void SetUp() override {
        NotesActionsTest::SetUp();
        handler = std::make_unique<NotesRequestHandler>(session->notes(), session->unlockKey());
        fill(ordinary(), {"c", "b", "a"});
        unlock->SetUnlockKey(SecretText(pw));
        ASSERT_EQ(notes().SetNoteLocked(table(ordinary()).Items(1), true), BodyStatus::Ok);
        unlock->Forget();
        for (int i = 0; i < 3; ++i)
            number[QString("abc")[i]] = NotesStore::NoteNumber(table(ordinary()).Items(i));
        view->row = 1;
        unlock->answer = pw;
    }

    Request request(RequestCommand command, QChar note, bool purge = true) {
        Request r;
        r.command = command;
        r.number = number[note];
        r.category = 3;
        r.purge = purge;
        return r;
    }
    // Requests move a locked note only while the key is held (as the page does): the
    // move under the prompt stands for a writer that holds it, such as a sync round.
    RequestResult handleWithKey(const Request& r) {
        unlock->SetUnlockKey(SecretText(pw));
        RequestResult result = handler->handle(r);
        unlock->Forget();
        return result;
    }
    // Captions of a category's notes, in order.
    QString list(int typeIndex) {
        QString out;
        for (int i = 0; i < table(typeIndex).ItemCount(); ++i)
            out += caption(typeIndex, i);
        return out;
    }

    std::unique_ptr<NotesRequestHandler> handler;
    QMap<QChar, int> number;
};

enum class DialogAction { Delete, Copy, SaveAs, Unlock };

struct DuringPrompt {
    const char* name;
    DialogAction action;
    RequestCommand command; // carried out while the password prompt is open
    char note;
    // Afterwards: captions and lock flags of category 1, the recycle bin, category 3,
    // the clipboard, the saved file (null: none written).
    QString left, locks, binned, moved, clipboard, saved;
};

class ChangesDuringThePrompt : public RequestsDuringDialogsTest,
                               public ::testing::WithParamInterface<DuringPrompt> {};

// The prompt runs the event loop, so anything may change the list under it (a
// capture, a hot key, a request): the page goes on with the note the user chose,
// found again by its number, or with nothing when it is gone.
TEST_P(ChangesDuringThePrompt, ThePageGoesOnWithTheNoteTheUserChose) {
    const DuringPrompt& c = GetParam();
    const QString file = dir.path() + "/out.txt";
    view->saveAs = file;
    unlock->during = [&] { ASSERT_TRUE(handleWithKey(request(c.command, QChar(c.note))).ok()); };
    switch (c.action) {
    case DialogAction::Delete:
        actions->DeleteNote();
        break;
    case DialogAction::Copy:
        actions->CopyNote(CopyMode::Content, false);
        break;
    case DialogAction::SaveAs:
        actions->SaveNoteAs();
        break;
    case DialogAction::Unlock:
        actions->UnlockNote();
        break;
    }
    EXPECT_EQ(unlock->prompts, 1);
    EXPECT_EQ(list(ordinary()), c.left);
    QString locks;
    for (int i = 0; i < table(ordinary()).ItemCount(); ++i)
        locks += cell(ordinary(), i, NotesStore::ncLocked).toInt() != 0 ? u'1' : u'0';
    EXPECT_EQ(locks, c.locks);
    EXPECT_EQ(list(bin()), c.binned);
    EXPECT_EQ(list(3), c.moved);
    EXPECT_EQ(platform->clipboardText(), c.clipboard);
    QFile saved(file);
    EXPECT_EQ(saved.open(QIODevice::ReadOnly) ? QString::fromUtf8(saved.readAll()).remove(QChar(0xFEFF))
                                              : QString(),
              c.saved);
}

// A request leaves a locked note where it is while no key is held, so the note the
// user chose is taken away by a move.
const RequestCommand kDelete = RequestCommand::NotesDelete;
const RequestCommand kMove = RequestCommand::NotesMove;
INSTANTIATE_TEST_SUITE_P(
    RequestsDuringDialogs, ChangesDuringThePrompt,
    ::testing::Values(
        DuringPrompt{"DeleteAnotherDeleted", DialogAction::Delete, kDelete, 'a', "c", "0", "b", "", "", {}},
        DuringPrompt{
            "DeleteItselfMoved", DialogAction::Delete, RequestCommand::NotesMove, 'b', "ac", "00", "", "b", "", {}},
        DuringPrompt{"CopyAnotherDeleted", DialogAction::Copy, kDelete, 'a', "bc", "10", "", "", "b", {}},
        DuringPrompt{"CopyItselfMoved", DialogAction::Copy, kMove, 'b', "ac", "00", "", "b", "", {}},
        DuringPrompt{"SaveAnotherDeleted", DialogAction::SaveAs, kDelete, 'a', "bc", "10", "", "", "", "b"},
        DuringPrompt{"SaveItselfMoved", DialogAction::SaveAs, kMove, 'b', "ac", "00", "", "b", "", {}},
        DuringPrompt{"UnlockAnotherDeleted", DialogAction::Unlock, kDelete, 'a', "bc", "00", "", "", "", {}},
        DuringPrompt{"UnlockItselfMoved", DialogAction::Unlock, kMove, 'b', "ac", "00", "", "b", "", {}}),
    [](const ::testing::TestParamInfo<DuringPrompt>& info) { return std::string(info.param.name); });

TEST_F(RequestsDuringDialogsTest, AnAppendBehindThePromptGoesToTheFirstNoteAsItIsAfterward) {
    // b first, locked: the append asks; the request moves b away meanwhile.
    ASSERT_TRUE(handler->handle(request(RequestCommand::NotesDelete, u'a')).ok());
    unlock->during = [&] { ASSERT_TRUE(handleWithKey(request(RequestCommand::NotesMove, u'b')).ok()); };
    EXPECT_EQ(notes().AppendText("more", ordinary()), BodyStatus::Ok);
    EXPECT_EQ(list(ordinary()), "c");
    EXPECT_EQ(body(ordinary(), 0), "c\r\nmore");
}

// The whole way: jotctl's request reaches the running program's socket while the
// real password prompt is open, waits for it, and is carried out after the page
// has finished what the prompt was for.
TEST_F(RequestsDuringDialogsTest, ARequestDuringThePasswordPromptWaitsUntilThePageIsDone) {
    ChannelServer server;
    server.setHandler(handler.get());
    server.setChangesHeld([] { return NoteRowsHeld(nullptr); });
    const QString socket = dir.path() + "/channel.sock";
    ASSERT_TRUE(server.listen(socket));
    QLocalSocket peer;
    bool answeredDuringPrompt = true;
    bool unchangedDuringPrompt = false;
    bool heldDuringPrompt = false;

    const QString prefix = session->config().InstallationKey();
    unlock->during = [&] {
        PasswordRequest ask;
        ask.expectedDigest = PasswordDigestOf(prefix, "pw");
        ask.prefix = prefix;
        PasswordPrompt(ask, prefix, session->texts(), nullptr, [&](TfrmPassword& form) {
            QTimer::singleShot(0, &form, [&] {
                peer.connectToServer(socket);
                peer.write(QStringLiteral(R"({"v":1,"id":1,"cmd":"notes.move","number":%1,"category":3})")
                               .arg(number['a'])
                               .toUtf8() +
                           '\n');
                peer.flush();
            });
            QTimer::singleShot(500, &form, [&] {
                heldDuringPrompt = NoteRowsHeld(nullptr);
                answeredDuringPrompt = peer.canReadLine();
                unchangedDuringPrompt = list(ordinary()) == "abc";
                form.edit()->setText("pw");
                form.accept();
            });
        });
    };
    actions->DeleteNote();
    EXPECT_TRUE(heldDuringPrompt);
    EXPECT_FALSE(answeredDuringPrompt);
    EXPECT_TRUE(unchangedDuringPrompt);
    // The page put b into the recycle bin; then the move took a, an unlocked note
    // (a locked one moves only while the key is held, whenever the page lets it go).
    QDeadlineTimer deadline(3000);
    while (!peer.canReadLine() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QJsonObject reply = QJsonDocument::fromJson(peer.readLine()).object();
    EXPECT_TRUE(reply["ok"].toBool()) << reply["error"].toString().toStdString();
    EXPECT_EQ(list(bin()), "b");
    EXPECT_EQ(list(3), "a");
    EXPECT_EQ(list(ordinary()), "c");
}

} // namespace
