/*
 * Turns hot-key modifier bits and key codes into display text, one form spaced for the settings
 * and one matching QKeySequence's native text.
 */
#include "app/HotKeyText.h"

#include <QCoreApplication>

QString HotKeyModifierText(int modifierBits) {
    QString text;
    if (modifierBits & 2)
        text += QStringLiteral("Ctrl + ");
    if (modifierBits & 1)
        text += QStringLiteral("Alt + ");
    if (modifierBits & 4)
        text += QStringLiteral("Shift + ");
    // trimmed drops the last trailing space, so bits 3 give "Ctrl + Alt +".
    return text.trimmed();
}

QString HotKeyText(int keyCode, int modifierBits) {
    // Names and order as QKeySequence writes them, translated through the same context.
    QString text;
    if (modifierBits & 2)
        text += QCoreApplication::translate("QShortcut", "Ctrl") + u'+';
    if (modifierBits & 1)
        text += QCoreApplication::translate("QShortcut", "Alt") + u'+';
    if (modifierBits & 4)
        text += QCoreApplication::translate("QShortcut", "Shift") + u'+';
    // 0x70 to 0x87 are F1 to F24, so 0x72 gives F3.
    if (keyCode >= 0x70 && keyCode <= 0x87)
        return text + QCoreApplication::translate("QShortcut", "F%1").arg(keyCode - 0x70 + 1);
    if (keyCode == 0x20)
        return text + QCoreApplication::translate("QShortcut", "Space");
    // Other codes in the 16-bit range show as their character in upper case; 0, negative or larger
    // codes give the modifiers alone.
    if (keyCode > 0 && keyCode < 0x10000)
        return text + QString(QChar(char16_t(keyCode))).toUpper();
    return text;
}
