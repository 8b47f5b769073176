/*
 * Checks the popup helpers on their own, without a window: MakeMsgFormInfo's defaults and
 * clipping, MsgFormPlace stacking, LayOutMsgForm geometry for each title and respond mode,
 * MsgFormClosable, ColorName and CountDownText.
 */
#include "messages/core/MsgFormInfo.h"

#include <QObject>
#include <gtest/gtest.h>

TEST(MsgFormInfo, RecordOfShowMsgFormFillsButtonsAndCallerOnlyForConfirm) {
    QObject caller;
    const tagHyMsgFormInfo confirm =
        MakeMsgFormInfo(2, "Title", 0, "https://a.example/", "Body", "Jotfolio", 2, &caller);
    // Respond mode 2 fills the button texts, keeps the caller with SendToCaller 99, and sets the
    // content layout, font size and a 1000 ms timer.
    EXPECT_EQ(confirm.Msg, MsgFormRequest);
    EXPECT_EQ(confirm.sCaption, "Jotfolio");
    EXPECT_EQ(confirm.sConfirm, "OK");
    EXPECT_EQ(confirm.sCancel, "Cancel");
    EXPECT_EQ(confirm.CallerHandle, &caller);
    EXPECT_EQ(confirm.SendToCaller, 99);
    EXPECT_EQ(confirm.ContentLayout, 1);
    EXPECT_EQ(confirm.ContentFontSize, 9);
    EXPECT_EQ(confirm.TimerInterval, 1000);
    EXPECT_FALSE(confirm.Canceled);

    // With 0 as the seventh argument instead of 2, the buttons get the Chinese texts.
    const tagHyMsgFormInfo chinese = MakeMsgFormInfo(2, "", 0, "", "", "", 0, &caller);
    EXPECT_EQ(chinese.sConfirm, QStringLiteral("确 定"));
    EXPECT_EQ(chinese.sCancel, QStringLiteral("取 消"));

    // Modes 0 and 1 drop the caller and the button texts even when a caller is passed, but keep
    // the countdown.
    for (int mode : {0, 1}) {
        const tagHyMsgFormInfo plain = MakeMsgFormInfo(mode, "T", 5, "", "C", "App", 2, &caller);
        EXPECT_EQ(plain.CallerHandle, nullptr) << mode;
        EXPECT_EQ(plain.SendToCaller, 0) << mode;
        EXPECT_TRUE(plain.sConfirm.isEmpty() && plain.sCancel.isEmpty()) << mode;
        EXPECT_EQ(plain.CountDown, 5) << mode;
    }
}

TEST(MsgFormInfo, TextsAreCutToTheirFieldLengths) {
    const QString longText(400, u'x');
    // The arguments are mode, title, countdown, URL, content and caption, and each text is cut to
    // its field: 50, 100, 255 and 30 characters.
    const tagHyMsgFormInfo info = MakeMsgFormInfo(2, longText, 0, longText, longText, longText, 2, nullptr);
    EXPECT_EQ(info.sCaption.size(), 30);
    EXPECT_EQ(info.sTitle.size(), 50);
    EXPECT_EQ(info.sContent.size(), 255);
    EXPECT_EQ(info.sUrl.size(), 100);

    tagHyMsgFormInfo buttons;
    buttons.sConfirm = buttons.sCancel = longText;
    // Clipped returns the record with each button text cut to 10 characters.
    EXPECT_EQ(buttons.Clipped().sConfirm.size(), 10);
    EXPECT_EQ(buttons.Clipped().sCancel.size(), 10);
}

TEST(MsgFormInfo, PopupsStackUpAndLeftFromTheBottomRight) {
    const QRect screen(0, 0, 1280, 800);
    const QSize form(290, 190);
    for (int slot = 0; slot < 5; ++slot) {
        // For slot 2: left 1280 - 290 - 100 - 10 = 880, top 800 - 190 - 60 - 35 = 515.
        const QRect r = MsgFormPlace(slot, screen, form);
        EXPECT_EQ(r.left(), 1280 - 290 - 50 * slot - 10) << slot;
        EXPECT_EQ(r.top(), 800 - 190 - 30 * slot - 35) << slot;
        EXPECT_EQ(r.size(), form);
    }
    // A screen that does not start at the origin keeps the same corner.
    EXPECT_EQ(MsgFormPlace(0, QRect(1280, 0, 1024, 768), form).left(), 1280 + 1024 - 290 - 10);
}

TEST(MsgFormInfo, LayoutFollowsTitleAndButtons) {
    struct Case {
        const char* title;
        int mode;
        QRect content;
        bool confirm, cancel;
        QRect cancelRect;
    };
    // A title moves the content from y 7 to y 30. Buttons take 33 px of height (135 to 102, 110 to
    // 77). Cancel alone is centred at x 93 with width 95; with Confirm beside it, it moves to x
    // 154 with width 70.
    const Case cases[] = {
        {"T", 0, QRect(9, 30, 266, 110), false, false, QRect()},
        {"T", 1, QRect(9, 30, 266, 77), false, true, QRect(93, 120, 95, 23)},
        {"T", 2, QRect(9, 30, 266, 77), true, true, QRect(154, 120, 70, 23)},
        {"", 0, QRect(9, 7, 266, 135), false, false, QRect()},
        {"", 1, QRect(9, 7, 266, 102), false, true, QRect(93, 120, 95, 23)},
        {"", 2, QRect(9, 7, 266, 102), true, true, QRect(154, 120, 70, 23)},
    };
    for (const Case& c : cases) {
        tagHyMsgFormInfo info;
        info.sTitle = c.title;
        info.RespondMode = quint8(c.mode);
        const MsgFormLayout l = LayOutMsgForm(info, true);
        SCOPED_TRACE(testing::Message() << "title '" << c.title << "' mode " << c.mode);
        EXPECT_EQ(l.titleVisible, *c.title != 0);
        EXPECT_EQ(l.content, c.content);
        EXPECT_EQ(l.confirmVisible, c.confirm);
        EXPECT_EQ(l.cancelVisible, c.cancel);
        // Only mode 1, Cancel alone, refuses the frame's close.
        EXPECT_EQ(MsgFormClosable(info), c.mode != 1);
        if (c.cancel) {
            EXPECT_EQ(l.cancel, c.cancelRect);
        }
    }
}

TEST(MsgFormInfo, ColourNumbersAreBlueGreenRedAndCountdownShowsUpToSixty) {
    // The number's low byte is red, so 0x123456 becomes "#563412". Zero and negative numbers give
    // no colour.
    EXPECT_EQ(ColorName(0x0000FF), "#ff0000");
    EXPECT_EQ(ColorName(0xFF0000), "#0000ff");
    EXPECT_EQ(ColorName(0x123456), "#563412");
    EXPECT_TRUE(ColorName(0).isEmpty());
    EXPECT_TRUE(ColorName(-5).isEmpty());

    // A countdown is shown as "( n )" only up to 60; above that there is no text.
    EXPECT_EQ(CountDownText(60), "( 60 )");
    EXPECT_EQ(CountDownText(1), "( 1 )");
    EXPECT_TRUE(CountDownText(61).isEmpty());
}
