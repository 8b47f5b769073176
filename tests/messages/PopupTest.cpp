/*
 * Drives TfrmMsg popups through THyMsgForm, with a Caller object that receives HyMsgConfirmEvent.
 * It checks which endings post a confirmation and that the post is queued, the close rules of a
 * cancel-only popup, how the content is laid out, and link clicks. showIn sets the record before
 * it activates the form, so each popup is shown with the info it was just given.
 */
#include "controls/THyLabel.h"
#include "messages/THyMsgForm.h"
#include "messages/TfrmMsg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Counts the confirmations posted to it.
class Caller : public QObject {
public:
    QList<int> params;

protected:
    // Takes only confirm events, records their parameter and returns true to consume them; every
    // other event goes to QObject.
    bool event(QEvent* e) override {
        if (e->type() == HyMsgConfirmEvent::eventType()) {
            params << static_cast<HyMsgConfirmEvent*>(e)->param();
            return true;
        }
        return QObject::event(e);
    }
};

tagHyMsgFormInfo confirmInfo(Caller& caller, int countDown = 0) {
    // Respond mode 2 gives Confirm and Cancel buttons and keeps the caller, whose SendToCaller is
    // then 99.
    return MakeMsgFormInfo(2, "Update", countDown, "", "A new version is ready.", "Jotfolio", 2, &caller);
}

void showIn(THyMsgForm& form, const tagHyMsgFormInfo& info) {
    form.MsgForm().SetInfo(info);
    form.SetActive(true);
}

} // namespace

TEST(Popup, ConfirmAndCountdownTellTheCallerLaterAndCancelOrCloseNever) {
    struct Case {
        const char* what;
        std::function<void(TfrmMsg&)> finish;
        bool posted;
    };
    // The countdown case starts at 2, so two timer steps reach zero and end the popup as a
    // confirm.
    const Case cases[] = {
        {"confirm",
         [](TfrmMsg& f) { QTest::mouseClick(f.findChild<QPushButton*>("sbConfirm"), Qt::LeftButton); }, true},
        {"cancel",
         [](TfrmMsg& f) { QTest::mouseClick(f.findChild<QPushButton*>("sbCancel"), Qt::LeftButton); }, false},
        {"close", [](TfrmMsg& f) { f.close(); }, false},
        {"countdown",
         [](TfrmMsg& f) {
             f.TimerStep();
             f.TimerStep();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Caller caller;
        THyMsgForm form;
        showIn(form, confirmInfo(caller, std::string(c.what) == "countdown" ? 2 : 0));
        ASSERT_TRUE(form.MsgForm().isVisible());
        c.finish(form.MsgForm());
        EXPECT_FALSE(form.Active());
        EXPECT_FALSE(form.MsgForm().isVisible());
        // Canceled is false exactly in the cases that post.
        EXPECT_EQ(form.MsgForm().MFInfo().Canceled, !c.posted);
        // Queued: nothing has reached the caller inside the click.
        EXPECT_TRUE(caller.params.isEmpty());
        // Delivers the queued events now, so the confirmation reaches caller.params only here.
        QCoreApplication::sendPostedEvents(&caller);
        EXPECT_EQ(caller.params, c.posted ? QList<int>{99} : QList<int>{});
    }
}

TEST(Popup, WithCancelAloneOnlyCancelClosesAndQuittingIsNeverRefused) {
    Caller caller;
    THyMsgForm form;
    // Respond mode 1 shows Cancel alone.
    showIn(form, MakeMsgFormInfo(1, "Title", 0, "", "Text", "Jotfolio", 2, &caller));
    TfrmMsg& f = form.MsgForm();
    EXPECT_FALSE(MsgFormClosable(f.MFInfo())); // the frame's close is refused
    EXPECT_FALSE(f.findChild<QPushButton*>("sbConfirm")->isVisibleTo(&f));
    auto* cancel = f.findChild<QPushButton*>("sbCancel");
    // Cancel is centred on a 282 px width: (282 - 95) / 2 = 93, the same rectangle LayOutMsgForm
    // gives for mode 1.
    EXPECT_EQ(cancel->geometry(), QRect((282 - 95) / 2, 120, 95, 23));
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(form.Active());

    // The program quits by closing every window: a popup that refused would keep it
    // running with its main window gone.
    showIn(form, MakeMsgFormInfo(1, "Title", 0, "", "Text", "Jotfolio", 2, &caller));
    ASSERT_TRUE(f.isVisible());
    // quit runs as soon as the loop starts. exit(7) is a guard after 3 s: if a window refused to
    // close, the loop would keep running and exec would return 7 instead of 0.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(form.Active());
    QCoreApplication::sendPostedEvents(&caller);
    EXPECT_TRUE(caller.params.isEmpty());
}

TEST(Popup, ContentCentresWhenItFitsAndFillsTheFormWithoutTitleOrButtons) {
    THyMsgForm form;
    TfrmMsg& f = form.MsgForm();
    auto* content = f.findChild<THyLabel*>("lblContent");
    showIn(form, MakeMsgFormInfo(0, "", 0, "", "Short.", "Jotfolio", 2, nullptr));
    // With no title the content starts at y 7 and takes the full 135 px height.
    EXPECT_EQ(content->geometry(), QRect(9, 7, 266, 135));
    EXPECT_FALSE(f.findChild<THyLabel*>("lblTitle")->isVisibleTo(&f));
    EXPECT_TRUE(content->alignment() & Qt::AlignHCenter);

    const QString longText =
        QString("A much longer message that cannot fit on one line of the popup and wraps. ").repeated(2);
    // With a title and text that wraps, the content is left-aligned and starts below the title, at
    // y 30 with a height of 110.
    showIn(form, MakeMsgFormInfo(0, "Title", 0, "", longText, "Jotfolio", 2, nullptr));
    EXPECT_TRUE(content->alignment() & Qt::AlignLeft);
    EXPECT_TRUE(content->wordWrap());
    EXPECT_EQ(content->geometry(), QRect(9, 30, 266, 110));
}

TEST(Popup, ALinkClickWithoutButtonsOpensOnlyWebLinksAndFinishesCancelled) {
    struct Case {
        const char* url;
        bool opened;
    };
    // Only http and https links are opened; file: and javascript: are not.
    for (const Case& c : {Case{"https://jotfolio.example/news", true}, Case{"http://jotfolio.example/", true},
                          Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false}}) {
        SCOPED_TRACE(c.url);
        Caller caller;
        THyMsgForm form;
        QList<QUrl> opened;
        // Replaces the real opener, so a link click only records the URL.
        form.MsgForm().SetUrlOpener([&](const QUrl& u) {
            opened << u;
            return true;
        });
        showIn(form, MakeMsgFormInfo(0, "News", 0, c.url, "Read more", "Jotfolio", 2, &caller));
        auto* content = form.MsgForm().findChild<THyLabel*>("lblContent");
        // A popup with a link shows a pointing hand over its content.
        EXPECT_EQ(content->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(content, Qt::LeftButton);
        EXPECT_EQ(opened.size(), c.opened ? 1 : 0);
        EXPECT_FALSE(form.Active());
        // A link click closes the popup as cancelled, so nothing is posted to the caller.
        EXPECT_TRUE(form.MsgForm().MFInfo().Canceled);
    }
}
