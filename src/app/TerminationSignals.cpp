/*
 * Turns SIGTERM, SIGINT and SIGHUP into terminationRequested on the event loop: the handler writes
 * the signal number as one byte into a non-blocking socket pair, and a notifier on the other end
 * drains it in onReadable. The destructor restores the handlers the constructor replaced.
 */
#include "app/TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end for the handler; a signal handler can reach nothing else.
volatile sig_atomic_t gWriteFd = -1;
struct sigaction gPrevious[std::size(kSignals)];

void onSignal(int number) {
    // errno is saved and restored so the interrupted code never sees the write's error.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (gWriteFd >= 0) {
        // A full pipe already holds a request; nothing is lost by dropping this one.
        [[maybe_unused]] const ssize_t n = ::write(gWriteFd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // While another object holds the handler's socket, this one installs nothing and reports not
    // installed.
    if (gWriteFd >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, FFds) != 0)
        return;
    gWriteFd = FFds[0];
    FNotifier = std::make_unique<QSocketNotifier>(FFds[1], QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::onReadable);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
    FInstalled = true;
}

TerminationSignals::~TerminationSignals() {
    if (FInstalled) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &gPrevious[i], nullptr);
        gWriteFd = -1;
    }
    FNotifier.reset();
    for (int fd : FFds)
        if (fd >= 0)
            ::close(fd);
}

void TerminationSignals::onReadable() {
    unsigned char bytes[16];
    ssize_t n;
    // The read end is non-blocking, so the loop drains every pending byte and stops once the
    // socket is empty.
    while ((n = ::read(FFds[1], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            emit terminationRequested(bytes[i]);
}
