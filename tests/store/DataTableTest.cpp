/*
 * Tests the core behaviour of TDataTable, TRow and TCell. The text form puts property cells
 * between '#' marks, separates rows with '|' and separates cells with ','. Cells in columns of the
 * conversion set store those separators escaped. The tests also cover defaults, parsing edge
 * cases, integer and boolean views with their errors, index errors, row editing checked against a
 * plain list, sorting, row Ids and the current row, and table-level copy, fill and detach.
 * cellTexts and storedTexts read each cell's Text or StoredText, so tests can compare the shown
 * form with the stored form.
 */
#include "store/TDataTable.h"

#include <climits>
#include <gtest/gtest.h>
#include <random>

namespace {

// The characters that stand in for ',' and '|' inside stored text of converted columns.
const QChar kComma(EscapedComma);
const QChar kBar(EscapedBar);

QStringList cellTexts(const TRow* row) {
    QStringList out;
    for (int i = 0; i < row->ItemCount(); ++i)
        out << row->Items(i)->Text();
    return out;
}

QStringList storedTexts(const TRow* row) {
    QStringList out;
    for (int i = 0; i < row->ItemCount(); ++i)
        out << row->Items(i)->StoredText();
    return out;
}

// The table of the worked example: conversion set {1}, two property cells.
void fillExample(TDataTable& t) {
    t.SetPropCount(2);
    t.Props(0)->SetText("Notes");
    t.Props(1)->SetValue(3);
    TRow* r = t.AddItem("1");
    // Added as a second cell in column 1, which is in the example's conversion set, so its
    // separators are stored escaped.
    r->AddItem(QString("a,b|c"));
    t.AddItem("2,x");
}

TEST(DataTableTest, NewTableDefaults) {
    TDataTable t;
    // A new table has ten empty property cells, which is why its text is a header of nine commas.
    EXPECT_EQ(t.PropCount(), 10);
    EXPECT_EQ(t.ItemCount(), 0);
    EXPECT_EQ(t.RowIndex(), -1);
    EXPECT_EQ(t.ColIndex(), -1);
    EXPECT_EQ(t.IOMode(), 2);
    EXPECT_EQ(t.PropertyRow()->Id(), 0);
    EXPECT_TRUE(t.PropertyRow()->IsProp());
    EXPECT_EQ(t.ToString(true), "#,,,,,,,,,#");
}

TEST(DataTableTest, WorkedExample) {
    TDataTable t(QString(), ByteSet{1});
    fillExample(t);
    const QString stored = QString("a") + kComma + "b" + kBar + "c";
    EXPECT_EQ(t.Items(0)->Items(1)->StoredText(), stored);
    EXPECT_EQ(t.Items(0)->Items(1)->Text(), "a,b|c");

    const QString mode2 = "#Notes,3#1," + stored + "|2,x";
    // IOMode 3 inserts "\r\n" after the header and before each row separator. Parsing needs those
    // breaks removed first.
    const QString mode3 = "#Notes,3#\r\n1," + stored + "\r\n|2,x";
    EXPECT_EQ(t.ToString(true), mode2);
    t.SetIOMode(3);
    EXPECT_EQ(t.ToString(true), mode3);

    for (const QString& text : {mode2, mode3}) {
        TDataTable back(QString(), ByteSet{1});
        back.Init(QString(text).remove("\r\n"));
        EXPECT_EQ(cellTexts(back.PropertyRow()), QStringList({"Notes", "3"}));
        ASSERT_EQ(back.ItemCount(), 2);
        EXPECT_EQ(cellTexts(back.Items(0)), QStringList({"1", "a,b|c"}));
        EXPECT_EQ(cellTexts(back.Items(1)), QStringList({"2", "x"}));
        // Name and Value read property cells 0 and 1 ("Notes" and 3).
        EXPECT_EQ(back.Name(), "Notes");
        EXPECT_EQ(back.Value(), 3);
    }
}

TEST(DataTableTest, UnsavedTextIsUnescaped) {
    TDataTable t(QString(), ByteSet{1});
    fillExample(t);
    // ToString(false) writes shown text, so cell separators appear raw. The row overload also
    // takes its own cell separator.
    EXPECT_EQ(t.ToString(false), "#Notes,3#1,a,b|c|2,x");
    EXPECT_EQ(t.Items(0)->ToString(false, u';'), "1;a,b|c");
}

struct EscapeCase {
    const char* name;
    QString input;
    int ioMode;
    bool lineBreakColumn;
    QString stored;
};

TEST(DataTableTest, EscapingOfWrittenText) {
    const QString tabbed = QString("a") + QChar(u'\t') + "b" + QChar(u'\n') + QChar(u'\r');
    // Rules for writes to a converted column: NUL cuts the text; tab, CR, LF, other control codes
    // and the escape characters become spaces; ',' and '|' are escaped. IOMode 3 or the column
    // being in ReserveLFSet keeps tab and breaks.
    const std::vector<EscapeCase> cases = {
        {"nul ends the text", QString("x") + QChar(u'\0') + "y", 2, false, "x"},
        {"tab and breaks become spaces", tabbed, 2, false, "a b  "},
        {"IOMode bit 1 keeps them", tabbed, 3, false, tabbed},
        {"line-break column keeps them", tabbed, 2, true, tabbed},
        {"stored separators become spaces", QString(kComma) + kBar, 2, false, "  "},
        {"other controls become spaces", QString(QChar(u'\x01')) + QChar(u'\x0B') + QChar(u'\x1F'), 2, false,
         "   "},
        {"separators", "1,2|3", 2, false, QString("1") + kComma + "2" + kBar + "3"},
        {"plain text stays", QString::fromUtf8("Grüße #1"), 2, false, QString::fromUtf8("Grüße #1")},
    };
    for (const EscapeCase& c : cases) {
        TDataTable t(QString(), ByteSet{0});
        t.SetIOMode(c.ioMode);
        if (c.lineBreakColumn)
            t.ReserveLFSet().insert(0);
        TRow* row = t.AddItem("");
        row->Items(0)->SetText(c.input);
        EXPECT_EQ(row->Items(0)->StoredText(), c.stored) << c.name;
    }
}

TEST(DataTableTest, OnlyConvertedColumnsOfTableRowsAreEscaped) {
    ByteSet set{0, 103, 104};
    TDataTable t(QString(), set);
    TRow* row = t.AddItem("");
    row->AddItem(QString("a,b"));
    EXPECT_EQ(row->Items(1)->StoredText(), "a,b") << "column 1 is not in the set";
    // Replaces the rows with one row of 105 empty cells, so high columns can be written.
    t.Init(1, 105);
    TRow* wide = t.Items(0);
    wide->Items(103)->SetText("x|y");
    wide->Items(104)->SetText("x|y");
    EXPECT_EQ(wide->Items(103)->StoredText(), QString("x") + kBar + "y");
    // Column 103 is escaped but 104 is not, although both are in the set.
    EXPECT_EQ(wide->Items(104)->StoredText(), "x|y") << "columns from 104 on are never escaped";

    TRow free;
    free.AddItem(QString("p,q"));
    // A copy of a free row keeps its text raw even in converted column 0.
    t.AddItem(&free, true);
    EXPECT_EQ(t.Items(1)->Items(0)->StoredText(), "p,q") << "a free row's text stays raw";
    EXPECT_EQ(t.Items(1)->Items(0)->Text(), "p,q");
}

struct ParseCase {
    const char* name;
    QString text;
    QStringList props; // empty: property cells unchanged
    QList<QStringList> rows;
};

TEST(DataTableTest, ParsesTableText) {
    const std::vector<ParseCase> cases = {
        {"empty text", "", {}, {{""}}},
        {"no header", "a,b|c", {}, {{"a", "b"}, {"c"}}},
        {"header only", "#a,b#", {"a", "b"}, {}},
        {"header and bar", "#a,b#|", {"a", "b"}, {{""}, {""}}},
        {"trailing bar", "#p#x|", {"p"}, {{"x"}, {""}}},
        {"unclosed header", "#a,b|c", {}, {{"#a", "b"}, {"c"}}},
        {"hash in a property ends the header", "#a#b,c#r", {"a"}, {{"b", "c#r"}}},
        {"empty pieces", "#,#,|,", {"", ""}, {{"", ""}, {"", ""}}},
    };
    for (const ParseCase& c : cases) {
        TDataTable t;
        t.Props(0)->SetText("keep");
        t.AddItem("old");
        t.Init(c.text);
        if (c.props.isEmpty()) {
            EXPECT_EQ(t.PropCount(), 10) << c.name;
            EXPECT_EQ(t.Props(0)->Text(), "keep") << c.name;
        } else {
            EXPECT_EQ(cellTexts(t.PropertyRow()), c.props) << c.name;
        }
        ASSERT_EQ(t.ItemCount(), c.rows.size()) << c.name;
        for (int i = 0; i < t.ItemCount(); ++i) {
            EXPECT_EQ(cellTexts(t.Items(i)), c.rows[i]) << c.name << " row " << i;
            // Init replaces the old row, and Ids restart at 1.
            EXPECT_EQ(t.Items(i)->Id(), i + 1) << c.name;
        }
    }
}

TEST(DataTableTest, RowWithOneEmptyCellWritesLikeNoRows) {
    TDataTable t;
    t.AddItem("");
    // One empty cell in one row writes the same text as no rows, so reading it back yields zero
    // rows.
    EXPECT_EQ(t.ToString(true), "#,,,,,,,,,#");
    TDataTable back;
    back.Init(t.ToString(true));
    EXPECT_EQ(back.ItemCount(), 0);
}

TEST(DataTableTest, RowInitSplitsAndKeepsTextsRaw) {
    TDataTable t(QString(), ByteSet{0});
    TRow* row = t.AddItem("x");
    row->Init("a,b,");
    EXPECT_EQ(cellTexts(row), QStringList({"a", "b", ""}));
    row->Init("");
    EXPECT_EQ(cellTexts(row), QStringList({""}));
    // Pieces split from a string are stored as they stand, even in converted column 0. A trailing
    // separator adds an empty cell.
    row->Init("p,q;r|s", u';');
    EXPECT_EQ(storedTexts(row), QStringList({"p,q", "r|s"})) << "pieces are stored as they stand";
    EXPECT_EQ(row->ToString(true), "p,q,r|s");
    // Elements of a QStringList are escaped like written text. Integers are stored in decimal.
    row->Init(QStringList{"1,2", "3"});
    EXPECT_EQ(row->Items(0)->StoredText(), QString("1") + kComma + "2") << "text elements are escaped";
    row->Init(QList<int>{-5, 0, 7});
    EXPECT_EQ(storedTexts(row), QStringList({"-5", "0", "7"}));
}

TEST(DataTableTest, IntegerAndBooleanViews) {
    TDataTable t;
    TRow* row = t.AddItem(",,,,");
    int notices = 0;
    t.OnDataChanged = [&](TDataTable*, TDataTableChangeMode, TRow*, TCell*, int, int) { ++notices; };
    t.SetDataChanged(false);
    notices = 0;

    // Reading Value or AsBool of an empty cell stores "0" with no notice and no changed flag.
    EXPECT_EQ(row->Items(0)->Value(), 0);
    EXPECT_EQ(row->Items(0)->StoredText(), "0");
    EXPECT_FALSE(row->Items(1)->AsBool());
    EXPECT_EQ(row->Items(1)->StoredText(), "0");
    EXPECT_EQ(notices, 0) << "reading an empty cell stores 0 silently";
    EXPECT_FALSE(t.DataChanged());
    EXPECT_EQ(row->ToString(true), "0,0,,,");

    row->Items(2)->SetAsBool(true);
    EXPECT_EQ(row->Items(2)->StoredText(), "-1");
    row->Items(2)->SetAsBool(false);
    EXPECT_EQ(row->Items(2)->StoredText(), "0");
    row->Items(3)->SetValue(42);
    row->Items(3)->SetValue(42);
    // Three notices: two SetAsBool calls and the first SetValue. The repeated SetValue(42) raises
    // nothing.
    EXPECT_EQ(notices, 3) << "writing the same value again changes nothing";
}

TEST(DataTableTest, ConversionsAcceptAndReject) {
    struct Case {
        QString text;
        bool intOk;
        int value;
        bool boolOk;
        bool boolValue;
    };
    const std::vector<Case> cases = {
        {"5", true, 5, true, true},
        {"-1", true, -1, true, true},
        {"+7", true, 7, true, true},
        {"0", true, 0, true, false},
        {"2147483647", true, INT_MAX, true, true},
        {"-2147483648", true, INT_MIN, true, true},
        {"2147483648", false, 0, true, true},
        {"-2147483649", false, 0, true, true},
        {"99999999999999999999", false, 0, true, true},
        {"000", true, 0, true, false},
        {"True", false, 0, true, true},
        {"fALSE", false, 0, true, false},
        {"abc", false, 0, false, false},
        {"12a", false, 0, false, false},
        {" 1", false, 0, false, false},
        {"-", false, 0, false, false},
        {"1.5", false, 0, false, false},
    };
    for (const Case& c : cases) {
        TDataTable t;
        TRow* r = t.AddItem("");
        r->Items(0)->SetText(c.text);
        if (c.intOk)
            EXPECT_EQ(r->Items(0)->Value(), c.value) << c.text.toStdString();
        else
            EXPECT_THROW(r->Items(0)->Value(), ConvertError) << c.text.toStdString();
        if (c.boolOk)
            EXPECT_EQ(r->Items(0)->AsBool(), c.boolValue) << c.text.toStdString();
        else
            EXPECT_THROW(r->Items(0)->AsBool(), ConvertError) << c.text.toStdString();
    }

    // The message names the text and the view that refused it.
    TDataTable t;
    TCell* cell = t.AddItem("abc")->Items(0);
    const auto message = [](auto&& read) -> std::string {
        try {
            read();
        } catch (const ConvertError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(message([&] { cell->Value(); }), "'abc' is not a valid integer value");
    EXPECT_EQ(message([&] { cell->AsBool(); }), "'abc' is not a valid boolean value");
}

TEST(DataTableTest, IndexErrors) {
    TDataTable t;
    t.AddItem("a,b");
    // Table rows, row cells and property cells throw ListIndexError outside their range.
    EXPECT_THROW(t.Items(1), ListIndexError);
    EXPECT_THROW(t.Items(-1), ListIndexError);
    EXPECT_THROW(t.Items(0)->Items(2), ListIndexError);
    EXPECT_THROW(t.Props(10), ListIndexError);
    EXPECT_THROW(t.Items(0)->InsertItem(3, QString("x")), ListIndexError);
    EXPECT_THROW(t.Items(0)->MoveItem(0, 5), ListIndexError);
    EXPECT_THROW(t.Items(0)->RemoveItemByIndex(2), ListIndexError);
    EXPECT_THROW(t.MoveItem(0, 1), ListIndexError);
    EXPECT_THROW(t.IndexOfValue(2, 0), ListIndexError);
    // A table-level removal with a bad index is ignored rather than thrown.
    EXPECT_NO_THROW(t.RemoveItemByIndex(-1));
    EXPECT_NO_THROW(t.RemoveItemByIndex(1));
    EXPECT_EQ(t.ItemCount(), 1);
}

// Random edits of one row against a plain list of texts: the row keeps its
// cells in one shared buffer, so every edit must keep all slices in step.
TEST(DataTableTest, RowEditsMatchAPlainList) {
    // A fixed seed makes a failing step reproducible.
    std::mt19937 rng(7);
    TDataTable t(QString(), ByteSet{1, 3});
    TRow* row = t.AddItem("");
    row->Clear();
    QStringList model;
    auto word = [&] {
        static const QStringList words = {"", "a", "bb", "Ccc", "d,d", "e|e", "12", "-3"};
        return words[int(rng() % words.size())];
    };
    // What a column holds after a write: escaped columns swap the separators.
    auto storedFor = [](int column, const QString& text) {
        // Escaping depends on the column at write time, so the model stores each word in its
        // converted form for the column it is written to. Later moves carry that stored form
        // unchanged.
        if (column != 1 && column != 3)
            return text;
        QString s = text;
        return s.replace(',', kComma).replace('|', kBar);
    };
    for (int step = 0; step < 3000; ++step) {
        const int n = int(model.size());
        switch (rng() % 6) {
        case 0: {
            const QString w = word();
            row->AddItem(w);
            model << storedFor(n, w);
            break;
        }
        case 1: {
            // Inserting at n is allowed and appends.
            const int at = int(rng() % (n + 1));
            const QString w = word();
            row->InsertItem(at, w);
            model.insert(at, storedFor(at, w));
            break;
        }
        case 2:
            if (n > 0) {
                const int at = int(rng() % n);
                row->RemoveItemByIndex(at);
                model.removeAt(at);
            }
            break;
        case 3:
            if (n > 0) {
                const int from = int(rng() % n);
                const int to = int(rng() % n);
                row->MoveItem(from, to);
                model.move(from, to);
            }
            break;
        case 4:
            if (n > 0) {
                const int at = int(rng() % n);
                const QString w = word();
                row->Items(at)->SetText(w);
                model[at] = storedFor(at, w);
            }
            break;
        case 5:
            if (n > 20) {
                row->Clear();
                model.clear();
            }
            break;
        }
        ASSERT_EQ(storedTexts(row), model) << "step " << step;
        ASSERT_EQ(row->ToString(true), model.join(',')) << "step " << step;
        for (int i = 0; i < row->ItemCount(); ++i)
            ASSERT_EQ(row->Items(i)->GetIndex(), i);
    }
}

TEST(DataTableTest, RowSearchesAndRemovals) {
    TDataTable t(QString(), ByteSet{2});
    TRow* row = t.AddItem("5,Apple,x|y,apple,5,");
    // IndexOfText ignores ASCII case only, so "ÄPPLE" does not match. The removals return the
    // index they removed.
    EXPECT_EQ(row->IndexOf(5), 0);
    EXPECT_EQ(row->IndexOfText("APPLE"), 1);
    EXPECT_EQ(row->IndexOfText(QString::fromUtf8("ÄPPLE")), -1);
    EXPECT_EQ(row->RemoveItemByText("apple"), 1);
    EXPECT_EQ(row->RemoveItemByValue(5), 0);
    // With no earlier 9, the search reaches the escaped "x|y" in column 2 and fails to convert it.
    EXPECT_THROW(row->IndexOf(9), ConvertError) << "the search reads x|y as a number";

    TRow words;
    words.Init("b,a,b,B,a,c");
    words.RemoveRepeated();
    EXPECT_EQ(cellTexts(&words), QStringList({"b", "a", "B", "c"})) << "repeats are exact, case counts";
}

TEST(DataTableTest, SortingComparesWithoutOverflow) {
    TRow row;
    row.Init(QString("5,-2147483648,2147483647,-1,0,2147483647"));
    row.Sort(smValueInc);
    // INT_MIN and INT_MAX order correctly in both directions.
    EXPECT_EQ(row.ToString(true), "-2147483648,-1,0,5,2147483647,2147483647");
    row.Sort(smValueDec);
    EXPECT_EQ(row.ToString(true), "2147483647,2147483647,5,0,-1,-2147483648");

    TRow words;
    words.Init(QString("b,C,a,B"));
    // Text sort ignores case and is stable, so "b" stays before "B".
    words.Sort(smText);
    EXPECT_EQ(words.ToString(true), "a,b,B,C") << "equal keys keep their order";

    TDataTable t;
    t.Init("#p#2147483647,a|-2147483648,b|0,c");
    t.Sort(smValueInc);
    EXPECT_EQ(t.ToString(true), "#p#-2147483648,b|0,c|2147483647,a");
    // The comparator reverses its arguments, so rows end up in descending order of column 1.
    t.Sort(smCustom,
           [](TRow* a, TRow* b) { return CompareTextAscii(b->Items(1)->Text(), a->Items(1)->Text()); });
    EXPECT_EQ(t.ToString(true), "#p#0,c|-2147483648,b|2147483647,a");

    t.AddItem("bad,d");
    // The new key "bad" throws ConvertError, and the rows keep their previous order.
    EXPECT_THROW(t.Sort(smValueDec), ConvertError);
    EXPECT_EQ(t.Items(0)->Items(1)->Text(), "c") << "a failed sort leaves the order";
}

TEST(DataTableTest, RowIdentifiersAndCurrentRow) {
    TDataTable t;
    t.Init(3, 2);
    EXPECT_EQ(t.Items(2)->Id(), 3);
    std::vector<int> events;
    t.OnRowIndexChanged = [&](TDataTable*, int index) { events.push_back(index); };

    // SetRowIndex(2) fires the event. The current row then follows its row as rows above are
    // removed or inserted, without firing again.
    t.SetRowIndex(2);
    TRow* current = t.Items(2);
    t.RemoveItemByIndex(0);
    EXPECT_EQ(t.RowIndex(), 1) << "removing a row above keeps the same row current";
    EXPECT_EQ(t.Items(1), current);
    t.InsertItem(0, new TRow, false);
    EXPECT_EQ(t.RowIndex(), 2);
    // An inserted row takes the next free Id, 4. Id 1 left with the removed row.
    EXPECT_EQ(t.Items(0)->Id(), 4);
    EXPECT_EQ(t.IndexOfId(1), -1);

    // Removing the current row resets the index to -1 and fires the event.
    t.RemoveItemByIndex(2);
    EXPECT_EQ(t.RowIndex(), -1);
    EXPECT_EQ(events, std::vector<int>({2, -1}));

    // An index past the last row is ignored.
    t.SetRowIndex(99);
    EXPECT_EQ(t.RowIndex(), -1);
    t.SetRowIndex(0);
    t.Clear();
    EXPECT_EQ(t.RowIndex(), -1);
    EXPECT_EQ(events.back(), -1);
    t.AddItem("n");
    EXPECT_EQ(t.Items(0)->Id(), 1) << "numbering restarts after Clear";

    // The only row has one cell, so column 1 is refused and ColIndex reverts to -1.
    t.SetColIndex(0);
    EXPECT_EQ(t.ColIndex(), 0);
    t.SetColIndex(1);
    EXPECT_EQ(t.ColIndex(), -1);
}

TEST(DataTableTest, TableOperations) {
    TDataTable t;
    t.Init(0, 5);
    EXPECT_EQ(t.ItemCount(), 0);
    t.Init(2, 3);
    EXPECT_EQ(t.ToString(true), "#,,,,,,,,,#,,|,,");
    t.Items(0)->Items(0)->SetText("edited");
    EXPECT_EQ(t.Items(1)->Items(0)->Text(), "") << "rows made together do not share edits";

    t.Props(0)->SetText("x");
    // Resizing to 60 leaves Props(0) empty. A count of 0 is raised to 1.
    t.SetPropCount(60);
    EXPECT_EQ(t.PropCount(), 60);
    EXPECT_EQ(t.Props(0)->Text(), "");
    t.SetPropCount(0);
    EXPECT_EQ(t.PropCount(), 1);
    t.AddPropCount(2);
    EXPECT_EQ(t.PropCount(), 3);

    // Calls without an index fill successive rows, dropping texts past the row width; a third call
    // finds no row and throws. An explicit index fills that row, and an index past the last row is
    // ignored.
    t.InitData({"a", "b", "c", "d"});
    t.InitData({"e"});
    EXPECT_EQ(t.ToString(true), "#,,#a,b,c|e,,");
    EXPECT_THROW(t.InitData({"f"}), ListIndexError);
    t.InitData({"g", "h"}, 0);
    t.InitData({"z"}, 7);
    EXPECT_EQ(t.ToString(true), "#,,#g,h,c|e,,");

    TRow empty;
    // Copying a row with no cells gives a row with one empty cell. Adding a row the table already
    // owns without copying throws.
    TRow* copy = t.AddItem(&empty, true);
    EXPECT_EQ(copy->ItemCount(), 1) << "a copy of a row without cells starts from empty text";
    EXPECT_THROW(t.AddItem(t.Items(0), false), std::logic_error);

    t.MoveItem(2, 0);
    EXPECT_EQ(t.Items(0), copy);
    // Rows are copy, "g,h,c", "e,,". The text match ignores case and removes index 1.
    EXPECT_EQ(t.RemoveItemByText(0, "G"), 1);
    // The value search converts each row's column 0 and throws on "g".
    EXPECT_THROW(t.RemoveItemByValue(12), ConvertError) << "a search by value reads every row's cell";

    // Empty hands back the detached rows and leaves the table empty. A row added back gets Id 1.
    std::vector<std::unique_ptr<TRow>> rows = t.Empty();
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(t.ItemCount(), 0);
    EXPECT_EQ(rows[1]->Parent(), nullptr);
    t.AddItem(rows[1].release(), false);
    EXPECT_EQ(t.Items(0)->Id(), 1);
    EXPECT_EQ(t.Items(0)->Items(0)->Text(), "e");
}

TEST(DataTableTest, CopyFromKeepsSourceAndLimitsCount) {
    TDataTable src;
    src.Init("#n,7#a|b|c");
    TDataTable dst;
    // The optional count keeps only the first two rows. The header is copied with them.
    dst.CopyFrom(&src, true, 2);
    EXPECT_EQ(dst.ToString(true), "#n,7#a|b");
    dst.CopyFrom(&src, false);
    EXPECT_EQ(dst.ToString(true), "#n,7#a|b|c");
    src.CopyFrom(&src, true);
    // Copying a table onto itself keeps its rows.
    EXPECT_EQ(src.ToString(true), "#n,7#a|b|c") << "copying a table onto itself keeps it";
    dst.Items(0)->Items(0)->SetText("changed");
    // The copy's rows are separate objects, so editing them leaves the source unchanged.
    EXPECT_EQ(src.Items(0)->Items(0)->Text(), "a");
}

} // namespace
