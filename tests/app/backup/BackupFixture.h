/*
 * Shared setup for the backup tests. It builds a session over a temporary user folder whose
 * program folder holds a companion script that only records its arguments. It also gives helpers
 * to write and read files and to wait for asynchronous work by running the event loop. SetUp must
 * create the session before it writes any data files, because the data path comes from the
 * session's folders.
 */
#pragma once

#include "../TestSupport.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "FakePlatform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The shared recording prompter, answering Yes unless told otherwise.
struct ScriptedPrompter : FakePrompter {
    ScriptedPrompter() { answer = true; }
    // Gives the text of the most recent box, or an empty string when no box was shown.
    QString last() const { return boxes.isEmpty() ? QString() : boxes.last().text; }
};

// Creates missing parent folders first; a failed open fails the test but returns only from this
// helper.
inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Processes events until `done` holds or `ms` passed.
template <typename Pred> bool waitUntil(Pred done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        // The condition is checked before the deadline, so one that already holds returns true
        // even after the time is up.
        if (deadline.hasExpired())
            return false;
        // Each pass handles pending events for at most 20 ms, so queued signals and timers get
        // delivered between checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A session over a temporary user folder with a few data files, a backup
// folder, and a program folder whose companion only records how it was started.
struct BackupFixture : testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Session> session;
    ScriptedPrompter prompter;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(program());
        QDir().mkpath(backups());
        const QString companion = program() + "Tendrel";
        // The script overwrites the started file with all its arguments, so a test can read how
        // the companion was launched.
        writeBytes(companion, QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(started()).toUtf8());
        QFile::setPermissions(companion, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        Session::Options options = Session::Options::inFolder(dir.path() + "/user");
        options.folders.program = program();
        options.platform = std::make_unique<FakePlatform>();
        session = std::make_unique<Session>(std::move(options));
        writeBytes(data() + "Text.dat", "categories");
        writeBytes(data() + "Text/1.dat", "notes of category 1");
        writeBytes(data() + "TextFiles/1.txt", "body 1");
        writeBytes(data() + "TextFiles/2.txt", "body 2");
        // Saving the configuration must succeed before any test runs.
        ASSERT_TRUE(session->config().Save());
    }

    QString program() const { return dir.path() + "/program/"; }
    QString backups() const { return dir.path() + "/backups/"; }
    QString data() const { return session->folders().data; }
    QString started() const { return dir.path() + "/companion-started"; }
    QString commandTable() const { return session->folders().user + "Tendrel.dat"; }
    QString lang(int group, int number) const { return session->texts().GetLangText(group, number); }
};
