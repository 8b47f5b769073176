// Modes (first argument):
//   select TEXT   a focused line edit holding TEXT, all of it selected
//   unselected    a focused line edit holding text, nothing selected
//   receive       an empty focused line edit; prints "TEXT <text>" on every change
//   grab KEY [MODS] holds Ctrl+KEY (or the modifier flags MODS) as a hot key; prints
//                 "GRABBED" or "REFUSED"
// Window modes print "READY <window id>" once the edit has the focus.
#include "platform/Platform.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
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
