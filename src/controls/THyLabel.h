#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>
#include <functional>

// A label that can carry a web link: while the mouse is over a linked label
// its text takes the active colour and style, and a click opens the link.
// Only http and https links are opened; anything else is left alone.
class THyLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QColor activeColor READ ActiveColor WRITE SetActiveColor)
    Q_PROPERTY(QColor colorHighLight READ ColorHighLight WRITE SetColorHighLight)
    Q_PROPERTY(QColor colorShadow READ ColorShadow WRITE SetColorShadow)
    Q_PROPERTY(bool drawBorder READ DrawBorder WRITE SetDrawBorder)
    Q_PROPERTY(bool mouseIn READ MouseIn)

public:
    // Font styles, as flags.
    enum { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

    explicit THyLabel(QWidget* parent = nullptr);

    QString Url() const { return FUrl; }
    void SetUrl(const QString& url);
    // Invalid colours fall back to the palette (link, mid and dark).
    QColor ActiveColor() const;
    void SetActiveColor(const QColor& color);
    int ActiveStyle() const { return FActiveStyle; }
    void SetActiveStyle(int style);
    bool UseActiveColor() const { return FUseActiveColor; }
    void SetUseActiveColor(bool value);
    bool DrawBorder() const { return FDrawBorder; }
    void SetDrawBorder(bool value);
    QColor ColorHighLight() const;
    void SetColorHighLight(const QColor& color);
    QColor ColorShadow() const;
    void SetColorShadow(const QColor& color);
    // Index 0 sets ColorHighLight, 1 ColorShadow.
    void SetBorderColor(int index, const QColor& color);
    int Tag2() const { return FTag2; }
    void SetTag2(int value) { FTag2 = value; }
    bool MouseIn() const { return FMouseIn; }

    // The link opener; the desktop's by default. Tests put their own.
    void SetUrlOpener(std::function<bool(const QUrl&)> opener) { FOpenUrl = std::move(opener); }
    static bool IsOpenableUrl(const QString& url);

    std::function<void(THyLabel* Sender)> OnBeforePaint;
    std::function<void(THyLabel* Sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyHover();

    QString FUrl;
    QColor FActiveColor;
    int FActiveStyle = fsUnderline;
    bool FUseActiveColor = true;
    bool FDrawBorder = true;
    QColor FColorHighLight;
    QColor FColorShadow;
    int FTag2 = 0;
    bool FMouseIn = false;
    bool FPressed = false;
    std::function<bool(const QUrl&)> FOpenUrl;
};
