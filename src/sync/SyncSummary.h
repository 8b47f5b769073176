#pragma once

#include "sync/SyncError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// What one sync round did, or why it stopped.
struct SyncSummary {
    bool ok = false;
    SyncError error;   // why, when !ok
    int uploaded = 0;  // own changes sent
    int applied = 0;   // other computers' changes taken in
    int conflicts = 0; // conflict copies made
    QDateTime finishedAt;
    // Objects on the server ("log/<computer>/<number>"): numbers missing from a
    // computer's log for several rounds while later ones are there, and objects
    // that did not open. That computer's log waits there; the others go on.
    QStringList holes = {};
    QStringList setAside = {};

    // One line in the language of `text`: "Sync: 3 sent, 5 received, 1 conflict
    // copies." or "Sync failed: " and the error, then what waits and why.
    QString Text(const std::function<QString(TextId)>& text) const;
};
