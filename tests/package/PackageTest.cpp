// The .deb as a user gets it: unpacked into a scratch root, the program started
// through its link in usr/bin finds its skins beside itself, jotctl from the
// package talks to it, and a quit request ends it.
#include "channel/net/ChannelClient.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// QDir::Time sorts newest first, so first() is the most recently modified .deb. With no package
// the result is an empty string, which the test rejects.
QString newestPackage() {
    const QFileInfoList debs = QDir(QStringLiteral(JOT_PACKAGE_DIR))
                                   .entryInfoList({QStringLiteral("*.deb")}, QDir::Files, QDir::Time);
    return debs.isEmpty() ? QString() : debs.first().absoluteFilePath();
}

// Runs a program and waits up to 30 s. *code gets the exit code on a normal exit and -1 on a
// crash. The result is stdout followed by stderr, so a failure message shows both.
QByteArray run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
               int* code) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    p.waitForFinished(30000);
    *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput() + p.readAllStandardError();
}

TEST(Package, UnpackedItRunsFromItsOwnFolder) {
    // The test is skipped, not failed, on machines without dpkg-deb.
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
        GTEST_SKIP() << "dpkg-deb is not installed";
    const QString deb = newestPackage();
    ASSERT_FALSE(deb.isEmpty()) << "no package in " JOT_PACKAGE_DIR;
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString root = scratch.path() + QStringLiteral("/root");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    int code = 0;
    const QByteArray unpacked =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root}, env, &code);
    ASSERT_EQ(code, 0) << unpacked.toStdString();

    // Each listed path must exist under root as a regular file. A missing one fails only that
    // check, and names the file.
    for (const char* file :
         {"usr/lib/jotfolio/Tendrel", "usr/lib/jotfolio/Skin/Skins.db", "usr/lib/jotfolio/Skin/Plain.skn",
          "usr/lib/jotfolio/Media/ok.wav", "usr/lib/jotfolio/Help/help-en.html",
          "usr/lib/jotfolio/Help/help-zh.html", "usr/lib/jotfolio/jotfolio-terminal-editor",
          "usr/share/icons/hicolor/scalable/apps/jotfolio.svg",
          "usr/share/metainfo/org.jotfolio.Jotfolio.metainfo.xml", "usr/share/man/man1/jotfolio.1.gz",
          "usr/share/man/man1/jotctl.1.gz", "usr/share/bash-completion/completions/jotctl",
          "usr/share/zsh/vendor-completions/_jotctl", "usr/share/doc/jotfolio/copyright",
          "usr/share/doc/jotfolio/changelog.gz"})
        EXPECT_TRUE(QFileInfo(root + QLatin1Char('/') + QLatin1String(file)).isFile()) << file;
    // Every file the package ships is readable by every user, not only by the one who built it.
    QDirIterator shipped(root, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    // Hidden files and every subdirectory are walked, so no shipped file escapes the check.
    while (shipped.hasNext()) {
        const QString path = shipped.next();
        EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ReadOther) << path.toStdString();
    }
    // Nothing that starts the program for every user of the machine.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/etc/xdg/autostart")));
    // Each file must contain its line as a substring. The newline before and after each Exec line
    // means it must match a whole line, so "Exec=jotfolio" does not match inside "Exec=jotfolio
    // --capture".
    const struct {
        const char* file;
        const char* line;
    } entries[] = {{"usr/share/applications/jotfolio.desktop", "\nExec=jotfolio\n"},
                   {"usr/share/applications/jotfolio.desktop", "\nExec=jotfolio --capture\n"},
                   {"usr/share/doc/jotfolio/copyright", "Format: https://www.debian.org/doc/packaging-manuals/"}};
    for (const auto& e : entries) {
        QFile entry(root + QLatin1Char('/') + QLatin1String(e.file));
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << e.file;
        EXPECT_TRUE(entry.readAll().contains(e.line)) << e.file << " lacks " << e.line;
    }

    // A private runtime directory, readable and writable only by its owner. XDG_RUNTIME_DIR points
    // here, and the program's socket is looked for here.
    const QString runtime = scratch.path() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    env.insert(QStringLiteral("APPDATA"), scratch.path() + QStringLiteral("/appdata"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The socket name follows from USER: "packaged" gives Jotfolio-packaged.sock, used for the
    // quit request below.
    env.insert(QStringLiteral("USER"), QStringLiteral("packaged"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    // With tracing on, the program writes lines starting "jotfolio: " to stderr. The loop below
    // waits for "jotfolio: ready".
    env.insert(QStringLiteral("JOTFOLIO_TRACE"), QStringLiteral("1"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the real X server of the test

    QProcess program;
    program.setProcessEnvironment(env);
    // The program is started through the usr/bin link, so it has to find its files beside the
    // target in usr/lib/jotfolio.
    program.start(root + QStringLiteral("/usr/bin/jotfolio"), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray trace;
    QDeadlineTimer deadline(20000);
    // Stderr is gathered in 100 ms waits until the ready line appears, the 20 s deadline passes,
    // or the program stops running.
    while (!trace.contains("jotfolio: ready") && !deadline.hasExpired() &&
           program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        trace += program.readAllStandardError();
    }
    ASSERT_TRUE(trace.contains("jotfolio: ready")) << trace.toStdString();
    // Its own complaints (a skin it cannot find, say) are the lines besides the trace.
    for (const QByteArray& line : trace.split('\n')) {
        // Any "jotfolio: " line other than the ready or platform lines fails the test and is
        // printed.
        if (line.startsWith("jotfolio: ")) {
            EXPECT_TRUE(line.startsWith("jotfolio: ready") || line.startsWith("jotfolio: platform "))
                << line.toStdString();
        }
    }

    const QString jotctl = root + QStringLiteral("/usr/bin/jotctl");
    // jotctl prints the number of the note it added. In the fresh APPDATA folder that is "1".
    EXPECT_EQ(run(jotctl, {"notes", "add", "from the package"}, env, &code), "1\n");
    EXPECT_EQ(code, 0);

    Request quit;
    quit.command = RequestCommand::Quit;
    ChannelClient client(runtime + QStringLiteral("/Jotfolio-packaged.sock"));
    // The quit request goes over the socket in the runtime directory, and the program must then
    // exit normally with code 0.
    ASSERT_TRUE(client.call(quit, 5000).ok());
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // After the program has ended, jotctl still reads back note 1 with the text added earlier.
    EXPECT_EQ(run(jotctl, {"notes", "show", "1"}, env, &code), "from the package");
}

} // namespace
