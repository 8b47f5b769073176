/*
 * Checks two small widgets through their public hooks. For THyLabel it checks which links open,
 * how hovering repaints it and how each frame edge is coloured. For THySpeedButton it checks the
 * repeated triggers while the pointer rests over it. Enter and leave events are sent straight to
 * the widget. The label's URL opener is replaced with one that only records, and button ticks come
 * from Tick() calls rather than from waiting.
 */
#include "controls/THyLabel.h"
#include "controls/THySpeedButton.h"

#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

TEST(THyLabel, OpensOnlyWebLinks) {
    struct Case {
        const char* url;
        bool opened;
    };
    // Only http and https URLs with a host reach the opener. The click handler runs in every case,
    // whether the link opens or not.
    const Case cases[] = {
        {"https://example.org/help", true},
        {"http://127.0.0.1:8080/index.php?hl=1", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"http://", false},
    };
    for (const Case& k : cases) {
        THyLabel label;
        label.SetUrl(QString::fromLatin1(k.url));
        label.resize(80, 20);
        QList<QUrl> opened;
        int clicks = 0;
        label.SetUrlOpener([&](const QUrl& u) {
            opened << u;
            return true;
        });
        label.OnClick = [&](THyLabel*) { ++clicks; };
        QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(clicks, 1) << k.url;
        EXPECT_EQ(opened.size(), k.opened ? 1 : 0) << k.url;
    }
}

TEST(THyLabel, OnlyALinkChangesOnHover) {
    for (bool linked : {false, true}) {
        THyLabel label;
        label.setText(QStringLiteral("MMMM"));
        label.SetActiveColor(QColor(255, 0, 0));
        // With no border, a hover change can only show in the text.
        label.SetDrawBorder(false);
        if (linked)
            label.SetUrl(QStringLiteral("https://example.org"));
        label.resize(80, 20);
        const QImage before = label.grab().toImage();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&label, &enter);
        EXPECT_TRUE(label.MouseIn());
        const QImage during = label.grab().toImage();
        bool red = false;
        for (int x = 0; x < during.width(); ++x)
            for (int y = 0; y < during.height(); ++y)
                red = red || QColor(during.pixel(x, y)) == QColor(255, 0, 0);
        // The active colour red appears only on a linked label. An unlinked label paints the same
        // before and during hover.
        EXPECT_EQ(red, linked);
        EXPECT_EQ(before == during, !linked);
    }
}

TEST(THyLabel, FrameEdgesTakeTheirColours) {
    THyLabel label;
    label.resize(40, 20);
    // Edge 0 colours the top and left edges, edge 1 the bottom and right. At the top-right corner
    // pixel (39, 0), the right edge's colour wins.
    label.SetBorderColor(0, QColor(255, 0, 0));
    label.SetBorderColor(1, QColor(0, 0, 255));
    const QImage img = label.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(10, 0)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(0, 10)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(10, 19)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(img.pixel(39, 10)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(img.pixel(39, 0)), QColor(0, 0, 255)); // the last column is the right edge's
}

namespace {

// The mouse position is the test's to say.
class HoverButton : public THySpeedButton {
public:
    // True by default, so the button counts as hovered until a test says otherwise.
    bool under = true;

protected:
    // Stands in for the cursor check, so Tick sees the position the test sets.
    bool underCursor() const override { return under; }
};

void enter(QWidget& w) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&w, &e);
}

void leave(QWidget& w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &e);
}

} // namespace

TEST(THySpeedButton, TriggersAsOftenAsAskedPerHover) {
    HoverButton b;
    b.SetTriggerCount(3);
    b.SetTimerInterval(150);
    int triggers = 0, enters = 0, leaves = 0;
    b.OnTimerTrigger = [&](THySpeedButton*) { ++triggers; };
    b.OnMouseEnter = [&](THySpeedButton*) { ++enters; };
    b.OnMouseLeave = [&](THySpeedButton*) { ++leaves; };
    enter(b);
    enter(b); // once per hover
    EXPECT_TRUE(b.TimerActive());
    // Five ticks give only three triggers, because the trigger count caps triggers per hover.
    for (int i = 0; i < 5; ++i)
        b.Tick();
    EXPECT_EQ(triggers, 3);
    leave(b);
    EXPECT_FALSE(b.TimerActive());
    // A new hover restarts the count, so one tick triggers again.
    enter(b);
    b.Tick();
    EXPECT_EQ(triggers, 4);
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(leaves, 1);
}

TEST(THySpeedButton, VetoAndClicks) {
    HoverButton b;
    b.SetTriggerCount(2);
    b.SetSimulateClick(true);
    b.setCheckable(true);
    int triggers = 0, clicks = 0;
    QObject::connect(&b, &QAbstractButton::clicked, [&] { ++clicks; });
    b.OnTimerTrigger = [&](THySpeedButton*) { ++triggers; };
    // Vetoing every start stops the trigger handler, but each tick still simulates a click. Two
    // clicks on a checkable button toggle it on and back off.
    b.OnTriggerStart = [](THySpeedButton*, bool& go) { go = false; };
    enter(b);
    b.Tick();
    b.Tick();
    EXPECT_EQ(triggers, 0);
    EXPECT_EQ(clicks, 2); // the simulated clicks still come
    EXPECT_FALSE(b.isChecked());
}

TEST(THySpeedButton, ALeaveTheWindowSystemMissedStopsAtTheNextTick) {
    HoverButton b;
    b.SetTriggerCount(5);
    int triggers = 0, leaves = 0;
    b.OnTimerTrigger = [&](THySpeedButton*) { ++triggers; };
    b.OnMouseLeave = [&](THySpeedButton*) { ++leaves; };
    enter(b);
    b.Tick();
    // The cursor leaves without a Leave event. The next tick notices, reports the leave once and
    // stops the timer, so the third tick does nothing.
    b.under = false;
    b.Tick();
    b.Tick();
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(b.TimerActive());
    EXPECT_FALSE(b.Hovering());
}
