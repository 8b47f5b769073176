/*
 * Turns a stored hot-key row into a Qt key sequence and uses it to label menu items. Items whose
 * hot key is off lose their shortcut and get a disabled note.
 */
#include "app/windows/HotKeyCaption.h"

#include "config/InterfaceTexts.h"
#include "config/Texts.h"
#include "store/TDataTable.h"

#include <QAction>

QKeySequence HotKeySequence(int keyCode, int modifierBits) {
    int key = keyCode;
    // Codes 0x70 to 0x87 become F1 to F24, so 0x71 gives Qt::Key_F2. Any other code is used
    // directly as the Qt key.
    if (keyCode >= 0x70 && keyCode <= 0x87)
        key = Qt::Key_F1 + (keyCode - 0x70);
    Qt::KeyboardModifiers modifiers;
    // modifierBits 6 gives Ctrl+Shift, and 1 alone gives Alt.
    if (modifierBits & 2)
        modifiers |= Qt::ControlModifier;
    if (modifierBits & 4)
        modifiers |= Qt::ShiftModifier;
    if (modifierBits & 1)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

void SetHotKeyMenuCaption(QAction* item, const QString& caption, int hotKey, TDataTable* hotKeys,
                          const InterfaceTexts& texts) {
    item->setText(caption);
    bool enabled = false;
    int keyCode = 0;
    int modifiers = 0;
    try {
        // A null table or an out-of-range index leaves the item disabled.
        if (hotKeys && hotKey >= 0 && hotKey < hotKeys->ItemCount()) {
            TRow* row = hotKeys->Items(hotKey);
            if (row->ItemCount() >= 3 && row->Items(0)->AsBool()) {
                keyCode = row->Items(2)->Value();
                modifiers = row->Items(1)->Value();
                // A key code of 0 counts as off even when cell 0 is set.
                enabled = keyCode > 0;
            }
        }
    } catch (const ConvertError&) {
        enabled = false; // a damaged row shows as disabled
    }
    if (enabled) {
        item->setShortcut(HotKeySequence(keyCode, modifiers));
    } else {
        // Clearing the shortcut removes any key a previous call had set on the item.
        item->setShortcut(QKeySequence());
        item->setText(caption + QStringLiteral("    [") + texts.GetLangText(Texts::HotKeyDisabled) +
                      QLatin1Char(']'));
    }
}
