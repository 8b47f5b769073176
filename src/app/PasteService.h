#pragma once

#include "platform/Platform.h"

#include <QString>

class NotesActionsView;
class Session;

// The one way a text goes into the program the user came from: it is put on the
// clipboard, the window steps aside until another window has the focus, and the
// paste keys that program takes are sent. Keys are never sent into our own window:
// when the focus does not leave it, or no keys can be sent, the text stays on the
// clipboard and the status line asks the user to paste. The UI thread only.
class PasteService {
public:
    enum class Result { Pasted, OnClipboard };
    // How long the focus may take to leave our window, and how often it is looked at.
    static constexpr int FocusWaitMs = 1500;
    static constexpr int FocusPollMs = 20;
    // After the focus arrived: a moment for the program to take up its keyboard.
    static constexpr int SettleMs = 100;
    // Before a docked window comes back.
    static constexpr int DockReturnWaitMs = 500;

    PasteService(Session& session, NotesActionsView& view);

    // `secret`: a locked note's text, put on the clipboard marked and not for long.
    Result PasteText(const QString& text, bool secret = false);

private:
    Result leftOnClipboard(Platform::PasteKeys keys);

    Session& FSession;
    NotesActionsView& FView;
};

// The paste-keys setting: "auto" (terminals get Ctrl+Shift+V, every other program
// Ctrl+V), or always one of "ctrl+v", "ctrl+shift+v", "shift+insert". Unknown
// values count as "auto".
Platform::PasteKeys ChoosePasteKeys(const QString& setting, const QString& appId);
// Whether a window class or app id is a terminal's, which takes Ctrl+Shift+V.
bool IsTerminalAppId(const QString& appId);
