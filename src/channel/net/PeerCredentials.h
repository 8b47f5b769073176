#pragma once

#include <QtGlobal>

// Who is at the other end of a local socket, as the kernel tells it (SO_PEERCRED):
// set when the connection was made, so a peer cannot claim to be someone else.
struct PeerCredentials {
    qint64 pid = -1;
    qint64 uid = -1;
    qint64 gid = -1;

    // False when the system did not say (not a local socket, or closed).
    static bool of(qintptr descriptor, PeerCredentials* out);
    // The user this process runs as.
    static qint64 currentUser();
};
