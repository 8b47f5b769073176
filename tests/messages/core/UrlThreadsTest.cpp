/*
 * Tests the two download threads against a local HttpTestServer. TGetUrlStrThread fetches text and
 * reports it through Done. TGetUrlBinThread writes a file, checks its size, and reports Progressed
 * and Done. runToEnd starts a thread and waits in a local event loop for its Done signal, handing
 * the signal's arguments to a check. The tests create the threads with new and never delete them;
 * the first test checks that a thread frees itself once it has finished.
 */
#include "messages/core/UrlThreads.h"

#include "HttpTestServer.h"
#include "web/WebUtils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

template <class Thread, class Signal, class Slot> void runToEnd(Thread* thread, Signal signal, Slot slot) {
    QEventLoop loop;
    // A generic lambda lets one helper take Done of either signature. With the loop as context,
    // the call runs in the waiting thread.
    QObject::connect(thread, signal, &loop, [&](auto... args) {
        slot(args...);
        loop.quit();
    });
    // If Done never comes, the loop ends after 15 s and the callers' checks see the starting
    // values.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    // Connecting before Run means that a thread which finishes quickly cannot emit Done unheard.
    thread->Run();
    loop.exec();
}

QByteArray bodyOf(int size) {
    QByteArray b;
    // The body is counting numbers separated by commas, cut to size, so a short or shifted body
    // shows up. For example, bodyOf(5) builds "0,1,2," and keeps "0,1,2".
    for (int i = 0; b.size() < size; ++i)
        b += QByteArray::number(i) + ',';
    return b.left(size);
}

} // namespace

TEST(UrlThreads, TextDownloadDeliversErrorPagesAndEmptyOnFailure) {
    HttpTestServer server;
    // The 404 answer's body is still delivered as the text.
    server.serveBody("/page", "error page body", "404 Not Found");
    QString result = "unset";
    // The second argument is appended to the URL, as the recorded request "/page?a=1" shows.
    auto* thread = new TGetUrlStrThread(server.url("/page"), "?a=1", CodePage::Western);
    // The QPointer turns null once the thread object is destroyed.
    QPointer<TGetUrlStrThread> alive(thread);
    runToEnd(thread, &TGetUrlStrThread::Done, [&](const QString& text) { result = text; });
    EXPECT_EQ(result, "error page body");
    EXPECT_EQ(server.requests().value(0), "/page?a=1");

    // It frees itself once it has finished.
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    // The loop polls every 10 ms and ends as soon as the thread object is gone, or after 5 s.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!alive)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    EXPECT_TRUE(alive.isNull());

    result = "unset";
    // When the address cannot be reached, Done brings an empty string in place of "unset".
    runToEnd(new TGetUrlStrThread("http://127.0.0.1:1", QString(), CodePage::Western),
             &TGetUrlStrThread::Done, [&](const QString& text) { result = text; });
    EXPECT_EQ(result, "");
}

TEST(UrlThreads, AnEndlessAnswerEndsEmptyAtTheTextLimit) {
    HttpTestServer server;
    // The endless answer never finishes, so the download stops at the text limit and delivers an
    // empty string.
    server.serveEndless("/list", QByteArray(4096, 'a'));
    QString result = "unset";
    runToEnd(new TGetUrlStrThread(server.url("/list"), QString(), CodePage::Western), &TGetUrlStrThread::Done,
             [&](const QString& text) { result = text; });
    EXPECT_EQ(result, "");
}

TEST(UrlThreads, FileDownloadChecksSizeReportsProgressAndStops) {
    HttpTestServer server;
    QTemporaryDir dir;
    const QByteArray body = bodyOf(20000);
    server.serveBody("/file", body);
    server.serveTruncated("/short", body);

    struct Case {
        const char* path;
        qint64 expected;
        bool ok;
    };
    // The cases cover an exact size (ok), an expected size off by one (fails), a truncated answer
    // (fails), and -1, where no size is checked and the download succeeds.
    for (const Case& c : {Case{"/file", 20000, true}, Case{"/file", 19999, false},
                          Case{"/short", 20000, false}, Case{"/file", -1, true}}) {
        SCOPED_TRACE(testing::Message() << c.path << " " << c.expected);
        const QString target = dir.filePath("out.bin");
        // The target is removed first, so its existence afterwards reflects this case alone.
        QFile::remove(target);
        auto* thread = new TGetUrlBinThread(server.url(c.path), target, c.expected);
        QList<qint64> progress;
        // Because the receiver belongs to the main thread, Progressed is queued there, and the
        // lambda checks that it runs in the main thread.
        QObject receiver; // in the UI thread, so the signal is queued to it
        QObject::connect(thread, &TGetUrlBinThread::Progressed, &receiver, [&](qint64 r) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            progress << r;
        });
        // ok starts opposite to the expected result, so a Done that never comes fails the check.
        bool ok = !c.ok;
        runToEnd(thread, &TGetUrlBinThread::Done, [&](bool result, bool stopped) {
            ok = result;
            EXPECT_FALSE(stopped);
        });
        EXPECT_EQ(ok, c.ok);
        // The file is kept only when the download succeeds.
        EXPECT_EQ(QFile::exists(target), c.ok);
        if (c.ok) {
            ASSERT_FALSE(progress.isEmpty());
            // The last progress report equals the full body size, here 20000.
            EXPECT_EQ(progress.last(), body.size());
        }
    }

    // Stopped after the first block: no file, result false.
    server.serveBody("/big", bodyOf(200000));
    auto* thread = new TGetUrlBinThread(server.url("/big"), dir.filePath("big.bin"), -1);
    // The progress callback stops the thread at its first report, well before the 200000 bytes are
    // in.
    thread->FProgressFunc = [thread](qint64) { thread->Stop(); };
    bool result = true, stopped = false;
    runToEnd(thread, &TGetUrlBinThread::Done, [&](bool r, bool s) {
        result = r;
        stopped = s;
    });
    EXPECT_FALSE(result);
    EXPECT_TRUE(stopped);
    // A stopped download leaves no partial file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("big.bin")));
}
