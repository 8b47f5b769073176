#pragma once

// Skin files (".skn"): the magic "JSKN" followed by one zlib stream of UTF-8 text.
// The text is a Qt style sheet whose first comment is the skin's header:
//
//   /* jotfolio-skin
//      name: Cool
//      button-top: 5
//      close-size: 28x20
//   */
//
// The header names the skin and gives the sizes the main window's layout takes from
// it; keys left out keep the defaults of DefaultSkinMetrics for that name. The whole
// text, header included, is what the application's style sheet becomes.
//
// Core only: the packer tool compiles this file without widgets.

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>

struct SkinMetrics {
    // Title bar: icon, buttons and their spacing. A gap is the space between a button
    // and its right neighbour; -1 makes them overlap by one pixel.
    QPoint iconPos{6, 4};
    QSize iconSize{16, 16};
    int buttonTop = 1;
    int closeRight = 5; // space between the close button and the window's right edge
    int buttonGap = -1; // normal mode: maximise, minimise and menu leftwards
    int dockGap = -1;   // docking mode: between close and dock-left
    int dockMenuGap = -1;
    QSize closeSize{27, 19};
    QSize maximizeSize{27, 19};
    QSize minimizeSize{27, 19};
    QSize menuSize{27, 19};
    QSize dockSize{27, 19};
    // Page area: the container's edges (left/right, top, bottom) inside the window.
    int sideMargin = 6;
    int titleHeight = 27;
    int titleBarHeight = 24; // the painted title band, above the container
    int bottomMargin = 28;
    // Bottom line.
    QSize cornerSize{12, 12};
    QSize closeMessageSize{18, 18};
    int statusLeft = 8;

    bool operator==(const SkinMetrics&) const = default;
};

// Metrics a skin of that name has when its header leaves them out. "Cool" spaces its
// buttons 2 pixels apart at top 5; "Dawn" lets the docking buttons touch; every other
// skin overlaps neighbouring buttons by one pixel at top 1.
SkinMetrics DefaultSkinMetrics(const QString& name);

struct Skin {
    QString name;
    SkinMetrics metrics;
    QString styleSheet;
};

// Larger skin texts are refused as damaged.
inline constexpr qint64 MaxSkinTextBytes = 4 << 20;

// Reads the header and keeps the text as the style sheet. False with a message naming
// the fault when the header is missing or a value does not read.
bool ParseSkinText(const QString& text, Skin& skin, QString* error = nullptr);
// The bytes of a ".skn" file holding `text`.
QByteArray PackSkin(const QString& text);
// The reverse of PackSkin followed by ParseSkinText.
bool UnpackSkin(const QByteArray& bytes, Skin& skin, QString* error = nullptr);
// Reads a ".skn" file; `skin` is untouched when it fails.
bool LoadSkin(const QString& fileName, Skin& skin, QString* error = nullptr);

// A plain built-in skin for when no skin file could be loaded.
const Skin& FallbackSkin();
