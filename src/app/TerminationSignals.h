#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// SIGTERM, SIGINT and SIGHUP (logout, `kill`, Ctrl+C, a closed terminal) become a
// signal on the event loop, so that the program ends as a normal close does and
// saves everything. The handler only writes a byte to a socket pair; all work
// happens when the notifier fires. One object at a time per process (a signal
// handler has nowhere else to find its socket); the previous handlers come back
// when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the socket pair or a handler could not be set up (then none is installed).
    bool installed() const { return FInstalled; }

signals:
    void terminationRequested(int signalNumber);

private:
    void onReadable();

    int FFds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> FNotifier;
    bool FInstalled = false;
};
