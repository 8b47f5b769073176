#include "platform/WindowType.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

void SetDockWindowType(QWidget& window, bool dock) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return;
    // A window not made yet gets the plain type when it is.
    if (!dock && !window.testAttribute(Qt::WA_WState_Created))
        return;
    Display* display = x11->display();
    window.winId(); // makes the native window if there is none
    // The widget's own id can lag behind after new flags replaced the native window.
    QWindow* handle = window.windowHandle();
    if (!handle)
        return;
    const Window id = static_cast<Window>(handle->winId());
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    if (dock) {
        // Utility after dock for window managers that know no docks.
        Atom types[] = {XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False),
                        XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False)};
        XChangeProperty(display, id, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(types), 2);
    } else {
        // As the toolkit sets it for a frameless window.
        Atom types[] = {XInternAtom(display, "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", False),
                        XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False)};
        XChangeProperty(display, id, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(types), 2);
    }
    XFlush(display);
}
