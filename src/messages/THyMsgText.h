#pragma once

#include "messages/core/MessageList.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>

class QLabel;
class THyMsgForm;

// The message line: drives a label of its owner's (the main window's
// "lblMessage") from the message list in the data folder. Every SwitchInterval
// the next pending message is shown as the line's text, as a popup notice, or as
// an update offer; a click on the line opens its link (http and https only) and
// counts; the owner's close button calls Close(). Up to five popups at once.
//
// The label keeps being the owner's: the line sets its text, hint, font and
// cursor and raises OnMsgAdjustLocation so that the owner can place it again.
class THyMsgText : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxPopups = 5;

    explicit THyMsgText(QLabel& label, QObject* parent = nullptr);
    ~THyMsgText() override;

    // Loads "Msgc.dat" and "Msg.dat" from `userPath` (the data folder), shows the
    // first pending message and starts switching. The number of pending messages.
    int InitData(const QString& sAppName, const QString& sAppPath, const QString& sSkinName,
                 const QString& sUserPath, QObject* callerHandle);
    // Writes both tables when they changed. False with `error` set when one failed.
    bool SaveData(QString* error = nullptr);
    // Hides the shown message for good and stops switching.
    void Close();
    // Replaces the list by a copy of `table`.
    void SetData(const TDataTable& table) { FList.SetData(table); }
    // One switch: the next message (the timer's handler; public for tests).
    void ShowNext();
    // Puts up popup slot 0 to 4 that is free; nothing when all five are busy.
    void ShowMsgForm(int respondMode, const QString& title, int countDown, const QString& url,
                     const QString& content);

    QString Url() const { return FUrl; }
    int ClickCount() const { return FList.ClickCount(); }
    bool MouseIn() const { return FMouseIn; }
    int SwitchInterval() const { return FTimerSwitch.interval(); }
    void SetSwitchInterval(int ms);
    bool SwitchActive() const { return FTimerSwitch.isActive(); }
    int LangId() const { return FLangId; }
    void SetLangId(int id) { FLangId = id; }
    QColor ActiveColor() const { return FActiveColor; }
    void SetActiveColor(const QColor& c) { FActiveColor = c; }
    bool UseActiveColor() const { return FUseActiveColor; }
    void SetUseActiveColor(bool on) { FUseActiveColor = on; }
    MessageList& List() { return FList; }
    THyMsgForm* MsgForm(int slot) const { return FMsgForms[size_t(slot)].get(); }

    std::function<void(THyMsgText* Sender)> OnMsgAdjustLocation;
    // Before an update offer: set `bUpgrade` when sVersion is newer than the program.
    std::function<void(THyMsgText* Sender, const QString& sVersion, bool& bUpgrade)> OnMsgUpgrade;
    // Opens links; the desktop's by default.
    std::function<bool(const QUrl&)> OpenUrl;
    // How a confirmed popup reaches the caller; a HyMsgConfirmEvent by default.
    std::function<void(QObject* caller, int param)> PostToCaller;
    // The screen the popups stack on; the primary screen's by default.
    std::function<QRect()> ScreenRect;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLine(const MessageList::Turn& turn);
    void clearLine();
    void applyLook();
    void click();

    QLabel& FLabel;
    MessageList FList;
    QTimer FTimerSwitch;
    std::array<std::unique_ptr<THyMsgForm>, MaxPopups> FMsgForms;
    QString FAppName;
    QString FAppPath;
    QString FSkinName;
    QPointer<QObject> FCaller;
    QString FUrl;
    QColor FColour; // of the shown message; invalid keeps the owner's
    bool FUnderline = false;
    bool FMouseIn = false;
    bool FPressed = false;
    int FLangId = 2;
    QColor FActiveColor = QColor(Qt::blue);
    bool FUseActiveColor = true;
    QString FOwnerSheet;
    QString FOwnSheet;
};
