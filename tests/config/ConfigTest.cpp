#include "config/Config.h"

#include "StoreTestHelpers.h"
#include "config/Configuration.h"
#include "crypto/CrypUtils.h"
#include "store/DataTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QDate kToday(2026, 12, 13);
const DateTimeFormat kFormat(QStringLiteral("yyyy/MM/dd"), QLatin1Char('-'));

// A configuration file of `props` properties with the given installation key.
void writeConfig(const QString& path, int props, int version, const QString& key = QString()) {
    TDataTable table;
    table.Init(ConfigRowCount, ConfigCellCount);
    table.SetPropCount(props);
    table.Props(0)->SetValue(version);
    if (!key.isEmpty() && props > 32) {
        table.Props(32)->SetText(key);
        table.Props(31)->SetText(HashToHex(key + QStringLiteral("secret"), 2));
    }
    ASSERT_TRUE(table.SaveAs(path));
}

std::unique_ptr<TDataTable> load(const QString& path) {
    auto table = std::make_unique<TDataTable>();
    table->Load(path);
    return table;
}

struct ConfigFixture : testing::Test {
    QTemporaryDir dir;
    QString data;
    void SetUp() override { data = dir.path() + QStringLiteral("/"); }
    QString db() const { return data + QStringLiteral("Config.db"); }
    QString fst() const { return data + QStringLiteral("Config.fst"); }
};

} // namespace

TEST_F(ConfigFixture, NewConfigurationHasTheShapeOfAFirstStart) {
    for (const bool chinese : {false, true}) {
        ConfigOpenResult r = OpenConfig(data, chinese);
        EXPECT_EQ(r.origin, ConfigOrigin::New);
        TDataTable& t = *r.table;
        EXPECT_EQ(t.PropCount(), 60);
        EXPECT_EQ(t.ItemCount(), 20);
        EXPECT_EQ(t.Items(19)->ItemCount(), 20);
        EXPECT_EQ(t.Props(0)->Text(), QStringLiteral("10"));
        EXPECT_EQ(t.Props(1)->Text(), chinese ? QStringLiteral("0") : QStringLiteral("2"));
        EXPECT_EQ(t.FileName(), db());
        EXPECT_FALSE(QFileInfo::exists(db())); // nothing written before the first-start values
    }
}

TEST_F(ConfigFixture, FirstStartValuesAreWrittenAndCopied) {
    ConfigOpenResult r = OpenConfig(data, false);
    TDataTable& t = *r.table;
    ASSERT_TRUE(WriteFirstStartValues(t, data, kFormat, kToday));
    const QString key = t.Props(32)->Text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{8}$")).match(key).hasMatch())
        << qPrintable(key);
    EXPECT_EQ(t.Props(31)->Text(), HashToHex(key + QStringLiteral("970153"), 2));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{40}$")).match(t.Props(31)->Text()).hasMatch());
    EXPECT_EQ(t.Props(50)->Text(), QStringLiteral("2026-12-13"));
    EXPECT_EQ(readAll(db()), readAll(fst()));
    auto onDisk = load(db());
    EXPECT_EQ(onDisk->Props(0)->Text(), QStringLiteral("10"));
    EXPECT_EQ(onDisk->Props(32)->Text(), key);
    EXPECT_EQ(onDisk->Items(7)->Items(10)->Text(), QStringLiteral("Tahoma"));

    // Two first starts never share a key.
    QTemporaryDir other;
    ConfigOpenResult r2 = OpenConfig(other.path() + QStringLiteral("/"), false);
    WriteFirstStartValues(*r2.table, other.path() + QStringLiteral("/"), kFormat, kToday);
    EXPECT_NE(r2.table->Props(32)->Text(), key);
}

TEST_F(ConfigFixture, ChineseInterfaceGetsTheChineseEditorFont) {
    ConfigOpenResult r = OpenConfig(data, true);
    WriteFirstStartValues(*r.table, data, kFormat, kToday);
    EXPECT_EQ(r.table->Items(7)->Items(10)->Text(), QStringLiteral("微软雅黑"));
    EXPECT_EQ(r.table->Items(7)->Items(11)->Text(), QStringLiteral("10"));
}

TEST_F(ConfigFixture, WholeFileIsLoaded) {
    writeConfig(db(), 60, 16, QStringLiteral("Abcd1234"));
    ConfigOpenResult r = OpenConfig(data, false);
    EXPECT_EQ(r.origin, ConfigOrigin::Loaded);
    EXPECT_EQ(r.table->Props(32)->Text(), QStringLiteral("Abcd1234"));
    EXPECT_EQ(r.table->Props(0)->Text(), QStringLiteral("16"));
}

TEST_F(ConfigFixture, MissingModuleCellsComeBackEmpty) {
    TDataTable table;
    table.Init(3, 5);
    table.Items(1)->Items(4)->SetText(QStringLiteral("kept"));
    table.SetPropCount(60);
    ASSERT_TRUE(table.SaveAs(db()));
    ConfigOpenResult r = OpenConfig(data, false);
    ASSERT_EQ(r.table->ItemCount(), ConfigRowCount);
    for (int row = 0; row < ConfigRowCount; ++row)
        EXPECT_EQ(r.table->Items(row)->ItemCount(), ConfigCellCount) << row;
    EXPECT_EQ(r.table->Items(1)->Items(4)->Text(), QStringLiteral("kept"));
    EXPECT_EQ(r.table->Items(7)->Items(10)->Text(), QString());
}

TEST_F(ConfigFixture, DamagedOrMissingFileComesBackFromTheSafetyCopy) {
    enum Damage { Short, Garbage, Missing };
    for (const Damage damage : {Short, Garbage, Missing}) {
        QFile::remove(db());
        writeConfig(fst(), 60, 10, QStringLiteral("Keep1234"));
        if (damage == Short) {
            writeConfig(db(), 10, 16);
        } else if (damage == Garbage) {
            QFile f(db());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\x01\x02not a table at all\xff", 22));
        }
        ConfigOpenResult r = OpenConfig(data, false);
        EXPECT_EQ(r.origin, ConfigOrigin::RestoredFromCopy) << damage;
        EXPECT_EQ(r.table->Props(32)->Text(), QStringLiteral("Keep1234")) << damage;
        EXPECT_EQ(r.table->Props(0)->Text(), QStringLiteral("10")) << damage;
        EXPECT_EQ(readAll(db()), readAll(fst())) << damage;
    }
}

TEST_F(ConfigFixture, ShortFileWithoutUsableCopyStartsAfreshButKeepsTheKey) {
    const struct {
        const char* name;
        int dbProps;        // 0: garbage bytes
        const char* dbKey;  // key held by the damaged Config.db
        int fstProps;       // -1: no Config.fst
        const char* fstKey; // key held by a short Config.fst
        const char* kept;   // key expected afterwards, empty: a new one
    } cases[] = {
        {"db holds the key, no copy", 40, "Dbkey123", -1, "", "Dbkey123"},
        {"short copy holds the key", 20, "", 45, "Fstkey12", "Fstkey12"},
        {"db key wins over the copy's", 40, "Dbkey123", 45, "Fstkey12", "Dbkey123"},
        {"nothing readable", 0, "", -1, "", ""},
        {"key cell absent", 30, "", 10, "", ""},
    };
    for (const auto& c : cases) {
        QFile::remove(db());
        QFile::remove(fst());
        QFile::remove(db() + QStringLiteral(".bad"));
        if (c.dbProps > 0) {
            writeConfig(db(), c.dbProps, 16, QString::fromLatin1(c.dbKey));
        } else {
            QFile f(db());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("\x07\x08\x09 broken");
        }
        if (c.fstProps >= 0)
            writeConfig(fst(), c.fstProps, 10, QString::fromLatin1(c.fstKey));
        const QByteArray damaged = readAll(db());

        ConfigOpenResult r = OpenConfig(data, false);
        EXPECT_EQ(r.origin, ConfigOrigin::Rebuilt) << c.name;
        EXPECT_EQ(r.keptKey, QString::fromLatin1(c.kept)) << c.name;
        if (*c.kept) {
            EXPECT_EQ(r.keptDigest, HashToHex(QString::fromLatin1(c.kept) + QStringLiteral("secret"), 2))
                << c.name;
        }
        EXPECT_EQ(readAll(db() + QStringLiteral(".bad")), damaged) << c.name;
        EXPECT_EQ(r.table->PropCount(), 60) << c.name;
        EXPECT_EQ(r.table->Props(0)->Text(), QStringLiteral("10")) << c.name;

        // The fresh configuration carries the kept key and digest to disk, copy included.
        ASSERT_TRUE(WriteFirstStartValues(*r.table, data, kFormat, kToday, r.keptKey, r.keptDigest))
            << c.name;
        if (*c.kept) {
            EXPECT_EQ(load(db())->Props(32)->Text(), QString::fromLatin1(c.kept)) << c.name;
            EXPECT_EQ(load(fst())->Props(31)->Text(), r.keptDigest) << c.name;
        }
        EXPECT_EQ(load(fst())->PropCount(), 60) << c.name;
    }
}

TEST(ConfigUpgrade, VersionsTenAndTwelveReachSixteen) {
    const struct {
        int version;
        bool retiredEmptied;
        bool sizesSet;
        bool backupDateSet;
    } cases[] = {
        {10, true, true, true},
        {12, true, false, true},
        {13, false, false, true},
        {16, false, false, false},
    };
    for (const auto& c : cases) {
        TDataTable t;
        t.SetPropCount(60);
        t.Props(0)->SetValue(c.version);
        for (const int p : {22, 23, 27, 52})
            t.Props(p)->SetText(QStringLiteral("old"));
        t.Props(5)->SetValue(99);
        t.Props(6)->SetValue(98);
        t.Props(16)->SetValue(30);
        t.Props(21)->SetText(QStringLiteral("2020-01-01"));
        UpgradeConfig(t, kFormat, kToday);
        EXPECT_EQ(t.Props(0)->Text(), QStringLiteral("16")) << c.version;
        EXPECT_EQ(t.Props(22)->Text().isEmpty(), c.retiredEmptied) << c.version;
        EXPECT_EQ(t.Props(52)->Text().isEmpty(), c.retiredEmptied) << c.version;
        EXPECT_EQ(t.Props(5)->Text(), c.sizesSet ? QStringLiteral("130") : QStringLiteral("99")) << c.version;
        EXPECT_EQ(t.Props(6)->Text(), c.sizesSet ? QStringLiteral("160") : QStringLiteral("98")) << c.version;
        EXPECT_EQ(t.Props(16)->Text(), c.backupDateSet ? QStringLiteral("15") : QStringLiteral("30"))
            << c.version;
        EXPECT_EQ(t.Props(21)->Text(),
                  c.backupDateSet ? QStringLiteral("2026-12-13") : QStringLiteral("2020-01-01"))
            << c.version;
    }
}

TEST(ConfigUpgrade, NonNumericVersionRunsEveryUpgrade) {
    TDataTable t;
    t.SetPropCount(60);
    t.Props(0)->SetText(QStringLiteral("x"));
    UpgradeConfig(t, kFormat, kToday);
    EXPECT_EQ(t.Props(0)->Text(), QStringLiteral("16"));
    EXPECT_EQ(t.Props(5)->Text(), QStringLiteral("130"));
}

TEST(ConfigCells, ReadingAnEmptyCellStoresZero) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Config.db"));
    TDataTable t;
    t.SetPropCount(60);
    t.Props(0)->SetValue(16);
    EXPECT_EQ(t.Props(3)->AsBool(), false);
    EXPECT_EQ(t.Props(20)->Value(), 0);
    ASSERT_TRUE(t.SaveAs(path));
    auto back = load(path);
    EXPECT_EQ(back->Props(3)->Text(), QStringLiteral("0"));
    EXPECT_EQ(back->Props(20)->Text(), QStringLiteral("0"));
    EXPECT_EQ(back->Props(21)->Text(), QString());
}

// A hand-edited file holds anything: the views answer the fallback and repair the cell.
TEST(Configuration, ViewsOfDamagedCellsFallBackAndRepair) {
    Configuration config;
    ASSERT_EQ(config.Table().PropCount(), ConfigPropCount);
    config.SetText(cpLockDelay, QStringLiteral("two"));
    config.SetText(cpRememberWindow, QStringLiteral("yes"));
    config.Table().Items(mnText)->Items(tcWatchClipboard)->SetText(QStringLiteral("?"));
    EXPECT_EQ(config.LockDelay(), 2);
    EXPECT_EQ(config.Text(cpLockDelay), QStringLiteral("2"));
    EXPECT_TRUE(config.RememberWindow());
    EXPECT_EQ(config.Text(cpRememberWindow), QStringLiteral("-1"));
    EXPECT_FALSE(config.WatchClipboard());
    config.SetWatchClipboard(true);
    EXPECT_EQ(config.ModuleText(mnText, tcWatchClipboard), QStringLiteral("-1"));
}

TEST(Configuration, ASaveThatFailsSaysWhy) {
    Configuration inMemory;
    inMemory.SetSkinName(QStringLiteral("Blue"));
    QString error;
    EXPECT_FALSE(inMemory.Save(&error));
    EXPECT_FALSE(error.isEmpty());

    QTemporaryDir dir;
    auto table = std::make_unique<TDataTable>(QString(), ByteSet());
    table->SetPropCount(ConfigPropCount);
    table->SetFileName(dir.filePath("missing/Config.db"));
    Configuration config(std::move(table));
    config.SetSkinName(QStringLiteral("Blue"));
    error.clear();
    EXPECT_FALSE(config.Save(&error));
    EXPECT_TRUE(error.contains(dir.filePath("missing"))) << qPrintable(error);
    ASSERT_TRUE(QDir(dir.path()).mkdir("missing"));
    EXPECT_TRUE(config.Save(&error));
}

// A configuration from before four-digit years keeps its text; the program writes four digits.
TEST(ConfigDates, StoredTwoDigitYearIsWidened) {
    TDataTable table;
    table.Init(ConfigRowCount, ConfigCellCount);
    table.SetPropCount(60);
    table.Props(cpShortDateFormat)->SetText(QStringLiteral("dd.MM.yy"));
    table.Props(cpDateSeparator)->SetText(QStringLiteral("."));
    const DateTimeFormat format = FormatFromConfig(table);
    EXPECT_EQ(format.shortDateFormat(), QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(format.formatDate(kToday), QStringLiteral("13.12.2026"));
    EXPECT_EQ(format.parseDate(QStringLiteral("13.12.26"), kToday), kToday);
    EXPECT_EQ(table.Props(cpShortDateFormat)->Text(), QStringLiteral("dd.MM.yy"));
}
