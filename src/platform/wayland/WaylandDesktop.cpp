#include "platform/wayland/WaylandDesktop.h"

#include "ext-data-control-v1-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// More than any text a person copies; a larger offer is refused rather than held.
constexpr qsizetype kMaxRead = 64 * 1024 * 1024;
// A reader that takes no data for this long is given up on.
constexpr int kServeStallMs = 3000;

QAtomicInteger<quint32> gSerial;

// A type only our own offers carry, so that the compositor's echo of our own write
// is told apart from another client's copy.
QByteArray ownMarker() {
    return "application/x-jotfolio-owner-" + QByteArray::number(qint64(getpid())) + '-' +
           QByteArray::number(gSerial.fetchAndAddRelaxed(1));
}

uint32_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// Writes all of `data`, waiting for a slow reader but not for ever.
void writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, kServeStallMs) > 0)
                continue;
        }
        return; // the reader went away or stalled
    }
}

} // namespace

struct WaylandDesktop::Offer {
    zwlr_data_control_offer_v1* proxy = nullptr;
    QList<QByteArray> types;
};

struct WaylandDesktop::Source {
    WaylandDesktop* owner = nullptr;
    zwlr_data_control_source_v1* proxy = nullptr;
    Contents contents;
};

WaylandDesktop::WaylandDesktop(const QByteArray& display, QObject* parent) : QObject(parent), FDisplayName(display) {
    FDisplay = wl_display_connect(display.isEmpty() ? nullptr : display.constData());
    if (!FDisplay)
        return;
    FMarker = ownMarker();
    static const wl_registry_listener registryListener{&WaylandDesktop::registryGlobal,
                                                       &WaylandDesktop::registryRemove};
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &registryListener, this);
    wl_display_roundtrip(FDisplay);
    if (FManager && FSeat) {
        static const zwlr_data_control_device_v1_listener deviceListener{
            &WaylandDesktop::deviceDataOffer, &WaylandDesktop::deviceSelection, &WaylandDesktop::deviceFinished,
            &WaylandDesktop::devicePrimary};
        FDevice = zwlr_data_control_manager_v1_get_data_device(FManager, FSeat);
        zwlr_data_control_device_v1_add_listener(FDevice, &deviceListener, this);
    }
    // The current selections arrive now, before anyone asks.
    wl_display_roundtrip(FDisplay);

    FServeQueue = wl_display_create_queue(FDisplay);
    if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        FWake[0] = FWake[1] = -1;
        return;
    }
    FServer = std::thread([this] { serveLoop(); });
}

WaylandDesktop::~WaylandDesktop() {
    if (!FDisplay)
        return;
    if (FServer.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t n = ::write(FWake[1], &stop, 1);
        FServer.join();
    }
    for (int fd : FWake)
        if (fd >= 0)
            ::close(fd);
    for (Source* s : std::as_const(FSources)) {
        zwlr_data_control_source_v1_destroy(s->proxy);
        delete s;
    }
    for (Offer* o : std::as_const(FNewOffers)) {
        zwlr_data_control_offer_v1_destroy(o->proxy);
        delete o;
    }
    for (Offer* o : FCurrent)
        if (o) {
            zwlr_data_control_offer_v1_destroy(o->proxy);
            delete o;
        }
    if (FKeyboard)
        zwp_virtual_keyboard_v1_destroy(FKeyboard);
    if (FDevice)
        zwlr_data_control_device_v1_destroy(FDevice);
    if (FManager)
        zwlr_data_control_manager_v1_destroy(FManager);
    if (FSeat)
        wl_seat_destroy(FSeat);
    if (FRegistry)
        wl_registry_destroy(FRegistry);
    wl_display_flush(FDisplay);
    if (FServeQueue)
        wl_event_queue_destroy(FServeQueue);
    wl_display_disconnect(FDisplay);
}

void WaylandDesktop::registryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                                    uint32_t version) {
    auto* self = static_cast<WaylandDesktop*>(data);
    const QByteArray iface(interface);
    if (iface == ext_data_control_manager_v1_interface.name) {
        self->FGlobals.extDataControl = true;
        if (self->FManager)
            zwlr_data_control_manager_v1_destroy(self->FManager);
        // Same wire format: see the class comment.
        self->FManager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &ext_data_control_manager_v1_interface, 1));
        self->FManagerVersion = 2; // the standard protocol has the primary selection from the start
    } else if (iface == zwlr_data_control_manager_v1_interface.name) {
        self->FGlobals.wlrDataControlVersion = int(version);
        if (!self->FManager) {
            self->FManagerVersion = qMin<uint32_t>(version, 2);
            self->FManager = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, self->FManagerVersion));
        }
    } else if (iface == zwp_virtual_keyboard_manager_v1_interface.name) {
        self->FGlobals.virtualKeyboard = true;
        if (!self->FKeyboardManager)
            self->FKeyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (iface == wl_seat_interface.name) {
        // The first seat is the user's; a second one is rare and not ours to guess at.
        self->FGlobals.seat = true;
        if (!self->FSeat)
            self->FSeat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
}

void WaylandDesktop::registryRemove(void*, wl_registry*, uint32_t) {}

void WaylandDesktop::deviceDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
    auto* self = static_cast<WaylandDesktop*>(data);
    static const zwlr_data_control_offer_v1_listener offerListener{&WaylandDesktop::offerType};
    auto* offer = new Offer;
    offer->proxy = proxy;
    zwlr_data_control_offer_v1_add_listener(proxy, &offerListener, offer);
    self->FNewOffers.append(offer);
}

void WaylandDesktop::offerType(void* data, zwlr_data_control_offer_v1*, const char* mimeType) {
    auto* offer = static_cast<Offer*>(data);
    // A client offering thousands of types is not worth remembering them all.
    if (offer->types.size() < 256)
        offer->types.append(QByteArray(mimeType));
}

void WaylandDesktop::deviceSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    static_cast<WaylandDesktop*>(data)->setOffer(Clipboard, offer);
}

void WaylandDesktop::devicePrimary(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    static_cast<WaylandDesktop*>(data)->setOffer(Primary, offer);
}

void WaylandDesktop::deviceFinished(void* data, zwlr_data_control_device_v1*) {
    // The seat went away: nothing more will come; what we hold stays readable as empty.
    auto* self = static_cast<WaylandDesktop*>(data);
    for (Selection which : {Clipboard, Primary})
        self->setOffer(which, nullptr);
    zwlr_data_control_device_v1_destroy(self->FDevice);
    self->FDevice = nullptr;
}

void WaylandDesktop::setOffer(Selection which, zwlr_data_control_offer_v1* proxy) {
    Offer* offer = nullptr;
    for (qsizetype i = 0; i < FNewOffers.size(); ++i)
        if (FNewOffers[i]->proxy == proxy) {
            offer = FNewOffers.takeAt(i);
            break;
        }
    if (Offer* old = FCurrent[which]) {
        zwlr_data_control_offer_v1_destroy(old->proxy);
        delete old;
    }
    FCurrent[which] = offer;
    const bool ours = offer && offer->types.contains(FMarker);
    FOurs[which] = ours;
    if (offer && !ours)
        announce(which);
}

void WaylandDesktop::announce(Selection which) {
    // Queued: the event may arrive inside a roundtrip of one of our own calls, and
    // the listeners read the selection, which must not start inside the dispatch.
    // Coalesced, and held while a read runs its event loop: a client that sets
    // thousands of selections gets one notice for them, never one read inside another.
    FChanged[which] = true;
    if (FAnnounceQueued || FReading > 0)
        return;
    FAnnounceQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FAnnounceQueued = false;
            if (FReading > 0)
                return; // the read's end announces
            for (Selection s : {Clipboard, Primary}) {
                if (!FChanged[s])
                    continue;
                FChanged[s] = false;
                emit selectionChanged(s);
            }
        },
        Qt::QueuedConnection);
}

QList<QByteArray> WaylandDesktop::offeredTypes(Selection which) const {
    if (FOurs[which] || !FCurrent[which])
        return {};
    return FCurrent[which]->types;
}

bool WaylandDesktop::ownedByOther(Selection which) const {
    return !FOurs[which] && FCurrent[which];
}

QByteArray WaylandDesktop::read(Selection which, const QByteArray& mimeType, int timeoutMs) {
    if (FOurs[which]) {
        for (const auto& [type, bytes] : std::as_const(FOwnContents[which]))
            if (type == mimeType)
                return bytes;
        return {};
    }
    Offer* offer = FCurrent[which];
    if (!offer || !offer->types.contains(mimeType))
        return {};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return {};
    zwlr_data_control_offer_v1_receive(offer->proxy, mimeType.constData(), fds[1]);
    ::close(fds[1]);
    flush();

    // The owner may be Qt's own connection in this process, which answers from
    // this thread's event loop: wait in one.
    QByteArray data;
    bool complete = false;
    QEventLoop loop;
    QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
    connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n > 0) {
                data.append(buffer, n);
                if (data.size() > kMaxRead) {
                    data.clear();
                    loop.quit();
                    return;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0) {
                complete = true;
                loop.quit();
            } else if (errno != EAGAIN) {
                loop.quit();
            }
            return;
        }
    });
    QTimer::singleShot(qMax(0, timeoutMs), &loop, &QEventLoop::quit);
    ++FReading;
    loop.exec();
    --FReading;
    notifier.setEnabled(false);
    ::close(fds[0]);
    if (FReading == 0)
        for (Selection s : {Clipboard, Primary})
            if (FChanged[s]) {
                announce(s);
                break;
            }
    return complete ? data : QByteArray();
}

QString WaylandDesktop::readText(Selection which, int timeoutMs) {
    static const QByteArray utf8Types[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT"};
    QList<QByteArray> types = FOurs[which] ? QList<QByteArray>() : offeredTypes(which);
    if (FOurs[which])
        for (const auto& entry : std::as_const(FOwnContents[which]))
            types.append(entry.first);
    for (const QByteArray& type : utf8Types)
        if (types.contains(type))
            return QString::fromUtf8(read(which, type, timeoutMs));
    if (types.contains("STRING"))
        return QString::fromLatin1(read(which, "STRING", timeoutMs));
    return {};
}

bool WaylandDesktop::write(Selection which, const Contents& contents) {
    if (!FDevice || (which == Primary && FManagerVersion < 2))
        return false;
    auto set = [&](zwlr_data_control_source_v1* source) {
        if (which == Clipboard)
            zwlr_data_control_device_v1_set_selection(FDevice, source);
        else
            zwlr_data_control_device_v1_set_primary_selection(FDevice, source);
    };
    FOwnContents[which] = contents;
    if (contents.isEmpty()) {
        set(nullptr);
        FOurs[which] = false;
        if (Offer* old = FCurrent[which]) {
            zwlr_data_control_offer_v1_destroy(old->proxy);
            delete old;
            FCurrent[which] = nullptr;
        }
        flush();
        return true;
    }
    static const zwlr_data_control_source_v1_listener sourceListener{&WaylandDesktop::sourceSend,
                                                                     &WaylandDesktop::sourceCancelled};
    auto* source = new Source;
    source->owner = this;
    source->contents = contents;
    source->contents.append({FMarker, QByteArray()});
    // Nothing goes out before the flush below, so no event can reach the source
    // before it has its queue and listener.
    source->proxy = zwlr_data_control_manager_v1_create_data_source(FManager);
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(source->proxy), FServeQueue);
    zwlr_data_control_source_v1_add_listener(source->proxy, &sourceListener, source);
    for (const auto& entry : std::as_const(source->contents))
        zwlr_data_control_source_v1_offer(source->proxy, entry.first.constData());
    {
        QMutexLocker lock(&FSourcesLock);
        FSources.append(source);
    }
    set(source->proxy);
    FOurs[which] = true;
    flush();
    return true;
}

// On the serving thread.
void WaylandDesktop::sourceSend(void* data, zwlr_data_control_source_v1*, const char* mimeType, int32_t fd) {
    auto* source = static_cast<Source*>(data);
    const QByteArray type(mimeType);
    for (const auto& entry : std::as_const(source->contents))
        if (entry.first == type) {
            const int flags = fcntl(fd, F_GETFL);
            if (flags >= 0)
                fcntl(fd, F_SETFL, flags | O_NONBLOCK);
            writeAll(fd, entry.second);
            break;
        }
    ::close(fd);
}

// On the serving thread: another client's selection replaced ours.
void WaylandDesktop::sourceCancelled(void* data, zwlr_data_control_source_v1*) {
    auto* source = static_cast<Source*>(data);
    source->owner->dropSource(source);
}

void WaylandDesktop::dropSource(Source* source) {
    {
        QMutexLocker lock(&FSourcesLock);
        FSources.removeOne(source);
    }
    zwlr_data_control_source_v1_destroy(source->proxy);
    delete source;
}

// The only reader of the socket while no roundtrip runs: it serves our sources at
// once and hands every other event to the owning thread's event loop.
void WaylandDesktop::serveLoop() {
    const int fd = wl_display_get_fd(FDisplay);
    for (;;) {
        while (wl_display_prepare_read_queue(FDisplay, FServeQueue) != 0)
            wl_display_dispatch_queue_pending(FDisplay, FServeQueue);
        wl_display_flush(FDisplay);
        pollfd p[2] = {{fd, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        const int ready = ::poll(p, 2, -1);
        if (ready < 0 && errno == EINTR) {
            wl_display_cancel_read(FDisplay);
            continue;
        }
        if (ready < 0 || p[1].revents) {
            wl_display_cancel_read(FDisplay);
            return;
        }
        if (p[0].revents & POLLIN) {
            if (wl_display_read_events(FDisplay) < 0)
                return;
        } else {
            wl_display_cancel_read(FDisplay);
            if (p[0].revents & (POLLERR | POLLHUP))
                return;
        }
        wl_display_dispatch_queue_pending(FDisplay, FServeQueue);
        QMetaObject::invokeMethod(this, &WaylandDesktop::dispatch, Qt::QueuedConnection);
    }
}

void WaylandDesktop::dispatch() {
    if (FDisplay)
        wl_display_dispatch_pending(FDisplay);
}

void WaylandDesktop::flush() {
    wl_display_flush(FDisplay);
}

void WaylandDesktop::roundtrip() {
    wl_display_roundtrip(FDisplay);
}

bool WaylandDesktop::prepareKeyboard() {
    if (FKeyboard)
        return true;
    if (!FKeyboardManager || !FSeat)
        return false;
    // The keymap of the desktop's defaults (XKB_DEFAULT_* or the evdev rules); only
    // Ctrl and a few letters are pressed, which every layout has.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return false;
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    if (!keymap)
        return false;
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const xkb_mod_index_t control = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    FKeys.clear();
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap), last = xkb_keymap_max_keycode(keymap);
    for (xkb_keycode_t code = first; code <= last; ++code) {
        const xkb_keysym_t* syms = nullptr;
        // The first level of the first layout: the key as pressed without Shift.
        const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
        for (int i = 0; i < count; ++i)
            if (!FKeys.contains(syms[i]))
                FKeys.insert(syms[i], code - 8); // evdev numbering
    }
    xkb_keymap_unref(keymap);
    if (!text || control == XKB_MOD_INVALID || !FKeys.contains(XKB_KEY_Control_L)) {
        free(text);
        return false;
    }
    FControlMask = 1u << control;
    FShiftMask = shiftIndex == XKB_MOD_INVALID ? 0 : 1u << shiftIndex;
    const size_t size = strlen(text) + 1;
    const int fd = memfd_create("jotfolio-keymap", MFD_CLOEXEC);
    bool written = fd >= 0;
    if (written) {
        const char* p = text;
        size_t left = size;
        while (left > 0 && written) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            written = n > 0;
            if (written) {
                p += n;
                left -= size_t(n);
            }
        }
    }
    free(text);
    if (!written) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    FKeyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(FKeyboardManager, FSeat);
    zwp_virtual_keyboard_v1_keymap(FKeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
    ::close(fd);
    roundtrip();
    return true;
}

bool WaylandDesktop::sendControlChord(unsigned keysym) {
    return sendChord(keysym, true, false);
}

bool WaylandDesktop::sendChord(unsigned keysym, bool control, bool shift) {
    if (!FDisplay || !prepareKeyboard() || !FKeys.contains(keysym) || (shift && !FKeys.contains(XKB_KEY_Shift_L)))
        return false;
    QList<uint32_t> held;
    uint32_t mask = 0;
    if (control) {
        held.append(FKeys.value(XKB_KEY_Control_L));
        mask |= FControlMask;
    }
    if (shift) {
        held.append(FKeys.value(XKB_KEY_Shift_L));
        mask |= FShiftMask;
    }
    const uint32_t key = FKeys.value(keysym);
    uint32_t t = nowMs();
    for (uint32_t code : std::as_const(held))
        zwp_virtual_keyboard_v1_key(FKeyboard, t++, code, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_modifiers(FKeyboard, mask, 0, 0, 0);
    zwp_virtual_keyboard_v1_key(FKeyboard, ++t, key, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(FKeyboard, ++t, key, WL_KEYBOARD_KEY_STATE_RELEASED);
    for (uint32_t code : std::as_const(held))
        zwp_virtual_keyboard_v1_key(FKeyboard, ++t, code, WL_KEYBOARD_KEY_STATE_RELEASED);
    zwp_virtual_keyboard_v1_modifiers(FKeyboard, 0, 0, 0, 0);
    roundtrip();
    return true;
}
