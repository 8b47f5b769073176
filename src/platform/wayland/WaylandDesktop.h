#pragma once

#include "platform/wayland/WaylandChoice.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <cstdint>
#include <thread>

struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
class QSocketNotifier;

// Our own connection to the compositor, beside Qt's: the clipboard and primary
// selection through data-control, which needs no focus, and key presses through a
// virtual keyboard. Events are handled from the event loop of the thread that
// built it; what we put on the clipboard is served from a thread of its own, so
// that a reader in this process (Qt's paste, which blocks) still gets it.
//
// The standard and the wlroots data-control protocols are the same on the wire;
// the standard one is bound under its own name and spoken through the wlroots
// client code.
class WaylandDesktop : public QObject {
    Q_OBJECT
public:
    enum Selection { Clipboard, Primary };
    using Contents = QList<QPair<QByteArray, QByteArray>>; // MIME type, data

    // `display`: a socket name or path; empty takes WAYLAND_DISPLAY.
    explicit WaylandDesktop(const QByteArray& display = QByteArray(), QObject* parent = nullptr);
    ~WaylandDesktop() override;

    bool connected() const { return FDisplay != nullptr; }
    // The display it was given (empty: WAYLAND_DISPLAY's).
    QByteArray displayName() const { return FDisplayName; }
    const WaylandGlobals& globals() const { return FGlobals; }
    bool canWatch() const { return FDevice != nullptr; }

    // The MIME types offered for the selection; empty when it is empty, unknown or ours.
    QList<QByteArray> offeredTypes(Selection which) const;
    // True while another client holds the selection.
    bool ownedByOther(Selection which) const;
    // Data of one offered type; empty when it is not offered, the owner did not
    // answer within `timeoutMs` or went away. Handles events while it waits.
    QByteArray read(Selection which, const QByteArray& mimeType, int timeoutMs = 1500);
    // Text of the selection, whatever text type it is offered in.
    QString readText(Selection which, int timeoutMs = 1500);
    // Puts `contents` on the selection as ours; empty contents clear it.
    bool write(Selection which, const Contents& contents);

    // Presses and releases Ctrl plus the key of `keysym` on a virtual keyboard.
    bool sendControlChord(unsigned keysym);
    // The same with Ctrl and Shift as asked (Ctrl+Shift+V, Shift+Insert).
    bool sendChord(unsigned keysym, bool control, bool shift);
    // Makes the virtual keyboard ahead of the first chord: a seat that had no
    // keyboard gains one, and clients need a moment to take it up before keys count.
    bool prepareKeyboard();

signals:
    // Another client took the selection (or it was emptied); never for our own writes.
    void selectionChanged(WaylandDesktop::Selection which);

private:
    struct Offer;
    struct Source;

    void dispatch();
    void flush();
    void roundtrip();
    void setOffer(Selection which, zwlr_data_control_offer_v1* offer);
    void announce(Selection which);
    void serveLoop();
    void dropSource(Source* source);

    static void registryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                               uint32_t version);
    static void registryRemove(void* data, wl_registry* registry, uint32_t name);
    static void deviceDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void deviceSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void devicePrimary(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void deviceFinished(void* data, zwlr_data_control_device_v1*);
    static void offerType(void* data, zwlr_data_control_offer_v1*, const char* mimeType);
    static void sourceSend(void* data, zwlr_data_control_source_v1*, const char* mimeType, int32_t fd);
    static void sourceCancelled(void* data, zwlr_data_control_source_v1*);

    wl_display* FDisplay = nullptr;
    QByteArray FDisplayName;
    wl_registry* FRegistry = nullptr;
    wl_seat* FSeat = nullptr;
    zwlr_data_control_manager_v1* FManager = nullptr;
    zwlr_data_control_device_v1* FDevice = nullptr;
    zwp_virtual_keyboard_manager_v1* FKeyboardManager = nullptr;
    zwp_virtual_keyboard_v1* FKeyboard = nullptr;
    uint32_t FManagerVersion = 0;
    // Keysym -> evdev key code in the keymap we sent, and Ctrl's modifier bit there.
    QHash<uint32_t, uint32_t> FKeys;
    uint32_t FControlMask = 0;
    uint32_t FShiftMask = 0;
    WaylandGlobals FGlobals;
    QSocketNotifier* FNotifier = nullptr;

    // Offers announced but not yet made a selection, and the current ones.
    QList<Offer*> FNewOffers;
    Offer* FCurrent[2] = {nullptr, nullptr};
    // Whether the selection is ours, and what we put there.
    bool FOurs[2] = {false, false};
    Contents FOwnContents[2];
    QByteArray FMarker;
    // Changes not yet announced, and reads under way (each runs an event loop).
    bool FChanged[2] = {false, false};
    bool FAnnounceQueued = false;
    int FReading = 0;

    // Our sources live on their own queue, served by FServer.
    wl_event_queue* FServeQueue = nullptr;
    std::thread FServer;
    int FWake[2] = {-1, -1};
    QMutex FSourcesLock;
    QList<Source*> FSources;
};
