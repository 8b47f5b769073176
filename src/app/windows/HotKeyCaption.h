#pragma once

#include "app/HotKeyText.h"

#include <QKeySequence>
#include <QString>

class InterfaceTexts;
class QAction;
class TDataTable;

// Qt key for a hot-key row: cell 2 holds the key code (letters and digits as their
// upper-case character code, F1 from 0x70), cell 1 the modifier bits 1 Alt, 2 Ctrl, 4 Shift.
QKeySequence HotKeySequence(int keyCode, int modifierBits);

// Caption of a menu item with its global hot key: when row `hotKey` of `hotKeys` is
// enabled (cell 0) the item shows the key as its shortcut, otherwise the caption gets
// four spaces and "[" + language text 12/105 + "]" and no shortcut.
void SetHotKeyMenuCaption(QAction* item, const QString& caption, int hotKey, TDataTable* hotKeys,
                          const InterfaceTexts& texts);
