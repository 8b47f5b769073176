/*
 * Checks that MakeFaultDump writes an archive into the home folder holding only the data folder's
 * table files, then reads its catalogue back to see which entries went in.
 */
#include "app/backup/BackupContents.h"

#include "ArchiveFixture.h"
#include "archive/ArchiveReader.h"

using BackupContents = ArchiveFixture;

TEST_F(BackupContents, FaultDumpGoesHomeWithTablesOnly) {
    makeDataFolder(data);
    const QByteArray home = qgetenv("HOME");
    // HOME points at the temporary folder while the dump is made and named, and it is put back
    // before any assertion can end the test early.
    qputenv("HOME", QFile::encodeName(tmp.path()));
    QString error;
    const bool ok = MakeFaultDump(data, &error);
    const QString dump = FaultDumpFileName();
    qputenv("HOME", home);
    ASSERT_TRUE(ok) << error.toStdString();
    EXPECT_EQ(dump, tmp.path() + "/Jotfolio.bug");
    EXPECT_TRUE(readFile(dump).endsWith(QByteArray("\x0A\x14\x02", 3)));

    ArchiveReader reader;
    ASSERT_TRUE(reader.open(dump));
    ASSERT_TRUE(reader.readCatalogue(""));
    QStringList names;
    for (const ArchiveEntry& e : reader.entries())
        names << e.folder + e.name;
    // Tables of each folder, "*.db" before "*.dat", in directory order.
    ASSERT_EQ(names.size(), 6);
    EXPECT_EQ(names.first(), "Config.db");
    // Directory order is not fixed, so each run of same-kind entries after Config.db is compared
    // sorted.
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    EXPECT_EQ(sorted(names.mid(1, 3)), QStringList({"Hotkey.dat", "Search.dat", "Text.dat"}));
    EXPECT_EQ(sorted(names.mid(4)), QStringList({"Text\\1.dat", "Text\\Work, home|misc.dat"}));
}
