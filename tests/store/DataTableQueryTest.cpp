/*
 * Tests the read and derive operations of TDataTable. They cover filtered and column tables from
 * MakeDT, row lookups, counts, sums and value sets, index rows, PickDT, row matching by RowIsExist
 * and SameOf, RemoveRepeated, and appending from another table or a saved file. Most tests fill a
 * five-row table with fillNotes and read results back through the rowTexts and watch helpers.
 */
#include "TableTestSupport.h"
#include "store/TDataTable.h"

#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>

namespace {

// Five 5-cell rows: id, category, flag, free text (escaped), amount.
void fillNotes(TDataTable& t) {
    t.Init("#notes#1,7,0,a,10|2,8,-1,b,20|3,7,-1,c,30|4,8,0,d,40|5,8,-1,e,50");
    // Written through SetText after parsing, so a table whose conversion set holds 3 stores this
    // text escaped.
    t.Items(2)->Items(3)->SetText("x,y");
}

TEST(DataTableQueryTest, FilteredTablesCarryTheSourceIndex) {
    TDataTable t(QString(), ByteSet{3});
    fillNotes(t);
    int src = 0;
    // Selects rows whose column 1 equals 8 (rows 1, 3 and 4). Each copy gets an extra last cell
    // holding its index in the source. src reports 5 here and -1 when nothing matches.
    std::unique_ptr<TDataTable> dt = t.MakeDT(1, 8, src);
    EXPECT_EQ(src, 5);
    EXPECT_EQ(rowTexts(*dt), QStringList({"2,8,-1,b,20,1", "4,8,0,d,40,3", "5,8,-1,e,50,4"}));
    EXPECT_EQ(dt->ConvertSet(), ByteSet{3});
    EXPECT_EQ(dt->PropCount(), 10) << "a derived table has its own property cells";

    // Both conditions, column 1 = 7 and column 2 = -1, hold only for row 2. The escaped text reads
    // back as "x,y" because the derived table keeps conversion set {3}.
    dt = t.MakeDT(1, 7, 2, -1, src);
    ASSERT_EQ(dt->ItemCount(), 1);
    EXPECT_EQ(dt->Items(0)->Items(3)->Text(), "x,y");
    EXPECT_EQ(dt->Items(0)->Items(5)->Value(), 2);

    dt = t.MakeDT(1, 99, src);
    EXPECT_EQ(dt->ItemCount(), 0);
    EXPECT_EQ(src, -1);
    EXPECT_EQ(t.ItemCount(), 5) << "the source is untouched";
}

TEST(DataTableQueryTest, ColumnTables) {
    TDataTable t(QString(), ByteSet{3});
    fillNotes(t);
    // Columns 0, 3 and 4 are taken in increasing order, from row 1 to the end (-1). The result has
    // no conversion set, so column 3 shows its escaped stored form.
    std::unique_ptr<TDataTable> dt = t.MakeDT(ByteSet{4, 0, 3}, 1, -1);
    EXPECT_EQ(rowTexts(*dt),
              QStringList({"2,b,20", "3,x" + QString(QChar(EscapedComma)) + "y,30", "4,d,40", "5,e,50"}))
        << "stored texts in increasing column order";
    EXPECT_TRUE(dt->ConvertSet().isEmpty());
    // Rejected inputs: an empty column set, a start row after the end row, an end row past the
    // last row, and a column beyond the row width.
    EXPECT_THROW(t.MakeDT(ByteSet{}, 0, 1), ListIndexError);
    EXPECT_THROW(t.MakeDT(ByteSet{0}, 3, 1), ListIndexError);
    EXPECT_THROW(t.MakeDT(ByteSet{0}, 0, 9), ListIndexError);
    EXPECT_THROW(t.MakeDT(ByteSet{7}, 0, 1), ListIndexError);
}

TEST(DataTableQueryTest, CountsSumsAndSets) {
    TDataTable t;
    fillNotes(t);
    EXPECT_EQ(t.GetRow(0, 3), t.Items(2));
    EXPECT_EQ(t.GetRow(0, 9), nullptr);
    EXPECT_EQ(t.GetRow(1, 8, 2, 0), t.Items(3));
    EXPECT_EQ(t.GetRowCount(1, 8), 3);
    EXPECT_EQ(t.GetRowCount(1, 8, 2, -1), 2);

    // Sums column 4 over rows from..to. With -2 the range ends at the last row, giving
    // 10+20+30+40+50 = 150. Range 1..2 gives 50. An end of 99 is clipped, giving 40+50 = 90.
    EXPECT_EQ(t.SumBy(4, 0, -2), 150) << "below -1 means the last row";
    EXPECT_EQ(t.SumBy(4, 1, 2), 50);
    EXPECT_EQ(t.SumBy(4, 3, 99), 90);
    EXPECT_EQ(t.SumBy(4, 0, -1), 0) << "-1 itself leaves the range empty";
    EXPECT_EQ(t.SumBy(4, 4, 1), 0);

    // Takes column 4 values of the rows whose column 1 is 8. GetRowSet returns the indices of rows
    // whose column 2 value is in the set: rows 0 and 3 hold 0.
    EXPECT_EQ(t.GetColValueSet(1, 8, 4), (ByteSet{20, 40, 50}));
    EXPECT_EQ(t.GetRowSet(2, ByteSet{0}), (ByteSet{0, 3}));

    // Holds the indices of rows whose column 1 is 7. MakeRow gathers one column into a row that
    // has no parent.
    std::unique_ptr<TRow> ids = t.MakeIndexRow(1, 7);
    EXPECT_EQ(ids->ToString(true), "0,2");
    EXPECT_EQ(t.MakeIndexRow(1, 5)->ItemCount(), 0);
    EXPECT_EQ(t.MakeRow(3)->ToString(true), "a,b,x,y,d,e");
    EXPECT_EQ(t.MakeStrings(3), QStringList({"a", "b", "x,y", "d", "e"}));
    EXPECT_EQ(t.MakeRow(4)->Parent(), nullptr);
}

TEST(DataTableQueryTest, SumsDoNotOverflowAndSetsIgnoreOutsiders) {
    TDataTable t;
    t.Init("2147483647,300|2147483647,-5|2147483647,255");
    // The exact sum exceeds int, so SumBy must accumulate in a wider type. Of the values 300, -5
    // and 255, only 255 enters the ByteSet.
    EXPECT_EQ(t.SumBy(0, 0, 2), 3LL * INT_MAX);
    EXPECT_EQ(t.GetColValueSet(0, INT_MAX, 1), (ByteSet{255}));
}

TEST(DataTableQueryTest, ValueQueriesReadEmptyCellsAsZero) {
    TDataTable t;
    t.Init("a,|b,|c,5");
    t.SetDataChanged(false);
    // Empty cells count as 0, and reading them stores "0" without setting DataChanged. Letters in
    // column 0 throw ConvertError, and column 2 lies past the row width.
    EXPECT_EQ(t.GetRowCount(1, 0), 2);
    EXPECT_EQ(t.Items(0)->Items(1)->StoredText(), "0");
    EXPECT_FALSE(t.DataChanged());
    EXPECT_THROW(t.GetRowCount(0, 0), ConvertError);
    EXPECT_THROW(t.GetRowCount(2, 0), ListIndexError);
}

TEST(DataTableQueryTest, PickDTWritesWithoutNotices) {
    TDataTable t;
    t.Init("1,a|2,b");
    t.SetDataChanged(false);
    int notices = 0;
    t.OnDataChanged = [&](TDataTable*, TDataTableChangeMode, TRow*, TCell*, int, int) { ++notices; };
    TDataTable picks;
    picks.Init("x|y");
    // Copies each picked row's text into column 1 of the row at the same index, with no notice and
    // no changed flag.
    t.PickDT(&picks, 1);
    EXPECT_EQ(rowTexts(t), QStringList({"1,x", "2,y"}));
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(t.DataChanged());

    picks.Init("only");
    // A one-row pick against two rows, or a column past the row width, leaves the table as it was.
    t.PickDT(&picks, 0);
    picks.Init("p|q");
    t.PickDT(&picks, 2);
    EXPECT_EQ(rowTexts(t), QStringList({"1,x", "2,y"})) << "mismatched shapes change nothing";
}

TEST(DataTableQueryTest, RowIsExist) {
    TDataTable t;
    TRow probe;
    EXPECT_FALSE(t.RowIsExist(&probe, ""));
    t.Init("Alpha,1,Beta|gamma,2,delta");
    probe.Init(QString("ALPHA,9,beta"));
    // The column list names the columns to compare, and matching ignores case. An empty list
    // compares every cell.
    EXPECT_TRUE(t.RowIsExist(&probe, "0,2")) << "column 1 is not compared, case is ignored";
    EXPECT_FALSE(t.RowIsExist(&probe, ""));
    probe.Init(QString("gamma,2,DELTA"));
    EXPECT_TRUE(t.RowIsExist(&probe, ""));
    probe.Init(QString("gamma,2"));
    EXPECT_FALSE(t.RowIsExist(&probe, "0")) << "cell counts must agree";
    // A column list that is not numeric throws ConvertError.
    EXPECT_THROW(t.RowIsExist(&probe, "0,x"), ConvertError);
}

TEST(DataTableQueryTest, SameOf) {
    TDataTable a;
    TDataTable b;
    EXPECT_TRUE(a.SameOf(&b, ByteSet{}, 0));
    a.Init("1,X|2,y");
    b.Init("01,x|2,y");
    // Mode 0 compares column 0 as values, so "1" equals "01". Mode 1 compares it as exact text and
    // fails.
    EXPECT_TRUE(a.SameOf(&b, ByteSet{0}, 0));
    EXPECT_FALSE(a.SameOf(&b, ByteSet{0}, 1));
    EXPECT_FALSE(a.SameOf(&b, ByteSet{1}, 1)) << "text comparison is exact";
    EXPECT_FALSE(a.SameOf(&b, ByteSet{0}, 2));
    b.Init("1,X|2,y");
    EXPECT_TRUE(a.SameOf(&b, ByteSet{}, 1));
    EXPECT_TRUE(a.SameOf(&b, ByteSet{1, 60}, 1)) << "set members from 50 on are not compared";
    EXPECT_TRUE(a.SameOf(&b, ByteSet{60}, 2)) << "no column compared, so no mode makes a difference";
    b.Init("1,X|2,y,z");
    // Differing cell counts or row counts make the tables differ even when the compared columns
    // agree.
    EXPECT_FALSE(a.SameOf(&b, ByteSet{0}, 1));
    b.Init("1,X");
    EXPECT_FALSE(a.SameOf(&b, ByteSet{}, 1));
}

TEST(DataTableQueryTest, RemoveRepeatedKeepsFirstOccurrences) {
    TDataTable t;
    t.Init("3,a|1,b|3,c|2,d|1,e");
    std::vector<TDataTableChangeMode> modes;
    watch(t, modes);
    t.BatchStart();
    // The key is column 0 (3,1,3,2,1). The first row with each key stays, and the removal raises
    // one cmRowBatchDeleted.
    t.RemoveRepeated();
    EXPECT_EQ(rowTexts(t), QStringList({"3,a", "1,b", "2,d"}));
    EXPECT_EQ(modes, std::vector<TDataTableChangeMode>({cmRowBatchDeleted}));
    t.RemoveRepeated();
    EXPECT_EQ(modes.size(), 1u) << "nothing removed, nothing raised";
    t.BatchRollback();
    EXPECT_EQ(rowTexts(t), QStringList({"3,a", "1,b", "3,c", "2,d", "1,e"}));

    t.AddItem("x,f");
    // The key "x" fails to convert before any row is removed.
    EXPECT_THROW(t.RemoveRepeated(), ConvertError);
    EXPECT_EQ(t.ItemCount(), 6) << "a bad key removes nothing";
}

TEST(DataTableQueryTest, AppendFrom) {
    TDataTable source;
    source.Init("a|b|c|d|e");
    TDataTable t;
    t.Init("#p#x");
    std::vector<TDataTableChangeMode> modes;
    watch(t, modes);
    t.BatchStart();
    // Appends only the first two source rows. New Ids continue after the existing row, so "b" gets
    // 3.
    t.AppendFrom(&source, 2);
    EXPECT_EQ(rowTexts(t), QStringList({"x", "a", "b"}));
    EXPECT_EQ(t.Items(2)->Id(), 3);
    TDataTable empty;
    t.AppendFrom(&empty);
    // Appending an empty table raises nothing, and the nested update closes because the next
    // AddItem raises a notice.
    EXPECT_EQ(modes, std::vector<TDataTableChangeMode>({cmRowBatchAdd}));
    t.AddItem("after");
    EXPECT_EQ(modes.size(), 2u) << "the nesting depth is back to 0";
    t.BatchRollback();
    EXPECT_EQ(rowTexts(t), QStringList({"x"}));
    // Appending a table to itself duplicates its single row.
    t.AppendFrom(&t);
    EXPECT_EQ(rowTexts(t), QStringList({"x", "x"}));
}

TEST(DataTableQueryTest, AppendFromFileReadsThroughTheTablesOwnLayers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("rows.dat");
    TDataTable saved("k3y", ByteSet{1});
    saved.SetIOMode(6);
    saved.Init("#h#1,a|2,b|3,c");
    saved.Items(0)->Items(1)->SetText("x,y");
    // The writer and the reader share the key, conversion set and IOMode, so the file is read back
    // through the same layers.
    ASSERT_TRUE(saved.SaveAs(path));

    TDataTable t("k3y", ByteSet{1});
    t.SetIOMode(6);
    t.Init("#mine#0,z");
    t.AppendFromFile(path, 2);
    // The appended rows keep the reader's own header "mine", and the escaped cell reads back as
    // "x,y".
    EXPECT_EQ(t.ToString(false), "#mine#0,z|1,x,y|2,b");
    // A missing file appends nothing.
    t.AppendFromFile(dir.filePath("missing.dat"));
    EXPECT_EQ(t.ItemCount(), 3);
}

} // namespace
