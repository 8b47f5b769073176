#pragma once

#include <QString>

class InterfaceTexts;

// Small decisions of the main window, kept apart from the widgets so that tests can
// drive them without a window.

// What the title bar's close button does. Without a tray to come back from, a hidden
// window could not be reached again, so it minimises instead.
enum class CloseAction { HideToTray, Minimise, Exit };
CloseAction CloseButtonAction(bool docking, bool trayAvailable);

// A click on the tray icon: show the window when it is hidden or minimised, hide it when
// it is the active window (the second click), otherwise bring it to the front.
enum class TrayClick { Show, Raise, Hide };
TrayClick TrayClickAction(bool windowVisible, bool minimised, bool active);

// The tray icon's tooltip: the title and, while it watches, that the clipboard is watched.
QString TrayToolTip(const QString& title, bool watching, const QString& watchingText);

// The status label a module's text goes to (line 1 or any other line); empty for a
// module without status labels.
QString StatusLabelName(int module, int line);

// The second status line clears itself after a while only for the two passing texts
// (7/2 and 7/3); anything else stays until replaced.
bool IsTransientStatus(const QString& text, const InterfaceTexts& texts);

// The Chinese interface draws every window with one CJK font at 9 points.
bool UsesChineseFont(int language);
// Vertical nudge of the status line and the message line: -1 for the Chinese interface.
int StatusLineOffset(int language);

// The window's opacity from properties 8 (transparency on) and 9 (alpha 0..255); a
// window never becomes fully invisible, whatever the alpha says.
double WindowOpacity(bool transparency, int alpha);
