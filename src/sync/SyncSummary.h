#pragma once

#include <QDateTime>
#include <QString>

// What one sync round did, or why it stopped.
struct SyncSummary {
    bool ok = false;
    QString error;     // one line for the user when !ok
    int uploaded = 0;  // own changes sent
    int applied = 0;   // other computers' changes taken in
    int conflicts = 0; // conflict copies made
    QDateTime finishedAt;

    // One line: "Sync: 3 sent, 5 received, 1 conflict copy." or the error.
    QString Text() const;
};
