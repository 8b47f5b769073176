#include "platform/Platform.h"

#include <QEventLoop>
#include <QFileInfo>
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

namespace {

// Quoting of one Exec argument, then escaping of the whole line as a string value.
QString quoteExecArgument(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool needsQuotes = arg.isEmpty();
    for (QChar c : arg)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString out;
    for (QChar c : arg) {
        if (c == u'%')
            out += QStringLiteral("%%");
        else if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += QStringLiteral("\\") + c;
        else
            out += c;
    }
    return needsQuotes ? u'"' + out + u'"' : out;
}

QString escapeValue(const QString& value) {
    QString out = value;
    out.replace(u'\\', QStringLiteral("\\\\"));
    return out;
}

bool hasLineBreak(const QString& text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

} // namespace

QByteArray AutostartEntry(const QString& name, const QString& program, const QStringList& arguments) {
    if (name.isEmpty() || program.isEmpty() || hasLineBreak(name) || hasLineBreak(program))
        return {};
    QStringList exec{quoteExecArgument(program)};
    for (const QString& arg : arguments) {
        if (hasLineBreak(arg))
            return {};
        exec << quoteExecArgument(arg);
    }
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + escapeValue(name) + u'\n';
    text += QStringLiteral("Exec=") + escapeValue(exec.join(u' ')) + u'\n';
    text += QStringLiteral("Path=") + escapeValue(QFileInfo(program).absolutePath()) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    return text.toUtf8();
}
