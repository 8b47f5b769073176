#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

struct wl_display;
struct wl_registry;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;
class QSocketNotifier;

// Which program has the focus, where the compositor tells (wlroots' foreign-toplevel
// management: sway, and others built on wlroots): the app id of the activated
// toplevel. A connection of its own, so that nothing it receives can disturb the
// clipboard's; events are handled from the event loop as they come. Elsewhere
// available() is false and the app id empty.
class WaylandToplevels : public QObject {
    Q_OBJECT
public:
    // `display`: a socket name or path; empty takes WAYLAND_DISPLAY.
    explicit WaylandToplevels(const QByteArray& display = QByteArray(), QObject* parent = nullptr);
    ~WaylandToplevels() override;

    bool available() const { return FManager != nullptr; }
    // The app id of the toplevel that has the focus now; empty when none or unknown.
    QString activeAppId();

private:
    struct Toplevel;
    void read();
    static void managerToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle);
    static void managerFinished(void* data, zwlr_foreign_toplevel_manager_v1*);

    wl_display* FDisplay = nullptr;
    wl_registry* FRegistry = nullptr;
    zwlr_foreign_toplevel_manager_v1* FManager = nullptr;
    QSocketNotifier* FNotifier = nullptr;
    QList<Toplevel*> FToplevels;
};
