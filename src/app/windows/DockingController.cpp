/*
 * Polls the pointer on a timer, asks DockingGeometry for a step and applies that step to the
 * window, the edge strip and the pointer. start must run before any ticks happen; stop halts them
 * and hides the strip.
 */
#include "app/windows/DockingController.h"

#include <QCursor>
#include <QWidget>

DockingController::DockingController(QWidget& window, QWidget& strip, std::function<int()> hiddenHeight,
                                     QObject* parent)
    : QObject(parent), FWindow(window), FStrip(strip), FHiddenHeight(std::move(hiddenHeight)) {
    // Default pointer mover; tests may replace setCursor after construction.
    setCursor = [](const QPoint& p) { QCursor::setPos(p); };
    FTimer.setInterval(DockingGeometry::IntervalMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { tick(QCursor::pos()); });
}

void DockingController::start() {
    // The window's current height is stored only when no positive height is remembered yet.
    if (FGeometry.rememberedHeight() <= 0)
        FGeometry.setRememberedHeight(FWindow.height());
    FTimer.start();
}

void DockingController::stop() {
    FTimer.stop();
    FStrip.hide();
}

DockingGeometry::Step DockingController::tick(const QPoint& cursor) {
    const QRect now(FWindow.pos(), FWindow.size());
    // 130 is passed as the hidden height when no callback was given.
    const DockingGeometry::Step step = FGeometry.step(now, cursor, FHiddenHeight ? FHiddenHeight() : 130);
    FGeometry.applying([&] {
        // The geometry is set only when it changed, so a still window gets no move or resize
        // events each tick.
        if (step.window != now)
            FWindow.setGeometry(step.window);
        FStrip.setVisible(step.strip);
        if (step.strip)
            FStrip.raise();
        if (step.cursor && setCursor)
            setCursor(*step.cursor);
    });
    return step;
}

void DockingController::slideLeft(int pauseMs) {
    for (int left : DockingGeometry::SlideLeft(FWindow.x()))
        FWindow.move(left, FWindow.y());
    // The ticks rest for the pause instead of the event loop waiting in here.
    if (pauseMs > 0 && FTimer.isActive()) {
        FTimer.stop();
        QTimer::singleShot(pauseMs, this, [this] { FTimer.start(); });
    }
}
