/*
 * Tests the hook that routes Enter and the arrow keys to the notes list. DecideKeyHook picks an
 * action from the key and whether the list has the focus. NotesKeyHook applies that action to the
 * NotesListKeys it was given: it swallows a handled key and otherwise lets the key reach the
 * focused widget. FakeList records each call made to it, and KeyTarget records each key that gets
 * through.
 */
#include "app/windows/NotesKeyHook.h"

#include "notes/ui/NotesPageEntry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class FakeList : public NotesListKeys {
public:
    bool focus = true;
    bool usesUpDown = true;
    QStringList calls;
    bool ListHasFocus() const override { return focus; }
    void NavigateCurrent() override { calls << "navigate"; }
    // Records the call and returns usesUpDown, which tells the hook whether the list used the key.
    bool UpDown(bool up) override {
        calls << (up ? "up" : "down");
        return usesUpDown;
    }
};

// Counts the keys that reach it.
class KeyTarget : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        keys << event->key();
        event->accept();
    }
};

TEST(KeyHookDecision, EnterNeedsTheListFocusArrowsAlwaysAsk) {
    using A = KeyHookAction;
    const struct {
        int key;
        bool focus;
        A action;
    } cases[] = {
        {Qt::Key_Return, true, A::NavigateCurrent},
        {Qt::Key_Enter, true, A::NavigateCurrent},
        {Qt::Key_Return, false, A::None},
        {Qt::Key_Up, false, A::UpDown},
        {Qt::Key_Down, true, A::UpDown},
        {Qt::Key_Left, true, A::None},
        {Qt::Key_Space, true, A::None},
        {Qt::Key_PageDown, true, A::None},
    };
    // Return and Enter open the current note only while the list has the focus. Up and Down ask
    // the list with or without the focus. Left, Space and PageDown are left alone.
    for (const auto& c : cases)
        EXPECT_EQ(DecideKeyHook(c.key, c.focus), c.action) << c.key << c.focus;
}

class KeyHookTest : public testing::Test {
protected:
    void SetUp() override {
        // The target is shown and focused so that QTest key clicks are delivered to it.
        hook.setList(&list);
        target.show();
        target.setFocus();
    }

    FakeList list;
    NotesKeyHook hook;
    KeyTarget target;
};

TEST_F(KeyHookTest, EnterOpensTheNoteOnlyWhileTheListHasTheFocus) {
    QTest::keyClick(&target, Qt::Key_Return);
    EXPECT_EQ(list.calls, QStringList{"navigate"});
    // A handled key never reaches the target.
    EXPECT_TRUE(target.keys.isEmpty()); // handled

    list.focus = false;
    QTest::keyClick(&target, Qt::Key_Return);
    EXPECT_EQ(list.calls, QStringList{"navigate"});
    EXPECT_EQ(target.keys, QList<int>{Qt::Key_Return});
}

TEST_F(KeyHookTest, ArrowsGoToTheListWhichSaysWhetherTheyWereUsed) {
    QTest::keyClick(&target, Qt::Key_Up);
    QTest::keyClick(&target, Qt::Key_Down);
    EXPECT_EQ(list.calls, (QStringList{"up", "down"}));
    EXPECT_TRUE(target.keys.isEmpty());

    list.usesUpDown = false;
    QTest::keyClick(&target, Qt::Key_Down);
    // When the list declines the arrow, it is asked only once and the key then reaches the target.
    EXPECT_EQ(list.calls.size(), 3); // asked once, not again while the key propagates
    EXPECT_EQ(target.keys, QList<int>{Qt::Key_Down});

    QTest::keyClick(&target, Qt::Key_A);
    // A key the hook does not act on leaves the list untouched.
    EXPECT_EQ(list.calls.size(), 3);
}

TEST_F(KeyHookTest, WithoutAListEveryKeyPasses) {
    // With no list set, the hook passes every key on.
    hook.setList(nullptr);
    QTest::keyClick(&target, Qt::Key_Return);
    QTest::keyClick(&target, Qt::Key_Up);
    EXPECT_EQ(target.keys, (QList<int>{Qt::Key_Return, Qt::Key_Up}));
}

} // namespace
