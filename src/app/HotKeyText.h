#pragma once

#include <QString>

// Hot-key rows as text, without the GUI library: cell 2 holds the key code (letters and
// digits as their upper-case character code, F1 from 0x70), cell 1 the modifier bits
// 1 Alt, 2 Ctrl, 4 Shift.

// The modifiers as the settings show them before the key: "Ctrl + Alt +".
QString HotKeyModifierText(int modifierBits);
// The whole key as menus and messages show it: "Ctrl+Alt+1", the same text the key's
// QKeySequence gives in its native form.
QString HotKeyText(int keyCode, int modifierBits);
