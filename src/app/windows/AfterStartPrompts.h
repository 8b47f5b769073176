#pragma once

class TfrmMain;
class QWidget;
class QString;

// The prompts a short while after the window first shows: the backup reminder,
// the one-time donation notice, the hot-key conflicts, and hiding to the tray
// when started with the session.
class AfterStartPrompts {
public:
    explicit AfterStartPrompts(TfrmMain& window) : W(window) {}

    void run();

private:
    TfrmMain& W;
};

// The one-time notice of the Chinese interface; its texts are not in the language table.
void ShowDonationPrompt(QWidget* parent, const QString& title);
