/*
 * Tracks which toplevel window the compositor reports as activated, using the foreign-toplevel
 * protocol on a connection of its own. The constructor binds the manager, makes a second roundtrip
 * to receive the existing toplevels, and then lets a socket notifier dispatch later events from
 * the Qt event loop. Each handle gets a Toplevel that holds app id and activation as pending until
 * "done" commits them. activeAppId makes a roundtrip before scanning. Without a display or
 * manager, every lookup returns empty.
 */
#include "platform/wayland/WaylandToplevels.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QList>
#include <QSocketNotifier>
#include <cstring>
#include <wayland-client.h>

// Heap-allocated and listed in the owner's FToplevels; owner lets the "closed" handler remove and
// free it.
struct WaylandToplevels::Toplevel {
    WaylandToplevels* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    // What the compositor last confirmed with "done", and what it is sending now.
    QString appId, pendingAppId;
    bool activated = false, pendingActivated = false;
};

namespace {

// Every listener slot must hold a function; title and output enter/leave events are ignored.
void handleTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void handleOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}

} // namespace

WaylandToplevels::WaylandToplevels(const QByteArray& display, QObject* parent) : QObject(parent) {
    // Passing null makes libwayland use WAYLAND_DISPLAY.
    FDisplay = wl_display_connect(display.isEmpty() ? nullptr : display.constData());
    if (!FDisplay)
        return;
    static const wl_registry_listener registryListener{
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
            auto* self = static_cast<WaylandToplevels*>(data);
            // Binds only the first manager advertised, at version 1.
            if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 && !self->FManager) {
                self->FManager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
                    wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 1));
                static const zwlr_foreign_toplevel_manager_v1_listener managerListener{
                    &WaylandToplevels::managerToplevel, &WaylandToplevels::managerFinished};
                zwlr_foreign_toplevel_manager_v1_add_listener(self->FManager, &managerListener, self);
            }
        },
        [](void*, wl_registry*, uint32_t) {}};
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &registryListener, this);
    // The first roundtrip delivers the globals and sets FManager. Without a manager the
    // constructor returns before the notifier exists, so read() is never connected.
    wl_display_roundtrip(FDisplay);
    if (!FManager)
        return;
    // The toplevels there are now, with their states.
    wl_display_roundtrip(FDisplay);
    FNotifier = new QSocketNotifier(wl_display_get_fd(FDisplay), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &WaylandToplevels::read);
}

WaylandToplevels::~WaylandToplevels() {
    if (!FDisplay)
        return;
    // The notifier goes before the disconnect, so it never watches a closed socket.
    delete FNotifier;
    for (Toplevel* t : std::as_const(FToplevels)) {
        zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
        delete t;
    }
    if (FManager)
        zwlr_foreign_toplevel_manager_v1_destroy(FManager);
    if (FRegistry)
        wl_registry_destroy(FRegistry);
    wl_display_disconnect(FDisplay);
}

void WaylandToplevels::read() {
    // A compositor that went away: nothing more to learn, and no more wake-ups.
    if (wl_display_dispatch(FDisplay) < 0)
        FNotifier->setEnabled(false);
}

QString WaylandToplevels::activeAppId() {
    if (!FManager)
        return {};
    // The states the compositor sent until now: the focus may have moved a moment ago.
    if (wl_display_roundtrip(FDisplay) < 0)
        return {};
    // Returns the first activated toplevel in list order, or empty when none is.
    for (const Toplevel* t : std::as_const(FToplevels))
        if (t->activated)
            return t->appId;
    return {};
}

void WaylandToplevels::managerToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                                       zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<WaylandToplevels*>(data);
    auto* toplevel = new WaylandToplevels::Toplevel;
    toplevel->owner = self;
    toplevel->handle = handle;
    static const zwlr_foreign_toplevel_handle_v1_listener listener{
        &handleTitle,
        [](void* d, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
            static_cast<WaylandToplevels::Toplevel*>(d)->pendingAppId = QString::fromUtf8(appId);
        },
        &handleOutput,
        &handleOutput,
        [](void* d, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
            auto* t = static_cast<WaylandToplevels::Toplevel*>(d);
            // States arrive as a byte-sized array of uint32 values, so for example size 8 means
            // two entries. Activation is cleared first, and is set only if one entry is ACTIVATED.
            t->pendingActivated = false;
            const auto* entry = static_cast<const uint32_t*>(states->data);
            for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
                if (entry[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
                    t->pendingActivated = true;
        },
        [](void* d, zwlr_foreign_toplevel_handle_v1*) {
            // "done" commits app id and activation together, so activeAppId never sees a half-sent
            // update.
            auto* t = static_cast<WaylandToplevels::Toplevel*>(d);
            t->appId = t->pendingAppId;
            t->activated = t->pendingActivated;
        },
        [](void* d, zwlr_foreign_toplevel_handle_v1* h) {
            // The compositor closed the window: the Toplevel leaves the list, and its handle and
            // memory are released.
            auto* t = static_cast<WaylandToplevels::Toplevel*>(d);
            t->owner->FToplevels.removeOne(t);
            zwlr_foreign_toplevel_handle_v1_destroy(h);
            delete t;
        }};
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, toplevel);
    self->FToplevels.append(toplevel);
}

void WaylandToplevels::managerFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
    auto* self = static_cast<WaylandToplevels*>(data);
    // Once the manager is gone, activeAppId returns empty; toplevels already listed stay until
    // their own "closed" event or the destructor.
    zwlr_foreign_toplevel_manager_v1_destroy(self->FManager);
    self->FManager = nullptr;
}
