/*
 * Computes where the main window's controls go, as plain rectangles derived from MainLayoutInput
 * and SkinMetrics. LayOutMainWindow anchors the close button at the top right and chains the other
 * title buttons leftwards from it. It fits the caption between the icon and the menu button, sizes
 * the container from the skin's margins, and places the bottom line. PlaceMessageLine, which can
 * also be called on its own, places the message line and its close button.
 */
#include "app/MainLayout.h"

#include <algorithm>

namespace {

// A button of `size` left of `neighbour`, `gap` pixels apart (negative overlaps).
QRect leftOf(const QRect& neighbour, const QSize& size, int gap, int top) {
    // The result's right edge lies gap pixels left of the neighbour's left edge: a neighbour at x
    // 300 with width 20 and gap 2 gives x 278.
    return QRect(QPoint(neighbour.x() - gap - size.width(), top), size);
}

} // namespace

MessageLinePlace PlaceMessageLine(const MainLayoutInput& in, const SkinMetrics& skin) {
    const int w = in.window.width();
    // Matches statusTop in LayOutMainWindow: a height of 400 with offsets 0 and 23 puts the line's
    // top at 377.
    const int top = in.window.height() + in.statusLineOffset - in.messageOffset;
    MessageLinePlace place;
    const int right = w - 45;
    const int least = in.statusRight > 0 ? in.statusRight + MessageGap : skin.statusLeft;
    // Clamped at zero when the room is negative. For w 500, right is 455; with statusRight 300,
    // least is 312 and the room is 143, so a message 200 wide gets 143 and cut is set.
    const int width = std::max(0, std::min(in.message.width(), right - least));
    place.cut = width < in.message.width();
    // The message is right-aligned to `right`, so it grows leftwards.
    place.message = QRect(QPoint(right - width, top), QSize(width, in.message.height()));
    // Centred on an 18-pixel button whatever size the skin gives it.
    place.closeMessage = QRect(QPoint(w - 33, top + (in.message.height() - 18) / 2), skin.closeMessageSize);
    return place;
}

MainLayout LayOutMainWindow(const MainLayoutInput& in, const SkinMetrics& skin) {
    const int w = in.window.width();
    const int h = in.window.height();
    const int top = skin.buttonTop;
    MainLayout l;

    // Docking shows the dock-left button and hides maximize and minimize; the two sets are never
    // visible together.
    l.dockLeftVisible = in.docking;
    l.maximizeVisible = !l.dockLeftVisible;
    l.minimizeVisible = !l.dockLeftVisible;

    l.icon = QRect(skin.iconPos, skin.iconSize);
    l.close = QRect(QPoint(w - skin.closeSize.width() - skin.closeRight, top), skin.closeSize);
    // Both chains are placed; the hidden one keeps a sensible spot.
    l.maximize = leftOf(l.close, skin.maximizeSize, skin.buttonGap, top);
    l.minimize = leftOf(l.maximize, skin.minimizeSize, skin.buttonGap, top);
    l.dockLeft = leftOf(l.close, skin.dockSize, skin.dockGap, top);
    // The menu button always follows whichever chain is visible.
    l.menu = in.docking ? leftOf(l.dockLeft, skin.menuSize, skin.dockMenuGap, top)
                        : leftOf(l.minimize, skin.menuSize, skin.buttonGap, top);

    l.titleBar = QRect(0, 0, w, skin.titleBarHeight);
    const int captionLeft = l.icon.x() + l.icon.width() + 6;
    const int captionRight = l.menu.x() - 6; // the menu button is the leftmost in both modes
    // Clamped so that a very narrow window gets an empty caption instead of a negative width.
    l.caption = QRect(captionLeft, 0, qMax(0, captionRight - captionLeft), skin.titleBarHeight);

    const int innerWidth = w - 2 * skin.sideMargin;
    const int innerHeight = h - skin.titleHeight - skin.bottomMargin;
    l.container = QRect(skin.sideMargin, skin.titleHeight, innerWidth, innerHeight);
    // pages is 2 pixels shorter than the container. page is relative to the container, inset 1
    // pixel on each side.
    l.pages = QRect(skin.sideMargin, skin.titleHeight, innerWidth, innerHeight - 2);
    l.page = QRect(1, 1, innerWidth - 2, innerHeight - 2);

    l.statusTop = h + in.statusLineOffset - in.messageOffset;
    l.statusLeft = skin.statusLeft;
    l.corner =
        QRect(QPoint(w - skin.cornerSize.width() - 2, h - skin.cornerSize.height() - 2), skin.cornerSize);

    const MessageLinePlace line = PlaceMessageLine(in, skin);
    l.message = line.message;
    l.closeMessage = line.closeMessage;
    // A 2-pixel band along the right edge, the full window height.
    l.dockStrip = QRect(w - 2, 0, 2, h);
    return l;
}
