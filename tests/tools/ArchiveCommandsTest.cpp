#include "JotctlRunner.h"
#include "config/Config.h"
#include "store/TDataTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A configuration holding `key` as its installation key.
void writeConfig(const QString& data, const QString& key) {
    QDir().mkpath(data);
    TDataTable config(QString(), ByteSet{});
    config.SetPropCount(60);
    config.Init(20, 20);
    config.Props(cpInstallationKey)->SetText(key);
    ASSERT_TRUE(config.SaveAs(data + "/Config.db"));
}

} // namespace

TEST(JotctlArchive, WriteListExtractWithPassword) {
    QTemporaryDir tmp;
    const QString data = tmp.path() + "/Data";
    writeConfig(data, "Ab3dE6gH");
    const QByteArray config = readAll(data + "/Config.db");
    writeFile(data + "/Text/A, B.dat", "");
    writeFile(data + "/TextFiles/7.txt", QByteArray(5000, 'n'));
    const QString archive = tmp.path() + "/Jotfolio_Data_2026_12_13.bak";

    // The key is the data folder's own: no key argument is needed.
    Outcome r = jotctl({"archive", "write", archive, data, "--password-stdin"}, "pw\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(readAll(archive).endsWith("Ab3dE6gH\x01"));

    r = jotctl({"archive", "list", archive, "--password-stdin"}, "pw\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).startsWith("Config.db\t")) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("\t%1").arg(config.size())));
    EXPECT_TRUE(lines.at(1).startsWith("Text\\A, B.dat\t8\t0"));
    EXPECT_TRUE(lines.at(2).startsWith("TextFiles\\7.txt\t"));
    EXPECT_TRUE(lines.at(2).endsWith("\t5000"));

    // No password and no terminal to ask at, a wrong one, none on standard input.
    for (const auto& [bad, input] :
         {std::pair{QStringList{"archive", "list", archive}, QByteArray()},
          std::pair{QStringList{"archive", "list", archive, "--password-stdin"}, QByteArray("nope\n")},
          std::pair{QStringList{"archive", "extract", archive, tmp.path() + "/Out", "--password-stdin"},
                    QByteArray("x")},
          std::pair{QStringList{"archive", "extract", archive, tmp.path() + "/Out", "--password-stdin"},
                    QByteArray()}}) {
        r = jotctl(bad, input);
        EXPECT_EQ(r.code, 1) << bad.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(tmp.path() + "/Out"));

    // The line break may be \r\n; only the first line counts.
    r = jotctl({"archive", "extract", archive, tmp.path() + "/Out", "--password-stdin"}, "pw\r\nrest\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(tmp.path() + "/Out/Config.db"), config);
    EXPECT_TRUE(QFile::exists(tmp.path() + "/Out/Text/A, B.dat"));
    EXPECT_EQ(readAll(tmp.path() + "/Out/TextFiles/7.txt"), QByteArray(5000, 'n'));
}

TEST(JotctlArchive, RefusesNonArchivesAndBadUsage) {
    QTemporaryDir tmp;
    writeFile(tmp.path() + "/junk.bak", "not an archive\x03");
    Outcome r = jotctl({"archive", "list", tmp.path() + "/junk.bak"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("not a backup archive")) << r.err.toStdString();
    r = jotctl({"archive", "extract", tmp.path() + "/junk.bak", tmp.path() + "/Out"});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(QFile::exists(tmp.path() + "/Out"));

    EXPECT_EQ(jotctl({"archive", "frobnicate"}).code, 2);
    EXPECT_EQ(jotctl({"archive", "write", tmp.path() + "/a.bak"}).code, 2);
    // A password without the key it is checked with cannot be written.
    r = jotctl({"archive", "write", tmp.path() + "/a.bak", tmp.path(), "--password-stdin"}, "pw\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(QFile::exists(tmp.path() + "/a.bak"));
}

TEST(JotctlArchive, AKeyComesFromStandardInputOnlyAndAFolderWithoutOneSaysSo) {
    QTemporaryDir tmp;
    const QString data = tmp.path() + "/Data";
    writeFile(data + "/Config.db", "not a configuration");
    const QString archive = tmp.path() + "/a.bak";
    // Given first, then the password on the next line.
    Outcome r = jotctl({"archive", "write", archive, data, "--key-stdin", "--password-stdin"}, "Zz9yX8wV\npw\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(readAll(archive).endsWith("Zz9yX8wV\x01"));
    EXPECT_EQ(jotctl({"archive", "list", archive, "--password-stdin"}, "pw\n").code, 0);

    QFile::remove(archive);
    r = jotctl({"archive", "write", archive, data, "--password-stdin"}, "pw\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("holds no installation key")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("--key-stdin")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(archive));
}
