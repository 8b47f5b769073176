#pragma once

#include "util/StrUtils.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

// Downloads on worker threads, so that the interface never waits for the network.
//
// A thread is made, given its fields, started (at lower priority) and left alone:
// it touches only its own fields, reports its end with a signal carrying the
// result (queued to the owner's thread) and deletes itself afterwards. Keep a
// QPointer to it to stop it. Only Stop() may be called while it runs.

// A text download of FUrl + FParam, decoded as UrlGetText does; the empty text on
// any failure.
class TGetUrlStrThread : public QThread {
    Q_OBJECT
public:
    TGetUrlStrThread(const QString& url, const QString& param, CodePage codePage);

    // Ends a running transfer after its current block; the result is then empty.
    void Stop() { FStop = true; }
    // Start at lower than normal priority.
    void Run() { start(QThread::LowPriority); }

signals:
    void Done(const QString& FReturnStr);

protected:
    void run() override;

private:
    const QString FUrl;
    const QString FParam;
    const CodePage FCodePage;
    std::atomic<bool> FStop{false};
};

// A file download of FUrl into FFileName, of FFileSize bytes (-1 any size).
// The file is written only when it arrived whole with that size.
class TGetUrlBinThread : public QThread {
    Q_OBJECT
public:
    TGetUrlBinThread(const QString& url, const QString& fileName, qint64 fileSize = -1);

    void Stop() { FStop = true; }
    bool Stopped() const { return FStop; }
    void Run() { start(QThread::LowPriority); }

    // Runs on the download thread with the bytes received so far; optional. Set it
    // before Run(). Progressed() carries the same value to the owner's thread.
    std::function<void(qint64 Value)> FProgressFunc;

signals:
    void Progressed(qint64 received);
    // `stopped`: the owner asked for the end; the result is then false.
    void Done(bool FResult, bool stopped);

protected:
    void run() override;

private:
    void CallBack(qint64 receiveSize, bool& isStop);

    const QString FUrl;
    const QString FFileName;
    const qint64 FFileSize;
    std::atomic<bool> FStop{false};
};
