/*
 * Paints THyCell objects onto small images and reads single pixels back to check what was drawn.
 * Each test builds a cell from framed(), which gives the highlight and shadow distinct colours so
 * every frame edge can be told apart. It then calls paint() and compares pixel colours, or the
 * first column holding dark ink. The cases cover which border lines win when several are asked
 * for, text and colour supplied by OnBeforePaint during the same paint, how margins move each
 * alignment, and where a picture and the pointer land.
 */
#include "controls/THyCell.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const QColor kFill(255, 255, 255);
const QColor kHigh(255, 0, 0);
const QColor kShadow(0, 0, 255);
const QColor kInk(0, 0, 0);

// The image is first filled green, a colour none of the cell colours use, so any pixel the cell
// leaves unpainted shows up as a mismatch.
QImage paint(THyCell& cell, QSize size = QSize(60, 20)) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(0, 255, 0));
    QPainter p(&img);
    cell.Paint(p, QRect(QPoint(0, 0), size), kFill, kInk);
    return img;
}

// Leftmost column holding ink, -1 for none.
int inkLeft(const QImage& img) {
    // The two top and two bottom rows are skipped so a horizontal line at the edge is not taken
    // for text. qGray gives 87 for kHigh and 39 for kShadow, both under 100, so callers also turn
    // DrawBorder off to keep the left frame edge from counting as ink.
    for (int x = 0; x < img.width(); ++x)
        for (int y = 2; y < img.height() - 2; ++y)
            if (qGray(img.pixel(x, y)) < 100)
                return x;
    return -1;
}

THyCell framed() {
    THyCell c;
    c.ColorHighLight = kHigh;
    c.ColorShadow = kShadow;
    return c;
}

} // namespace

// A full frame paints top and left in ColorHighLight and bottom and right in ColorShadow. DrawTop
// alone paints the top in shadow, and DrawBottom is then not drawn. DrawBottom alone paints only
// the bottom. EraseTopBorder leaves the top in the fill colour, both over a frame and over
// DrawTop.
TEST(THyCell, FrameWinsOverSingleLinesAndTheTopLineIsErasedLast) {
    struct Case {
        const char* name;
        bool border, top, bottom, erase;
        QColor topMid, bottomMid, left, right;
    };
    const Case cases[] = {
        {"frame", true, true, true, false, kHigh, kShadow, kHigh, kShadow},
        {"top line", false, true, true, false, kShadow, kFill, kFill, kFill},
        {"bottom line", false, false, true, false, kFill, kShadow, kFill, kFill},
        {"frame with erased top", true, false, false, true, kFill, kShadow, kHigh, kShadow},
        {"top line erased", false, true, false, true, kFill, kFill, kFill, kFill},
    };
    for (const Case& k : cases) {
        THyCell c = framed();
        c.DrawBorder = k.border;
        c.DrawTop = k.top;
        c.DrawBottom = k.bottom;
        c.EraseTopBorder = k.erase;
        const QImage img = paint(c);
        // x 30 and y 10 lie midway along each edge of the 60x20 cell, away from the corners where
        // two edges meet.
        EXPECT_EQ(QColor(img.pixel(30, 0)), k.topMid) << k.name;
        EXPECT_EQ(QColor(img.pixel(30, 19)), k.bottomMid) << k.name;
        EXPECT_EQ(QColor(img.pixel(0, 10)), k.left) << k.name;
        EXPECT_EQ(QColor(img.pixel(59, 10)), k.right) << k.name;
    }
}

TEST(THyCell, TextSetWhileFillingIsPaintedInTheSamePaint) {
    THyCell c = framed();
    c.DrawBorder = false;
    c.OnBeforePaint = [](THyCell& cell) {
        cell.Text = QStringLiteral("WWW");
        cell.Color = QColor(200, 200, 0);
    };
    const QImage img = paint(c);
    // A PaintCount of 1 shows that Text and Color changed inside the callback are used without a
    // second paint. The pixel at (55, 2) shows that Color replaces kFill as the background.
    EXPECT_EQ(c.PaintCount(), 1);
    EXPECT_EQ(QColor(img.pixel(55, 2)), QColor(200, 200, 0));
    EXPECT_GE(inkLeft(img), 0);
}

TEST(THyCell, LeftMarginMovesOnlyLeftAlignedText) {
    auto leftOf = [](THyCell::TAlignment a, int marginLeft, int marginRight) {
        THyCell c = framed();
        c.DrawBorder = false;
        c.Text = QStringLiteral("II");
        c.Alignment = a;
        c.MarginLeft = marginLeft;
        c.MarginRight = marginRight;
        return inkLeft(paint(c, QSize(120, 20)));
    };
    const int plain = leftOf(THyCell::taLeftJustify, 0, 0);
    // With "II" in a 120-wide cell, a left margin of 20 moves left-justified ink exactly 20 pixels
    // right, while right-justified and centred text keep their place.
    EXPECT_EQ(leftOf(THyCell::taLeftJustify, 20, 0), plain + 20);
    EXPECT_EQ(leftOf(THyCell::taRightJustify, 20, 0), leftOf(THyCell::taRightJustify, 0, 0));
    EXPECT_EQ(leftOf(THyCell::taCenter, 20, 0), leftOf(THyCell::taCenter, 0, 0));
    // The right margin always applies.
    EXPECT_EQ(leftOf(THyCell::taRightJustify, 0, 10), leftOf(THyCell::taRightJustify, 0, 0) - 10);
}

TEST(THyCell, PictureAndPointerKeepTheirPlaces) {
    THyCell c = framed();
    c.DrawBorder = false;
    QPixmap pic(8, 8);
    pic.fill(QColor(255, 0, 255));
    c.Picture = pic;
    c.GlyphAlignment = THyCell::taRightJustify;
    c.DrawPointer = true;
    const QImage img = paint(c);
    // The right-justified 8-pixel picture starts at x 49 (60 - 8 - 3), leaving a 3-pixel gap at
    // the right edge, so x 57 inside that gap still shows the fill colour.
    EXPECT_EQ(QColor(img.pixel(60 - 8 - 3, 6)), QColor(255, 0, 255));
    EXPECT_EQ(QColor(img.pixel(60 - 3, 6)), kFill);
    EXPECT_EQ(QColor(img.pixel(6, 10)), QColor(Qt::blue)); // inside the pointer triangle
}
