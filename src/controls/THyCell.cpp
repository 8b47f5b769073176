/*
 * Paints one list cell from its public settings into a given rectangle, and offers helpers for
 * text width and cursor codes. Paint works in cell-local coordinates between save and restore. It
 * draws in this order: fill and border, then text, then picture, then pointer, so later items
 * cover earlier ones. OnBeforePaint runs before any setting is read, so a handler can change
 * colours, text or picture for this one paint.
 */
#include "controls/THyCell.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>

void THyCell::SetBorderColor(int index, const QColor& color) {
    // Index 0 sets the light edge and 1 the dark edge; any other index is ignored.
    if (index == 0)
        ColorHighLight = color;
    else if (index == 1)
        ColorShadow = color;
}

int THyCell::TextWidth(const QFont& font) const {
    const QFontMetrics fm(HasFont ? Font : font);
    // Only the left margin is added, and the cell's own font wins when HasFont is set.
    return fm.horizontalAdvance(Text) + MarginLeft;
}

void THyCell::Paint(QPainter& painter, const QRect& rect, const QColor& base, const QColor& text) {
    ++FPaintCount;
    if (OnBeforePaint)
        OnBeforePaint(*this);
    const QColor fill = Color.isValid() ? Color : base;
    const int w = rect.width();
    const int h = rect.height();
    painter.save();
    painter.translate(rect.topLeft());
    if (!Transparent) {
        painter.fillRect(0, 0, w, h, fill);
        // Draws light top and left edges against dark bottom and right edges. A full border takes
        // precedence over DrawTop, and DrawTop over DrawBottom.
        if (DrawBorder) {
            painter.setPen(ColorHighLight);
            painter.drawLine(0, 0, w - 1, 0);
            painter.drawLine(0, 0, 0, h - 1);
            painter.setPen(ColorShadow);
            painter.drawLine(0, h - 1, w - 1, h - 1);
            painter.drawLine(w - 1, 0, w - 1, h - 1);
        } else if (DrawTop) {
            painter.setPen(ColorShadow);
            painter.drawLine(0, 0, w - 1, 0);
        } else if (DrawBottom) {
            painter.setPen(ColorShadow);
            painter.drawLine(0, h - 1, w - 1, h - 1);
        }
        if (EraseTopBorder) {
            painter.setPen(fill);
            // Repaints the top line in the fill colour, leaving its two end pixels as they were.
            painter.drawLine(1, 0, w - 2, 0);
        }
    }

    if (HasFont)
        painter.setFont(Font);
    QRect textRect(0, 0, w, h);
    // The left margin applies only to left-justified text, while the right margin always applies.
    if (Alignment == taLeftJustify)
        textRect.setLeft(MarginLeft);
    textRect.setRight(w - 1 - MarginRight);
    int flags = Qt::TextExpandTabs;
    flags |= Alignment == taRightJustify ? Qt::AlignRight
             : Alignment == taCenter     ? Qt::AlignHCenter
                                         : Qt::AlignLeft;
    flags |= Layout == tlTop ? Qt::AlignTop : Layout == tlBottom ? Qt::AlignBottom : Qt::AlignVCenter;
    QString shown = Text;
    if (WordWrap) {
        flags |= Qt::TextWordWrap;
    } else {
        // One line, cut with an ellipsis where it no longer fits.
        shown = painter.fontMetrics().elidedText(QString(Text).replace(u'\n', u' '), Qt::ElideRight,
                                                 qMax(textRect.width(), 0));
    }
    const QColor ink = FontColor.isValid() ? FontColor : text;
    // Disabled text is drawn twice: first in the light colour shifted one pixel down and right,
    // then in the dark colour on top. FontColor is ignored in this case.
    if (!Enabled) {
        painter.setPen(ColorHighLight);
        painter.drawText(textRect.translated(1, 1), flags, shown);
        painter.setPen(ColorShadow);
    } else {
        painter.setPen(ink);
    }
    painter.drawText(textRect, flags, shown);

    if (!Picture.isNull()) {
        // Sizes are in device-independent pixels, so a high-density picture is placed by its shown
        // size.
        const int pw = Picture.width() / Picture.devicePixelRatio();
        const int ph = Picture.height() / Picture.devicePixelRatio();
        const int left = GlyphAlignment == taLeftJustify    ? 5
                         : GlyphAlignment == taRightJustify ? w - pw - 3
                                                            : (w - pw) / 2;
        painter.drawPixmap(left, (h - ph) / 2, Picture);
    }
    if (DrawPointer) {
        const int m = h / 2;
        // Draws a right-pointing triangle near the left edge; for height 20 its points are (8,10),
        // (5,7) and (5,13).
        const QPoint tri[3] = {QPoint(8, m), QPoint(5, m - 3), QPoint(5, m + 3)};
        painter.setPen(QPen(PointerColor, 1));
        painter.setBrush(PointerColor);
        painter.drawPolygon(tri, 3);
    }
    painter.restore();
}

Qt::CursorShape CursorShapeOf(int cursor) {
    switch (cursor) {
    case -2:
        return Qt::ArrowCursor;
    case -3:
        return Qt::CrossCursor;
    case -4:
        return Qt::IBeamCursor;
    case -6:
        return Qt::SizeBDiagCursor;
    case -7:
        return Qt::SizeVerCursor;
    case -8:
        return Qt::SizeFDiagCursor;
    case -9:
        return Qt::SizeHorCursor;
    case -11:
        return Qt::WaitCursor;
    case -12:
    // Codes -12 and -13 share one shape. Any code not listed, positive ones included, falls back
    // to the arrow.
    case -13:
        return Qt::DragMoveCursor;
    case -14:
        return Qt::SplitVCursor;
    case -15:
        return Qt::SplitHCursor;
    case -18:
        return Qt::ForbiddenCursor;
    case -19:
        return Qt::BusyCursor;
    case -20:
        return Qt::WhatsThisCursor;
    case -21:
        return Qt::PointingHandCursor;
    case -22:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}
