/*
 * Tests opening, first-start setup, key repair and upgrade of the configuration in a temporary
 * data folder, where Config.db is the working file and Config.fst its safety copy. writeConfig
 * builds either file with a chosen prop count, version and key; the key goes in prop 32 and a
 * digest of it in prop 31. A NotesKeyCheck is two lambdas: one says whether the folder has notes,
 * the other whether a key opens them. OpenConfig uses that check to choose which file and which
 * key to keep, reports the path it took as a ConfigOrigin and keeps damaged files aside. Later
 * tests cover version upgrades, cell views in Configuration, save errors and date formats.
 */
#include "config/Config.h"

#include "StoreTestHelpers.h"
#include "config/Configuration.h"
#include "crypto/CrypUtils.h"
#include "store/TDataTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A fixed day, so the dates that first start and the upgrades write can be compared exactly.
const QDate kToday(2026, 12, 13);
// A data folder without notes: any key will do.
const NotesKeyCheck kNoNotes{[] { return false; }, [](const QString&) { return false; }};
// A data folder whose notes only `key` opens.
NotesKeyCheck notesKeyedWith(const QString& key) {
    // Captures the key by value, so the check stays valid after the argument is gone.
    return {[] { return true; }, [key](const QString& k) { return k == key; }};
}
// Year, month and day with '-' as separator; a date written with this format shows dashes in place
// of the pattern's slashes.
const DateTimeFormat kFormat(QStringLiteral("yyyy/MM/dd"), QLatin1Char('-'));

// A configuration file of `props` properties with the given installation key.
void writeConfig(const QString& path, int props, int version, const QString& key = QString()) {
    TDataTable table;
    // Init gives the table its full shape of rows and cells before the props are set.
    table.Init(ConfigRowCount, ConfigCellCount);
    table.SetPropCount(props);
    table.Props(0)->SetValue(version);
    // Prop 32 exists only with at least 33 props, so the short files below carry no key. The
    // digest uses the suffix secret rather than the one first start uses, so a kept digest can be
    // told from a fresh one.
    if (!key.isEmpty() && props > 32) {
        table.Props(32)->SetText(key);
        table.Props(31)->SetText(HashToHex(key + QStringLiteral("secret"), 2));
    }
    ASSERT_TRUE(table.SaveAs(path));
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The result of Load is not checked, so a file that fails to load still yields a table.
std::unique_ptr<TDataTable> load(const QString& path) {
    auto table = std::make_unique<TDataTable>();
    table->Load(path);
    return table;
}

struct ConfigFixture : testing::Test {
    QTemporaryDir dir;
    QString data;
    // The trailing slash lets db() and fst() append file names directly, and OpenConfig receives
    // the folder in the same form.
    void SetUp() override { data = dir.path() + QStringLiteral("/"); }
    QString db() const { return data + QStringLiteral("Config.db"); }
    QString fst() const { return data + QStringLiteral("Config.fst"); }
};

} // namespace

TEST_F(ConfigFixture, NewConfigurationHasTheShapeOfAFirstStart) {
    // Runs once per interface language; prop 1 is expected to be 0 for chinese and 2 otherwise.
    for (const bool chinese : {false, true}) {
        ConfigOpenResult r = OpenConfig(data, chinese, kNoNotes);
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
    ConfigOpenResult r = OpenConfig(data, false, kNoNotes);
    TDataTable& t = *r.table;
    // Fills in the key, its digest and today's date, then saves Config.db and Config.fst byte for
    // byte alike.
    ASSERT_TRUE(WriteFirstStartValues(t, data, kFormat, kToday));
    // The key is eight letters or digits. Its digest is 40 uppercase hex characters, made by
    // HashToHex over the key plus a fixed suffix.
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
    // Row 7 cell 10 holds the editor font, filled in by first start.
    EXPECT_EQ(onDisk->Items(7)->Items(10)->Text(), QStringLiteral("Tahoma"));

    // Two first starts never share a key.
    QTemporaryDir other;
    // A second folder's first start must draw a different random key.
    ConfigOpenResult r2 = OpenConfig(other.path() + QStringLiteral("/"), false, kNoNotes);
    WriteFirstStartValues(*r2.table, other.path() + QStringLiteral("/"), kFormat, kToday);
    EXPECT_NE(r2.table->Props(32)->Text(), key);
}

TEST_F(ConfigFixture, ChineseInterfaceGetsTheChineseEditorFont) {
    ConfigOpenResult r = OpenConfig(data, true, kNoNotes);
    // The return value is not checked here; only the table in memory is inspected.
    WriteFirstStartValues(*r.table, data, kFormat, kToday);
    EXPECT_EQ(r.table->Items(7)->Items(10)->Text(), QStringLiteral("微软雅黑"));
    EXPECT_EQ(r.table->Items(7)->Items(11)->Text(), QStringLiteral("10"));
}

TEST_F(ConfigFixture, WholeFileIsLoaded) {
    writeConfig(db(), 60, 16, QStringLiteral("Abcd1234"));
    // A file with all 60 props loads as it is: version 16 is not touched and its key stays.
    ConfigOpenResult r = OpenConfig(data, false, kNoNotes);
    EXPECT_EQ(r.origin, ConfigOrigin::Loaded);
    EXPECT_EQ(r.table->Props(32)->Text(), QStringLiteral("Abcd1234"));
    EXPECT_EQ(r.table->Props(0)->Text(), QStringLiteral("16"));
}

TEST_F(ConfigFixture, MissingModuleCellsComeBackEmpty) {
    TDataTable table;
    // Only 3 rows of 5 cells are saved, short of ConfigRowCount and ConfigCellCount.
    table.Init(3, 5);
    table.Items(1)->Items(4)->SetText(QStringLiteral("kept"));
    // With 60 props the file still counts as whole despite its few rows.
    table.SetPropCount(60);
    ASSERT_TRUE(table.SaveAs(db()));
    // OpenConfig pads rows and cells to full size, keeping saved cells and leaving the added ones
    // empty, even the font cell that first start would fill.
    ConfigOpenResult r = OpenConfig(data, false, kNoNotes);
    ASSERT_EQ(r.table->ItemCount(), ConfigRowCount);
    for (int row = 0; row < ConfigRowCount; ++row)
        EXPECT_EQ(r.table->Items(row)->ItemCount(), ConfigCellCount) << row;
    EXPECT_EQ(r.table->Items(1)->Items(4)->Text(), QStringLiteral("kept"));
    EXPECT_EQ(r.table->Items(7)->Items(10)->Text(), QString());
}

TEST_F(ConfigFixture, DamagedOrMissingFileComesBackFromTheSafetyCopy) {
    enum Damage { Short, Garbage, Missing };
    for (const Damage damage : {Short, Garbage, Missing}) {
        // Removed first, so the Missing case finds no Config.db and nothing from an earlier round
        // remains.
        QFile::remove(db());
        writeConfig(fst(), 60, 10, QStringLiteral("Keep1234"));
        if (damage == Short) {
            // Ten props are too few for a whole file.
            writeConfig(db(), 10, 16);
        } else if (damage == Garbage) {
            QFile f(db());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\x01\x02not a table at all\xff", 22));
        }
        // In every case the copy is taken: its key and version 10 are kept, and Config.db is
        // rewritten to match it byte for byte.
        ConfigOpenResult r = OpenConfig(data, false, kNoNotes);
        EXPECT_EQ(r.origin, ConfigOrigin::RestoredFromCopy) << damage;
        EXPECT_EQ(r.table->Props(32)->Text(), QStringLiteral("Keep1234")) << damage;
        EXPECT_EQ(r.table->Props(0)->Text(), QStringLiteral("10")) << damage;
        EXPECT_EQ(readAll(db()), readAll(fst())) << damage;
    }
}

// No case leaves OpenConfig a whole file, so it rebuilds from scratch and carries over a key found
// in either file.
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
        // The .bad file is cleared too, since each round keeps the damaged Config.db under that
        // name.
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
        // Kept so the .bad copy can be compared against the damaged bytes.
        const QByteArray damaged = readAll(db());

        ConfigOpenResult r = OpenConfig(data, false, kNoNotes);
        // Rebuilt reports the key in keptKey. The damaged Config.db's key wins over the copy's,
        // and in the 30/10 case neither file reaches prop 32, so no key is kept.
        EXPECT_EQ(r.origin, ConfigOrigin::Rebuilt) << c.name;
        EXPECT_EQ(r.keptKey, QString::fromLatin1(c.kept)) << c.name;
        if (*c.kept) {
            // The kept digest is the one stored in the file, made with the secret suffix, not a
            // freshly computed one.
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
        // Config.fst is written whole even when no key was kept.
        EXPECT_EQ(load(fst())->PropCount(), 60) << c.name;
    }
}

// A wrong installation key makes every note unreadable for good: none goes in
// unless it opens the notes, and without one nothing at all is written.
TEST_F(ConfigFixture, NoKeyGoesInThatDoesNotOpenTheNotes) {
    const QString theirs = QStringLiteral("Note1234");
    const struct {
        const char* name;
        int dbProps;         // -1: no Config.db, 0: garbage
        const char* dbKey;   // held by a damaged Config.db
        int fstProps;        // -1: no Config.fst
        const char* fstKey;  // held by Config.fst
        ConfigOrigin origin; // expected
        const char* key;     // the key in place afterwards
    } cases[] = {
        {"a copied folder: no configuration at all", -1, "", -1, "", ConfigOrigin::NoKey, ""},
        {"garbage and no copy", 0, "", -1, "", ConfigOrigin::NoKey, ""},
        {"garbage and a copy of another installation", 0, "", 60, "Other123", ConfigOrigin::NoKey, ""},
        {"short file with another key", 40, "Other123", -1, "", ConfigOrigin::NoKey, ""},
        {"no Config.db, the copy opens the notes", -1, "", 60, "Note1234", ConfigOrigin::RestoredFromCopy,
         "Note1234"},
        {"the damaged file's key opens them, the copy's not", 40, "Note1234", 60, "Other123",
         ConfigOrigin::Rebuilt, "Note1234"},
        {"a short copy's key opens them", 0, "", 45, "Note1234", ConfigOrigin::Rebuilt, "Note1234"},
        {"a whole file that opens them", 60, "Note1234", 60, "Other123", ConfigOrigin::Loaded, "Note1234"},
        // Copied over from another installation: as good as damaged.
        {"a whole file of another installation, the copy opens them", 60, "Other123", 60, "Note1234",
         ConfigOrigin::RestoredFromCopy, "Note1234"},
        {"a whole file of another installation and no copy", 60, "Other123", -1, "", ConfigOrigin::NoKey, ""},
        {"a whole file and its copy of another installation", 60, "Other123", 60, "Other123",
         ConfigOrigin::NoKey, ""},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty folder, including any .bad files left by earlier cases.
        for (const QString& f : QDir(data).entryList(QDir::Files))
            QFile::remove(data + f);
        if (c.dbProps == 0)
            ASSERT_TRUE(WriteFileBytes(db(), "\x07\x08 broken"));
        else if (c.dbProps > 0)
            writeConfig(db(), c.dbProps, 16, QString::fromLatin1(c.dbKey));
        // A value of -1 leaves out Config.fst.
        if (c.fstProps > 0)
            writeConfig(fst(), c.fstProps, 10, QString::fromLatin1(c.fstKey));
        // Snapshots the file list and Config.db, so the NoKey cases can be checked to have written
        // nothing at all.
        const QStringList before = QDir(data).entryList(QDir::Files);
        const QByteArray dbBefore = readAll(db());

        // Only Note1234 opens the notes here.
        ConfigOpenResult r = OpenConfig(data, false, notesKeyedWith(theirs));
        EXPECT_EQ(r.origin, c.origin) << c.name;
        // wrongKey is set only for a whole 60-prop Config.db whose key fails to open the notes, as
        // in the Other123 cases.
        EXPECT_EQ(r.wrongKey, c.dbProps == 60 && QLatin1String(c.dbKey) != theirs) << c.name;
        if (c.origin == ConfigOrigin::NoKey) {
            EXPECT_EQ(r.table, nullptr) << c.name;
            EXPECT_EQ(QDir(data).entryList(QDir::Files), before) << c.name;
            EXPECT_EQ(readAll(db()), dbBefore) << c.name;
            continue;
        }
        ASSERT_NE(r.table, nullptr) << c.name;
        // A rebuilt table carries the key in keptKey rather than in prop 32.
        const QString key = r.origin == ConfigOrigin::Rebuilt ? r.keptKey : r.table->Props(32)->Text();
        EXPECT_EQ(key, QString::fromLatin1(c.key)) << c.name;
        // Whenever Config.db existed and was not loaded as it is, keptAs names a file holding its
        // old bytes.
        if (c.dbProps >= 0 && c.origin != ConfigOrigin::Loaded) {
            EXPECT_EQ(readAll(r.keptAs), dbBefore) << c.name;
        }
    }
}

TEST_F(ConfigFixture, UnreadableFileStopsEverythingAndChangesNothing) {
    writeConfig(fst(), 60, 10, QStringLiteral("Keep1234"));
    // The system will not hand it over: a folder stands in its place (permissions
    // would not stop root).
    ASSERT_TRUE(QDir().mkpath(db()));
    // OpenConfig stops with a reason and no table; it does not restore from Config.fst and does
    // not move the folder aside.
    ConfigOpenResult r = OpenConfig(data, false, kNoNotes);
    EXPECT_EQ(r.origin, ConfigOrigin::Unreadable);
    EXPECT_EQ(r.table, nullptr);
    EXPECT_FALSE(r.reason.isEmpty());
    EXPECT_TRUE(QFileInfo(db()).isDir());
    // Config.fst is the only file left: no .bad and no new Config.db.
    EXPECT_EQ(QDir(data).entryList(QDir::Files), QStringList{QStringLiteral("Config.fst")});

    if (::geteuid() != 0) {
        QDir(db()).removeRecursively();
        writeConfig(db(), 60, 16, QStringLiteral("Mine1234"));
        // Write permission only, no read: the file exists but cannot be read, and it must not be
        // moved to .bad.
        QFile::setPermissions(db(), QFile::WriteOwner);
        r = OpenConfig(data, false, kNoNotes);
        EXPECT_EQ(r.origin, ConfigOrigin::Unreadable);
        EXPECT_FALSE(QFile::exists(db() + QStringLiteral(".bad")));
    }
}

// The copy holds the first password digest; the damaged file often still holds the
// user's, and locked notes open only with the user's password.
TEST_F(ConfigFixture, RepairFromTheCopyKeepsTheDamagedFileAndItsPasswordDigest) {
    writeConfig(fst(), 60, 10, QStringLiteral("Keep1234"));
    // Both files hold the same key, but Config.db has 40 props, too few to be whole.
    writeConfig(db(), 40, 16, QStringLiteral("Keep1234"));
    const QByteArray damaged = readAll(db());
    const QString digest = load(db())->Props(31)->Text();
    // An existing .bad makes the repair take the next free name, .bad1, instead of overwriting it.
    ASSERT_TRUE(WriteFileBytes(db() + QStringLiteral(".bad"), "an earlier one"));

    ConfigOpenResult r = OpenConfig(data, false, notesKeyedWith(QStringLiteral("Keep1234")));
    ASSERT_EQ(r.origin, ConfigOrigin::RestoredFromCopy);
    EXPECT_EQ(r.keptAs, db() + QStringLiteral(".bad1"));
    EXPECT_EQ(readAll(r.keptAs), damaged);
    EXPECT_EQ(readAll(db() + QStringLiteral(".bad")), "an earlier one");
    // Prop 31 matches the damaged file's digest both in memory and on disk, and firstDigest is
    // false.
    EXPECT_EQ(r.table->Props(31)->Text(), digest);
    EXPECT_FALSE(r.firstDigest);
    EXPECT_EQ(load(db())->Props(31)->Text(), digest);
    EXPECT_EQ(load(db())->Props(32)->Text(), QStringLiteral("Keep1234"));
}

TEST_F(ConfigFixture, RepairingTheKeyPutsItInPlaceOnlyWhereItOpensTheNotes) {
    const QString key = QStringLiteral("Note1234");
    // A digest unlike both the first-start digest and the one writeConfig stores.
    const QString userDigest = HashToHex(key + QStringLiteral("mine"), 2);
    enum Before { Nothing, Garbage, OtherKey, ShortSameKey };
    const struct {
        const char* name;
        Before before;
        QString digest;    // given to the repair
        QString expected;  // digest afterwards
        bool settingsKept; // a whole file keeps its other settings
    } cases[] = {
        {"nothing left", Nothing, userDigest, userDigest, false},
        {"garbage, no digest given", Garbage, QString(), HashToHex(key + QStringLiteral("970153"), 2), false},
        {"a whole file of another installation", OtherKey, userDigest, userDigest, true},
        {"a short file with the key keeps its digest", ShortSameKey, QString(),
         HashToHex(key + QStringLiteral("secret"), 2), false},
    };
    for (const auto& c : cases) {
        for (const QString& f : QDir(data).entryList(QDir::Files))
            QFile::remove(data + f);
        if (c.before == Garbage) {
            ASSERT_TRUE(WriteFileBytes(db(), "\x07\x08 broken"));
        }
        if (c.before == OtherKey) {
            // The other installation's file gets Blue in prop 2, so the test can see whether the
            // repair keeps its settings.
            writeConfig(db(), 60, 16, QStringLiteral("Other123"));
            writeConfig(fst(), 60, 10, QStringLiteral("Other123"));
            auto t = load(db());
            t->Props(2)->SetText(QStringLiteral("Blue"));
            ASSERT_TRUE(t->Save(true));
        }
        if (c.before == ShortSameKey)
            writeConfig(db(), 40, 16, key);
        const QByteArray before = readAll(db());

        // A key that does not open the notes is refused before anything is written: Config.db is
        // unchanged and no .bad appears.
        const ConfigKeyRepair wrong = RepairConfigKey(data, QStringLiteral("Wrong123"), c.digest,
                                                      notesKeyedWith(key), false, kFormat, kToday);
        EXPECT_FALSE(wrong.ok) << c.name;
        EXPECT_FALSE(wrong.error.isEmpty()) << c.name;
        EXPECT_EQ(readAll(db()), before) << c.name;
        EXPECT_FALSE(QFile::exists(db() + QStringLiteral(".bad"))) << c.name;

        const ConfigKeyRepair repair =
            RepairConfigKey(data, key, c.digest, notesKeyedWith(key), false, kFormat, kToday);
        ASSERT_TRUE(repair.ok) << c.name << ": " << repair.error.toStdString();
        // firstDigest is true only when no digest was given and the short file with the key had
        // none to keep, so the first-start digest was used.
        EXPECT_EQ(repair.firstDigest, c.digest.isEmpty() && c.before != ShortSameKey) << c.name;
        for (const QString& file : {db(), fst()}) {
            auto t = load(file);
            ASSERT_EQ(t->PropCount(), 60) << c.name;
            EXPECT_EQ(t->Props(32)->Text(), key) << c.name;
        }
        EXPECT_EQ(load(db())->Props(31)->Text(), c.expected) << c.name;
        // Only the whole file of another installation keeps its settings; the repair replaces just
        // its key.
        EXPECT_EQ(load(db())->Props(2)->Text() == QStringLiteral("Blue"), c.settingsKept) << c.name;
        // Only Garbage and ShortSameKey leave a Config.db that gets kept aside.
        if (c.before == Garbage || c.before == ShortSameKey) {
            EXPECT_EQ(readAll(repair.keptAs), before) << c.name;
        } else {
            EXPECT_TRUE(repair.keptAs.isEmpty()) << c.name;
        }
        // What the repair left opens as a whole configuration.
        EXPECT_EQ(OpenConfig(data, false, notesKeyedWith(key)).origin, ConfigOrigin::Loaded) << c.name;
    }

    // A file the system will not hand over is not replaced on a guess.
    for (const QString& f : QDir(data).entryList(QDir::Files))
        QFile::remove(data + f);
    // A folder at Config.db's path cannot be read, so the repair fails and leaves it in place.
    ASSERT_TRUE(QDir().mkpath(db()));
    EXPECT_FALSE(RepairConfigKey(data, key, QString(), notesKeyedWith(key), false, kFormat, kToday).ok);
    EXPECT_TRUE(QFileInfo(db()).isDir());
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
        // Props 22, 23, 27 and 52 start with text; 22 and 52 are checked to see whether the
        // retired props were emptied.
        for (const int p : {22, 23, 27, 52})
            t.Props(p)->SetText(QStringLiteral("old"));
        t.Props(5)->SetValue(99);
        t.Props(6)->SetValue(98);
        t.Props(16)->SetValue(30);
        t.Props(21)->SetText(QStringLiteral("2020-01-01"));
        // Every version ends at 16. Version 10 runs every step, 12 skips the size step, 13 runs
        // only the backup-date step and 16 runs none.
        UpgradeConfig(t, kFormat, kToday);
        EXPECT_EQ(t.Props(0)->Text(), QStringLiteral("16")) << c.version;
        EXPECT_EQ(t.Props(22)->Text().isEmpty(), c.retiredEmptied) << c.version;
        EXPECT_EQ(t.Props(52)->Text().isEmpty(), c.retiredEmptied) << c.version;
        EXPECT_EQ(t.Props(5)->Text(), c.sizesSet ? QStringLiteral("130") : QStringLiteral("99")) << c.version;
        EXPECT_EQ(t.Props(6)->Text(), c.sizesSet ? QStringLiteral("160") : QStringLiteral("98")) << c.version;
        // The backup-date step sets prop 16 to 15 and prop 21 to today in kFormat.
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
    // Text that is not a number runs every upgrade, so the sizes are set as for version 10.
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
    // An unset cell reads as false and 0. Reading writes 0 into the cell, so props 3 and 20 save
    // as 0 while the unread prop 21 stays empty.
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
    // "two" falls back to 2 and is written back as 2; "yes" reads true and becomes -1, the stored
    // form of true; "?" reads false.
    EXPECT_EQ(config.LockDelay(), 2);
    EXPECT_EQ(config.Text(cpLockDelay), QStringLiteral("2"));
    EXPECT_TRUE(config.RememberWindow());
    EXPECT_EQ(config.Text(cpRememberWindow), QStringLiteral("-1"));
    EXPECT_FALSE(config.WatchClipboard());
    config.SetWatchClipboard(true);
    EXPECT_EQ(config.ModuleText(mnText, tcWatchClipboard), QStringLiteral("-1"));
}

TEST(Configuration, ASaveThatFailsSaysWhy) {
    // A default Configuration, held only in memory, fails to save and gives a non-empty error.
    Configuration inMemory;
    inMemory.SetSkinName(QStringLiteral("Blue"));
    QString error;
    EXPECT_FALSE(inMemory.Save(&error));
    EXPECT_FALSE(error.isEmpty());

    QTemporaryDir dir;
    auto table = std::make_unique<TDataTable>(QString(), ByteSet());
    table->SetPropCount(ConfigPropCount);
    // The target folder does not exist yet, so the error must name it; once the folder is made,
    // the same Save succeeds.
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
    // FormatFromConfig widens yy to yyyy in the format it returns, while the stored prop keeps
    // dd.MM.yy.
    const DateTimeFormat format = FormatFromConfig(table);
    EXPECT_EQ(format.shortDateFormat(), QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(format.formatDate(kToday), QStringLiteral("13.12.2026"));
    // A two-digit year in input is still accepted and is read against the reference day.
    EXPECT_EQ(format.parseDate(QStringLiteral("13.12.26"), kToday), kToday);
    EXPECT_EQ(table.Props(cpShortDateFormat)->Text(), QStringLiteral("dd.MM.yy"));
}
