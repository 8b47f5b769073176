/*
 * Paints a QLabel that, while it has a link and the mouse is over it, draws its text itself with
 * the active style flags added to its font and, if enabled, the active colour; otherwise QLabel
 * paints as usual. A one-pixel two-colour frame can be drawn over either look. Enter and leave
 * repaint at once only for linked labels. A left press followed by a left release inside the label
 * fires OnClick, then hands an http or https link to the opener, which is the desktop's unless
 * SetUrlOpener replaced it.
 */
#include "controls/THyLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>

THyLabel::THyLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("HyLabel"));
    FOpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool THyLabel::IsOpenableUrl(const QString& url) {
    // StrictMode makes malformed text invalid instead of being repaired; the scheme is lowercased,
    // so "HTTPS" passes, while a link with no host fails.
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !u.host().isEmpty();
}

void THyLabel::SetUrl(const QString& url) {
    FUrl = url;
    // The dynamic "link" property lets style sheets pick out linked labels; an empty url sets it
    // false.
    setProperty("link", !url.isEmpty());
    applyHover();
}

QColor THyLabel::ActiveColor() const {
    return FActiveColor.isValid() ? FActiveColor : palette().color(QPalette::Link);
}

void THyLabel::SetActiveColor(const QColor& color) {
    FActiveColor = color;
    applyHover();
}

void THyLabel::SetActiveStyle(int style) {
    FActiveStyle = style;
    applyHover();
}

void THyLabel::SetUseActiveColor(bool value) {
    FUseActiveColor = value;
    applyHover();
}

void THyLabel::SetDrawBorder(bool value) {
    FDrawBorder = value;
    update();
}

QColor THyLabel::ColorHighLight() const {
    return FColorHighLight.isValid() ? FColorHighLight : palette().color(QPalette::Mid);
}

void THyLabel::SetColorHighLight(const QColor& color) {
    FColorHighLight = color;
    update();
}

QColor THyLabel::ColorShadow() const {
    return FColorShadow.isValid() ? FColorShadow : palette().color(QPalette::Dark);
}

void THyLabel::SetColorShadow(const QColor& color) {
    FColorShadow = color;
    update();
}

void THyLabel::SetBorderColor(int index, const QColor& color) {
    if (index == 0)
        SetColorHighLight(color);
    else if (index == 1)
        SetColorShadow(color);
}

void THyLabel::applyHover() {
    // The hover look is drawn over the label's own font and palette, so a
    // style sheet set later still applies when the mouse leaves.
    update();
}

void THyLabel::paintEvent(QPaintEvent* event) {
    if (OnBeforePaint)
        OnBeforePaint(this);
    const bool active = FMouseIn && !FUrl.isEmpty();
    if (active) {
        const QFont savedFont = font();
        const QPalette savedPalette = palette();
        QFont f = savedFont;
        // Flags only add to the label's own font: a bold label stays bold even if FActiveStyle
        // lacks fsBold.
        f.setBold(f.bold() || (FActiveStyle & fsBold));
        f.setItalic(f.italic() || (FActiveStyle & fsItalic));
        f.setUnderline(f.underline() || (FActiveStyle & fsUnderline));
        f.setStrikeOut(f.strikeOut() || (FActiveStyle & fsStrikeOut));
        QPalette pal = savedPalette;
        if (FUseActiveColor)
            pal.setColor(QPalette::WindowText, ActiveColor());
        // Painting with the hover font and colour only; the label's own stay as set.
        QPainter p(this);
        QRect r = contentsRect();
        p.setFont(f);
        p.setPen(pal.color(QPalette::WindowText));
        const int m = margin();
        r.adjust(m, m, -m, -m);
        // This path skips QLabel's drawing, so the margin is taken off by hand and only text() is
        // drawn, with the label's alignment and word wrap.
        p.drawText(r, int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0), text());
    } else {
        QLabel::paintEvent(event);
    }
    if (FDrawBorder) {
        QPainter p(this);
        const int w = width();
        const int h = height();
        p.setPen(ColorHighLight());
        // The highlight lines stop one pixel short (w - 2, h - 2), so the shadow lines on the
        // right and bottom own the corner pixels.
        p.drawLine(0, 0, w - 2, 0);
        p.drawLine(0, 0, 0, h - 2);
        p.setPen(ColorShadow());
        p.drawLine(w - 1, 0, w - 1, h - 1);
        p.drawLine(0, h - 1, w - 1, h - 1);
    }
}

void THyLabel::enterEvent(QEnterEvent* event) {
    FMouseIn = true;
    // repaint() shows the hover look at once; a label without a link looks the same either way, so
    // it is skipped.
    if (!FUrl.isEmpty())
        repaint();
    QLabel::enterEvent(event);
}

void THyLabel::leaveEvent(QEvent* event) {
    FMouseIn = false;
    if (!FUrl.isEmpty())
        repaint();
    QLabel::leaveEvent(event);
}

void THyLabel::mousePressEvent(QMouseEvent* event) {
    FPressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void THyLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    QLabel::mouseReleaseEvent(event);
    if (!click)
        return;
    if (OnClick)
        OnClick(this);
    // The link is trimmed as IsOpenableUrl trimmed it; with no opener set, links are not opened.
    if (IsOpenableUrl(FUrl) && FOpenUrl)
        FOpenUrl(QUrl(FUrl.trimmed()));
}
