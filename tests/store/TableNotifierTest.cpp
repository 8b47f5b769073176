/*
 * Tests that TableNotifier, built on a TDataTable, installs the table's OnDataChanged,
 * OnRowDeleting and OnRowIndexChanged callbacks and re-emits them as the dataChanged, rowDeleting
 * and rowIndexChanged signals. Destroying a notifier clears those callbacks only while they are
 * still its own. ClassifyChange turns each dataChanged notice into the TableChange that followers
 * act on.
 */
#include "store/TableNotifier.h"

#include "store/TDataTable.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// One dataChanged notice without its table; the defaulted == lets EXPECT_EQ compare whole lists of
// notices.
struct Heard {
    TDataTableChangeMode mode;
    TRow* row;
    TCell* cell;
    int data1;
    int data2;
    bool operator==(const Heard&) const = default;
};

void listen(TableNotifier& n, std::vector<Heard>& into) {
    QObject::connect(&n, &TableNotifier::dataChanged,
                     [&into](TDataTable*, TDataTableChangeMode m, TRow* r, TCell* c, int d1, int d2) {
                         into.push_back({m, r, c, d1, d2});
                     });
}

TEST(TableNotifierTest, EveryListenerHearsEveryNoticeWithItsArguments) {
    TDataTable t;
    t.AddItem("a,b");
    t.AddItem("c,d");
    TableNotifier n(t);
    std::vector<Heard> first, second;
    listen(n, first);
    listen(n, second);
    TDataTable* sender = nullptr;
    QObject::connect(
        &n, &TableNotifier::dataChanged,
        [&](TDataTable* table, TDataTableChangeMode, TRow*, TCell*, int, int) { sender = table; });

    // Taken before the move, so the expected notices can match the same row by pointer after it
    // lands at index 0.
    TRow* row = t.Items(1);
    row->Items(0)->SetText("x");
    t.MoveItem(1, 0);
    // After the move, index 1 holds the row that was first; its Id is read now because the
    // deletion notice carries no row, only index 1 and this id.
    const int id = t.Items(1)->Id();
    t.RemoveItemByIndex(1);

    // A cell edit carries -1, -1; a move carries from 1 and to 0; a deletion carries index 1 and
    // the removed row's id.
    const std::vector<Heard> expected = {{cmCellEdit, row, row->Items(0), -1, -1},
                                         {cmRowMove, row, nullptr, 1, 0},
                                         {cmRowDeleted, nullptr, nullptr, 1, id}};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(sender, &t);
}

TEST(TableNotifierTest, ForwardsRowDeletingWithItsVetoAndRowIndexChanges) {
    TDataTable t;
    t.AddItem("a");
    t.AddItem("b");
    TableNotifier n(t);
    std::vector<int> indexes;
    QObject::connect(&n, &TableNotifier::rowIndexChanged, [&](TDataTable*, int i) { indexes.push_back(i); });
    int asked = 0;
    // isDelete is passed by reference, and setting it false vetoes the removal; only row "a" at
    // index 0 is refused.
    QObject::connect(&n, &TableNotifier::rowDeleting, [&](bool& isDelete, TDataTable*, TRow* row, int index) {
        ++asked;
        if (row->Items(0)->Text() == "a" && index == 0)
            isDelete = false;
    });

    t.SetRowIndex(1);
    t.RemoveItemByIndex(0); // vetoed
    EXPECT_EQ(t.ItemCount(), 2);
    t.RemoveItemByIndex(1);
    EXPECT_EQ(t.ItemCount(), 1);
    // Both removals ask, the vetoed one and the allowed one; the index list shows that removing
    // current row 1 reports -1.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(indexes, (std::vector<int>{1, -1}));
}

// A table outliving its notifier must not call into freed memory.
TEST(TableNotifierTest, DestroyedNotifierLeavesNoCallbackBehind) {
    TDataTable t;
    t.AddItem("a");
    auto n = std::make_unique<TableNotifier>(t);
    // Constructing the notifier installs all three callbacks on the table.
    EXPECT_TRUE(t.OnDataChanged && t.OnRowDeleting && t.OnRowIndexChanged);
    n.reset();
    EXPECT_FALSE(t.OnDataChanged || t.OnRowDeleting || t.OnRowIndexChanged);
    // These changes run after the reset, with no callback left for the table to call.
    t.Items(0)->Items(0)->SetText("b");
    t.RemoveItemByIndex(0);

    // A newer notifier on the same table keeps its callbacks when an older one goes.
    auto older = std::make_unique<TableNotifier>(t);
    TableNotifier newer(t);
    int heard = 0;
    QObject::connect(&newer, &TableNotifier::dataChanged, [&] { ++heard; });
    // Destroying the older notifier must not clear the newer one's callbacks, so the added row is
    // still heard once.
    older.reset();
    t.AddItem("c");
    EXPECT_EQ(heard, 1);
}

} // namespace

// Followers of a table (the notes store, the table models) act on this reading
// of the notices; each case is a real operation and what it must mean to them.
TEST(TableNotifierTest, EachOperationIsReadAsTheChangeItMakes) {
    TDataTable t;
    // Two properties, so that Props(1) exists for the property case.
    t.SetPropCount(2);
    for (const char* cells : {"b,2", "a,1", "c,3"})
        t.AddItem(cells);
    TableNotifier n(t);
    std::vector<TableChange> read;
    QObject::connect(&n, &TableNotifier::dataChanged,
                     [&](TDataTable*, TDataTableChangeMode m, TRow* r, TCell*, int, int) {
                         read.push_back(ClassifyChange(m, r));
                     });
    // The cases run in order on one table, so each sees what the earlier ones did.
    const struct {
        const char* what;
        std::function<void()> run;
        TableChange expected;
    } cases[] = {
        {"edit a cell", [&] { t.Items(0)->Items(0)->SetText("x"); }, TableChange::RowChanged},
        {"sort a row's cells", [&] { t.Items(1)->Sort(smText); }, TableChange::RowChanged},
        {"sort the rows", [&] { t.Sort(smText); }, TableChange::AllRowsChanged},
        {"add a row", [&] { t.AddItem("d,4"); }, TableChange::RowAdded},
        {"remove a row", [&] { t.RemoveItemByIndex(0); }, TableChange::RowRemoved},
        {"move a row", [&] { t.MoveItem(0, 1); }, TableChange::RowMoved},
        {"set a property", [&] { t.Props(1)->SetText("p"); }, TableChange::None},
        {"mark changed", [&] { t.SetDataChanged(true); }, TableChange::None},
        {"clear", [&] { t.Clear(); }, TableChange::Reset},
    };
    for (const auto& c : cases) {
        read.clear();
        c.run();
        // Expecting exactly one element shows each operation emits a single notice, including
        // those read as None.
        EXPECT_EQ(read, std::vector<TableChange>{c.expected}) << c.what;
    }
}
