#pragma once

#include <QObject>

// Tells when the desktop session locks its screen or the system is about to
// sleep, from logind over the system bus. Without a bus or without logind it
// stays silent: nothing else depends on it.
class DesktopLockWatcher : public QObject {
    Q_OBJECT
public:
    explicit DesktopLockWatcher(QObject* parent = nullptr);
    ~DesktopLockWatcher() override;

    // Whether logind was reached and its signals are followed.
    bool watching() const { return FWatching; }

signals:
    void lockRequested();

private slots:
    void prepareForSleep(bool start);
    void sessionLock();

private:
    bool FWatching = false;
};
