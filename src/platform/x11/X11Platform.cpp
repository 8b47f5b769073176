#include "platform/x11/X11Platform.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QWindow>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

constexpr unsigned kHotKeyModifiers = ControlMask | ShiftMask | Mod1Mask;
// Long enough for a user to let go of Ctrl after a hot key, short enough not to hang.
constexpr int kModifierWaitMs = 1500;

bool gGrabFailed = false;

int recordGrabError(Display*, XErrorEvent* event) {
    if (event->error_code == BadAccess || event->error_code == BadValue || event->error_code == BadWindow)
        gGrabFailed = true;
    return 0;
}

// Catches the errors of the requests made while it lives; XSync makes sure they
// have arrived before the previous handler comes back.
class GrabErrorTrap {
public:
    explicit GrabErrorTrap(Display* display) : FDisplay(display) {
        gGrabFailed = false;
        FPrevious = XSetErrorHandler(recordGrabError);
    }
    ~GrabErrorTrap() {
        XSync(FDisplay, False);
        XSetErrorHandler(FPrevious);
    }
    bool failed() {
        XSync(FDisplay, False);
        return gGrabFailed;
    }

private:
    Display* FDisplay;
    XErrorHandler FPrevious;
};

// Releases, in reverse order, every key it pressed, whatever path the caller leaves by.
class PressedKeys {
public:
    explicit PressedKeys(Display* display) : FDisplay(display) {}
    ~PressedKeys() {
        while (!FKeys.isEmpty())
            XTestFakeKeyEvent(FDisplay, FKeys.takeLast(), False, CurrentTime);
        XFlush(FDisplay);
    }
    bool press(KeyCode code) {
        if (!XTestFakeKeyEvent(FDisplay, code, True, CurrentTime))
            return false;
        FKeys.append(code);
        return true;
    }

private:
    Display* FDisplay;
    QList<KeyCode> FKeys;
};

} // namespace

X11Platform::X11Platform() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The offscreen platform offers the interface without a display behind it.
    if (x11 && x11->display()) {
        FDisplay = x11->display();
        FRoot = DefaultRootWindow(FDisplay);
        qGuiApp->installNativeEventFilter(this);
    }
    if (qGuiApp) {
        // Own changes arrive at once, inside the call that made them, so a flag set
        // just before our own write is cleared by that write and by nothing else.
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                emit clipboardChanged();
        });
    }
}

X11Platform::~X11Platform() {
    if (!FDisplay || !qGuiApp)
        return;
    qGuiApp->removeNativeEventFilter(this);
    for (const Grab& g : std::as_const(FGrabs))
        ungrabAll(g.keycode, g.modifiers);
}

quint32 X11Platform::hotKeyId(const QString& name) {
    if (!FDisplay || name.isEmpty())
        return 0;
    return quint32(XInternAtom(FDisplay, name.toUtf8().constData(), False));
}

unsigned X11Platform::lockVariants(unsigned* masks) const {
    unsigned numLock = 0;
    if (XModifierKeymap* map = XGetModifierMapping(FDisplay)) {
        const KeyCode numLockCode = XKeysymToKeycode(FDisplay, XK_Num_Lock);
        for (int mod = 0; mod < 8 && numLockCode; ++mod)
            for (int i = 0; i < map->max_keypermod; ++i)
                if (map->modifiermap[mod * map->max_keypermod + i] == numLockCode)
                    numLock = 1u << mod;
        XFreeModifiermap(map);
    }
    unsigned n = 0;
    masks[n++] = 0;
    masks[n++] = LockMask;
    if (numLock && numLock != LockMask) {
        masks[n++] = numLock;
        masks[n++] = numLock | LockMask;
    }
    return n;
}

bool X11Platform::grabAll(unsigned keycode, unsigned modifiers) {
    unsigned masks[4];
    const unsigned n = lockVariants(masks);
    GrabErrorTrap trap(FDisplay);
    for (unsigned i = 0; i < n; ++i)
        XGrabKey(FDisplay, int(keycode), modifiers | masks[i], FRoot, False, GrabModeAsync, GrabModeAsync);
    if (!trap.failed())
        return true;
    // Ungrabbing a variant we never got is harmless: only our own grabs are released.
    ungrabAll(keycode, modifiers);
    return false;
}

void X11Platform::ungrabAll(unsigned keycode, unsigned modifiers) {
    unsigned masks[4];
    const unsigned n = lockVariants(masks);
    GrabErrorTrap trap(FDisplay);
    for (unsigned i = 0; i < n; ++i)
        XUngrabKey(FDisplay, int(keycode), modifiers | masks[i], FRoot);
}

bool X11Platform::registerHotKey(quint32 id, int modifiers, int key) {
    if (!FDisplay || id == 0)
        return false;
    const bool allowed =
        (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || key == '[' || key == '\\' || key == ']';
    if (!allowed)
        return false;
    // Latin-1 keysyms equal the character codes; letters are named by their lower case.
    const KeySym sym = (key >= 'A' && key <= 'Z') ? KeySym(key - 'A' + 'a') : KeySym(key);
    const KeyCode keycode = XKeysymToKeycode(FDisplay, sym);
    if (keycode == 0)
        return false;
    unsigned mods = 0;
    if (modifiers & ModAlt)
        mods |= Mod1Mask;
    if (modifiers & ModCtrl)
        mods |= ControlMask;
    if (modifiers & ModShift)
        mods |= ShiftMask;
    for (const Grab& g : std::as_const(FGrabs))
        if (g.keycode == keycode && g.modifiers == mods)
            return false;
    if (!grabAll(keycode, mods))
        return false;
    FGrabs.append({id, keycode, mods});
    return true;
}

void X11Platform::unregisterHotKey(quint32 id) {
    if (!FDisplay || id == 0)
        return;
    for (qsizetype i = FGrabs.size() - 1; i >= 0; --i) {
        if (FGrabs[i].id != id)
            continue;
        ungrabAll(FGrabs[i].keycode, FGrabs[i].modifiers);
        FGrabs.removeAt(i);
    }
}

bool X11Platform::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (FGrabs.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->event != FRoot)
        return false;
    const unsigned mods = key->state & kHotKeyModifiers;
    for (const Grab& g : std::as_const(FGrabs)) {
        if (g.keycode == key->detail && g.modifiers == mods) {
            // Queued: the handler may run a nested event loop, which must not start inside Qt's dispatch.
            QMetaObject::invokeMethod(
                this, [this, id = g.id] { emit hotKeyPressed(id); }, Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}

QString X11Platform::clipboardText() {
    if (!qGuiApp)
        return {};
    // The owner may go away between the questions; every answer is checked anew.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return {};
    return data->text();
}

bool X11Platform::clipboardHasText() {
    if (!qGuiApp)
        return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasText();
}

bool X11Platform::clipboardIsSecret() {
    if (!qGuiApp || !clipboardOwnedByOther())
        return false;
    static const QString hint = QStringLiteral("x-kde-passwordManagerHint");
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasFormat(hint) && data->data(hint).trimmed() == "secret";
}

namespace {

// A property of a window as bytes; empty when it is not there.
QByteArray windowProperty(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QByteArray value;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (actualType == type && format == 8)
            value = QByteArray(reinterpret_cast<const char*>(data), int(count));
        else if (actualType == type && format == 32 && count > 0)
            value = QByteArray(reinterpret_cast<const char*>(data), int(sizeof(long)));
        XFree(data);
    }
    return value;
}

} // namespace

QString X11Platform::windowTitle(unsigned long window) {
    const QByteArray name = windowProperty(FDisplay, window, XInternAtom(FDisplay, "_NET_WM_NAME", False),
                                           XInternAtom(FDisplay, "UTF8_STRING", False));
    if (!name.isEmpty())
        return QString::fromUtf8(name);
    return QString::fromLatin1(windowProperty(FDisplay, window, XA_WM_NAME, XA_STRING));
}

unsigned long X11Platform::foregroundWindow() {
    Window window = None;
    const QByteArray active =
        windowProperty(FDisplay, FRoot, XInternAtom(FDisplay, "_NET_ACTIVE_WINDOW", False), XA_WINDOW);
    if (active.size() == int(sizeof(long)))
        window = Window(*reinterpret_cast<const long*>(active.constData()));
    if (window == None) {
        // No window manager: the focus window.
        int revert = 0;
        XGetInputFocus(FDisplay, &window, &revert);
    }
    return window;
}

QString X11Platform::foregroundWindowTitle() {
    if (!FDisplay)
        return {};
    GrabErrorTrap trap(FDisplay); // windows may vanish between the questions
    return findUp(foregroundWindow(), [this](unsigned long w) { return windowTitle(w); });
}

QString X11Platform::foregroundAppId() {
    if (!FDisplay)
        return {};
    GrabErrorTrap trap(FDisplay);
    return findUp(foregroundWindow(), [this](unsigned long w) {
        // WM_CLASS is the instance name and the class name, each ending in a zero.
        const QList<QByteArray> parts = windowProperty(FDisplay, w, XA_WM_CLASS, XA_STRING).split('\0');
        return QString::fromLatin1(parts.size() > 1 && !parts.at(1).isEmpty() ? parts.at(1) : parts.value(0));
    });
}

// The first non-empty answer of `ask` on the window or the nearest ancestor.
QString X11Platform::findUp(unsigned long window, const std::function<QString(unsigned long)>& ask) {
    for (int depth = 0; depth < 16 && window != None && window != PointerRoot && window != FRoot; ++depth) {
        const QString title = ask(window);
        if (!title.isEmpty())
            return title;
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(FDisplay, window, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        window = parent;
    }
    return {};
}

unsigned long X11Platform::clipboardOwner() {
    return XGetSelectionOwner(FDisplay, XInternAtom(FDisplay, "CLIPBOARD", False));
}

// Asks the server rather than Qt, whose idea of owning the clipboard can lag behind.
bool X11Platform::clipboardOwnedByOther() {
    if (!FDisplay)
        return false;
    const Window owner = clipboardOwner();
    return owner != None && owner != FOwnClipboardWindow;
}

void X11Platform::setClipboardText(const QString& text) {
    if (!qGuiApp)
        return;
    takeClipboard([&] { QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard); });
}

void X11Platform::putSecretText(const QString& text) {
    if (!qGuiApp)
        return;
    takeClipboard([&] {
        auto* data = new QMimeData;
        data->setText(text);
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    });
}

void X11Platform::clearClipboard() {
    // Owning it empty, rather than giving it up, takes it from the client that
    // had it and keeps the notice of the change inside this call.
    if (!qGuiApp)
        return;
    takeClipboard([] { QGuiApplication::clipboard()->setMimeData(new QMimeData, QClipboard::Clipboard); });
}

// The server ignores a claim stamped earlier than the current owner's, and Qt
// stamps claims with the time of the last event it saw, which can predate a
// copy another client just made. When a claim is ignored, a property change on
// a window of ours gives Qt a fresh time, and the claim is made again.
void X11Platform::takeClipboard(const std::function<void()>& claim) {
    const unsigned long before = FDisplay ? clipboardOwner() : 0;
    const bool otherOwned = before != None && before != FOwnClipboardWindow;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            refreshServerTime();
        claim();
        if (!FDisplay)
            return;
        FOwnClipboardWindow = clipboardOwner();
        if (!otherOwned || FOwnClipboardWindow != before)
            return;
    }
}

void X11Platform::refreshServerTime() {
    if (!FTimeWindow) {
        FTimeWindow = std::make_unique<QWindow>();
        FTimeWindow->create();
    }
    const Atom property = XInternAtom(FDisplay, "_JOTFOLIO_TIME", False);
    XChangeProperty(FDisplay, FTimeWindow->winId(), property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XSync(FDisplay, False);
    QDeadlineTimer deadline(30);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
}

// A modifier or one of our hot keys still down. While a hot key is down its grab
// is active and every key goes to us, not to the program in front; users let go
// of Ctrl and the key in either order.
bool X11Platform::keysHeld() {
    static const KeySym modifierSyms[] = {XK_Shift_L, XK_Shift_R, XK_Control_L,       XK_Control_R,
                                          XK_Alt_L,   XK_Alt_R,   XK_Meta_L,          XK_Meta_R,
                                          XK_Super_L, XK_Super_R, XK_ISO_Level3_Shift};
    char keys[32];
    XQueryKeymap(FDisplay, keys);
    auto down = [&keys](unsigned code) { return code && code < 256 && (keys[code / 8] & (1 << (code % 8))); };
    for (KeySym sym : modifierSyms)
        if (down(XKeysymToKeycode(FDisplay, sym)))
            return true;
    for (const Grab& g : std::as_const(FGrabs))
        if (down(g.keycode))
            return true;
    return false;
}

bool X11Platform::sendControlChord(unsigned long keysym) {
    return sendChord({XK_Control_L}, keysym);
}

bool X11Platform::sendChord(std::initializer_list<unsigned long> modifiers, unsigned long keysym) {
    if (!FDisplay)
        return false;
    int event, error, major, minor;
    if (!XTestQueryExtension(FDisplay, &event, &error, &major, &minor))
        return false;
    QList<KeyCode> codes;
    for (unsigned long sym : modifiers)
        codes.append(XKeysymToKeycode(FDisplay, KeySym(sym)));
    codes.append(XKeysymToKeycode(FDisplay, KeySym(keysym)));
    if (codes.contains(KeyCode(0)))
        return false;
    // A hot key's modifiers still held would turn Ctrl+C into another chord.
    const QDeadlineTimer deadline(kModifierWaitMs);
    while (keysHeld() && !deadline.hasExpired())
        wait(5);
    PressedKeys pressed(FDisplay);
    for (KeyCode code : std::as_const(codes))
        if (!pressed.press(code))
            return false;
    return true;
}

bool X11Platform::simulateCopy() {
    return sendControlChord(XK_c);
}

bool X11Platform::simulatePaste() {
    return sendControlChord(XK_v);
}

bool X11Platform::sendPaste(PasteKeys keys) {
    switch (keys) {
    case PasteKeys::CtrlV:
        return sendChord({XK_Control_L}, XK_v);
    case PasteKeys::CtrlShiftV:
        return sendChord({XK_Control_L, XK_Shift_L}, XK_v);
    case PasteKeys::ShiftInsert:
        return sendChord({XK_Shift_L}, XK_Insert);
    }
    return false;
}

QByteArray X11Platform::clipboardOwnerKey() {
    if (!FDisplay || !clipboardOwnedByOther())
        return {};
    return QByteArray::number(qulonglong(clipboardOwner()));
}
