#include "messages/THyMsgForm.h"

#include "messages/TfrmMsg.h"

#include <QCoreApplication>
#include <QPointer>

QEvent::Type HyMsgConfirmEvent::eventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

THyMsgForm::THyMsgForm(QObject* parent) : QObject(parent), FMsgForm(std::make_unique<TfrmMsg>()) {
    FMsgForm->OnTimerEnd = [this](TfrmMsg*) { onFinished(); };
    PostToCaller = [](QObject* caller, int param) {
        QCoreApplication::postEvent(caller, new HyMsgConfirmEvent(param));
    };
}

THyMsgForm::~THyMsgForm() {
    FMsgForm->OnTimerEnd = nullptr;
    FMsgForm->hide();
}

void THyMsgForm::SetActive(bool active) {
    if (active == FActive)
        return;
    FActive = active;
    if (active)
        FMsgForm->show();
    else
        FMsgForm->hide();
}

// The client size: the frame is known only once a window has been shown, and every
// slot must stack by the same measure.
int THyMsgForm::FormWidth() const {
    return FMsgForm->width();
}

int THyMsgForm::FormHeight() const {
    return FMsgForm->height();
}

void THyMsgForm::SetFormPosition(int left, int top, int width, int height) {
    Q_UNUSED(width);
    Q_UNUSED(height); // the popup keeps its fixed size
    FMsgForm->move(left, top);
    FMsgForm->raise();
}

void THyMsgForm::SetLangId(int id) {
    FMsgForm->SetLangId(id);
}

void THyMsgForm::onFinished() {
    SetActive(false);
    const tagHyMsgFormInfo& info = FMsgForm->MFInfo();
    if (info.Msg == MsgFormRequest && info.CallerHandle && !info.Canceled && PostToCaller)
        PostToCaller(info.CallerHandle, info.SendToCaller);
}
