#pragma once

#include <QKeySequence>
#include <QString>

class InterfaceTexts;
class QAction;
class TDataTable;

// Qt key for a hot-key row: cell 2 holds the key code (letters and digits as their
// upper-case character code, F1 from 0x70), cell 1 the modifier bits 1 Alt, 2 Ctrl, 4 Shift.
QKeySequence HotKeySequence(int keyCode, int modifierBits);

// The modifiers of a hot-key row as the settings show them before the key: "Ctrl + Alt +".
QString HotKeyModifierText(int modifierBits);
// The whole key as menus and messages show it: "Ctrl+Alt+1".
QString HotKeyText(int keyCode, int modifierBits);

// Caption of a menu item with its global hot key: when row `hotKey` of `hotKeys` is
// enabled (cell 0) the item shows the key as its shortcut, otherwise the caption gets
// four spaces and "[" + language text 12/105 + "]" and no shortcut.
void SetHotKeyMenuCaption(QAction* item, const QString& caption, int hotKey, TDataTable* hotKeys,
                          const InterfaceTexts& texts);
