/*
 * Makes small decisions for the main window, each from its arguments alone. They cover what the
 * close button and a tray click do, the tray tooltip, which status label a module writes to, which
 * status texts clear themselves, the Chinese font and offset, and the window opacity.
 */
#include "app/WindowRules.h"

#include "config/Config.h"
#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "config/Texts.h"

#include <QtGlobal>

CloseAction CloseButtonAction(bool docking, bool trayAvailable) {
    if (docking)
        return CloseAction::Exit;
    return trayAvailable ? CloseAction::HideToTray : CloseAction::Minimise;
}

TrayClick TrayClickAction(bool windowVisible, bool minimised, bool active) {
    if (!windowVisible || minimised)
        return TrayClick::Show;
    return active ? TrayClick::Hide : TrayClick::Raise;
}

QString TrayToolTip(const QString& title, bool watching, const QString& watchingText) {
    return watching ? title + QStringLiteral(" (") + watchingText + u')' : title;
}

QString StatusLabelName(int module, int line) {
    QString name;
    if (module == mnText)
        name = QStringLiteral("lblStateText");
    else if (module == mnImage)
        name = QStringLiteral("lblStateImage");
    else
        return QString();
    return line == 1 ? name : name + QLatin1Char('2');
}

bool IsTransientStatus(const QString& text, const InterfaceTexts& texts) {
    return !text.isEmpty() && (text == texts.GetLangText(Texts::NoteTextCopied) ||
                               text == texts.GetLangText(Texts::CaptionCopied));
}

bool UsesChineseFont(int language) {
    return language == LangChinese;
}

int StatusLineOffset(int language) {
    return language == LangChinese ? -1 : 0;
}

double WindowOpacity(bool transparency, int alpha) {
    if (!transparency)
        return 1.0;
    // Below this the window can no longer be found to switch transparency off again.
    constexpr int minimumAlpha = 40;
    // Alpha is clamped to 40..255: alpha 20 gives 40/255 ≈ 0.157, and alpha 300 gives 1.0.
    return qBound(minimumAlpha, alpha, 255) / 255.0;
}
