#include "platform/Platform.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

void Platform::wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(qMax(0, ms), &loop, &QEventLoop::quit);
    loop.exec();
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
