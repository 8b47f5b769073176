#include "controls/WorkAreaFit.h"

#include "util/WorkArea.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QtMath>

namespace {

const char* const kFitted = "jotWorkAreaFitted";

// What the window manager draws around a decorated window, in device pixels; the frame
// is only known once the window is mapped, and by then it is too late.
constexpr int kTitleBar = 32;
constexpr int kBorder = 4;

bool wantsFit(const QWidget& w) {
    if (!w.isWindow() || w.property(kFitted).toBool())
        return false;
    switch (w.windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        break;
    }
    // Maximised and full-screen windows are the window manager's to place.
    return !(w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

QScreen* screenOf(const QWidget& w) {
    if (QScreen* at = QGuiApplication::screenAt(w.geometry().center()))
        return at;
    if (const QWidget* parent = w.parentWidget())
        if (QScreen* screen = parent->screen())
            return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

void WorkAreaFit::install() {
    static WorkAreaFit* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new WorkAreaFit(qApp);
    qApp->installEventFilter(filter);
}

void WorkAreaFit::fit(QWidget& window) {
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    // move() and pos() place the frame, geometry() the inside: the rule works on the
    // inside with the frame around it, known once the window was mapped.
    QMargins frame;
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    if (outer != inner) {
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    } else if (!window.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        const qreal ratio = screen->devicePixelRatio();
        const int border = qCeil(kBorder / ratio);
        frame = QMargins(border, qCeil(kTitleBar / ratio), border, border);
    }
    const QRect now(window.pos() + QPoint(frame.left(), frame.top()), window.size());
    const QRect fitted = FitIntoWorkArea(now, screen->availableGeometry(), frame);
    // A layout that wants more than the screen has is squeezed rather than cut off:
    // every control stays on the screen, if narrower than designed.
    const QSize least = window.minimumSize();
    if (least.width() > fitted.width() || least.height() > fitted.height())
        window.setMinimumSize(least.boundedTo(fitted.size()));
    if (fitted.size() != now.size())
        window.resize(fitted.size());
    // A window nobody placed is placed by its dialog code or the window manager, both
    // within the work area once its size fits.
    if (window.testAttribute(Qt::WA_Moved) && fitted.topLeft() != now.topLeft())
        window.move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
}

bool WorkAreaFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        QWidget& window = *static_cast<QWidget*>(watched);
        if (wantsFit(window)) {
            window.setProperty(kFitted, true);
            fit(window);
        }
    }
    return QObject::eventFilter(watched, event);
}
