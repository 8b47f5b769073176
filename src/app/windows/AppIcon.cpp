/*
 * Builds the program icon by painting one note card at six pixel sizes and collecting the pixmaps
 * in a single QIcon.
 */
#include "app/windows/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing happens on a 32-unit grid scaled to the pixmap. At 16 pixels every coordinate and
    // pen width is halved.
    p.scale(size / 32.0, size / 32.0);
    // A note card with a folded corner and three lines of text.
    QPainterPath card;
    card.moveTo(5, 2);
    card.lineTo(21, 2);
    card.lineTo(28, 9);
    card.lineTo(28, 30);
    card.lineTo(5, 30);
    card.closeSubpath();
    p.setPen(QPen(QColor(0x1f, 0x4f, 0x86), 1.6));
    p.setBrush(QColor(0xff, 0xf6, 0xc8));
    p.drawPath(card);
    p.setBrush(QColor(0xf0, 0xd2, 0x6e));
    // The triangle (21,2), (21,9), (28,9) fills the corner that the card's outline cuts off.
    p.drawPolygon(QPolygonF({QPointF(21, 2), QPointF(21, 9), QPointF(28, 9)}));
    p.setPen(QPen(QColor(0x3f, 0x7f, 0xc8), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 14), QPointF(24, 14));
    p.drawLine(QPointF(9, 19), QPointF(24, 19));
    p.drawLine(QPointF(9, 24), QPointF(18, 24));
    return pixmap;
}

} // namespace

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(drawIcon(size));
    return icon;
}
