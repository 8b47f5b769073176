#pragma once

#include <QObject>

class QWidget;

// Fits every top-level window into its screen's work area when it is first shown, so
// that no window opens with its buttons off the screen (a small screen, a large scale
// factor, a size or place remembered from another screen). Installed once on the
// application; later shows leave the window where the user put it.
class WorkAreaFit : public QObject {
public:
    static void install();

    // The same for one window, now; what the filter does at the first show.
    static void fit(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
