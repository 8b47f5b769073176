/*
 * Tests the note editor's rules as plain functions: text search (find, match, find all, replace
 * all), where the first editor window opens, external temp file names, save-as names, date
 * comparison, which links open, and the external editor list. Each takes values and returns
 * values, so the cases are table rows or single checks.
 */
#include "notes/NoteEditorRules.h"

#include "notes/EditorTable.h"
#include "notes/ExternalEditors.h"
#include "notes/TextSearch.h"
#include "store/TDataTable.h"
#include "util/DateTimeFormat.h"

#include <gtest/gtest.h>

namespace {

// from is the index where the search starts; expected is the match index, or -1 for none.
struct FindCase {
    const char* text;
    const char* what;
    int from;
    bool matchCase;
    bool wholeWord;
    int expected;
};

// Starting at 1 skips the leading "cat"; the accented line shows that case is folded for letters
// such as Ü, giving 8.
TEST(TextSearchTest, FindHonoursStartCaseAndWholeWords) {
    const FindCase cases[] = {
        {"Hello hello", "hello", 0, false, false, 0},
        {"Hello hello", "hello", 0, true, false, 6},
        {"Hello hello", "hello", 1, false, false, 6},
        {"Hello hello", "hello", 7, false, false, -1},
        {"cat concat cat_x cat", "cat", 1, false, true, 17},
        {"cat.", "cat", 0, false, true, 0},
        {"Ünïcode ÜNÏCODE", "ünïcode", 1, false, false, 8},
        {"abc", "", 0, false, false, -1},
        {"ab", "abc", 0, false, false, -1},
        {"abc", "c", 5, false, false, -1},
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(FindText(QString::fromUtf8(c.text), QString::fromUtf8(c.what), c.from,
                           {c.matchCase, c.wholeWord}),
                  c.expected)
            << c.text << " / " << c.what << " from " << c.from;
}

// Replace takes the selection only when Find would have selected it.
TEST(TextSearchTest, ASelectionIsAMatchAsTheOptionsSay) {
    // The whole selection must equal the search text under the options; default options ignore
    // case, empty text never matches, and a partial word or a trailing space does not match.
    EXPECT_TRUE(IsMatch(QStringLiteral("HeLLo"), QStringLiteral("hello"), {}));
    EXPECT_FALSE(IsMatch(QStringLiteral("HeLLo"), QStringLiteral("hello"), {true, false}));
    EXPECT_TRUE(IsMatch(QStringLiteral("Ä"), QStringLiteral("ä"), {}));
    EXPECT_FALSE(IsMatch(QString(), QString(), {}));
    EXPECT_FALSE(IsMatch(QStringLiteral("hell"), QStringLiteral("hello"), {}));
    EXPECT_FALSE(IsMatch(QStringLiteral("hello "), QStringLiteral("hello"), {}));
}

// Matches do not overlap ("aaaa" holds "aa" at 0 and 2), and whole-word mode drops the "cat"
// inside "concat" at 11.
TEST(TextSearchTest, FindAllCountsWhatFindSteps) {
    EXPECT_EQ(FindAll(QStringLiteral("cat Cat concat cat"), QStringLiteral("cat"), {}),
              (QList<int>{0, 4, 11, 15}));
    EXPECT_EQ(FindAll(QStringLiteral("cat Cat concat cat"), QStringLiteral("cat"), {false, true}),
              (QList<int>{0, 4, 15}));
    EXPECT_EQ(FindAll(QStringLiteral("aaaa"), QStringLiteral("aa"), {}), (QList<int>{0, 2}));
    EXPECT_TRUE(FindAll(QStringLiteral("abc"), QString(), {}).isEmpty());
}

// The search goes on after each inserted replacement, so "a" to "aa" makes 3 changes and ends. An
// empty search text leaves the text as it was.
TEST(TextSearchTest, ReplaceAllEndsWhenTheReplacementHoldsTheSearchText) {
    int count = 0;
    EXPECT_EQ(ReplaceAllText(QStringLiteral("a-a-a"), QStringLiteral("a"), QStringLiteral("aa"), {}, &count),
              QStringLiteral("aa-aa-aa"));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ReplaceAllText(QStringLiteral("Cat cat"), QStringLiteral("cat"), QStringLiteral("dog"),
                             {true, false}),
              QStringLiteral("Cat dog"));
    EXPECT_EQ(ReplaceAllText(QStringLiteral("cat concat"), QStringLiteral("cat"), QString(), {false, true}),
              QStringLiteral(" concat"));
    EXPECT_EQ(ReplaceAllText(QStringLiteral("abc"), QString(), QStringLiteral("x"), {}),
              QStringLiteral("abc"));
}

// In the first case the window goes 20 right and 28 below the cell's top-left corner (120, 128).
// At y 628 a 500-high window passes 740, so y becomes 740 − 500 = 240. At x 920 a 641-wide window
// passes 1024, so x becomes 383. With no cell it opens at (200, 50), pulled back to (4, 18) on a
// 640x400 area.
TEST(NoteEditorRulesTest, FirstPositionIsOffTheCellAndInsideTheWorkArea) {
    const QRect work(0, 0, 1024, 740);
    const QSize window(641, 500);
    EXPECT_EQ(FirstEditorPosition(QRect(100, 100, 80, 20), window, work), QPoint(120, 128));
    // Too low: the window's bottom goes to the work area's bottom.
    EXPECT_EQ(FirstEditorPosition(QRect(100, 600, 80, 20), window, work), QPoint(120, 240));
    // Too far right as well.
    EXPECT_EQ(FirstEditorPosition(QRect(900, 600, 80, 20), window, work), QPoint(383, 240));
    EXPECT_EQ(FirstEditorPosition(QRect(), window, work), QPoint(200, 50));
    // A desktop scaled by 2 on 1280x800: no cell either, and still on the screen.
    EXPECT_EQ(FirstEditorPosition(QRect(), QSize(636, 382), QRect(0, 0, 640, 400)), QPoint(4, 18));
    // A work area that does not start at 0 (a panel at the top).
    EXPECT_EQ(FirstEditorPosition(QRect(100, 600, 80, 20), window, QRect(0, 30, 1024, 710)),
              QPoint(120, 240));
}

// The prefix is "~", the category as two digits, the number in upper-case hex, then "-": 3 and 57
// give "~03" and "39". A temp name is that prefix, twelve letters or digits and ".txt"; eleven
// characters, an underscore, ".TMP" or no "~" prefix all fail.
TEST(NoteEditorRulesTest, TempFileNameCarriesCategoryAndNumber) {
    EXPECT_EQ(ExternalTempFilePrefix(3, 57), QStringLiteral("~0339-"));
    EXPECT_EQ(ExternalTempFilePrefix(0, 0), QStringLiteral("~000-"));
    EXPECT_EQ(ExternalTempFilePrefix(12, 255), QStringLiteral("~12FF-"));
    EXPECT_EQ(ExternalTempFilePrefix(345, 0x1ABCD), QStringLiteral("~34ABCD-"));
    const struct {
        const char* name;
        bool ours;
    } names[] = {{"~0339-Ab12Cd34Ef56.txt", true}, {"~34ABCD-000000000000.txt", true},
                 {"~0339.TMP", false},             {"~0339-Ab12Cd34Ef5.txt", false},
                 {"~0339-Ab12Cd34Ef56.TMP", false}, {"notes-Ab12Cd34Ef56.txt", false},
                 {"~0339-Ab12_d34Ef56.txt", false}};
    for (const auto& n : names)
        EXPECT_EQ(IsExternalTempFileName(QString::fromLatin1(n.name)), n.ours) << n.name;
}

TEST(NoteEditorRulesTest, SaveAsNames) {
    EXPECT_EQ(SaveAsDefaultName(QStringLiteral("a<b>c:d\"e|f?g\\h/i")), QStringLiteral("a_b_c_d_e_f_g_h_i"));
    // ".txt" is added only when the last path part has no extension.
    EXPECT_EQ(SaveAsFileName(QStringLiteral("/home/u/note")), QStringLiteral("/home/u/note.txt"));
    EXPECT_EQ(SaveAsFileName(QStringLiteral("/home/u/note.md")), QStringLiteral("/home/u/note.md"));
    // A dot in a folder name does not count.
    EXPECT_EQ(SaveAsFileName(QStringLiteral("/home/u.v/note")), QStringLiteral("/home/u.v/note.txt"));
    EXPECT_EQ(SaveAsFileName(QString()), QString());
}

// True when the file is newer than the cell by at least a second: the half second after 10:00:00
// does not count. A cell that does not parse counts as older, and an invalid file time never
// counts as newer.
TEST(NoteEditorRulesTest, SourceIsNewerComparesWithTheModificationCell) {
    const DateTimeFormat format(QStringLiteral("yyyy/MM/dd"), QLatin1Char('-'));
    const QDateTime file(QDate(2026, 3, 4), QTime(10, 0, 0, 500));
    EXPECT_TRUE(SourceIsNewer(QStringLiteral("2026-03-04 09:59:59"), format, file));
    EXPECT_FALSE(SourceIsNewer(QStringLiteral("2026-03-04 10:00:00"), format, file));
    EXPECT_FALSE(SourceIsNewer(QStringLiteral("2026-03-05"), format, file));
    // Written with another date format: treated as older, the file wins.
    EXPECT_TRUE(SourceIsNewer(QStringLiteral("04.03.2026 11:00:00"), format, file));
    EXPECT_FALSE(SourceIsNewer(QStringLiteral("2026-03-04 09:00:00"), format, QDateTime()));
}

TEST(NoteEditorRulesTest, OnlyWebLinksOpen) {
    EXPECT_TRUE(CanOpenLink(QStringLiteral("a.b")));
    EXPECT_FALSE(CanOpenLink(QStringLiteral("nodot")));
    EXPECT_FALSE(CanOpenLink(QString(129, QLatin1Char('.'))));
    EXPECT_EQ(LinkFromSelection(QStringLiteral("  https://example.com/x?y=1 ")),
              QUrl(QStringLiteral("https://example.com/x?y=1")));
    EXPECT_EQ(LinkFromSelection(QStringLiteral("www.example.com")),
              QUrl(QStringLiteral("http://www.example.com")));
    for (const char* bad : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "example.com",
                            "http://", "smb://host/share", "https://a b.com"})
        EXPECT_FALSE(LinkFromSelection(QString::fromLatin1(bad)).isValid()) << bad;
}

// FillDefaults adds the chooser row and, when a path is given, one editor that becomes the choice.
// AddProgram names a program by its base name and chooses it; a path already listed returns its
// row without adding one.
TEST(ExternalEditorsTest, DefaultsChoiceAndAddedPrograms) {
    TDataTable table;
    ExternalEditors editors(table);
    editors.FillDefaults(QStringLiteral("<choose>"), QStringLiteral("Editor"),
                         QStringLiteral("/usr/bin/gedit"));
    EXPECT_EQ(editors.Names(), (QStringList{QStringLiteral("<choose>"), QStringLiteral("Editor")}));
    EXPECT_EQ(editors.Chosen(), 1);
    EXPECT_EQ(editors.Path(1), QStringLiteral("/usr/bin/gedit"));

    EXPECT_EQ(editors.AddProgram(QStringLiteral("/opt/x/Writer.bin")), 2);
    EXPECT_EQ(editors.Name(2), QStringLiteral("Writer"));
    EXPECT_EQ(editors.Chosen(), 2);
    EXPECT_EQ(editors.AddProgram(QStringLiteral("/usr/bin/gedit")), 1);
    EXPECT_EQ(editors.Count(), 3);
    // Row 0 is the chooser, never a program; out of range is none.
    editors.Choose(0);
    EXPECT_EQ(editors.Chosen(), -1);
    editors.Choose(7);
    EXPECT_EQ(editors.Chosen(), -1);

    // A filled table is left alone.
    editors.FillDefaults(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("/z"));
    EXPECT_EQ(editors.Count(), 3);

    TDataTable bare;
    ExternalEditors none(bare);
    none.FillDefaults(QStringLiteral("<choose>"), QStringLiteral("Editor"), QString());
    EXPECT_EQ(none.Count(), 1);
    EXPECT_EQ(none.Chosen(), -1);
}

// FindDefaultEditor tries names in its own order, so mousepad wins although kate is installed too;
// when nothing is found, it returns an empty path.
TEST(ExternalEditorsTest, DefaultEditorIsTheFirstInstalledInOrder) {
    const QStringList installed{QStringLiteral("kate"), QStringLiteral("mousepad")};
    auto find = [&](const QString& name) {
        return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
    };
    EXPECT_EQ(FindDefaultEditor(find), QStringLiteral("/usr/bin/mousepad"));
    EXPECT_EQ(FindDefaultEditor([](const QString&) { return QString(); }), QString());
}

} // namespace
