#include "app/MainLayout.h"

#include "app/Skin.h"

#include <gtest/gtest.h>

namespace {

// Metrics as the shipped skin file has them, so the rules are checked against the data.
SkinMetrics shipped(const QString& name) {
    Skin skin;
    QString error;
    EXPECT_TRUE(LoadSkin(QStringLiteral(JOT_BIN_DIR "/Skin/%1.skn").arg(name), skin, &error))
        << error.toStdString();
    return skin.metrics;
}

struct ButtonCase {
    const char* skin;
    bool docking;
    int top;
    int close, maximize, minimize, menu, dockLeft; // lefts; -1: hidden
};

class TitleButtons : public testing::TestWithParam<ButtonCase> {};

TEST_P(TitleButtons, SitAtTheRightEdgeWithTheSkinsSpacing) {
    const ButtonCase& c = GetParam();
    MainLayoutInput in;
    in.window = QSize(550, 630);
    in.docking = c.docking;
    const MainLayout l = LayOutMainWindow(in, shipped(QLatin1String(c.skin)));

    EXPECT_EQ(l.close.left(), c.close);
    EXPECT_EQ(l.menu.left(), c.menu);
    EXPECT_EQ(l.maximizeVisible, !c.docking);
    EXPECT_EQ(l.minimizeVisible, !c.docking);
    EXPECT_EQ(l.dockLeftVisible, c.docking);
    if (c.docking) {
        EXPECT_EQ(l.dockLeft.left(), c.dockLeft);
    } else {
        EXPECT_EQ(l.maximize.left(), c.maximize);
        EXPECT_EQ(l.minimize.left(), c.minimize);
    }
    for (const QRect& r : {l.close, l.maximize, l.minimize, l.menu, l.dockLeft})
        EXPECT_EQ(r.top(), c.top);
}

// Cool: 22-pixel buttons 2 apart at top 5, menu 4 left of dock-left when docking.
// Dawn: 26-pixel buttons overlapping by one, touching when docking; close is 30 wide.
// Charm: 27-pixel buttons overlapping by one in both modes.
INSTANTIATE_TEST_SUITE_P(Skins, TitleButtons,
                         testing::Values(ButtonCase{"Cool", false, 5, 523, 499, 475, 451, -1},
                                         ButtonCase{"Cool", true, 5, 523, -1, -1, 473, 499},
                                         ButtonCase{"Dawn", false, 1, 515, 490, 465, 440, -1},
                                         ButtonCase{"Dawn", true, 1, 515, -1, -1, 463, 489},
                                         ButtonCase{"Charm", false, 1, 518, 492, 466, 440, -1},
                                         ButtonCase{"Charm", true, 1, 518, -1, -1, 466, 492}),
                         [](const auto& info) {
                             return std::string(info.param.skin) +
                                    (info.param.docking ? "Docking" : "Normal");
                         });

TEST(MainLayout, PageAreaCornerAndBottomLineFollowTheWindowSize) {
    const SkinMetrics skin = DefaultSkinMetrics(QStringLiteral("Plain"));
    MainLayoutInput in;
    in.message = QSize(200, 16);
    for (const QSize size : {QSize(550, 630), QSize(300, 240)}) {
        in.window = size;
        const int w = size.width();
        const int h = size.height();
        const MainLayout l = LayOutMainWindow(in, skin);
        EXPECT_EQ(l.container, QRect(6, 27, w - 12, h - 55));
        EXPECT_EQ(l.pages.size(), QSize(w - 12, h - 57));
        EXPECT_EQ(l.page, QRect(1, 1, w - 14, h - 57));
        EXPECT_EQ(l.statusTop, h - 23);
        EXPECT_EQ(l.corner.topLeft(), QPoint(w - 14, h - 14));
        EXPECT_EQ(l.message.topLeft(), QPoint(w - 245, h - 23));
        // The 18-pixel button centred on a 16-pixel line rises by one.
        EXPECT_EQ(l.closeMessage.topLeft(), QPoint(w - 33, h - 24));
        EXPECT_EQ(l.dockStrip, QRect(w - 2, 0, 2, h));
        EXPECT_EQ(l.icon, QRect(6, 4, 16, 16));
    }
}

TEST(MainLayout, ChineseStatusLineOffsetRaisesTheBottomLineByOne) {
    MainLayoutInput in;
    in.window = QSize(550, 630);
    in.message = QSize(120, 20);
    in.statusLineOffset = -1;
    const MainLayout l = LayOutMainWindow(in, SkinMetrics());
    EXPECT_EQ(l.statusTop, 606);
    EXPECT_EQ(l.message.top(), 606);
    EXPECT_EQ(l.closeMessage.top(), 607);

    // The message line alone, as when it shows a wider message.
    in.message = QSize(300, 20);
    const MessageLinePlace line = PlaceMessageLine(in, SkinMetrics());
    EXPECT_EQ(line.message, QRect(205, 606, 300, 20));
    EXPECT_EQ(line.closeMessage.topLeft(), l.closeMessage.topLeft());
}

// The message line ends left of its close button and never reaches left of the
// window's margin or into the status texts: a wider message is given the room
// only, to be cut at its end.
TEST(MainLayout, TheMessageLineKeepsClearOfTheEdgeAndTheStatusTexts) {
    struct Case {
        const char* what;
        int width, statusRight;
        QRect message;
        bool cut;
    };
    const SkinMetrics skin;
    const Case cases[] = {
        {"fits", 200, 0, QRect(305, 607, 200, 20), false},
        {"fits beside a status", 200, 290, QRect(305, 607, 200, 20), false},
        {"wider than the window", 900, 0, QRect(skin.statusLeft, 607, 505 - skin.statusLeft, 20), true},
        {"would cover a status", 300, 300, QRect(312, 607, 193, 20), true},
        {"no room at all", 300, 540, QRect(505, 607, 0, 20), true},
    };
    for (const Case& c : cases) {
        MainLayoutInput in;
        in.window = QSize(550, 630);
        in.message = QSize(c.width, 20);
        in.statusRight = c.statusRight;
        const MessageLinePlace place = PlaceMessageLine(in, skin);
        EXPECT_EQ(place.message, c.message) << c.what;
        EXPECT_EQ(place.cut, c.cut) << c.what;
        EXPECT_GE(place.message.left(), c.statusRight > 0 ? qMin(c.statusRight + MessageGap, 505) : 0) << c.what;
        EXPECT_LE(place.message.right() + 1, place.closeMessage.left()) << c.what;
    }
}

TEST(MainLayout, SecondStatusTextFollowsTheFirstTwentyPixelsOn) {
    EXPECT_EQ(SecondStatusLeft(QRect(8, 600, 120, 14)), 148);
}

} // namespace
