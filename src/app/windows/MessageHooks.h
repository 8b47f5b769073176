#pragma once

#include <memory>

class QLabel;
class Session;
class TfrmMain;
class TfrmUpgrade;
class THyMsgText;

// The message line, its popups and the online update window, joined to the main
// window: the line drives the window's "lblMessage" and its close button, a
// confirmed update offer posts task 99, and the window's update hooks open and
// ask the update window. The message tables are saved with the window's save
// timer, when the program quits, and when this goes. Build it after the window
// and before showing it; destroy it before the window.
class MessageParts {
public:
    MessageParts(TfrmMain& window, Session& session);
    ~MessageParts();
    MessageParts(const MessageParts&) = delete;
    MessageParts& operator=(const MessageParts&) = delete;

    THyMsgText& line() { return *FLine; }
    // Null until the first update check.
    TfrmUpgrade* upgrade() { return FUpgrade.get(); }
    void showUpdateWindow();
    void save();

private:
    TfrmMain& FWindow;
    Session& FSession;
    std::unique_ptr<THyMsgText> FLine;
    std::unique_ptr<TfrmUpgrade> FUpgrade;
};
