/*
 * Checks the Linux side of the SysUtils helpers: folder lookup through the XDG variables, writing
 * and quoting .desktop launchers, reading the process table, the fixed system folders and OS
 * version, modifier-key state, and how ShellRun separates programs from documents and URLs. Tests
 * that change the environment either use ScratchHome or save and restore TMPDIR themselves, so the
 * original values come back for later tests. The keyboard test runs only under xcb with xdotool
 * installed. In the ShellRun test, UrlCatcher stands in as the desktop's URL handler, so nothing
 * is really opened.
 */
#include "platform/SysUtils.h"

#include <QGuiApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Gives "<missing>" rather than an empty array when the file cannot be opened, so a failing
// expectation shows that the file was absent, not that it was empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Points the XDG folders at a scratch home for the life of the object.
class ScratchHome {
public:
    // Records each variable's value and whether it was set at all, because an unset variable has
    // to be unset again rather than restored to an empty value.
    ScratchHome() {
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            saved_.append({v, qgetenv(v), qEnvironmentVariableIsSet(v)});
        // dir_ is a member, so it already exists before this body runs and its path is valid here;
        // encodeName gives the local 8-bit form the environment needs.
        qputenv("HOME", QFile::encodeName(dir_.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path() + "/config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path() + "/data"));
    }
    // Runs before dir_ is destroyed, so the variables point at the real home again before the
    // scratch folder is removed.
    ~ScratchHome() {
        for (const auto& s : saved_) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    QString path() const { return dir_.path(); }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir dir_;
    QList<Saved> saved_;
};

// Collects the URLs QDesktopServices would otherwise pass to the desktop; open is registered by
// name as the handler, so it must stay a slot, which needs Q_OBJECT and the .moc include at the
// end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// True only when xdotool started and exited with 0; QProcess::execute returns a negative value if
// it could not run or crashed, and that also counts as failure.
bool xdotool(const QStringList& args) {
    return QProcess::execute("xdotool", args) == 0;
}

} // namespace

TEST(SpecialFolder, XdgLocations) {
    ScratchHome home;
    // Desktop lies directly under HOME, applications under XDG_DATA_HOME and autostart under
    // XDG_CONFIG_HOME; quick launch, send-to and the unknown id 9 all give an empty string.
    EXPECT_EQ(SpecialFolder(FolderDesktop), home.path() + "/Desktop");
    EXPECT_EQ(SpecialFolder(FolderApplications), home.path() + "/data/applications");
    EXPECT_EQ(SpecialFolder(FolderAutostart), home.path() + "/config/autostart");
    EXPECT_EQ(SpecialFolder(FolderQuickLaunch), "");
    EXPECT_EQ(SpecialFolder(FolderSendTo), "");
    EXPECT_EQ(SpecialFolder(9), "");
}

TEST(CreateShortcut, WritesLauncherInAutostart) {
    ScratchHome home;
    const QString target = home.path() + "/My Apps/jotfolio";
    // The ".lnk" suffix is swapped for ".desktop" and the rest becomes Name; the Path line is the
    // target's folder, kept with its space.
    ASSERT_TRUE(CreateShortcut(target, {"ss"}, "Jotfolio.lnk", "", FolderAutostart));
    const QString file = home.path() + "/config/autostart/Jotfolio.desktop";
    EXPECT_EQ(ShortcutFileName("Jotfolio.lnk", "", FolderAutostart), file);
    const QString text = QString::fromUtf8(readAll(file));
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text.toStdString();
    for (const QString& line : QStringList{"Type=Application", "Name=Jotfolio", "Exec=\"" + target + "\" ss",
                                           "Path=" + home.path() + "/My Apps"})
        EXPECT_TRUE(text.split('\n').contains(line)) << line.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(QFileInfo(file).permissions() & QFile::ExeOwner);

    // Replacing keeps a single file; a sub-folder is made on demand.
    ASSERT_TRUE(CreateShortcut(target, {}, "Jotfolio", "", FolderAutostart));
    EXPECT_TRUE(QString::fromUtf8(readAll(file)).contains("Exec=\"" + target + "\"\n"));
    EXPECT_EQ(QDir(home.path() + "/config/autostart").entryList(QDir::Files).size(), 1);
    // Only the final ".lnk" is replaced, so the inner ".x" stays; the "Jot" sub-folder is created
    // under applications.
    ASSERT_TRUE(CreateShortcut(target, {}, "Notes.x.lnk", "Jot", FolderApplications));
    EXPECT_TRUE(QFile::exists(home.path() + "/data/applications/Jot/Notes.x.desktop"));

    // There is no quick-launch folder, so this fails; a control character in an argument is
    // refused too.
    EXPECT_FALSE(CreateShortcut(target, {}, "Jotfolio", "", FolderQuickLaunch));
    EXPECT_FALSE(CreateShortcut(target, {"bad\x01"}, "Jotfolio", "", FolderDesktop));
}

TEST(CreateShortcut, ExecQuotingOfHostileWords) {
    struct Case {
        QString word;
        QString exec; // as it appears in the file
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a b", "\"a b\""},
        {"50%", "50%%"},
        {"%f", "%%f"},
        {"$HOME", "\"\\\\$HOME\""},
        {"`id`", "\"\\\\`id\\\\`\""},
        {"c\\d", "\"c\\\\\\\\d\""},
        {"say \"hi\"", "\"say \\\\\"hi\\\\\"\""},
        {"a;rm -rf ~", "\"a;rm -rf ~\""},
        {"", "\"\""},
        {"two\nlines", "\"two\\nlines\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopExecValue("/usr/bin/prog", {c.word}), "/usr/bin/prog " + c.exec)
            << c.word.toStdString();
    // The program path is quoted as well when it contains a space, even with no arguments.
    EXPECT_EQ(DesktopExecValue("/opt/my app/prog", {}), "\"/opt/my app/prog\"");
}

TEST(Processes, OwnProcessIsListed) {
    // The kernel's link for this process is the reference; pid 0 and an out-of-range pid have no
    // entry and give "".
    const QString self = QFile::symLinkTarget("/proc/self/exe");
    EXPECT_EQ(ProcessExePath(getpid()), self);
    EXPECT_EQ(ProcessExePath(0), "");
    EXPECT_EQ(ProcessExePath(999999999), "");

    const QList<ProcessInfo> table = ProcessTable();
    bool found = false;
    for (const ProcessInfo& p : table) {
        if (p.pid == getpid()) {
            found = true;
            EXPECT_EQ(p.path, self);
            EXPECT_EQ(p.name, QFileInfo(self).fileName());
        }
        // Every row needs a name, not only the row for this process.
        EXPECT_FALSE(p.name.isEmpty()) << p.pid;
    }
    EXPECT_TRUE(found);
}

TEST(SystemFolders, TrailingSlashes) {
    // Both folders map to /usr/bin and end with a slash.
    EXPECT_EQ(WindowsFolder(), "/usr/bin/");
    EXPECT_EQ(SystemFolder(), "/usr/bin/");
    // Keeps the value and whether TMPDIR was set, so the variable can be put back as it was after
    // being unset below.
    const QByteArray old = qgetenv("TMPDIR");
    const bool had = qEnvironmentVariableIsSet("TMPDIR");
    QTemporaryDir dir;
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    EXPECT_EQ(TempFolder(), dir.path() + "/");
    qunsetenv("TMPDIR");
    // With TMPDIR unset the answer falls back to /tmp/, again with a slash.
    EXPECT_EQ(TempFolder(), "/tmp/");
    if (had)
        qputenv("TMPDIR", old);

    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    const QString v = OSVersionText();
    EXPECT_FALSE(v.isEmpty());
    for (QChar c : v)
        EXPECT_TRUE(c.isDigit()) << v.toStdString();
    // The version must be all digits and start with the kernel's major release; a release of
    // "6.5.0-generic", for example, gives the prefix "6".
    EXPECT_TRUE(v.startsWith(QString::fromLatin1(u.release).section('.', 0, 0))) << v.toStdString();
}

TEST(Keyboard, CtrlAndShiftFollowHeldKeys) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs xdotool on an X server";
    EXPECT_FALSE(CtrlDown());
    EXPECT_FALSE(ShiftDown());
    ASSERT_TRUE(xdotool({"keydown", "Control_R"}));
    EXPECT_TRUE(CtrlDown());
    EXPECT_FALSE(ShiftDown());
    // A single xdotool call runs its commands in order, so Ctrl goes up before Shift goes down.
    ASSERT_TRUE(xdotool({"keyup", "Control_R", "keydown", "Shift_L"}));
    EXPECT_FALSE(CtrlDown());
    EXPECT_TRUE(ShiftDown());
    ASSERT_TRUE(xdotool({"keyup", "Shift_L"}));
    EXPECT_FALSE(ShiftDown());
}

TEST(ShellRun, ProgramsRunAndDocumentsGoToTheDesktop) {
    QTemporaryDir dir;
    const QString script = dir.filePath("tool.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes each argument followed by "|" to a file next to itself, which shows how
    // the arguments were split, including the space in the folder name.
    f.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.out\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(ShellRun(script, {"Upgrade", "/opt/jot folder/"}));
    // ShellRun does not wait for the program, so this polls for up to 200 × 10 ms = 2 s for the
    // output file and then waits 20 ms more so the write can finish.
    for (int i = 0; i < 200 && !QFile::exists(script + ".out"); ++i)
        QThread::msleep(10);
    QThread::msleep(20);
    EXPECT_EQ(readAll(script + ".out"), "Upgrade|/opt/jot folder/|");

    UrlCatcher catcher;
    // Routes https and file URLs to catcher.open, so a URL or an existing document passed to
    // ShellRun is recorded instead of opening a browser or viewer.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    const QString doc = dir.filePath("note.txt");
    QFile d(doc);
    ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    d.close();
    EXPECT_TRUE(ShellRun("https://example.org/index.php?hl=0&nm=x"));
    // note.txt is not executable, so it is treated as a document and arrives as a file URL.
    EXPECT_TRUE(ShellRun(doc));
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(catcher.urls,
              QList<QUrl>({QUrl("https://example.org/index.php?hl=0&nm=x"), QUrl::fromLocalFile(doc)}));

    // A file that does not exist and an empty string both give false.
    EXPECT_FALSE(ShellRun(dir.filePath("absent.txt")));
    EXPECT_FALSE(ShellRun(""));
}

#include "SysUtilsTest.moc"
