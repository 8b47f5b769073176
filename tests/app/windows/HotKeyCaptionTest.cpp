#include "app/windows/HotKeyCaption.h"

#include <QList>
#include <gtest/gtest.h>

// The window-free code writes a hot key without the GUI library; menus show the text
// of its QKeySequence. Both must agree on every key a hot-key row can hold.
TEST(HotKeyText, AgreesWithTheMenuShortcut) {
    QList<int> keys = {'[', '\\', ']', 0x20, 0x70, 0x7B, 0x87};
    for (int key = 'A'; key <= 'Z'; ++key)
        keys << key;
    for (int key = '0'; key <= '9'; ++key)
        keys << key;
    for (int key : keys)
        for (int modifiers = 0; modifiers < 8; ++modifiers)
            EXPECT_EQ(HotKeyText(key, modifiers),
                      HotKeySequence(key, modifiers).toString(QKeySequence::NativeText))
                << "key " << key << ", modifiers " << modifiers;
    EXPECT_EQ(HotKeyText(0x70, 7), "Ctrl+Alt+Shift+F1");
    EXPECT_EQ(HotKeyModifierText(7), "Ctrl + Alt + Shift +");
}
