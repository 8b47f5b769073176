/*
 * Tests the remind-and-confirm dialog in two layers. The first layer covers the pure geometry that
 * RemindConfirmGeometryFor works out from a RemindConfirmLayout and optional text sizes. The
 * second covers the TfrmRemindConfirm form that AdjustLayout places. The RemindConfirmDialog tests
 * run a modal ask and answer it from a zero-delay timer, which fires inside the dialog's own event
 * loop. They also check that one form instance is reused between questions and reset for each
 * layout.
 */
#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "notes/ui/TfrmRemindConfirm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Each case gives a layout and the geometry it must yield. The client height is 53 plus the
// message height, with a negative height counting as zero: 80 gives 133, 120 gives 173, and both 0
// and -5 give 53. Continue sits at 288 when Cancel shows and moves 20 to the left, to 268, when
// Cancel does not.
TEST(RemindConfirmGeometry, ContinueMovesLeftWithoutCancelAndHeightAddsTheButtons) {
    // Positional aggregates in the table fill RemindConfirmLayout in declaration order, and
    // messageHeight comes first. The fourth value picks the message alignment: 2 gives centred, 1
    // gives right, and 9 falls back to left like the two preset layouts.
    const struct {
        RemindConfirmLayout layout;
        int continueLeft, clientHeight;
        Qt::Alignment alignment;
    } cases[] = {
        {RemindConfirmLayout::LockExplanation(), 288, 133, Qt::AlignLeft | Qt::AlignVCenter},
        {RemindConfirmLayout::BackupReminder(), 288, 133, Qt::AlignLeft | Qt::AlignVCenter},
        {{120, false, true, 2, false}, 268, 173, Qt::AlignHCenter | Qt::AlignVCenter},
        {{0, true, true, 1, true}, 288, 53, Qt::AlignRight | Qt::AlignVCenter},
        {{-5, false, false, 9, false}, 268, 53, Qt::AlignLeft | Qt::AlignVCenter},
    };
    // The message height goes out with each failure so that a failing row can be identified.
    for (const auto& c : cases) {
        const RemindConfirmGeometry g = RemindConfirmGeometryFor(c.layout);
        EXPECT_EQ(g.continueLeft, c.continueLeft) << c.layout.messageHeight;
        EXPECT_EQ(g.clientHeight, c.clientHeight) << c.layout.messageHeight;
        EXPECT_EQ(g.messageAlignment, c.alignment) << c.layout.messageHeight;
    }
    // With the default sizes the dialog is 393 wide. Continue is 80 wide and ends at 368, 25 in
    // from the right edge.
    const RemindConfirmGeometry design = RemindConfirmGeometryFor(RemindConfirmLayout::LockExplanation());
    EXPECT_EQ(design.clientWidth, 393);
    EXPECT_EQ(design.cancelLeft, 216);
    EXPECT_EQ(design.checkWidth, 193);
    const RemindConfirmLayout backup = RemindConfirmLayout::BackupReminder();
    EXPECT_FALSE(backup.checkShown);
    EXPECT_FALSE(backup.checked);
    EXPECT_TRUE(backup.cancelShown);
    EXPECT_TRUE(RemindConfirmLayout::LockExplanation().checkShown);
}

TEST(RemindConfirmGeometry, LongerTextsWidenTheButtonsLeftwardsAndTheDialogWhenTheBoxNeedsIt) {
    // The three sizes are the Continue width, the Cancel width and the check box width. 120 + 90 +
    // 250 replace the design widths, and the Cancel width comes back unchanged as cancelWidth.
    const RemindConfirmSizes longTexts{120, 90, 250};
    const RemindConfirmGeometry lock =
        RemindConfirmGeometryFor(RemindConfirmLayout::LockExplanation(), longTexts);
    // Box 9..259 plus a gap pushes the buttons (Cancel at 146) 125 to the right.
    EXPECT_EQ(lock.clientWidth, 518);
    // The check box runs from 9 to 259, so with the 12-pixel gap Cancel cannot start before 271.
    // That is 125 past 146, so the dialog grows from 393 to 518.
    EXPECT_EQ(lock.cancelLeft, 271);
    EXPECT_EQ(lock.cancelWidth, 90);
    // Continue starts at 373, which is 518 - 25 - 120. Cancel starts at 271, which is 373 - 12 -
    // 90.
    EXPECT_EQ(lock.continueLeft, 373);
    EXPECT_EQ(lock.continueLeft + lock.continueWidth, lock.clientWidth - 25);

    // The backup layout has no check box, so nothing forces the dialog wider. The buttons still
    // grow leftwards from the fixed right margin: 393 - 25 - 120 gives 248, and 248 - 12 - 90
    // gives 146.
    const RemindConfirmGeometry backup =
        RemindConfirmGeometryFor(RemindConfirmLayout::BackupReminder(), longTexts);
    EXPECT_EQ(backup.clientWidth, 393);
    EXPECT_EQ(backup.continueLeft, 248);
    EXPECT_EQ(backup.cancelLeft, 146);
}

// Every test here needs the English interface texts loaded before a form reads its captions.
class RemindConfirmTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(texts.Load(LangEnglish)); }
    // Controls are found by object name, so a renamed control makes the lookup return null.
    template <class T> T* child(QWidget* form, const char* name) {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    InterfaceTexts texts;
};

// The form is built without being shown, laid out, and then shown, so that isVisible reflects the
// layout's choices.
TEST_F(RemindConfirmTest, AdjustLayoutPlacesTheControlsForBothLayouts) {
    TfrmRemindConfirm form(texts, false);
    form.AdjustLayout(RemindConfirmLayout::LockExplanation());
    form.show();
    EXPECT_EQ(form.height(), 133);
    // The message panel takes the 80 pixels that make up the difference between 133 and the
    // 53-pixel base.
    EXPECT_EQ(child<QWidget>(&form, "pnlMsg")->height(), 80);
    EXPECT_TRUE(child<QCheckBox>(&form, "chkNotRemind")->isVisible());
    EXPECT_TRUE(child<QPushButton>(&form, "btnCancel")->isVisible());
    // Continue ends 25 pixels in from the right edge (288 + 80 of 393), wider texts or not.
    EXPECT_EQ(child<QPushButton>(&form, "btnContinue")->geometry().right() + 1, form.width() - 25);
    EXPECT_EQ(child<QCheckBox>(&form, "chkNotRemind")->text(), texts.GetLangText(12, 57));
    EXPECT_EQ(form.windowTitle(), texts.GetLangText(12, 1));

    // The box is ticked before the switch to show that applying a layout with a hidden box also
    // clears it, so notRemind cannot carry over.
    child<QCheckBox>(&form, "chkNotRemind")->setChecked(true);
    form.AdjustLayout(RemindConfirmLayout::BackupReminder());
    EXPECT_FALSE(child<QCheckBox>(&form, "chkNotRemind")->isVisible());
    EXPECT_FALSE(child<QCheckBox>(&form, "chkNotRemind")->isChecked());
    EXPECT_FALSE(form.notRemind());
    EXPECT_EQ(child<QLabel>(&form, "lblMsg")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    // The overload takes the layout's five values directly. Here Cancel hides, Continue ends 45 in
    // from the edge (268 + 80 of 393), and the height is 53 + 60.
    form.AdjustLayout(60, false, true, 2, false);
    EXPECT_FALSE(child<QPushButton>(&form, "btnCancel")->isVisible());
    EXPECT_EQ(child<QPushButton>(&form, "btnContinue")->geometry().right() + 1, form.width() - 45);
    EXPECT_EQ(form.height(), 113);
}

// The dialog creates its form lazily, so form() is still null before the first ask.
TEST_F(RemindConfirmTest, AskShowsTheMessageAndReportsTheAnswer) {
    RemindConfirmDialog dialog(texts, false);
    EXPECT_EQ(dialog.form(), nullptr);
    QString shown;
    bool continueFocused = false;
    // The answer lambda returns at once, while the timer callback runs later inside ask's modal
    // loop. For that reason button and tick are copied into it, and only the test's locals are
    // captured by reference.
    const auto answer = [&](const char* button, bool tick) {
        QTimer::singleShot(0, [&, button, tick] {
            TfrmRemindConfirm* form = dialog.form();
            shown = child<QLabel>(form, "lblMsg")->text();
            // This records whether Continue holds the focus when the form opens, which the test
            // then expects.
            continueFocused = form->focusWidget() == child<QPushButton>(form, "btnContinue");
            if (tick)
                child<QCheckBox>(form, "chkNotRemind")->setChecked(true);
            QTest::mouseClick(child<QPushButton>(form, button), Qt::LeftButton);
        });
    };

    answer("btnContinue", true);
    // ask blocks until the scheduled click closes the form, then reports both the button and the
    // box state.
    RemindConfirmResult result = dialog.ask(RemindConfirmLayout::LockExplanation(), "Locking explained");
    EXPECT_TRUE(result.accepted);
    EXPECT_TRUE(result.notRemind);
    EXPECT_EQ(shown, "Locking explained");
    EXPECT_TRUE(continueFocused);

    // The same instance comes back, laid out again: the box is clear and hidden.
    TfrmRemindConfirm* first = dialog.form();
    answer("btnCancel", false);
    // The second ask reuses the first form. Since the backup layout hides and clears the box,
    // notRemind is false even though it was ticked the last time.
    result = dialog.ask(RemindConfirmLayout::BackupReminder(), "Back up now?");
    EXPECT_EQ(dialog.form(), first);
    EXPECT_FALSE(result.accepted);
    EXPECT_FALSE(result.notRemind);
    EXPECT_EQ(shown, "Back up now?");
}

TEST_F(RemindConfirmTest, EnterContinues) {
    RemindConfirmDialog dialog(texts, false);
    // Return reaches the form with no click at all, and the answer is still accepted.
    QTimer::singleShot(0, [&] { QTest::keyClick(dialog.form(), Qt::Key_Return); });
    EXPECT_TRUE(dialog.ask(RemindConfirmLayout::BackupReminder(), "x").accepted);
}

} // namespace
