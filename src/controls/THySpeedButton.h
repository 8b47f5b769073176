#pragma once

#include <QColor>
#include <QTimer>
#include <QToolButton>
#include <functional>

// A flat button that triggers a set number of times while the mouse rests on
// it, one trigger per timer tick. A leave the window system never reported
// (the mouse left too fast) is noticed at the next tick.
class THySpeedButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QColor color READ Color WRITE SetColor)

public:
    explicit THySpeedButton(QWidget* parent = nullptr);

    // Background fill; invalid leaves the style's.
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    // Triggers per hover; 0 switches triggering off.
    int TriggerCount() const { return FTriggerCount; }
    void SetTriggerCount(int count) { FTriggerCount = count; }
    int TimerInterval() const { return FTimer.interval(); }
    void SetTimerInterval(int ms) { FTimer.setInterval(ms); }
    // Each trigger also clicks the button.
    bool SimulateClick() const { return FSimulateClick; }
    void SetSimulateClick(bool value) { FSimulateClick = value; }
    bool Hovering() const { return FEntered; }
    int TriggersDone() const { return FTriggersDone; }
    bool TimerActive() const { return FTimer.isActive(); }

    std::function<void(THySpeedButton* Sender)> OnMouseEnter;
    std::function<void(THySpeedButton* Sender)> OnMouseLeave;
    std::function<void(THySpeedButton* Sender, bool& IsTrigger)> OnTriggerStart;
    std::function<void(THySpeedButton* Sender)> OnTimerTrigger;

    // One timer tick; public so tests can step without waiting.
    void Tick();

protected:
    // Whether the mouse is still over the button; tests replace it.
    virtual bool underCursor() const;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void hoverStarts();
    void hoverEnds();

    QColor FColor;
    int FTriggerCount = 0;
    bool FSimulateClick = false;
    QTimer FTimer;
    int FTriggersDone = 0;
    bool FEntered = false;
    bool FTriggering = false;
};
