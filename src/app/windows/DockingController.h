#pragma once

#include "app/DockingGeometry.h"

#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

// Drives the main window's docking auto-hide: a 200 ms timer that reads the pointer,
// asks DockingGeometry where the window goes and applies only that (geometry, the
// edge strip, the pointer). Runs only while docking mode is on.
class DockingController : public QObject {
    Q_OBJECT
public:
    // `strip` is DockShapeRight; `hiddenHeight` reads property 5 at each tick.
    DockingController(QWidget& window, QWidget& strip, std::function<int()> hiddenHeight,
                      QObject* parent = nullptr);

    DockingGeometry& geometry() { return FGeometry; }
    const DockingGeometry& geometry() const { return FGeometry; }

    void start();
    void stop();
    bool active() const { return FTimer.isActive(); }

    // One tick with the pointer at `cursor` (screen coordinates); the timer passes
    // QCursor::pos(). Returns the step applied.
    DockingGeometry::Step tick(const QPoint& cursor);

    // Moves the window to the left screen edge, 25 pixels at a time; the ticks then
    // rest `pauseMs` so that the pointer can leave before the window hides.
    void slideLeft(int pauseMs);

    // Moves the pointer; the window replaces it in tests.
    std::function<void(const QPoint&)> setCursor;

private:
    QWidget& FWindow;
    QWidget& FStrip;
    std::function<int()> FHiddenHeight;
    DockingGeometry FGeometry;
    QTimer FTimer;
};
