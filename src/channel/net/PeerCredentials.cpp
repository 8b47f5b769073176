/*
 * Asks the kernel (SO_PEERCRED) who is at the other end of a connected local socket, and which
 * user this process runs as.
 */
#include "channel/net/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

bool PeerCredentials::of(qintptr descriptor, PeerCredentials* out) {
    if (descriptor < 0)
        return false;
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    // A reply of the wrong size counts as unknown and leaves out untouched.
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return false;
    out->pid = credentials.pid;
    out->uid = credentials.uid;
    out->gid = credentials.gid;
    return true;
}

qint64 PeerCredentials::currentUser() {
    return ::geteuid();
}
