// --help and --version answer before anything starts: no display, no data folder.
#include "app/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(CommandLineTest, OnlyHelpAndVersionAreAnsweredAlone) {
    const struct {
        QStringList arguments;
        InfoRequest request;
    } cases[] = {
        {{}, InfoRequest::None},
        {{"--capture"}, InfoRequest::None},
        {{"ss"}, InfoRequest::None},
        {{"--help"}, InfoRequest::Help},
        {{"-h"}, InfoRequest::Help},
        {{"--version"}, InfoRequest::Version},
        {{"--quick-note", "--version"}, InfoRequest::Version},
        {{"--version", "--help"}, InfoRequest::Help},
        // Options it does not know end with the usage; Qt's own pass, with their values.
        {{"--helpme"}, InfoRequest::BadOption},
        {{"--quick-notes"}, InfoRequest::BadOption},
        {{"ss", "-x"}, InfoRequest::BadOption},
        {{"--bogus", "--version"}, InfoRequest::Version},
        {{"-platform", "offscreen", "--capture"}, InfoRequest::None},
        {{"--platform=wayland"}, InfoRequest::None},
        {{"-style", "Fusion", "-reverse"}, InfoRequest::None},
        {{"-display", ":25", "ss"}, InfoRequest::None},
        {{"-reverse=1"}, InfoRequest::BadOption},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InfoRequestOf(c.arguments), c.request) << c.arguments.join(' ').toStdString();
    QString bad;
    EXPECT_EQ(InfoRequestOf({"ss", "--capture", "--frobnicate", "--other"}, &bad), InfoRequest::BadOption);
    EXPECT_EQ(bad, "--frobnicate");
}

// The environment of a console with no desktop: no display of any kind, and a data
// folder and runtime folder that do not exist under a home nobody may write to.
class NoDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        home = dir.path() + QStringLiteral("/home");
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QFile::setPermissions(home, QFile::ReadOwner | QFile::ExeOwner));
        env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("APPDATA"), home + QStringLiteral("/appdata"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/share"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    }
    void TearDown() override {
        QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    struct Run {
        int code = -1;
        QByteArray out, err;
    };
    Run run(const QString& program, const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home);
        p.start(QStringLiteral(JOT_BIN_DIR "/") + program, arguments);
        EXPECT_TRUE(p.waitForFinished(10000)) << program.toStdString();
        Run r;
        if (p.exitStatus() == QProcess::NormalExit)
            r.code = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    QTemporaryDir dir;
    QString home;
    QProcessEnvironment env;
};

TEST_F(NoDisplayTest, JotfolioPrintsHelpAndVersionAndTouchesNothing) {
    const Run help = run(QStringLiteral("jotfolio"), {QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("usage: jotfolio")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--quick-note"));
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    // Also behind a shortcut argument: it must not reach a running copy.
    const Run version = run(QStringLiteral("jotfolio"), {QStringLiteral("--capture"), QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0) << version.err.toStdString();
    EXPECT_EQ(version.out, ProgramVersionText().toUtf8());
    EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();

    // Said what each does, append among them.
    EXPECT_TRUE(help.out.contains("first\n                note of the category")) << help.out.toStdString();

    // An unknown option: the usage on standard error and 2, before anything starts.
    const Run bad = run(QStringLiteral("jotfolio"), {QStringLiteral("--capture"), QStringLiteral("--nonsense")});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.out.isEmpty());
    EXPECT_EQ(bad.err, BadOptionText(QStringLiteral("--nonsense")).toUtf8());

    EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

} // namespace
