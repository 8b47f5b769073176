#include "util/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    ~ScopedEnv() { FHad ? qputenv(FName, FOld) : qunsetenv(FName); }

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

const QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions kOpen = kPrivate | QFile::ReadOther | QFile::ExeOther | QFile::WriteOther;

TEST(InstanceFolder, OnlyAFolderPrivateToTheUserIsUsed) {
    QTemporaryDir dir;
    const QString runtime = dir.path() + "/run";
    const QString tmp = dir.path() + "/tmp";
    const QString cache = dir.path() + "/cache";
    const QString fallback = cache + "/jotfolio";
    ScopedEnv tmpdir("TMPDIR", tmp.toLocal8Bit());
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    ScopedEnv xdgCache("XDG_CACHE_HOME", cache.toLocal8Bit());
    ASSERT_TRUE(QDir().mkpath(tmp));
    // What another user could leave in the shared temporary folder under the old
    // name: a link to a folder that is not ours. It must not matter.
    const QString taken = tmp + "/jotfolio-" + QString::number(::geteuid());
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/theirs"));
    ASSERT_TRUE(QFile::link(dir.path() + "/theirs", taken));

    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString expected; // empty: refused
    };
    const Case cases[] = {
        {"a private runtime folder",
         [&] {
             QDir().mkpath(runtime);
             QFile::setPermissions(runtime, kPrivate);
         },
         runtime},
        {"a runtime folder others may enter gives way to a folder of our own",
         [&] { QFile::setPermissions(runtime, kOpen); }, fallback},
        {"no runtime folder", [&] { QDir(runtime).removeRecursively(); }, fallback},
        {"a fallback others may enter", [&] { QFile::setPermissions(fallback, kOpen); }, QString()},
        {"a link in place of the fallback",
         [&] {
             QDir(fallback).removeRecursively();
             QDir().mkpath(dir.path() + "/elsewhere");
             QFile::setPermissions(dir.path() + "/elsewhere", kPrivate);
             QFile::link(dir.path() + "/elsewhere", fallback);
         },
         QString()},
    };
    for (const Case& c : cases) {
        c.prepare();
        QString error;
        EXPECT_EQ(InstanceFolder(&error), c.expected) << c.name;
        EXPECT_EQ(error.isEmpty(), !c.expected.isEmpty()) << c.name << ": " << error.toStdString();
    }
    // Made by us with no rights for anyone else, the cache folder too.
    QFile::remove(fallback);
    QDir(cache).removeRecursively();
    ASSERT_EQ(InstanceFolder(), fallback);
    EXPECT_EQ(QFile::permissions(fallback) & kOpen, kPrivate);
    EXPECT_EQ(QFile::permissions(cache) & kOpen, kPrivate);
}

TEST(InstanceFolder, AFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder away";
    QTemporaryDir dir;
    const QString runtime = dir.path() + "/run";
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, kPrivate);
    ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
    QString error;
    EXPECT_FALSE(IsPrivateFolder(runtime, &error));
    EXPECT_TRUE(error.contains("another user")) << error.toStdString();
    EXPECT_TRUE(IsPrivateFolder(dir.path()));
}

} // namespace

TEST(PrivateEditFolder, TheRuntimeFolderElseTheCacheFolderNeverOneOthersMayEnter) {
    QTemporaryDir dir;
    const QString runtime = dir.path() + "/run";
    const QString cache = dir.path() + "/cache";
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    ScopedEnv xdgCache("XDG_CACHE_HOME", cache.toLocal8Bit());

    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString expected; // empty: refused
    };
    const Case cases[] = {
        {"a private runtime folder",
         [&] {
             QDir().mkpath(runtime);
             QFile::setPermissions(runtime, kPrivate);
         },
         runtime + "/jotfolio"},
        {"our folder in it opened to others", [&] { QFile::setPermissions(runtime + "/jotfolio", kOpen); },
         cache + "/jotfolio"},
        {"a runtime folder others may enter",
         [&] {
             QDir(runtime + "/jotfolio").removeRecursively();
             QFile::setPermissions(runtime, kOpen);
         },
         cache + "/jotfolio"},
        {"a link in place of the cache's one",
         [&] {
             QDir(cache + "/jotfolio").removeRecursively();
             QDir().mkpath(dir.path() + "/elsewhere");
             QFile::setPermissions(dir.path() + "/elsewhere", kPrivate);
             QFile::link(dir.path() + "/elsewhere", cache + "/jotfolio");
         },
         QString()},
    };
    for (const Case& c : cases) {
        c.prepare();
        QString error;
        EXPECT_EQ(PrivateEditFolder(&error), c.expected) << c.name;
        EXPECT_EQ(error.isEmpty(), !c.expected.isEmpty()) << c.name << ": " << error.toStdString();
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(QFile::permissions(c.expected) & kOpen, kPrivate) << c.name;
        }
    }
}
