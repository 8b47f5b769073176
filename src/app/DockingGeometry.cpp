/*
 * Computes where the docking window goes on each timer tick. It snaps the window onto a nearby
 * edge, brings it back in full while the pointer is in the hot zone or hiding is off, and
 * otherwise slides it to its hidden position. The remembered height is the only state carried
 * between ticks, and resize events update it only outside pending steps and hidden positions.
 */
#include "app/DockingGeometry.h"

#include <QMargins>

QMargins DockingGeometry::HotZoneMargins(const QRect& window) {
    // A window above -100 or shorter than 200 pixels gets no hot zone, for example a top of -150.
    if (window.top() < -100 || window.height() < 200)
        return QMargins();
    return QMargins(30, 20, 30, 30);
}

DockingGeometry::State DockingGeometry::stateOf(const QRect& window) const {
    // The top is tested first, so a window that fits both hidden positions counts as HiddenTop.
    // With a height of 300, a top of -298 is HiddenTop.
    if (window.top() == Visible - FSelfHeight)
        return HiddenTop;
    if (window.left() == Visible - window.width())
        return HiddenLeft;
    return Shown;
}

DockingGeometry::Step DockingGeometry::step(const QRect& window, const QPoint& cursor,
                                            int hiddenHeight) const {
    const int hiddenTop = Visible - FSelfHeight;
    const int hiddenLeft = Visible - window.width();
    const bool inside = window.marginsAdded(HotZoneMargins(window)).contains(cursor);

    Step s;
    int left = window.left();
    int top = window.top();
    int height = window.height();
    QPoint pointer = cursor;
    bool pointerMoved = false;

    // Close to an edge: snap onto it, the pointer moving along with the window.
    if (top != 0 && top < SnapDistance && top != hiddenTop) {
        if (top > hiddenTop) {
            pointer.ry() -= top;
            pointerMoved = true;
        }
        top = 0;
    } else if (top != 0 && left != 0 && left < SnapDistance && left != hiddenLeft) {
        if (left > hiddenLeft) {
            pointer.rx() -= left;
            pointerMoved = true;
        }
        left = 0;
    }

    if (inside || !FEnableHide) {
        if (top == hiddenTop)
            top = 0;
        else if (top != 0 && left == hiddenLeft)
            left = 0;
        // Showing always restores the remembered height, undoing the strip height.
        height = FSelfHeight;
    } else {
        if (top == 0)
            top = hiddenTop;
        else if (top != hiddenTop && left == 0)
            left = hiddenLeft;
        // Only a window hidden at the left edge takes the strip height.
        if (left == hiddenLeft) {
            height = hiddenHeight;
            s.strip = true;
        }
    }

    s.window = QRect(left, top, window.width(), height);
    if (pointerMoved)
        s.cursor = pointer;
    s.state = stateOf(s.window);
    return s;
}

void DockingGeometry::windowResized(const QRect& window, bool docking) {
    if (FPending)
        return;
    // While hidden, the height is the strip's or is being restored, and is not kept.
    if (docking && stateOf(window) != Shown)
        return;
    FSelfHeight = window.height();
}

// Starting at 60 gives 35, 10 and then 0.
QList<int> DockingGeometry::SlideLeft(int left) {
    QList<int> steps;
    while (left > 0) {
        left = qMax(0, left - 25);
        steps.append(left);
    }
    return steps;
}
