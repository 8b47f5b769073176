#pragma once

#include "sync/SyncSummary.h"

#include <QObject>

class NotesStore;
class SyncAccount;

// Runs sync rounds for one notes store: uploads this computer's changes and
// applies the others'. Network work happens on a worker; changes to the store
// are made on this object's thread (the store's).
class SyncEngine : public QObject {
    Q_OBJECT
public:
    SyncEngine(NotesStore& store, SyncAccount& account, QObject* parent = nullptr);
    ~SyncEngine() override;

    // Starts a round; false (nothing started) when one is running or the
    // account is not configured.
    bool Start();
    bool Running() const { return FRunning; }
    // Runs one round to its end, with an event loop (jotctl, tests).
    SyncSummary RunRound();

signals:
    void progress(const QString& message);
    void finished(const SyncSummary& summary);

private:
    NotesStore& FStore;
    SyncAccount& FAccount;
    bool FRunning = false;
};
