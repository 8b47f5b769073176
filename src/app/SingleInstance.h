#pragma once

#include "channel/net/ChannelServer.h"
#include "util/DataFolderLock.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

// One running copy per user: a lock file decides who is first, and the first copy
// serves the request channel on a local socket beside it (a later start asks it to
// come to the front, jotctl hands it notes). Both live in a folder private to the
// user (see InstanceFolder), named after the edition and the user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` empty: InstanceFolder(). Either way it must be private to the user.
    explicit SingleInstance(const QString& name, const QString& folder = QString(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // "Jotfolio-<user>".
    static QString defaultName(const QString& edition);

    // True when this process is the first; it then holds the lock and listens until
    // destroyed. False when another copy holds the lock, or, with error() set, when
    // there is no private folder for it.
    bool tryBecomeFirst();
    // Asks the running copy to show its window; false when none answered.
    bool activateRunning(int timeoutMs = 2000);
    // Hands a window command (activate, capture, append, quicknote) to the running
    // copy; false when none carried it out.
    bool askRunning(RequestCommand command, int timeoutMs = 2000);
    // The same with the running copy's answer: why it refused, or that none answered.
    RequestResult callRunning(RequestCommand command, int timeoutMs = 2000);
    // The same for the copy listening at `socketPath` (found through a data folder's lock).
    static RequestResult callAt(const QString& socketPath, RequestCommand command, int timeoutMs = 2000);

    // Why there is no lock: the folder is missing or not private.
    QString error() const { return FError; }
    QString lockPath() const { return FLockPath; }
    QString socketPath() const { return FSocketPath; }
    // Serves requests once the program sets a handler on it.
    ChannelServer& server() { return FServer; }
    // The data folder's lock, kept for as long as this copy runs (see Startup).
    void holdDataLock(std::unique_ptr<DataFolderLock> lock) { FDataLock = std::move(lock); }
    DataFolderLock* dataLock() const { return FDataLock.get(); }

private:
    QString FError;
    QString FLockPath;
    QString FSocketPath;
    std::unique_ptr<QLockFile> FLock;
    ChannelServer FServer;
    std::unique_ptr<DataFolderLock> FDataLock;
};
