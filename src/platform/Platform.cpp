#include "platform/Platform.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

Platform::Platform(QObject* parent) : QObject(parent) {
    connect(this, &Platform::clipboardChanged, this, [this] { ++FClipboardChanges; });
}

void Platform::setClipboardSecretText(const QString& text, int clearAfterMs) {
    putSecretText(text);
    // Our own copy was announced inside the call: any later notice is someone else's content.
    const quint64 ours = FClipboardChanges;
    QTimer::singleShot(qMax(0, clearAfterMs), this, [this, ours] {
        if (FClipboardChanges == ours && !clipboardOwnedByOther())
            clearClipboard();
    });
}

void Platform::wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(qMax(0, ms), &loop, &QEventLoop::quit);
    loop.exec();
}

bool Platform::waitForOutsideCopy(int timeoutMs) {
    if (clipboardOwnedByOther())
        return true;
    QEventLoop loop;
    bool arrived = false;
    auto check = [&] {
        if (!arrived && clipboardOwnedByOther()) {
            arrived = true;
            loop.quit();
        }
    };
    // The change notice is what normally ends the wait; the poll covers a desktop
    // that misses one, and is cheap next to the copy itself.
    const QMetaObject::Connection notice = connect(this, &Platform::clipboardChanged, &loop, check);
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, check);
    poll.start(25);
    QTimer::singleShot(qMax(0, timeoutMs), &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(notice);
    return arrived || clipboardOwnedByOther();
}

QStringList SessionCommand(Platform::SessionAction action, const QString& sessionId) {
    using A = Platform::SessionAction;
    switch (action) {
    case A::LockScreen:
        return {QStringLiteral("loginctl"), QStringLiteral("lock-session")};
    case A::LogOff: {
        // The id comes from the environment: take it only when it cannot be read as an option.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.]+$"));
        if (!plain.match(sessionId).hasMatch())
            return {};
        return {QStringLiteral("loginctl"), QStringLiteral("terminate-session"), sessionId};
    }
    case A::Suspend:
        return {QStringLiteral("systemctl"), QStringLiteral("suspend")};
    case A::PowerOff:
        return {QStringLiteral("systemctl"), QStringLiteral("poweroff")};
    case A::Restart:
        return {QStringLiteral("systemctl"), QStringLiteral("reboot")};
    }
    return {};
}
