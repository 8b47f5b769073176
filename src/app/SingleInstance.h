#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

// One running copy per user: a lock file decides who is first, and the first copy
// listens on a local socket so that a later start can ask it to come to the front.
// Both live in the user's runtime folder (private to the user), named after the
// edition and the user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` empty: the user's runtime folder, else the temporary folder.
    explicit SingleInstance(const QString& name, const QString& folder = QString(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // "Jotfolio-<user>".
    static QString defaultName(const QString& edition);

    // True when this process is the first; it then holds the lock and listens until destroyed.
    bool tryBecomeFirst();
    // Asks the running copy to show its window; false when none answered.
    bool activateRunning(int timeoutMs = 2000);

    QString lockPath() const { return FLockPath; }
    QString socketPath() const { return FSocketPath; }

signals:
    // A later start asked to see the window.
    void activationRequested();

private:
    void onNewConnection();

    QString FLockPath;
    QString FSocketPath;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer FServer;
};
