/*
 * Helpers for tests of the command-line tool: start it with arguments, an environment and bytes
 * for standard input, wait up to 30 s, and return its exit code (-1 after a crash) with both
 * outputs; readAll returns a file's bytes.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

// Runs the built jotctl as a separate program, as users and scripts do.
struct Outcome {
    int code;
    QByteArray out, err;
};

inline Outcome jotctl(const QStringList& args, const QByteArray& input = QByteArray(),
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(JOT_BIN_DIR "/jotctl"), args);
    EXPECT_TRUE(p.waitForStarted());
    p.write(input);
    // Closing the write channel ends the program's input, so a program that reads standard input
    // to its end can finish.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
