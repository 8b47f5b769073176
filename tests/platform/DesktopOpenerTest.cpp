/*
 * Tests that DesktopOpener hands a link to its opener program and emits failed, only later from
 * the event loop, when the program exits non-zero or cannot start and the fallback also declines.
 * Each case builds a fresh opener. It uses either a shell script that records its argument and
 * exits with a chosen code, or a path with no program behind it, and counts how often the fallback
 * is asked.
 */
#include "platform/DesktopOpener.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An opener that ends with `code` after writing the link it was given.
QString fakeOpener(const QTemporaryDir& dir, int code) {
    const QString path = dir.filePath(QStringLiteral("opener%1").arg(code));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its first argument to "<script>.got" and exits with the given code, for
    // example opener3 exits 3.
    script.write(QStringLiteral("#!/bin/sh\necho \"$1\" > \"%1.got\"\nexit %2\n").arg(path).arg(code).toUtf8());
    script.close();
    // Without the owner execute bit the script could not run, and every case would fall to the
    // no-opener path.
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    return path;
}

TEST(DesktopOpener, ALinkNothingCouldOpenIsReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QUrl link(QStringLiteral("https://example.org/a b"));
    const struct {
        const char* why;
        int code;      // -1: no opener at all
        bool fallback; // what the desktop services answer then
        bool failed;
    } cases[] = {
        {"opened", 0, false, false},
        {"no browser (xdg-open: no method available)", 3, false, true},
        {"the action failed", 4, false, true},
        {"no opener, and Qt finds nothing either", -1, false, true},
        {"no opener, but Qt's services open it", -1, true, false},
    };
    for (const auto& c : cases) {
        DesktopOpener opener;
        const QString program = c.code >= 0 ? fakeOpener(dir, c.code) : dir.filePath("no-such-opener");
        opener.setCommand(program);
        int fallbacks = 0;
        opener.fallback = [&](const QUrl&) {
            ++fallbacks;
            return c.fallback;
        };
        QSignalSpy failed(&opener, &DesktopOpener::failed);
        opener.open(link);
        // Right after open() returns, nothing may have been emitted yet.
        EXPECT_TRUE(failed.isEmpty()) << c.why << ": reported from the event loop only";
        if (c.failed) {
            ASSERT_TRUE(failed.wait(5000)) << c.why;
            EXPECT_EQ(failed.first().first().toUrl(), link) << c.why;
        } else {
            // With no opener there is no process to wait for, so a shorter wait suffices.
            EXPECT_FALSE(failed.wait(c.code >= 0 ? 1000 : 300)) << c.why;
        }
        // The fallback is asked exactly once, and only when no opener program could run. A script
        // that fails never reaches it.
        EXPECT_EQ(fallbacks, c.code < 0 ? 1 : 0) << c.why;
        if (c.code >= 0) {
            QFile got(program + ".got");
            ASSERT_TRUE(QTest::qWaitFor([&] { return got.exists(); }, 3000)) << c.why;
            ASSERT_TRUE(got.open(QIODevice::ReadOnly));
            // The link arrives percent-encoded: the space in "a b" becomes %20.
            EXPECT_EQ(got.readAll().trimmed(), "https://example.org/a%20b") << c.why;
        }
    }
}

} // namespace
