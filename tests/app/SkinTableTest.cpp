/*
 * Tests the skin table against copies of the shipped skin files placed in a temporary program
 * folder. The fixture copies the table and the four skin files, then loads the table, so each test
 * starts from the shipped state. The tests then check captions, lookup by name that ignores case,
 * and colour lookup. They also check that a missing, damaged or folder-escaping skin file is
 * refused, and that the first-skin draw only fills an empty skin property. The configuration table
 * passed to apply and chooseFirstSkin receives the chosen name, and prop2 reads it back.
 */
#include "app/SkinTable.h"
#include "app/windows/SkinColor.h"

#include "config/Config.h"
#include "store/TDataTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// JOT_BIN_DIR is glued to "/" by literal concatenation, so it must be a string literal; the paths
// below append "Skin/" and a file name to it.
const QString ShippedProgram = QStringLiteral(JOT_BIN_DIR "/");

class SkinTableTest : public testing::Test {
protected:
    void SetUp() override {
        // Sized to ConfigPropCount so that the skin-name property written by apply and read by
        // prop2 exists in this table.
        config.SetPropCount(ConfigPropCount);
        // A program folder of its own holding copies of the shipped skins.
        ASSERT_TRUE(QDir().mkpath(dir.filePath("Skin")));
        for (const char* file : {"Skins.db", "Charm.skn", "Plain.skn", "Dawn.skn", "Cool.skn"})
            ASSERT_TRUE(QFile::copy(ShippedProgram + "Skin/" + file, skinFile(file)));
        // Loading comes last, after every file is in place; a failed copy stops SetUp before load
        // is reached.
        ASSERT_TRUE(skins.load());
    }
    QString skinFile(const QString& name) const { return dir.filePath("Skin/" + name); }
    QString prop2() const { return config.Props(cpSkinName)->Text(); }

    QTemporaryDir dir;
    TDataTable config;
    // Declared after dir, so dir already exists when this initialiser reads its path; the trailing
    // slash gives the same folder form as ShippedProgram.
    SkinTable skins{dir.path() + "/"};
};

TEST_F(SkinTableTest, ShippedTableHasTheFourSkinsInMenuOrder) {
    ASSERT_EQ(skins.table().ItemCount(), 4);
    const QStringList names = {"Charm", "Plain", "Dawn", "Cool"};
    const QStringList chinese = {"魅力淡蓝", "简明银灰", "曙光银白", "凉爽浅青"};
    const QStringList english = {"Charming Blue", "Plain Silver", "Dawn White", "Cool Cyan"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(skins.table().Items(row)->Items(scName)->Text(), names[row]);
        // Column 0 of caption holds the Chinese caption and column 2 the English one.
        EXPECT_EQ(skins.caption(row, 0), chinese[row]);
        EXPECT_EQ(skins.caption(row, 2), english[row]);
        EXPECT_TRUE(skins.fileExists(row));
    }
}

TEST_F(SkinTableTest, ApplyFindsTheNameIgnoringCaseAndGivesItsColours) {
    // Before any apply there is no current row, so current() gives a fallback entry and colour
    // lookups give invalid colours.
    EXPECT_EQ(skins.currentRow(), -1);
    EXPECT_EQ(skins.current().name, "Fallback");
    EXPECT_FALSE(SkinColor(skins, scListBackground).isValid());

    // The lookup ignores case, but the configuration stores the caller's spelling, as prop2 shows
    // below.
    EXPECT_EQ(skins.apply("cOOL", config), SkinTable::Applied::Yes);
    EXPECT_EQ(skins.currentRow(), 3);
    EXPECT_EQ(skins.current().name, "Cool");
    EXPECT_EQ(prop2(), "cOOL");
    // Cool's list: white background, a light cyan current row.
    EXPECT_EQ(SkinColor(skins, scListBackground), QColor(255, 255, 255));
    EXPECT_EQ(SkinColor(skins, scListCurrentBackground), QColor(0xc6, 0xec, 0xe8));
    // TColor keeps red in the low byte, so 0x646b0f is red 0x0f, green 0x6b and blue 0x64.
    EXPECT_EQ(TColorFromColor(SkinColor(skins, scForeground)), 0x646b0f);
    // An index past the defined colour slots gives an invalid colour, not a fallback one.
    EXPECT_FALSE(SkinColor(skins, 40).isValid());
}

TEST_F(SkinTableTest, MissingOrDamagedFileOrUnknownNameKeepsThePreviousSkin) {
    ASSERT_EQ(skins.apply("Dawn", config), SkinTable::Applied::Yes);

    QFile::remove(skinFile("Plain.skn"));
    // available() reports the four rows in table order, and only the row whose file was removed
    // turns false.
    EXPECT_EQ(skins.available(), (std::array<bool, 4>{true, false, true, true}));
    EXPECT_EQ(skins.apply("Plain", config), SkinTable::Applied::MissingFile);

    QFile broken(skinFile("Charm.skn"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file still exists and begins with the marker text, but what follows is not compressed
    // data, so apply reports Damaged rather than MissingFile.
    broken.write("JSKN not zlib at all");
    broken.close();
    QString error;
    EXPECT_EQ(skins.apply("Charm", config, &error), SkinTable::Applied::Damaged);
    EXPECT_TRUE(error.contains("Charm.skn")) << error.toStdString();

    EXPECT_EQ(skins.apply("Nonesuch", config), SkinTable::Applied::UnknownName);
    // None of the three failed applies touched the current skin, its row or the stored name: all
    // still come from the last successful apply.
    EXPECT_EQ(skins.current().name, "Dawn");
    EXPECT_EQ(skins.currentRow(), 2);
    EXPECT_EQ(prop2(), "Dawn");
}

TEST_F(SkinTableTest, NamesThatLeaveTheSkinFolderAreNoSkins) {
    // A parent-folder step would resolve outside the Skin folder, so fileOf gives an empty path
    // and fileExists is false, even though Cool.skn exists.
    skins.table().Items(1)->Items(scName)->SetText("../Cool");
    EXPECT_FALSE(skins.fileExists(1));
    EXPECT_TRUE(skins.fileOf(1).isEmpty());
}

TEST_F(SkinTableTest, FirstSkinIsDrawnOnlyWhenPropertyTwoIsEmpty) {
    // The drawn value picks the skin: 0 to 3 give Charm, Cool, Dawn, Cool, so Plain is never drawn
    // here and two values lead to Cool.
    const QStringList expected = {"Charm", "Cool", "Dawn", "Cool"};
    for (int drawn = 0; drawn < 4; ++drawn) {
        config.Props(cpSkinName)->SetText(QString());
        skins.chooseFirstSkin(config, drawn);
        EXPECT_EQ(prop2(), expected[drawn]) << drawn;
    }
    // The property already holds Cool, so a draw of 0, which on an empty property gives Charm,
    // leaves it unchanged.
    skins.chooseFirstSkin(config, 0);
    EXPECT_EQ(prop2(), "Cool");
}

TEST(SkinTableLoad, MissingTableIsAnErrorAndAnEmptyTable) {
    QTemporaryDir dir;
    SkinTable skins(dir.path() + "/");
    QString error;
    // load returns false and names the missing Skins.db. The table stays empty, so nothing is
    // available and every name is unknown to apply.
    EXPECT_FALSE(skins.load(&error));
    EXPECT_TRUE(error.contains("Skins.db"));
    EXPECT_EQ(skins.table().ItemCount(), 0);
    EXPECT_EQ(skins.available(), (std::array<bool, 4>{}));
    TDataTable config;
    config.SetPropCount(ConfigPropCount);
    EXPECT_EQ(skins.apply("Cool", config), SkinTable::Applied::UnknownName);
}

TEST(SkinColors, TColorHoldsRedInTheLowByte) {
    // 16749608 is 0xff9428: red 0x28 sits in the low byte, then green 0x94 and blue 0xff, and
    // converting back gives the same number.
    EXPECT_EQ(ColorFromTColor(16749608), QColor(0x28, 0x94, 0xff));
    EXPECT_EQ(TColorFromColor(QColor(0x28, 0x94, 0xff)), 16749608);
}

} // namespace
