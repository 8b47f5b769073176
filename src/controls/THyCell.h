#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <functional>

class QPainter;
class QRect;

// One cell of the notes list as its owner fills it before it is painted: text
// and its placement, colours, frame or grid line, picture, pointer mark and
// cursor. A cell is a value; the list hands a fresh one per visible cell to
// its before-paint event and paints what comes back.
class THyCell {
public:
    enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
    enum TTextLayout { tlTop = 0, tlCenter = 1, tlBottom = 2 };

    int RowIndex = -1;
    int ColIndex = -1;
    QString Text;
    QString Hint;
    // An invalid colour leaves the list's palette in charge.
    QColor Color;
    QColor FontColor;
    QFont Font;
    bool HasFont = false;
    // Cursor numbers of the old cursor table: 0 default, -21 pointing hand, -4 text beam...
    int Cursor = 0;
    TAlignment Alignment = taLeftJustify;
    TTextLayout Layout = tlCenter;
    bool WordWrap = false;
    bool Transparent = false;
    bool Enabled = true;
    int MarginLeft = 0;
    int MarginRight = 0;
    TAlignment GlyphAlignment = taLeftJustify;
    QColor ColorHighLight = QColor(128, 128, 128);
    QColor ColorShadow = QColor(128, 128, 128);
    bool DrawBorder = true;
    bool DrawTop = false;
    bool DrawBottom = false;
    bool EraseTopBorder = false;
    bool DrawPointer = false;
    QColor PointerColor = QColor(Qt::blue);
    QPixmap Picture;
    bool MouseIn = false;

    // Raised at the start of every Paint; the owner fills the cell there.
    std::function<void(THyCell& cell)> OnBeforePaint;

    // Index 0 sets ColorHighLight, 1 ColorShadow.
    void SetBorderColor(int index, const QColor& color);

    // Paints into `rect` (the cell's own rectangle); `base` and `text` stand
    // in for Color and FontColor when those are invalid.
    void Paint(QPainter& painter, const QRect& rect, const QColor& base, const QColor& text);
    int PaintCount() const { return FPaintCount; }

    // Room the text needs on one line, margin included, for the cut-off hint.
    int TextWidth(const QFont& font) const;

private:
    int FPaintCount = 0;
};

// Maps an old cursor number to a Qt cursor shape.
Qt::CursorShape CursorShapeOf(int cursor);
