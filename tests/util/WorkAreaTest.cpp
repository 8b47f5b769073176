#include "util/WorkArea.h"

#include <gtest/gtest.h>

namespace {

// A 1280x800 screen with a 32-pixel panel at the top, at the scales a desktop offers:
// Qt's logical work area shrinks by the scale while the windows keep their sizes.
TEST(WorkAreaTest, WindowsFitTheWorkAreaAtEveryScale) {
    const struct {
        double scale;
        QRect wanted;
        QSize minimum;
        QRect fitted;
    } cases[] = {
        // Fits already: left alone.
        {1.0, QRect(365, 85, 550, 630), {}, QRect(365, 85, 550, 630)},
        // The main window at scale 2: 640x384 are left; it shrinks and moves in.
        {2.0, QRect(45, -115, 550, 630), {}, QRect(45, 16, 550, 384)},
        {2.0, QRect(0, 0, 700, 680), {}, QRect(0, 16, 640, 384)},
        {1.5, QRect(100, 100, 641, 462), {}, QRect(100, 71, 641, 462)},
        {1.5, QRect(400, 300, 641, 600), {}, QRect(212, 21, 641, 512)},
        // Off to the right or below: moved back just far enough.
        {1.0, QRect(1000, 700, 400, 300), {}, QRect(880, 500, 400, 300)},
        {1.0, QRect(-50, 40, 400, 300), {}, QRect(0, 40, 400, 300)},
        // A minimum larger than the screen wins; the top-left corner stays reachable.
        {2.0, QRect(200, 200, 500, 500), QSize(500, 450), QRect(140, 16, 500, 450)},
        {2.0, QRect(200, 200, 700, 500), QSize(700, 450), QRect(0, 16, 700, 450)},
    };
    for (const auto& c : cases) {
        const QRect screen(0, 0, int(1280 / c.scale), int(800 / c.scale));
        const QRect work = screen.adjusted(0, int(32 / c.scale), 0, 0);
        EXPECT_EQ(FitIntoWorkArea(c.wanted, work, QMargins(), c.minimum), c.fitted)
            << "scale " << c.scale << " wanted " << c.wanted.x() << "," << c.wanted.y() << " "
            << c.wanted.width() << "x" << c.wanted.height();
    }
}

TEST(WorkAreaTest, TheWindowFrameCountsAndAnEmptyAreaChangesNothing) {
    const QRect work(0, 0, 1280, 800);
    // A title bar of 24 and borders of 4: the frame, not just the inside, fits.
    EXPECT_EQ(FitIntoWorkArea(QRect(0, 0, 1400, 1360), work, QMargins(4, 24, 4, 4)), QRect(4, 24, 1272, 772));
    EXPECT_EQ(FitIntoWorkArea(QRect(10, 10, 300, 200), QRect()), QRect(10, 10, 300, 200));
    // A second screen to the right: placement stays on it.
    EXPECT_EQ(FitIntoWorkArea(QRect(1200, 0, 800, 600), QRect(1280, 0, 1920, 1080)), QRect(1280, 0, 800, 600));
}

} // namespace
