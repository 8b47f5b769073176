/*
 * Tests the change notices that TDataTable and its rows raise, and the batch journal kept by
 * BatchStart, BatchRollback and BatchCommit. A Recorder takes over the table's OnDataChanged and
 * stores each call as a Notice. Tests drain it with take(), so each expectation covers only the
 * notices raised since the previous drain. The checks cover one notice per operation with its
 * arguments, silencing by SetPreventEvent and by nested BeginUpdate/EndUpdate, an update that
 * closes despite a throwing callback, vetoes through OnRowDeleting, and which steps a rollback
 * undoes.
 */
#include "TableTestSupport.h"
#include "store/TDataTable.h"

#include <gtest/gtest.h>

namespace {

// One recorded OnDataChanged call. The defaulted operator== compares every field, so a whole
// vector of notices can be matched in one EXPECT_EQ.
struct Notice {
    TDataTableChangeMode mode;
    TRow* row;
    TCell* cell;
    int data1;
    int data2;
    bool operator==(const Notice&) const = default;
};

// Lets gtest print each field of a Notice when an expectation fails.
std::ostream& operator<<(std::ostream& os, const Notice& n) {
    return os << "{mode " << n.mode << ", row " << n.row << ", cell " << n.cell << ", " << n.data1 << ", "
              << n.data2 << "}";
}

// The constructor overwrites the table's OnDataChanged with a lambda that captures this, so the
// Recorder must stay alive while the table can still raise notices.
struct Recorder {
    std::vector<Notice> notices;
    explicit Recorder(TDataTable& t) {
        t.OnDataChanged = [this](TDataTable*, TDataTableChangeMode m, TRow* r, TCell* c, int d1, int d2) {
            notices.push_back({m, r, c, d1, d2});
        };
    }
    // Returns the collected notices and leaves the list empty, so consecutive take() calls split
    // the stream step by step.
    std::vector<Notice> take() { return std::exchange(notices, {}); }
};

TEST(DataTableNoticeTest, RowEditsRaiseOneNoticeWithTheirArguments) {
    TDataTable t;
    TRow* row = t.AddItem("b,a,b");
    // Attached after the first AddItem, so the notice for creating the row is not counted.
    Recorder rec(t);
    std::vector<TDataTableChangeMode> rowModes;
    row->OnDataChanged = [&](TRow* sender, TDataTableChangeMode m, TCell*) {
        EXPECT_EQ(sender, row);
        rowModes.push_back(m);
    };

    TCell* added = row->AddItem(QString("c"));
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmCellAdd, row, added, -1, -1}}));
    row->Items(1)->SetText("z");
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmCellEdit, row, row->Items(1), -1, -1}}));
    // Cells are "b,z,b,c" here. Moving index 0 to 3 gives "z,b,c,b", and the notice names the
    // moved cell at its new index 3.
    row->MoveItem(0, 3);
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmCellMove, row, row->Items(3), -1, -1}}));
    EXPECT_EQ(row->ToString(true), "z,b,c,b");
    // Only the second "b" is a repeat. Its removal raises one cmCellDeleted with a null cell.
    row->RemoveRepeated();
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmCellDeleted, row, nullptr, -1, -1}}));
    row->RemoveRepeated();
    EXPECT_TRUE(rec.take().empty()) << "nothing removed, nothing raised";
    row->RemoveItemByIndex(0);
    row->Sort(smText);
    row->Init("x,y");
    row->Clear();
    // Clearing an already empty row raises nothing, so only one cmRowClear is expected.
    row->Clear();
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmCellDeleted, row, nullptr, -1, -1},
                                               {cmSort, row, nullptr, -1, -1},
                                               {cmRowInit, row, nullptr, -1, -1},
                                               {cmRowClear, row, nullptr, -1, -1}}));
    // The row's own callback receives the same eight modes in the same order as the table.
    EXPECT_EQ(rowModes, std::vector<TDataTableChangeMode>({cmCellAdd, cmCellEdit, cmCellMove, cmCellDeleted,
                                                           cmCellDeleted, cmSort, cmRowInit, cmRowClear}));
    EXPECT_TRUE(row->DataChanged());
}

TEST(DataTableNoticeTest, TableOperationsRaiseOneNoticeWithTheirArguments) {
    TDataTable t;
    Recorder rec(t);

    // The header "p" and three rows are parsed, and the whole parse raises a single cmTableInit.
    t.Init("#p#a|b|c");
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmTableInit, nullptr, nullptr, -1, -1}}));
    TRow* added = t.AddItem("d");
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmRowAdd, added, nullptr, -1, -1}}));
    TRow* moved = t.Items(0);
    t.MoveItem(0, 2);
    // A row move carries the moved row, with the from and to indices in data1 and data2.
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmRowMove, moved, nullptr, 0, 2}}));
    const int id = t.Items(1)->Id();
    t.RemoveItemByIndex(1);
    // The removed row no longer exists, so the row pointer is null. data1 holds its old index and
    // data2 its Id.
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmRowDeleted, nullptr, nullptr, 1, id}}));
    // The two AddEmptyItem calls raise a single cmRowBatchAdd, so the zero-count call raises
    // nothing. SetDataChanged(true) reports itself as cmDirect.
    t.AddEmptyItem(3);
    t.AddEmptyItem(0);
    t.Sort(smText);
    t.SetDataChanged(true);
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmRowBatchAdd, nullptr, nullptr, -1, -1},
                                               {cmSort, nullptr, nullptr, -1, -1},
                                               {cmDirect, nullptr, nullptr, -1, -1}}));
    TDataTable other;
    other.Init("x|y");
    // CopyFrom reports as cmTableInit. The second Clear meets an empty table and raises nothing.
    t.CopyFrom(&other, false);
    t.Clear();
    t.Clear();
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmTableInit, nullptr, nullptr, -1, -1},
                                               {cmTableClear, nullptr, nullptr, -1, -1}}));
}

TEST(DataTableNoticeTest, InitOfFiftyRowsRaisesOneNotice) {
    TDataTable t;
    Recorder rec(t);
    QStringList rows;
    for (int i = 0; i < 50; ++i)
        rows << QString::number(i) + ",x";
    // Fifty rows parsed by one Init still give a single cmTableInit, not one notice per row.
    t.Init("#h#" + rows.join('|'));
    EXPECT_EQ(t.ItemCount(), 50);
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmTableInit, nullptr, nullptr, -1, -1}}));
    EXPECT_TRUE(t.DataChanged());
}

TEST(DataTableNoticeTest, PropertyCellsReportAsPropChange) {
    TDataTable t;
    Recorder rec(t);
    TDataTableChangeMode rowMode = cmNoTrigger;
    // Edits to property cells look like ordinary cell edits to the row, but the table reports them
    // as cmPropChange.
    t.PropertyRow()->OnDataChanged = [&](TRow*, TDataTableChangeMode m, TCell*) { rowMode = m; };
    t.Props(3)->SetText("v");
    EXPECT_EQ(rowMode, cmCellEdit);
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmPropChange, t.PropertyRow(), t.Props(3), -1, -1}}));
    // Shrinking from ten cells to four raises one notice with a null cell. Growing by two raises
    // one notice per added cell, so the last notice names Props(5).
    t.SetPropCount(4);
    t.AddPropCount(2);
    const std::vector<Notice> notices = rec.take();
    ASSERT_EQ(notices.size(), 3u) << "one for the new count, one per added cell";
    for (const Notice& n : notices) {
        EXPECT_EQ(n.mode, cmPropChange);
        EXPECT_EQ(n.row, t.PropertyRow());
    }
    EXPECT_EQ(notices[0].cell, nullptr);
    EXPECT_EQ(notices[2].cell, t.Props(5));
}

TEST(DataTableNoticeTest, PreventEventKeepsTheChangedFlag) {
    TDataTable t;
    Recorder rec(t);
    // With events prevented, nothing reaches OnDataChanged, yet the changed flags of the table and
    // of the row are still set.
    t.SetPreventEvent(true);
    t.AddItem("a");
    t.Items(0)->Items(0)->SetText("b");
    EXPECT_TRUE(rec.take().empty());
    EXPECT_TRUE(t.DataChanged());
    EXPECT_TRUE(t.Items(0)->DataChanged());

    // Clearing the table's flag also clears the flags of every row and of the property row.
    t.SetDataChanged(false);
    EXPECT_FALSE(t.DataChanged());
    EXPECT_FALSE(t.Items(0)->DataChanged());
    EXPECT_FALSE(t.PropertyRow()->DataChanged());
}

TEST(DataTableNoticeTest, UpdateNestingRaisesOnlyTheOutermostClose) {
    TDataTable t;
    t.Init("a|b");
    t.SetDataChanged(false);
    Recorder rec(t);
    // Only the outermost EndUpdate raises a notice, and it carries the arguments passed to it.
    // Edits made inside the update raise nothing of their own.
    t.BeginUpdate();
    t.BeginUpdate();
    t.Items(0)->Items(0)->SetText("x");
    t.AddItem("c");
    t.EndUpdate(cmRowBatchAdd);
    EXPECT_TRUE(rec.take().empty());
    EXPECT_FALSE(t.DataChanged()) << "a swallowed notice sets nothing";
    t.EndUpdate(cmRowMove, t.Items(0), nullptr, 4, 5);
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmRowMove, t.Items(0), nullptr, 4, 5}}));
    EXPECT_TRUE(t.DataChanged());

    t.BeginUpdate();
    // cmNoTrigger closes the update without raising anything.
    t.EndUpdate(cmNoTrigger);
    EXPECT_TRUE(rec.take().empty()) << "cmNoTrigger closes silently";

    // A row's own nesting holds back its notices until the outermost close.
    TRow* row = t.Items(1);
    row->BeginUpdate();
    row->AddItem(1);
    row->Items(0)->SetText("y");
    // The row's EndUpdate reaches the table as one notice naming that row.
    row->EndUpdate(cmRowInit);
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmRowInit, row, nullptr, -1, -1}}));
}

TEST(DataTableNoticeTest, FailureInsideAnUpdateStillClosesIt) {
    TDataTable t;
    Recorder rec(t);
    // The callback throws while Init writes the header. The table notice is still recorded, and a
    // later AddItem raises normally, which shows the update depth was reset during the exception.
    t.PropertyRow()->OnDataChanged = [](TRow*, TDataTableChangeMode, TCell*) {
        throw std::runtime_error("boom");
    };
    EXPECT_THROW(t.Init("#a#x"), std::runtime_error);
    EXPECT_EQ(rec.take(), std::vector<Notice>({{cmTableInit, nullptr, nullptr, -1, -1}}));
    t.PropertyRow()->OnDataChanged = nullptr;
    t.AddItem("after");
    EXPECT_EQ(rec.take().size(), 1u) << "the nesting depth is back to 0";
}

TEST(DataTableNoticeTest, RowDeletingCanKeepTheRow) {
    TDataTable t;
    t.Init("1|2|3");
    Recorder rec(t);
    std::vector<int> asked;
    // Each removal candidate's index is passed in, and setting isDelete to false keeps the row.
    t.OnRowDeleting = [&](bool& isDelete, TDataTable*, TRow* row, int index) {
        asked.push_back(index);
        isDelete = row->Items(0)->Text() != "2";
    };
    // Row 1 ("2") is refused, so -1 is returned. Row 2 ("3") is removed and its index is returned.
    // Only that removal raises a notice.
    EXPECT_EQ(t.RemoveItemByValue(2), -1);
    EXPECT_EQ(t.RemoveItemByText(0, "3"), 2);
    EXPECT_EQ(asked, std::vector<int>({1, 2}));
    EXPECT_EQ(rowTexts(t), QStringList({"1", "2"}));
    EXPECT_EQ(rec.take().size(), 1u);
}

TEST(DataTableNoticeTest, RollbackUndoesRowStepsAndCellEdits) {
    TDataTable t;
    t.Init("#p#r0|r1|r2|r3|r4");
    t.BatchStart();
    EXPECT_TRUE(t.InBatch());
    // Trace: r0 r1 r2 r3 r4; removing index 2 gives r0 r1 r3 r4; moving 0 to 3 gives r1 r3 r4 r0.
    // r3 is then edited and "new" is appended with Id 6.
    t.RemoveItemByIndex(2);
    t.MoveItem(0, 3);
    t.Items(1)->Items(0)->SetText("edited");
    t.Props(0)->SetText("prop");
    t.AddItem("new");
    EXPECT_EQ(rowTexts(t), QStringList({"r1", "edited", "r4", "r0", "new"}));

    Recorder rec(t);
    t.BatchRollback();
    EXPECT_FALSE(t.InBatch());
    EXPECT_EQ(rowTexts(t), QStringList({"r0", "r1", "r2", "r3", "r4"}));
    // Init assigned Ids 1 to 5 and "new" took 6, so the re-inserted r2 receives 7.
    EXPECT_EQ(t.Items(2)->Id(), 7) << "the restored row gets a new identifier";
    EXPECT_EQ(t.Props(0)->Text(), "prop") << "property cells are not part of a batch";
    std::vector<TDataTableChangeMode> modes;
    for (const Notice& n : rec.take())
        modes.push_back(n.mode);
    // The rollback raises exactly these four notices in this order.
    EXPECT_EQ(modes, std::vector<TDataTableChangeMode>({cmRowDeleted, cmRowMove, cmRowAdd, cmRowInit}));

    // The rollback ended the batch, so this edit is not journalled and the next rollback keeps it.
    t.Items(0)->Items(0)->SetText("kept");
    t.BatchRollback();
    EXPECT_EQ(t.Items(0)->Items(0)->Text(), "kept") << "nothing is journalled outside a batch";
}

TEST(DataTableNoticeTest, RollbackCoversStepsInsideAnOpenUpdate) {
    TDataTable t;
    t.Init("a,1|b,2");
    t.BatchStart();
    t.BeginUpdate();
    t.AddEmptyItem(2);
    t.RemoveItemByIndex(0);
    t.Items(0)->Init("c,3,extra");
    t.Items(0)->MoveItem(0, 2);
    // Steps inside an update that closes with cmNoTrigger are still journalled, including the
    // row-level Init and cell move.
    t.EndUpdate(cmNoTrigger);
    t.BatchRollback();
    EXPECT_EQ(rowTexts(t), QStringList({"a,1", "b,2"}));
}

TEST(DataTableNoticeTest, CommitKeepsTheChanges) {
    TDataTable t;
    // Committing without an open batch leaves no batch open.
    t.BatchCommit();
    EXPECT_FALSE(t.InBatch());
    t.Init("a|b");
    t.BatchStart();
    t.BatchStart();
    t.RemoveItemByIndex(0);
    // One commit ends a batch even after two BatchStart calls, so starts are not counted. The
    // rollback that follows then has nothing to undo.
    t.BatchCommit();
    EXPECT_FALSE(t.InBatch());
    t.BatchRollback();
    EXPECT_EQ(rowTexts(t), QStringList({"b"}));
}

} // namespace
