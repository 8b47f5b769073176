#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Where a window goes so that all of it can be reached: inside the screen's work area
// (the screen less panels and docks), in the same units as the work area, so that a
// scaled desktop is handled by passing scaled values.
//
// `wanted` is the window's own geometry, `frame` what the window manager adds around
// it. The size shrinks to what fits, never below `minimum`; the position then moves in
// just as far as needed. A window that cannot fit even at its minimum keeps its
// top-left corner, with the title and the first controls, on the screen.
QRect FitIntoWorkArea(const QRect& wanted, const QRect& workArea, const QMargins& frame = QMargins(),
                      const QSize& minimum = QSize(0, 0));
