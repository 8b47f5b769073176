/*
 * Draws the clipboard pictures for the page's header buttons with QPainter and packs them into
 * icons. ClipboardIcon renders the same drawing at five pixmap sizes from 16 to 64 and adds each
 * one to a single QIcon. The helper draws in a fixed 16-unit coordinate system, and a scale maps
 * that system onto each pixmap.
 */
#include "notes/ui/PageIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Drawn on a 16-unit grid, scaled to the pixmap.
QPixmap clipboard(int size, ClipboardMark mark) {
    QPixmap picture(size, size);
    // The transparent fill means only the drawn shapes show on the button.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale maps the 16-unit grid onto the pixmap. At size 48 each unit is 3 pixels, so the
    // board, which runs from 2.5 to 12.5 units across, covers pixels 7.5 to 37.5.
    p.scale(size / 16.0, size / 16.0);

    // Board and paper.
    p.setPen(QPen(QColor(0x4a, 0x55, 0x60), 1.0));
    p.setBrush(QColor(0xc8, 0x9b, 0x62));
    p.drawRoundedRect(QRectF(2.5, 2.5, 10, 12.5), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 4.5, 7, 9));
    p.setPen(QPen(QColor(0x8a, 0x96, 0xa3), 0.8));
    for (qreal y : {7.0, 9.0, 11.0})
        p.drawLine(QPointF(5, y), QPointF(10, y));
    // The clip.
    p.setPen(QPen(QColor(0x4a, 0x55, 0x60), 0.8));
    p.setBrush(QColor(0x9a, 0xa6, 0xb2));
    p.drawRoundedRect(QRectF(5, 1, 5, 3), 1, 1);

    // The Add mark is a green circle centred at 12.25 (8.5 plus half of 7.5), with the plus drawn
    // through that centre. Any other mark gets a smaller red dot with a white outline.
    if (mark == ClipboardMark::Add) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2e, 0x9e, 0x44));
        p.drawEllipse(QRectF(8.5, 8.5, 7.5, 7.5));
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12.25, 10.3), QPointF(12.25, 14.2));
        p.drawLine(QPointF(10.3, 12.25), QPointF(14.2, 12.25));
    } else {
        p.setPen(QPen(Qt::white, 1.0));
        p.setBrush(QColor(0xd9, 0x34, 0x2b));
        p.drawEllipse(QRectF(9, 9, 6.5, 6.5));
    }
    return picture;
}

} // namespace

QIcon ClipboardIcon(ClipboardMark mark) {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(clipboard(size, mark));
    return icon;
}
