#pragma once

#include "messages/core/MsgFormInfo.h"

#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class THyLabel;

// One popup notice: a title and a content that may carry a link, an optional
// countdown and Cancel or Confirm/Cancel. Filled whole by SetInfo(); finished by
// a button, the countdown, closing, or a click on its link when it has no
// buttons. OnTimerEnd tells the owner, which hides it.
class TfrmMsg : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMsg(QWidget* parent = nullptr);

    // Copies and shows the record (the texts cut to their lengths).
    void SetInfo(const tagHyMsgFormInfo& info);
    const tagHyMsgFormInfo& MFInfo() const { return FInfo; }
    int CountDown() const { return FCountDown; }
    // Chinese interface: the form and its buttons take the Chinese font.
    void SetLangId(int id);
    // Link opener for both labels; the desktop's by default.
    void SetUrlOpener(std::function<bool(const QUrl&)> opener);

    // One countdown step; public so tests can step without waiting.
    void TimerStep();

    std::function<void(TfrmMsg* Sender)> OnTimerEnd;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(bool cancelled);

    tagHyMsgFormInfo FInfo;
    int FCountDown = 0;
    THyLabel* FTitle;
    THyLabel* FContent;
    QLabel* FTimelapse;
    QPushButton* FConfirm;
    QPushButton* FCancel;
    QTimer Timer1;
};
