#include "Command.h"

#include <QByteArray>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

termios gSavedTerminal{};
volatile sig_atomic_t gEchoOff = 0;

// Ctrl+C at the prompt must not leave the terminal without echo.
void restoreAndDie(int signal) {
    if (gEchoOff)
        tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// One line from standard input, without the line break; false at the end of input
// before any byte. Read a byte at a time so that nothing after the line is taken.
bool readLine(QByteArray* line) {
    line->clear();
    char c = 0;
    bool any = false;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return any;
        any = true;
        if (c == '\n')
            break;
        line->append(c);
    }
    if (line->endsWith('\r'))
        line->chop(1);
    return true;
}

QString takeSecret(QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    std::memset(bytes.data(), 0, size_t(bytes.size()));
    return text;
}

} // namespace

bool refusesPasswordArgument(const QStringList& args) {
    for (const QString& arg : args) {
        if (arg == QLatin1String("--password") || arg.startsWith(QLatin1String("--password=")))
            return true;
    }
    return false;
}

bool refusesKeyArgument(const QStringList& args) {
    for (const QString& arg : args) {
        if (arg == QLatin1String("--key") || arg.startsWith(QLatin1String("--key=")))
            return true;
    }
    return false;
}

QString takeKey(QStringList& args, const QString& fallback) {
    if (!takeFlag(args, QStringLiteral("--key-stdin")))
        return fallback;
    QByteArray line;
    if (!readLine(&line))
        throw std::runtime_error("--key-stdin: standard input holds no line");
    return takeSecret(line);
}

PasswordSource takePasswordSource(QStringList& args) {
    PasswordSource source;
    source.fromStdin = takeFlag(args, QStringLiteral("--password-stdin"));
    return source;
}

QString readPassword(const PasswordSource& source, const char* prompt) {
    QByteArray line;
    if (source.fromStdin) {
        if (!readLine(&line))
            throw std::runtime_error("--password-stdin: standard input holds no line");
        return takeSecret(line);
    }
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0)
        return QString();
    termios quiet = gSavedTerminal;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ICANON;
    struct sigaction action {};
    action.sa_handler = restoreAndDie;
    struct sigaction oldInt {
    }, oldTerm{}, oldHup{};
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    sigaction(SIGHUP, &action, &oldHup);
    gEchoOff = 1;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    // Only once echo is off: what is typed after the prompt never shows.
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    const bool got = readLine(&line);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
    gEchoOff = 0;
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGHUP, &oldHup, nullptr);
    // The typed line break was not echoed either.
    std::fputc('\n', stderr);
    if (!got)
        return QString();
    QString text = takeSecret(line);
    // Typed but empty: the user chose to give none, which is not "no terminal".
    return text.isNull() ? QString(QLatin1String("")) : text;
}
