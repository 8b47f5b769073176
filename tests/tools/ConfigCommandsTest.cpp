/*
 * Tests the archive key and config repair commands on a fixture data folder that holds one
 * protected note, three backup archives and a Config.db holding a few garbage bytes. Repair takes
 * either an archive plus its password from standard input, or the key alone from standard input.
 * On success the broken file is kept as Config.db.bad, and Config.db and Config.fst both get the
 * key in property 32 and a hash digest in property 31. Every run goes through run(), which gives
 * the command a private XDG_RUNTIME_DIR.
 */
#include "JotctlRunner.h"
#include "app/backup/BackupContents.h"
#include "archive/ArchiveWriter.h"
#include "crypto/CrypUtils.h"
#include "crypto/ProtectedFile.h"
#include "store/TDataTable.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The key the note body and the archives are written under; repair must put this exact text back.
const QString kKey = QStringLiteral("Ab3dE6gH");
const QString kText = QStringLiteral("A note that must stay readable after the repair");

// A data folder whose configuration is garbage, one note body under kKey, and a
// backup of it made with the password "pw" (and one without a password).
struct RepairFixture : testing::Test {
    QTemporaryDir tmp;
    QString data() const { return tmp.path() + "/Data/"; }
    QString db() const { return data() + "Config.db"; }
    // backup.bak by default; the fixture also writes open.bak and other.bak beside it.
    QString archive(const char* name = "backup.bak") const { return tmp.path() + "/" + name; }

    // The note is written before the archives, so each archive can include it. Config.db is
    // written only after the archive file lists are made, so no archive contains it.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(data() + "TextFiles"));
        ASSERT_TRUE(QDir().mkpath(tmp.path() + "/run"));
        // Owner-only access, the same mode the other test files give their runtime folders.
        QFile::setPermissions(tmp.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(WriteProtectedFile(data() + "TextFiles/1.txt", kText, kKey, false));
        // backup.bak carries the digest of kKey followed by "pw", open.bak carries no digest, and
        // other.bak is written under a different key.
        for (const auto& [name, key, digest] :
             {std::tuple{"backup.bak", kKey, HashToHex(kKey + "pw", 2)},
              std::tuple{"open.bak", kKey, QString()},
              std::tuple{"other.bak", QStringLiteral("Other123"), QString()}}) {
            ArchiveFileList list = BackupFileList(data());
            QString error;
            ASSERT_TRUE(WriteArchive(archive(name), data(), digest, list, key, &error))
                << error.toStdString();
        }
        QFile f(db());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x07 broken");
    }
    // No running copy of this user's may answer for the test.
    Outcome run(const QStringList& args, const QByteArray& input = QByteArray()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", tmp.path() + "/run");
        return jotctl(args, input, env);
    }
    // "<short>" stands in when the table has fewer properties than index, so a failed comparison
    // shows a readable value instead of reading past the end.
    QString prop(const QString& file, int index) {
        TDataTable t;
        t.Load(file);
        return index < t.PropCount() ? t.Props(index)->Text() : QStringLiteral("<short>");
    }
};

} // namespace

// The key is read from an archive's trailer; Config.db has no trailer, so the same command exits
// with 1 and a message.
TEST_F(RepairFixture, TheKeyComesOutOfAnArchiveTrailer) {
    Outcome r = run({"archive", "key", archive()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, kKey.toUtf8() + "\n");
    r = run({"archive", "key", db()});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.err.isEmpty());
}

TEST_F(RepairFixture, RepairFromAnArchiveBringsBackTheKeyAndThePassword) {
    // Refused, with nothing changed: the wrong password, another installation's
    // archive, a password on the command line.
    const struct {
        QStringList args;
        QByteArray input;
        int code;
    } refused[] = {
        {{"config", "repair", "--from-archive", archive(), "--password-stdin", "--data", data()},
         "nope\n",
         1},
        {{"config", "repair", "--from-archive", archive("other.bak"), "--data", data()}, "", 1},
        {{"config", "repair", "--from-archive", archive(), "--password", "pw", "--data", data()}, "", 2},
        {{"config", "repair", "--data", data()}, "", 2},
    };
    // Each refusal must leave the broken bytes in place and make no .bad copy. Code 1 covers a
    // wrong password or an archive from another key; code 2 covers usage errors (a password on the
    // command line, or no source given).
    for (const auto& c : refused) {
        const Outcome r = run(c.args, c.input);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(readAll(db()), "\x07 broken");
        EXPECT_FALSE(QFile::exists(db() + ".bad"));
    }

    // Only the right password on standard input succeeds.
    const Outcome r =
        run({"config", "repair", "--from-archive", archive(), "--password-stdin", "--data", data()}, "pw\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(db() + ".bad"), "\x07 broken");
    // Both configuration files get the same two properties.
    for (const QString& file : {db(), data() + "Config.fst"}) {
        EXPECT_EQ(prop(file, 32), kKey);
        EXPECT_EQ(prop(file, 31), HashToHex(kKey + "pw", 2));
    }
    // The restored key must open the note body that was written before the repair.
    EXPECT_EQ(ReadProtectedFile(data() + "TextFiles/1.txt", prop(db(), 32), false), kText);
}

TEST_F(RepairFixture, TheKeyAloneGoesInFromStandardInput) {
    // A key other than the one the data was written under is refused with code 1, and the broken
    // file stays as it was.
    Outcome r = run({"config", "repair", "--key-stdin", "--data", data()}, "Other123\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(readAll(db()), "\x07 broken");

    r = run({"archive", "key", archive("open.bak")});
    ASSERT_EQ(r.code, 0);
    // The output of archive key, newline included, is fed straight in as the key line.
    r = run({"config", "repair", "--key-stdin", "--data", data()}, r.out);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("first start")) << r.out.toStdString();
    EXPECT_EQ(prop(db(), 32), kKey);
    // With no password to restore, property 31 holds the digest of the key followed by the fixed
    // string "970153".
    EXPECT_EQ(prop(db(), 31), HashToHex(kKey + "970153", 2));
}
