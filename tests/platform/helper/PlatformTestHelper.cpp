// Modes (first argument):
//   select TEXT   a focused line edit holding TEXT, all of it selected
//   unselected    a focused line edit holding text, nothing selected
//   receive       an empty focused line edit; prints "TEXT <text>" on every change
//   grab KEY [MODS] holds Ctrl+KEY (or the modifier flags MODS) as a hot key; prints
//                 "GRABBED" or "REFUSED"
//   flood N       a Wayland client that sets the clipboard N times through
//                 data-control and never writes the data of any of them; prints
//                 "FLOODED" and stays until killed
// Window modes print "READY <window id>" once the edit has the focus.
#include "platform/Platform.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTimer>
#include <QList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <wayland-client.h>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The clipboard owner that never answers: each request for data gets a pipe that
// stays open and empty, so the reader waits until it gives up.
struct Flooder {
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    QList<int> held;
};

void floodGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* f = static_cast<Flooder*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !f->seat)
        f->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 && !f->manager)
        f->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}

void floodGlobalRemove(void*, wl_registry*, uint32_t) {}

void floodSend(void* data, zwlr_data_control_source_v1*, const char*, int32_t fd) {
    auto* f = static_cast<Flooder*>(data);
    f->held.append(fd);
    // Held open, never written; the oldest go once there are many.
    while (f->held.size() > 256)
        ::close(f->held.takeFirst());
}

void floodCancelled(void*, zwlr_data_control_source_v1* source) {
    zwlr_data_control_source_v1_destroy(source);
}

int flood(int count) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 3;
    Flooder f;
    static const wl_registry_listener registryListener{&floodGlobal, &floodGlobalRemove};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &f);
    wl_display_roundtrip(display);
    if (!f.seat || !f.manager)
        return 4;
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(f.manager, f.seat);
    static const zwlr_data_control_source_v1_listener sourceListener{&floodSend, &floodCancelled};
    for (int i = 0; i < count; ++i) {
        zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(f.manager);
        zwlr_data_control_source_v1_add_listener(source, &sourceListener, &f);
        zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
        zwlr_data_control_device_v1_set_selection(device, source);
        // Handled now and then, so that the compositor's buffers do not fill.
        if (i % 100 == 99)
            wl_display_roundtrip(display);
    }
    wl_display_roundtrip(display);
    say(QStringLiteral("FLOODED"));
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "flood") == 0)
        return flood(std::atoi(argv[2]));
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);

    if (mode == QLatin1String("grab")) {
        auto platform = CreatePlatform();
        const QString key = args.value(1);
        const quint32 id = platform->hotKeyId(QStringLiteral("Tablora_HK_helper"));
        const int modifiers = args.size() > 2 ? args.value(2).toInt() : int(Platform::ModCtrl);
        const bool ok = !key.isEmpty() && platform->registerHotKey(id, modifiers, key.at(0).unicode());
        say(ok ? QStringLiteral("GRABBED") : QStringLiteral("REFUSED"));
        return app.exec();
    }

    QLineEdit edit;
    edit.setWindowTitle(QStringLiteral("platform test helper"));
    edit.resize(400, 40);
    if (mode == QLatin1String("select")) {
        edit.setText(args.value(1));
        edit.selectAll();
    } else if (mode == QLatin1String("unselected")) {
        edit.setText(QStringLiteral("nothing selected here"));
        edit.deselect();
    } else if (mode == QLatin1String("receive")) {
        QObject::connect(&edit, &QLineEdit::textChanged, [](const QString& text) { say("TEXT " + text); });
    } else {
        return 2;
    }
    edit.show();
    edit.activateWindow();
    edit.setFocus();

    // Without a window manager focus comes from our own request; wait until it has arrived.
    QDeadlineTimer deadline(5000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if ((edit.hasFocus() && edit.isActiveWindow()) || deadline.hasExpired()) {
            poll.stop();
            say(QStringLiteral("READY %1").arg(edit.winId()));
        }
    });
    poll.start(20);
    return app.exec();
}
