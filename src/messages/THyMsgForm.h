#pragma once

#include "messages/core/MsgFormInfo.h"

#include <QEvent>
#include <QObject>
#include <functional>
#include <memory>

class TfrmMsg;

// What a confirmed popup posts to its caller: `param` is the record's SendToCaller.
class HyMsgConfirmEvent : public QEvent {
public:
    explicit HyMsgConfirmEvent(int param) : QEvent(eventType()), FParam(param) {}
    static QEvent::Type eventType();
    int param() const { return FParam; }

private:
    int FParam;
};

// Owns one popup window: places it, shows and hides it, and when the popup is
// finished hides it and, for a confirmed request with a caller, tells the caller
// through a queued event, so the caller never runs inside the popup's click.
class THyMsgForm : public QObject {
    Q_OBJECT
public:
    explicit THyMsgForm(QObject* parent = nullptr);
    ~THyMsgForm() override;

    TfrmMsg& MsgForm() const { return *FMsgForm; }
    bool Active() const { return FActive; }
    void SetActive(bool active);
    int FormWidth() const;
    int FormHeight() const;
    // Topmost at that rectangle, without taking the focus.
    void SetFormPosition(int left, int top, int width, int height);
    void SetLangId(int id);

    // Posts the notice; by default a HyMsgConfirmEvent to the caller.
    std::function<void(QObject* caller, int param)> PostToCaller;
    std::function<void(THyMsgForm* Sender)> OnMsgFormClick; // kept for callers; not raised here

private:
    void onFinished();

    std::unique_ptr<TfrmMsg> FMsgForm;
    bool FActive = false;
};
