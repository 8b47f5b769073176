#include "StoreTestHelpers.h"
#include "store/TDataTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DataTablesFile, SavesOnlyWhenChangedAndLoadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("set.dat");

    TDataTables tables;
    tables.Init(QStringLiteral("{p0,p1}a,b|c,d&e,f"));
    ASSERT_EQ(tables.ItemCount(), 2);
    ASSERT_TRUE(tables.Save(path));
    const QByteArray saved = readAll(path);
    EXPECT_EQ(saved, tables.ToString().toUtf8());
    EXPECT_FALSE(tables.DataChanged());

    // Unchanged: nothing is written, not even over a file changed behind our back.
    writeRaw(path, "{x}y");
    ASSERT_TRUE(tables.Save(path));
    EXPECT_EQ(readAll(path), "{x}y");

    EXPECT_TRUE(TDataTables().Save(QString()) == false) << "no name to save under";
    tables.Items(0)->Items(0)->Items(0)->SetText("changed");
    ASSERT_TRUE(tables.Save(path));

    TDataTables loaded;
    int notices = 0;
    loaded.OnDataChanged = [&](TDataTables*, TDataTableChangeMode mode, int, TDataTable*, int) {
        EXPECT_EQ(mode, cmLoad);
        ++notices;
    };
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(loaded.DataChanged());
    EXPECT_EQ(loaded.FileName(), path);
    EXPECT_EQ(loaded.ToString(), tables.ToString());
    EXPECT_EQ(loaded.Items(0)->Items(0)->Items(0)->Text(), "changed");
    loaded.OnDataChanged = nullptr;

    // Saving under the remembered name after a change.
    loaded.Items(1)->Items(0)->Items(1)->SetText("g");
    ASSERT_TRUE(loaded.Save());
    EXPECT_EQ(QString::fromUtf8(readAll(path)), loaded.ToString());
}

TEST(DataTablesFile, MissingFileClearsAndLineBreakModeStripsPairs) {
    QTemporaryDir dir;
    TDataTables tables;
    tables.Init(QStringLiteral("{p}a|b"));
    ASSERT_TRUE(tables.Load(dir.filePath("missing.dat")));
    EXPECT_EQ(tables.ItemCount(), 0);

    const QString path = dir.filePath("crlf.dat");
    writeRaw(path, "{p}a,\r\nb|c&d");
    ASSERT_TRUE(tables.Load(path, 1));
    ASSERT_EQ(tables.ItemCount(), 2);
    EXPECT_EQ(tables.Items(0)->Items(0)->Items(1)->Text(), "b");
}

// A device that fails mid-read must not pass for an empty collection: the caller
// would then save the empty one over the file it could not read.
TEST(DataTablesFile, AFailedReadIsReportedAndChangesNothing) {
    TDataTables tables;
    tables.Init(QStringLiteral("{p}a|b"));
    const QString before = tables.ToString();

    QFile failing(QStringLiteral("/proc/self/mem")); // reading at offset 0 fails with EIO
    ASSERT_TRUE(failing.open(QIODevice::ReadOnly));
    EXPECT_FALSE(tables.LoadFromStream(failing));
    EXPECT_EQ(tables.ToString(), before);

    QTemporaryDir dir;
    QFile writeOnly(dir.filePath("w.dat"));
    ASSERT_TRUE(writeOnly.open(QIODevice::WriteOnly));
    EXPECT_FALSE(tables.LoadFromStream(writeOnly));
    EXPECT_EQ(tables.ToString(), before);

    // Through Load: a name that cannot be opened for reading is a failure too.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.dat"));
    EXPECT_FALSE(tables.Load(dir.filePath("folder.dat")));
    EXPECT_FALSE(tables.DataChanged());
}
