#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <optional>

// Docking auto-hide of the main window: a panel at the top or left screen edge that
// slides away, leaving 2 pixels, when the pointer leaves it and comes back when the
// pointer returns. The window's 200 ms timer calls step() and applies the result;
// this class holds the remembered height and decides everything else.
//
// Coordinates are screen coordinates with the screen's top-left at (0, 0); the window
// rectangle is the frameless window's own (client) area.

class DockingGeometry {
public:
    enum State { Shown, HiddenTop, HiddenLeft };

    struct Step {
        QRect window;                 // where the window goes (may equal the old one)
        bool strip = false;           // DockShapeRight shown: hidden at the left edge
        std::optional<QPoint> cursor; // move the pointer here, to keep it on the same spot
        State state = Shown;
    };

    static constexpr int IntervalMs = 200;
    static constexpr int Visible = 2; // pixels left on screen while hidden
    static constexpr int SnapDistance = 6;

    // The height to come back with (`FSelfHeight`).
    int rememberedHeight() const { return FSelfHeight; }
    void setRememberedHeight(int height) { FSelfHeight = height; }

    // Auto-hide allowed (`FEnableHide`); off while the main menu is open.
    bool enableHide() const { return FEnableHide; }
    void setEnableHide(bool on) { FEnableHide = on; }

    // True while a step's geometry is being applied (`FPending`).
    bool pending() const { return FPending; }

    // One timer tick: `window` as it is, the pointer, and property 5 (the height while
    // hidden at the left edge). Apply the result inside applying().
    Step step(const QRect& window, const QPoint& cursor, int hiddenHeight) const;

    // Runs `apply` with pending() set, so the resizes it causes leave the remembered
    // height alone.
    template <class F> void applying(F&& apply) {
        FPending = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{FPending};
        apply();
    }

    // The window's resize handler. Takes the new height as the remembered one, except
    // during a step or while the window is hidden by docking: window managers report
    // a step's resize after the timer tick ended, when pending() is already off.
    void windowResized(const QRect& window, bool docking);

    // Which docking position `window` is in, for a remembered height H and width W.
    State stateOf(const QRect& window) const;

    // The lefts the window passes through when it slides to the left screen edge:
    // 25 pixels at a time, ending at 0; empty when it is there already.
    static QList<int> SlideLeft(int left);

    // Margins of the hot zone around the window (left, top, right, bottom); none for a
    // short window or one hidden far above the screen.
    static QMargins HotZoneMargins(const QRect& window);

private:
    int FSelfHeight = 0;
    bool FEnableHide = true;
    bool FPending = false;
};
