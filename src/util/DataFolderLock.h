#pragma once

#include <QString>
#include <functional>

// The one writer of a data folder: an flock on "Jotfolio.lock" inside the folder.
// Whoever writes the notes holds it (the running program for as long as it runs,
// jotctl for one command, Tendrel for a restore), so it is found through the
// folder itself whatever environment the other side has. The holder writes who it
// is into the file (program, process, host, the running program's request
// socket); the lock itself is the kernel's and goes with the process, so a killed
// holder leaves only a stale record that the next holder overwrites.
//
// Not thread-safe; one object per holder. A second object in the same process is
// a second holder (flock belongs to the open file), as tests use it.
class DataFolderLock {
public:
    static inline const QString FileName = QStringLiteral("Jotfolio.lock");
    static inline const QString Program = QStringLiteral("jotfolio");

    struct Holder {
        QString program;
        qint64 pid = 0;
        QString host;
        // The running program's request socket; empty for the others.
        QString socket;

        // Who this process is, on this host.
        static Holder self(const QString& program, const QString& socket = QString());
        bool isRunningProgram() const { return program == Program && !socket.isEmpty(); }
        bool onThisHost() const;
        // "jotctl (process 12, host h)", for messages.
        QString describe() const;
    };

    enum class State {
        Taken,  // this object holds the lock
        Held,   // someone else holds it
        Failed, // the file cannot be opened or locked; error() says why
    };

    explicit DataFolderLock(const QString& dataFolder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // One try; never waits.
    State tryTake(const Holder& me);
    // Tries until it is taken or `timeoutMs` has passed (negative: no limit). `whileHeld` sees the holder's
    // record each time the lock is found held (empty while the holder has not written
    // it yet); returning false ends the wait at once with Held.
    State take(const Holder& me, int timeoutMs, const std::function<bool(const Holder&)>& whileHeld = {});
    // Clears the record and lets go; also done by the destructor.
    void release();
    bool isTaken() const { return FFd >= 0; }

    QString path() const { return FPath; }
    QString error() const { return FError; }

    // What the holder of `dataFolder`'s lock wrote; false when there is no record.
    // Says nothing about whether the lock is still held.
    static bool readHolder(const QString& dataFolder, Holder* out);

private:
    QString FFolder;
    QString FPath;
    QString FError;
    int FFd = -1;
};
