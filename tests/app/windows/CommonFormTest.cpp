/*
 * Exercises the skin editing form over a real skin table copied into a temporary folder, and the
 * helper that decides whether list colours open in an external editor. The fixture copies the
 * shipped skin database and skin files, loads them and applies the Dawn skin, so the form edits
 * that skin's row of the table. Each edit is checked on the row itself. Saving is checked on the
 * file and through a second table that rereads it. Messages go to a FakePrompter, whose recorded
 * boxes the tests count.
 */
#include "app/windows/TfrmCommon.h"
#include "app/windows/SkinColor.h"

#include "TestSupport.h"
#include "app/SkinTable.h"
#include "config/Config.h"
#include "store/TDataTable.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString ShippedFolder = QStringLiteral(JOT_BIN_DIR "/");

// OpensListColours needs both the Shift flag and an editor file in the given program folder. With
// the empty folder both calls fail; once the file exists, only the Shift call passes.
TEST(ListColoursDecision, ShiftAndTheTextEditorBesideTheProgram) {
    QTemporaryDir dir;
    const QString program = dir.path() + "/";
    EXPECT_FALSE(OpensListColours(true, program));
    EXPECT_FALSE(OpensListColours(false, program));
    ASSERT_TRUE(WriteFileBytes(program + "Glossmith", "editor"));
    EXPECT_TRUE(OpensListColours(true, program));
    EXPECT_FALSE(OpensListColours(false, program));
}

class CommonFormTest : public testing::Test {
protected:
    void SetUp() override {
        // The configuration gets its full property count before the skin is applied to it.
        config.SetPropCount(ConfigPropCount);
        ASSERT_TRUE(QDir().mkpath(dir.filePath("Skin")));
        // QFile::copy fails if the source is missing or the target exists, so a missing shipped
        // file stops the test in set-up.
        for (const char* file : {"Skins.db", "Charm.skn", "Plain.skn", "Dawn.skn", "Cool.skn"})
            ASSERT_TRUE(
                QFile::copy(ShippedFolder + "Skin/" + file, dir.filePath(QStringLiteral("Skin/") + file)));
        ASSERT_TRUE(skins.load());
        ASSERT_EQ(skins.apply("Dawn", config), SkinTable::Applied::Yes);
        form = std::make_unique<TfrmCommon>(skins, prompter, "Jotfolio");
        // Counts refreshes so the colour test can check for exactly one per change.
        form->OnRefreshSkin = [this] { ++refreshes; };
    }
    // The row the form edits: the table's current row after Dawn was applied.
    TRow* dawn() const { return skins.table().Items(skins.currentRow()); }
    QString tableFile() const { return SkinTable::TableFile(dir.path() + "/"); }

    QTemporaryDir dir;
    TDataTable config;
    SkinTable skins{dir.path() + "/"};
    FakePrompter prompter;
    std::unique_ptr<TfrmCommon> form;
    int refreshes = 0;
};

TEST_F(CommonFormTest, ShowingFillsTheCaptionAndEditsGoToTheRowAtOnce) {
    form->show();
    auto* caption = form->findChild<QLineEdit*>("editSkinCaption");
    ASSERT_NE(caption, nullptr);
    // Showing the form fills the caption box from the row's caption cell. Each typed key is
    // written to the row at once, with no save step.
    EXPECT_EQ(caption->text(), dawn()->Items(scCaption)->Text());
    caption->selectAll();
    QTest::keyClicks(caption, "Sunrise");
    EXPECT_EQ(dawn()->Items(scCaption)->Text(), "Sunrise");
}

TEST_F(CommonFormTest, ChosenColourIsWrittenToItsCellAndShownAtOnce) {
    const struct {
        const char* button;
        int cell;
    } cases[] = {{"cbtnBG", 2},
                 {"cbtnListBG", 4},
                 {"cbtnListSortArrow", 9},
                 {"cbtnSearchBG", 11},
                 {"cbtnThumbBoxColor", 13}};
    form->show();
    const QColor chosen(0x12, 0x34, 0x56);
    // Every button gets this colour from ChooseColor. The stored value keeps red in the low byte,
    // so red 0x12, green 0x34 and blue 0x56 are stored as 0x563412.
    form->ChooseColor = [&](const QColor&) { return chosen; };
    for (const auto& c : cases) {
        auto* button = form->findChild<QPushButton*>(c.button);
        ASSERT_NE(button, nullptr) << c.button;
        // Each change refreshes the skin once, counted from before the click.
        const int before = refreshes;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dawn()->Items(c.cell)->Value(), 0x563412) << c.button;
        EXPECT_EQ(refreshes, before + 1);
    }
    // SkinColor reads the list background back as the chosen colour.
    EXPECT_EQ(SkinColor(skins, scListBackground), chosen);

    // Cancelling the colour dialog changes nothing.
    form->ChooseColor = [](const QColor&) { return QColor(); };
    // An invalid QColor means the dialog was cancelled, and the foreground cell keeps its value.
    QTest::mouseClick(form->findChild<QPushButton*>("cbtnFG"), Qt::LeftButton);
    EXPECT_NE(dawn()->Items(scForeground)->Value(), 0x563412);
}

TEST_F(CommonFormTest, SaveWritesTheTableAndSaysSoShowGivesTheRowText) {
    const QByteArray before = ReadFileBytes(tableFile());
    // Red 1, green 2 and blue 3 pack to 0x030201, the value checked after the file is reread.
    form->setColorCell(scListText, QColor(1, 2, 3));
    // A successful save reports "ok" through the prompter and changes the file's bytes.
    EXPECT_TRUE(form->saveTable());
    ASSERT_EQ(prompter.boxes.size(), 1);
    EXPECT_EQ(prompter.boxes[0].text, "ok");
    EXPECT_NE(ReadFileBytes(tableFile()), before);
    SkinTable reread(dir.path() + "/");
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.table().Items(skins.currentRow())->Items(scListText)->Value(), 0x030201);

    // showRow reports the current row in a box captioned with the title given to the form. Its
    // text starts with the skin name and a comma.
    form->showRow();
    ASSERT_EQ(prompter.boxes.size(), 2);
    EXPECT_EQ(prompter.boxes[1].caption, "Jotfolio");
    EXPECT_TRUE(prompter.boxes[1].text.startsWith("Dawn,")) << prompter.boxes[1].text.toStdString();
}

TEST_F(CommonFormTest, FailedSaveIsReportedNotOk) {
    form->setColorCell(scListText, QColor(1, 2, 3));
    // A folder where the file should go: the write cannot replace it.
    ASSERT_TRUE(QFile::remove(tableFile()));
    // With a folder at the table's path the save fails and reports a non-empty message other than
    // "ok".
    ASSERT_TRUE(QDir().mkpath(tableFile()));
    EXPECT_FALSE(form->saveTable());
    ASSERT_EQ(prompter.boxes.size(), 1);
    EXPECT_NE(prompter.boxes[0].text, "ok");
    EXPECT_FALSE(prompter.boxes[0].text.isEmpty());
}

} // namespace
