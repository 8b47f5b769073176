/*
 * Checks the interface text tables. It confirms that both shipped languages hold every text the
 * program looks up, and covers how a group and number map to a table row, the colon option and the
 * code page each language picks. It also tests the text source format and its round trip through a
 * saved stream, web link building and hot key menu captions. kInUse lists the looked-up texts by
 * group, built from explicit numbers and inclusive ranges. installNumberedTable fills a table
 * whose row text names its own index, so a lookup's result shows which row it reached.
 */
#include "config/Language.h"

#include "TestSupport.h"
#include "app/windows/HotKeyCaption.h"
#include "config/Config.h"
#include "config/Configuration.h"
#include "config/InterfaceTexts.h"
#include "config/Texts.h"
#include "store/TDataTable.h"
#include "util/StrUtils.h"

#include <QAction>
#include <QBuffer>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Inclusive at both ends; from greater than to gives an empty vector.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// Concatenates the parts in order, keeping any duplicates.
std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Every text the program looks up.
const struct {
    int group;
    std::vector<int> numbers;
} kInUse[] = {
    {12, join({{0, 1, 2, 6, 7, 9, 10, 11, 12, 13, 15, 17, 18, 19, 20, 21, 24, 26, 27, 29, 31, 38, 40, 48},
               range(50, 58),
               {60, 62, 63, 65, 68, 69, 70, 72, 80, 81, 82},
               range(90, 95),
               range(105, 109),
               {115, 120}})},
    {0, join({range(8, 25),
              range(27, 32),
              range(36, 40),
              range(45, 70),
              {72},
              range(80, 86),
              range(120, 124)})},
    {7, join({range(1, 13),
              range(15, 26),
              range(28, 33),
              range(35, 38),
              range(40, 48),
              range(51, 60),
              range(64, 82),
              range(85, 88),
              {99}})},
    {3, join({range(2, 7), {9, 10, 17, 23, 53, 54}})},
    {1, join({range(0, 4),
              {7, 10, 12, 13, 14, 16, 17, 19, 20, 21, 27, 34, 35},
              range(40, 48),
              range(55, 67),
              range(71, 74),
              range(80, 86)})},
};

// A table whose row i says "r<i>".
void installNumberedTable(InterfaceTexts& texts) {
    // LangRowCount rows of one column, the same row count the loaded language tables are checked
    // to have.
    auto table = NewLangTable();
    table->Init(LangRowCount, 1);
    for (int i = 0; i < LangRowCount; ++i)
        table->Items(i)->Items(0)->SetText(QStringLiteral("r%1").arg(i));
    texts.SetTable(std::move(table));
}

} // namespace

TEST(Language, EveryTextInUseExistsInBothLanguages) {
    InterfaceTexts texts;
    // Every listed text must be non-blank after trimming in each language; a failure names the
    // language, group and number.
    for (const int id : {LangChinese, LangEnglish}) {
        ASSERT_TRUE(texts.Load(id)) << id;
        EXPECT_EQ(texts.Table()->ItemCount(), LangRowCount);
        for (const auto& group : kInUse)
            for (const int n : group.numbers)
                EXPECT_FALSE(texts.GetLangText(group.group, n).trimmed().isEmpty())
                    << "language " << id << " text " << group.group << "/" << n;
    }
    // Chinese and English really differ.
    texts.Load(LangChinese);
    // Text 0/14 is compared across the two loads to show the second Load replaced the first table.
    const QString chinese = texts.GetLangText(0, 14);
    texts.Load(LangEnglish);
    EXPECT_NE(texts.GetLangText(0, 14), chinese);
}

TEST(Language, NamedTextsAreTheTextsTheirNamesSay) {
    InterfaceTexts texts;
    ASSERT_TRUE(texts.Load(LangEnglish));
    EXPECT_EQ(texts.GetLangText(Texts::OK), "OK");
    EXPECT_EQ(texts.GetLangText(Texts::Password, true), "Password:");
    EXPECT_EQ(texts.GetLangText(Texts::CategoryHoldsLockedNotes),
              "This category holds locked notes and cannot be deleted.");
    EXPECT_EQ(texts.GetLangText(Texts::CaptureDelaySeconds), texts.GetLangText(1, 86));
}

// Text files and web pages without a byte-order mark that are not UTF-8 read in
// the code page of the interface language, not of whatever ran before.
TEST(Language, TheInterfaceLanguageChoosesTheCodePage) {
    InterfaceTexts chinese;
    InterfaceTexts english;
    ASSERT_TRUE(chinese.Load(LangChinese));
    ASSERT_TRUE(english.Load(LangEnglish));
    EXPECT_EQ(chinese.TextCodePage(), CodePage::Chinese);
    EXPECT_EQ(english.TextCodePage(), CodePage::Western);
    const QByteArray gb("\xD6\xD0\xCE\xC4"); // "中文" in GB18030
    EXPECT_EQ(DecodeText(gb, true, chinese.TextCodePage()), QString::fromUtf8("中文"));
    EXPECT_EQ(DecodeText(gb, true, english.TextCodePage()), QString::fromUtf8("ÖÐÎÄ"));
    // A table set by hand names no language: the system's guess.
    InterfaceTexts direct;
    direct.SetTable(NewLangTable());
    EXPECT_EQ(direct.TextCodePage(), SystemCodePage());
}

TEST(Language, OnlyTheTwoLanguagesExist) {
    InterfaceTexts texts;
    ASSERT_TRUE(texts.Load(LangEnglish));
    const QString before = texts.GetLangText(0, 120);
    // Ids 1, 3, -1 and 99 must all be refused.
    for (const int id : {1, 3, -1, 99})
        EXPECT_FALSE(texts.Load(id)) << id;
    EXPECT_EQ(texts.GetLangText(0, 120), before); // a failed load keeps the table
}

TEST(Language, GroupsMapToTheirRows) {
    InterfaceTexts texts;
    installNumberedTable(texts);
    // Each group starts at a fixed row base: 12 and 9 at 0, 0 at 200, 7 at 400, 3 at 500, 8 at
    // 600, 10 at 700, 11 at 800 and 1 at 1100, and group 2 number 0 reads row 0. Adding 128 to a
    // group reaches the same rows, and 256 reads as group 0; for example 0/120 is row 200 + 120 =
    // 320.
    const struct {
        int group, number, row;
    } cases[] = {
        {12, 5, 5},    {0, 5, 205},       {7, 5, 405},      {3, 5, 505},   {8, 5, 605},
        {10, 5, 705},  {11, 5, 805},      {1, 5, 1105},     {9, 5, 5},     {2, 0, 0},
        {1, 86, 1186}, {128 + 7, 5, 405}, {128 + 12, 3, 3}, {256, 5, 205}, {0, 120, 320},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts.GetLangText(c.group, c.number), QStringLiteral("r%1").arg(c.row))
            << c.group << "/" << c.number;
    // Group 1 ends at number 86, so 87 is beyond its rows; a negative number throws as well.
    EXPECT_THROW(texts.GetLangText(1, 87), ListIndexError);
    EXPECT_THROW(texts.GetLangText(12, -1), ListIndexError);
}

TEST(Language, AddColonAppendsOneColon) {
    InterfaceTexts texts;
    installNumberedTable(texts);
    // One colon is appended even when the text already ends in one, and an empty text yields just
    // the colon.
    EXPECT_EQ(texts.GetLangText(12, 5, true), QStringLiteral("r5:"));
    texts.Table()->Items(6)->Items(0)->SetText(QStringLiteral("Name:"));
    EXPECT_EQ(texts.GetLangText(12, 6, true), QStringLiteral("Name::"));
    texts.Table()->Items(7)->Items(0)->SetText(QString());
    EXPECT_EQ(texts.GetLangText(12, 7, true), QStringLiteral(":"));
}

TEST(Language, SourceTextsSurviveThePackedTable) {
    InterfaceTexts texts;
    auto table = NewLangTable();
    // One entry per line as group, number, text. The # line and the blank line are skipped. \n
    // becomes a newline and a doubled backslash becomes one, while an unknown escape such as \x
    // stays as written. A real tab is kept, only one separating space is taken, and the CR of a
    // CRLF end is dropped.
    const QString source =
        QStringLiteral("# comment\n\n12 0 a, b | c\\nsecond line\twith tab\n0 5  two leading "
                       "spaces\r\n1 86 back\\\\slash \\x\n");
    ASSERT_EQ(LoadLangSource(source, *table), QString());
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // ToString(true) gives the packed form that SaveToStream writes; reading it back into a fresh
    // table must keep every text.
    ASSERT_TRUE(table->SaveToStream(table->ToString(true), buffer));
    buffer.seek(0);
    auto back = NewLangTable();
    ASSERT_TRUE(back->LoadFromStream(buffer));
    texts.SetTable(std::move(back));
    EXPECT_EQ(texts.GetLangText(12, 0), QStringLiteral("a, b | c\nsecond line\twith tab"));
    EXPECT_EQ(texts.GetLangText(0, 5), QStringLiteral(" two leading spaces"));
    EXPECT_EQ(texts.GetLangText(1, 86), QStringLiteral("back\\slash \\x"));
    // A row the source never set reads as an empty string.
    EXPECT_EQ(texts.GetLangText(7, 1), QString());
}

TEST(Language, BadSourcesAreRefusedWithTheirLine) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"12 0 a\n12 0 b\n", "line 2"}, {"12 0 a\n9 0 b\n", "line 2"}, // group 9 shares group 12's rows
        {"x 0 a\n", "line 1"},          {"12\n", "line 1"},
        {"1 87 too far\n", "line 1"},   {"12 -1 negative\n", "line 1"},
    };
    for (const auto& c : cases) {
        auto table = NewLangTable();
        const QString error = LoadLangSource(QString::fromUtf8(c.source), *table);
        // An empty error means success, so only a message beginning with the expected line passes.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << c.source << " -> " << qPrintable(error);
    }
}

TEST(Language, WebLinksCarryTheLanguageAndPage) {
    Configuration config;
    // MakeWebLink joins the server address, index.php, hl from the language and nm from the page
    // name: English gives hl=2 and Chinese hl=0.
    config.SetText(cpServerAddress, QStringLiteral("http://example.org"));
    config.SetLanguage(LangEnglish);
    EXPECT_EQ(config.MakeWebLink(QStringLiteral("Jotfolio_help")),
              QStringLiteral("http://example.org/index.php?hl=2&nm=Jotfolio_help"));
    config.SetLanguage(LangChinese);
    EXPECT_EQ(config.MakeWebLink(QStringLiteral("donate")),
              QStringLiteral("http://example.org/index.php?hl=0&nm=donate"));
}

TEST(Language, MenuCaptionShowsTheHotKeyOrItsAbsence) {
    InterfaceTexts texts;
    ASSERT_TRUE(texts.Load(LangEnglish));
    TDataTable hotKeys;
    // Each row is a comma-separated enabled flag, modifier value and key code, read as the
    // comments beside them describe.
    hotKeys.AddItem(QStringLiteral("-1,2,49"));  // Ctrl+1, enabled
    hotKeys.AddItem(QStringLiteral("0,2,50"));   // disabled
    hotKeys.AddItem(QStringLiteral("-1,7,112")); // Ctrl+Shift+Alt+F1
    hotKeys.AddItem(QStringLiteral("x,2,51"));   // damaged
    const struct {
        int row;
        QString text;
        QKeySequence shortcut;
    } cases[] = {
        {0, QStringLiteral("Capture"), QKeySequence(Qt::CTRL | Qt::Key_1)},
        {1, QStringLiteral("Capture    [") + texts.GetLangText(12, 105) + QLatin1Char(']'), QKeySequence()},
        {2, QStringLiteral("Capture"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F1)},
        {3, QStringLiteral("Capture    [") + texts.GetLangText(12, 105) + QLatin1Char(']'), QKeySequence()},
        {9, QStringLiteral("Capture    [") + texts.GetLangText(12, 105) + QLatin1Char(']'), QKeySequence()},
    };
    for (const auto& c : cases) {
        QAction item;
        item.setShortcut(QKeySequence(Qt::Key_F5)); // a stale shortcut goes
        SetHotKeyMenuCaption(&item, QStringLiteral("Capture"), c.row, &hotKeys, texts);
        EXPECT_EQ(item.text(), c.text) << c.row;
        EXPECT_EQ(item.shortcut(), c.shortcut) << c.row;
    }
}
