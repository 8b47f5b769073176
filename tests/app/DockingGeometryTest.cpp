/*
 * Tests the window-docking geometry. Each step takes the window rectangle, the pointer and the
 * collapsed height, and returns a new rectangle, an optional pointer position, the docking state
 * and whether the strip shows. The fixture feeds each result back the way the window would,
 * reporting the resize inside applying() so the geometry can tell its own change from a user's
 * resize. The cases cover snapping to the top and left edges, hiding and reappearing, hot-zone
 * margins, the menu lock, resize bookkeeping and the slide offsets.
 */
#include "app/DockingGeometry.h"

#include <gtest/gtest.h>

namespace {

constexpr int H = 400;            // remembered height
constexpr int W = 300;            // window width
constexpr int HiddenHeight = 130; // property 5

class DockingGeometryTest : public testing::Test {
protected:
    // Every test starts from a remembered height of 400, the height a collapsed left-docked window
    // returns to.
    void SetUp() override { dock.setRememberedHeight(H); }

    // One tick, applied as the window would.
    DockingGeometry::Step tick(const QPoint& cursor) {
        // The step comes first, then the new rectangle is reported as a resize inside applying(),
        // in the same order the window follows.
        const DockingGeometry::Step s = dock.step(window, cursor, HiddenHeight);
        dock.applying([&] {
            window = s.window;
            dock.windowResized(window, true);
        });
        return s;
    }

    DockingGeometry dock;
    // Each test sets this before its first tick, and tick() keeps it in step with the results.
    QRect window;
};

// A pointer far from every window placed in these tests, so nothing keeps a window shown.
const QPoint Far(1000, 700);

TEST_F(DockingGeometryTest, TopThreePixelsDownSnapsHidesAndComesBackOnThePointer) {
    // At three pixels below the top the window is close enough to snap. The pointer at y 53
    // follows it up by 3 to y 50.
    window = QRect(100, 3, W, H);
    DockingGeometry::Step s = tick(QPoint(150, 53));
    EXPECT_EQ(window, QRect(100, 0, W, H));
    ASSERT_TRUE(s.cursor);
    EXPECT_EQ(*s.cursor, QPoint(150, 50)) << "the pointer keeps its spot on the window";

    s = tick(Far);
    // The window is hidden at 2 - 400 = -398, which leaves two pixels on screen. The top edge uses
    // no strip.
    EXPECT_EQ(window, QRect(100, 2 - H, W, H));
    EXPECT_EQ(s.state, DockingGeometry::HiddenTop);
    EXPECT_FALSE(s.strip);

    // Far above the screen the hot zone has no margins: near is not enough.
    tick(QPoint(150, 10));
    EXPECT_EQ(window.top(), 2 - H);
    // Only touching the visible rows, here y 1, brings the window back to top 0.
    s = tick(QPoint(150, 1));
    EXPECT_EQ(window, QRect(100, 0, W, H));
    EXPECT_EQ(s.state, DockingGeometry::Shown);
}

TEST_F(DockingGeometryTest, TopSnapMovesThePointerOnlyWhenTheWindowIsBelowTheHiddenSpot) {
    // Top -50 lies below the hidden spot of -398, so the window moves down 50 and the pointer
    // moves with it, from y 10 to 60.
    window = QRect(100, -50, W, H);
    DockingGeometry::Step s = dock.step(window, QPoint(150, 10), HiddenHeight);
    EXPECT_EQ(s.window.top(), 0);
    ASSERT_TRUE(s.cursor);
    EXPECT_EQ(*s.cursor, QPoint(150, 60));

    // Top -500 is already above the hidden spot, so the step leaves the pointer where it is.
    window = QRect(100, -500, W, H);
    s = dock.step(window, QPoint(150, 10), HiddenHeight);
    EXPECT_FALSE(s.cursor);
}

struct LeftSnapCase {
    int left;
    int top;
    int expectedLeft;
};

class LeftSnap : public testing::TestWithParam<LeftSnapCase> {};

TEST_P(LeftSnap, OnlyWhenTheTopIsNotZero) {
    const LeftSnapCase& c = GetParam();
    // Each case gets a fresh geometry, because parameterised tests do not share the fixture above.
    DockingGeometry dock;
    dock.setRememberedHeight(H);
    const QRect window(c.left, c.top, W, H);
    // The pointer sits at the window's centre, inside the window, so the window is never hidden
    // during the step.
    const DockingGeometry::Step s = dock.step(window, window.center(), HiddenHeight);
    EXPECT_EQ(s.window.left(), c.expectedLeft);
    // The pointer moves along by what the window moved sideways.
    const QPoint cursor = s.cursor.value_or(window.center());
    // Left 5 snapping to 0 moves the pointer 5 to the left, and left -40 moves it 40 to the right.
    // A case with no move returns no pointer and falls back to the centre.
    EXPECT_EQ(cursor.x(), window.center().x() - (c.left - c.expectedLeft));
}

// Left 1 to 5 and anything below 1 snap to 0, while left 6 stays. A window at top 0 keeps its
// left, and so does one whose top of 3 snaps to 0 first.
INSTANTIATE_TEST_SUITE_P(Docking, LeftSnap,
                         testing::Values(LeftSnapCase{1, 50, 0}, LeftSnapCase{5, 50, 0},
                                         LeftSnapCase{6, 50, 6}, LeftSnapCase{-40, 50, 0},
                                         LeftSnapCase{3, 0, 3},
                                         LeftSnapCase{5, 3, 5} /* the top snaps first */));

TEST_F(DockingGeometryTest, LeftEdgeHidesWithPropertyFiveHeightAndTheStrip) {
    window = QRect(0, 50, W, H);
    DockingGeometry::Step s = tick(Far);
    // The window is hidden at 2 - 300 = -298 with the collapsed height of 130, so two columns stay
    // on screen beside the strip.
    EXPECT_EQ(window, QRect(2 - W, 50, W, HiddenHeight));
    EXPECT_TRUE(s.strip);
    EXPECT_EQ(s.state, DockingGeometry::HiddenLeft);
    EXPECT_EQ(dock.rememberedHeight(), H) << "the collapse is no resize of the user's";

    // A later resize report of the collapsed window does not count either.
    dock.windowResized(window, true);
    EXPECT_EQ(dock.rememberedHeight(), H);

    // Short: no hot-zone margins, the pointer has to touch the strip.
    tick(QPoint(3, 100));
    EXPECT_EQ(window.left(), 2 - W);
    // x 1 lies on the visible columns, so the window comes back at its old top with the remembered
    // 400.
    s = tick(QPoint(1, 100));
    EXPECT_EQ(window, QRect(0, 50, W, H));
    EXPECT_FALSE(s.strip);
}

struct HotZoneCase {
    QPoint cursor;
    bool staysShown;
};

class HotZone : public testing::TestWithParam<HotZoneCase> {};

// The window at (200, 0), 300 x 400: margins 30 left and right, 20 above, 30 below.
TEST_P(HotZone, MarginsAroundATallWindow) {
    DockingGeometry dock;
    dock.setRememberedHeight(H);
    const DockingGeometry::Step s = dock.step(QRect(200, 0, W, H), GetParam().cursor, HiddenHeight);
    EXPECT_EQ(s.window.top() == 0, GetParam().staysShown);
}

// The window's right edge is x 499 and its bottom y 399, using Qt's inclusive rectangle. So 170,
// 529 and 429 sit exactly on the margins, and one pixel further out the window hides.
INSTANTIATE_TEST_SUITE_P(Docking, HotZone,
                         testing::Values(HotZoneCase{{170, 100}, true}, HotZoneCase{{169, 100}, false},
                                         HotZoneCase{{529, 100}, true}, HotZoneCase{{530, 100}, false},
                                         HotZoneCase{{300, 429}, true}, HotZoneCase{{300, 430}, false}));

TEST_F(DockingGeometryTest, ShortWindowHasNoHotZoneMargins) {
    dock.setRememberedHeight(150);
    // This 150-high window hides with the pointer at x 505, six pixels to its right, because short
    // windows get no margins.
    const DockingGeometry::Step s = dock.step(QRect(200, 0, W, 150), QPoint(505, 50), HiddenHeight);
    EXPECT_EQ(s.window.top(), 2 - 150);
    // Height 199 gets no margins while 200 does. For the 200-high window, top -100 still gets them
    // and -101 does not.
    EXPECT_EQ(DockingGeometry::HotZoneMargins(QRect(200, 0, W, 199)), QMargins());
    EXPECT_EQ(DockingGeometry::HotZoneMargins(QRect(200, -100, W, 200)), QMargins(30, 20, 30, 30));
    EXPECT_EQ(DockingGeometry::HotZoneMargins(QRect(200, -101, W, 200)), QMargins());
}

TEST_F(DockingGeometryTest, NeverHidesWhileTheMenuIsOpen) {
    // Hiding is switched off, as it is while the menu is open.
    dock.setEnableHide(false);
    window = QRect(100, 0, W, H);
    tick(Far);
    EXPECT_EQ(window, QRect(100, 0, W, H));
    // and a hidden window comes back when the menu opens
    window = QRect(100, 2 - H, W, H);
    tick(Far);
    EXPECT_EQ(window.top(), 0);
}

TEST_F(DockingGeometryTest, WindowAwayFromTheEdgesStaysWhereItIs) {
    window = QRect(300, 200, W, H);
    const DockingGeometry::Step s = tick(Far);
    EXPECT_EQ(window, QRect(300, 200, W, H));
    EXPECT_FALSE(s.cursor);
    EXPECT_EQ(s.state, DockingGeometry::Shown);
}

TEST_F(DockingGeometryTest, ResizesCountOnlyWhenShownAndNotDuringAStep) {
    dock.windowResized(QRect(100, 0, W, 500), true);
    EXPECT_EQ(dock.rememberedHeight(), 500);
    // The same report inside applying() is the step's own doing, so it is ignored, and nothing is
    // left pending afterwards.
    dock.applying([&] { dock.windowResized(QRect(100, 0, W, 90), true); });
    EXPECT_EQ(dock.rememberedHeight(), 500);
    EXPECT_FALSE(dock.pending());
    // At the left hidden spot with the collapsed height, the report is not taken as the user's
    // resize.
    dock.windowResized(QRect(2 - W, 80, W, 130), true);
    EXPECT_EQ(dock.rememberedHeight(), 500);
    // In normal mode a window partly off the left edge is just a window.
    dock.windowResized(QRect(2 - W, 80, W, 130), false);
    EXPECT_EQ(dock.rememberedHeight(), 130);
}

TEST(DockingSlide, TwentyFivePixelsAtATimeEndingAtZero) {
    // 60 slides through 35, 10 and then 0, in steps of 25 with the last one clamped to 0. 25 takes
    // one step, and 0 or less takes none.
    EXPECT_EQ(DockingGeometry::SlideLeft(60), QList<int>({35, 10, 0}));
    EXPECT_EQ(DockingGeometry::SlideLeft(25), QList<int>({0}));
    EXPECT_TRUE(DockingGeometry::SlideLeft(0).isEmpty());
    EXPECT_TRUE(DockingGeometry::SlideLeft(-20).isEmpty());
}

} // namespace
