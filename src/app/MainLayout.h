#pragma once

#include "app/Skin.h"

#include <QRect>
#include <QSize>

// Where the main window's controls go, from the window size, the display mode and the
// skin's metrics. The window only applies the result; nothing here touches a widget.
// Rectangles are in window coordinates except `page`, which is inside the container.

struct MainLayoutInput {
    QSize window;
    bool docking = false;
    int statusLineOffset = 0; // -1 for the Chinese interface, added to the bottom line
    int messageOffset = 23;   // window bottom to the status line
    QSize message;            // the message line's current size (it sizes to its text)
    int statusRight = 0;      // right end of the status texts on the bottom line, 0: none shown
};

struct MainLayout {
    QRect titleBar; // pnlTitle, the band the skin paints behind the title
    QRect caption;  // lblTitle, between the icon and the leftmost visible button
    QRect icon;     // Image1
    QRect close;    // btnClose
    QRect maximize; // btnMaximize
    QRect minimize; // btnMinimize
    QRect menu;     // btnMenu
    QRect dockLeft; // btnDockLeft
    bool maximizeVisible = true;
    bool minimizeVisible = true;
    bool dockLeftVisible = false;
    QRect pages;     // pgMain, hidden with the single-page layout
    QRect container; // pnlContainer
    QRect page;      // the notes page inside the container
    int statusTop = 0;
    int statusLeft = 0; // lblStateText and lblStateImage
    QRect corner;       // lblCorner
    QRect message;      // lblMessage
    QRect closeMessage; // sbCloseMessage
    QRect dockStrip;    // DockShapeRight (shown only while hidden at the left edge)
};

MainLayout LayOutMainWindow(const MainLayoutInput& input, const SkinMetrics& skin);

// The message line and its close button alone: the line moves by itself whenever it
// shows a new message of another width. It ends left of its close button and
// starts no further left than the window's margin or the end of the status texts;
// a message wider than that room is given the room only (`cut`), for the window
// to cut its text at the end.
struct MessageLinePlace {
    QRect message;
    QRect closeMessage;
    bool cut = false;
};
// Room kept between the status texts and the message line.
inline constexpr int MessageGap = 12;
MessageLinePlace PlaceMessageLine(const MainLayoutInput& input, const SkinMetrics& skin);

// lblStateText2 follows lblStateText, 20 pixels after its end.
inline int SecondStatusLeft(const QRect& first) {
    return first.x() + first.width() + 20;
}
