// jotctl init, run as a separate program: a data folder as a first start makes it.
#include "JotctlRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class InitCommandTest : public ::testing::Test {
protected:
    Outcome run(const QStringList& args, const QString& locale = QStringLiteral("C.UTF-8")) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString runtime = dir.path() + "/run";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("USER", "tester");
        env.insert("LC_ALL", locale);
        env.insert("LANG", locale);
        return ::jotctl(args, QByteArray(), env);
    }
    QStringList categoryNames(const QString& data) {
        const Outcome r = run({"notes", "list", "--json", "--data", data});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        QStringList names;
        for (const QJsonValue& c : QJsonDocument::fromJson(r.out).array())
            names << c.toObject()["name"].toString();
        return names;
    }

    QTemporaryDir dir;
};

TEST_F(InitCommandTest, MakesADataFolderTheNotesCommandsUse) {
    const QString data = dir.path() + "/new/Data";
    // Before: the commands that need a folder say how to make one.
    Outcome r = run({"notes", "list", "--data", data});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("jotctl init --data")) << r.err.toStdString();

    r = run({"init", "--data", data});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "a new Jotfolio data folder in " + data.toUtf8() + "\n");
    for (const char* file : {"Config.db", "Config.fst", "Text.dat"})
        EXPECT_TRUE(QFileInfo::exists(data + "/" + file)) << file;
    EXPECT_EQ(QDir(dir.path() + "/new").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"Data"})
        << "nothing left beside it";
    EXPECT_GE(categoryNames(data).size(), 2);
    r = run({"notes", "add", "--data", data, "first note"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(run({"notes", "show", "1", "--data", data}).out, "first note");

    // Never over data that is there: a second init, or a folder with other files.
    r = run({"init", "--data", data});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("already holds Jotfolio data")) << r.err.toStdString();
    EXPECT_EQ(run({"notes", "show", "1", "--data", data}).out, "first note");
    const QString other = dir.path() + "/other";
    QDir().mkpath(other);
    QFile keep(other + "/keep.txt");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    r = run({"init", "--data", other});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList{"keep.txt"});
    // An empty folder is taken; a stray argument is a usage error.
    const QString empty = dir.path() + "/empty";
    QDir().mkpath(empty);
    EXPECT_EQ(run({"init", "--data", empty}).code, 0);
    EXPECT_EQ(run({"init", "--data", empty + "2", "extra"}).code, 2);
}

// The categories are named in the language a first start would choose: the locale's.
TEST_F(InitCommandTest, CategoryNamesFollowTheLocale) {
    const QString english = dir.path() + "/en", chinese = dir.path() + "/zh";
    ASSERT_EQ(run({"init", "--data", english}).code, 0);
    ASSERT_EQ(run({"init", "--data", chinese}, "zh_CN.UTF-8").code, 0);
    const QStringList en = categoryNames(english), zh = categoryNames(chinese);
    ASSERT_EQ(en.size(), zh.size());
    EXPECT_NE(en, zh);
}

} // namespace
