/*
 * A tool button that, while the pointer rests on it, fires a callback up to TriggerCount times,
 * once per timer tick. Entering the button starts the timer. A tick that finds the pointer
 * elsewhere ends the hover itself. hoverStarts and hoverEnds share FEntered, so repeated enter or
 * leave events run their callbacks once per hover.
 */
#include "controls/THySpeedButton.h"

#include <QApplication>
#include <QPainter>

THySpeedButton::THySpeedButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("HySpeedButton"));
    setAutoRaise(true);
    FTimer.setInterval(100);
    connect(&FTimer, &QTimer::timeout, this, &THySpeedButton::Tick);
}

void THySpeedButton::SetColor(const QColor& color) {
    FColor = color;
    update();
}

bool THySpeedButton::underCursor() const {
    return QApplication::widgetAt(QCursor::pos()) == this;
}

void THySpeedButton::enterEvent(QEnterEvent* event) {
    QToolButton::enterEvent(event);
    hoverStarts();
}

void THySpeedButton::leaveEvent(QEvent* event) {
    QToolButton::leaveEvent(event);
    hoverEnds();
}

void THySpeedButton::hoverStarts() {
    if (FEntered)
        return;
    FEntered = true;
    if (OnMouseEnter)
        OnMouseEnter(this);
    // The trigger count and flag start over on every hover, so each new hover can fire
    // TriggerCount times again.
    FTriggering = false;
    FTriggersDone = 0;
    if (FTriggerCount > 0) {
        FTriggering = true;
        if (OnTriggerStart)
            OnTriggerStart(this, FTriggering);
    }
    FTimer.start();
}

void THySpeedButton::hoverEnds() {
    FTimer.stop();
    if (!FEntered)
        return;
    FEntered = false;
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void THySpeedButton::Tick() {
    if (!underCursor()) {
        FTimer.stop();
        if (isEnabled())
            hoverEnds();
        return;
    }
    // With TriggerCount 3 and a 100 ms interval, triggers fall near 100, 200 and 300 ms. Later
    // ticks only watch for the pointer leaving.
    if (!isEnabled() || FTriggersDone >= FTriggerCount)
        return;
    ++FTriggersDone;
    if (FSimulateClick) {
        // An auto-exclusive button is not toggled here, so a checked member of a group is not
        // unchecked.
        if (isCheckable() && !autoExclusive())
            setChecked(!isChecked());
        emit clicked(isChecked());
    }
    if (FTriggering && OnTimerTrigger)
        OnTimerTrigger(this);
}

void THySpeedButton::paintEvent(QPaintEvent* event) {
    if (FColor.isValid()) {
        QPainter p(this);
        p.fillRect(rect(), FColor);
    }
    QToolButton::paintEvent(event);
}
