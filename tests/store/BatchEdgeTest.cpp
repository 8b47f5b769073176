// Batches over the bulk operations and rows changed more than once, and the
// notices a load raises; the single steps are covered beside the notices.

#include "TableTestSupport.h"
#include "store/TDataTable.h"
#include "store/TDataTables.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(BatchEdgeTest, RollbackUndoesBulkStepsAndRestoresRowsAsBeforeTheirFirstChange) {
    TDataTable t;
    t.Init("3,a|1,b|3,c|2,d|1,e");
    const QStringList before = rowTexts(t);
    TDataTable extra;
    extra.Init("7,x|8,y|9,z");

    t.BatchStart();
    t.Items(3)->Items(1)->SetText("first edit");
    t.Items(3)->Items(1)->SetText("second edit");
    t.RemoveRepeated(); // removes rows 4 and 2
    ASSERT_EQ(rowTexts(t), QStringList({"3,a", "1,b", "2,second edit"}));
    t.AppendFrom(&extra, 2);
    t.RemoveItemByIndex(2); // the edited row goes too
    t.BatchStart();         // continues the same batch
    t.Items(0)->Init("changed,row,wider");
    ASSERT_EQ(rowTexts(t), QStringList({"changed,row,wider", "1,b", "7,x", "8,y"}));

    t.BatchRollback();
    EXPECT_FALSE(t.InBatch());
    EXPECT_EQ(rowTexts(t), before);
}

TEST(BatchEdgeTest, RowRemovedInsideItsOwnUpdateIsStillRestored) {
    // A row already inside an update when the batch starts takes no snapshot
    // on its edits; its removal takes one whatever the depth.
    TDataTable t;
    t.Init("a,1|b,2");
    TRow* row = t.Items(1);
    row->BeginUpdate();
    t.BatchStart();
    row->Items(0)->SetText("during update");
    t.RemoveItemByIndex(1);
    t.BatchRollback();
    EXPECT_EQ(rowTexts(t), QStringList({"a,1", "during update,2"}));
}

TEST(BatchEdgeTest, LoadRaisesOneLoadNoticeAndAutoCreateOneInit) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dat");
    {
        TDataTable source("key", ByteSet{0});
        source.Init("#h#a|b");
        ASSERT_TRUE(source.SaveAs(path));
    }
    std::vector<TDataTableChangeMode> modes;
    TDataTable t("key", ByteSet{0});
    watch(t, modes);
    t.AddItem("old");
    modes.clear();
    t.Load(path, 4, 4);
    EXPECT_EQ(modes, std::vector<TDataTableChangeMode>({cmLoad}));
    EXPECT_EQ(rowTexts(t), QStringList({"a", "b"}));
    EXPECT_FALSE(t.DataChanged());

    modes.clear();
    t.Load(dir.filePath("missing.dat"), 2, 3);
    EXPECT_EQ(modes, std::vector<TDataTableChangeMode>({cmLoad, cmTableInit}));
    EXPECT_EQ(rowTexts(t), QStringList({",,", ",,"}));
    EXPECT_EQ(t.Props(0)->Text(), "h") << "a missing file keeps the property cells";
    EXPECT_TRUE(t.DataChanged());
}

TEST(BatchEdgeTest, CollectionFollowsMemberTablesEvenWithTheirEventsPrevented) {
    TDataTables tables;
    tables.AddEmptyItem(2);
    struct Seen {
        TDataTableChangeMode mode;
        int count;
        TDataTable* table;
        int index;
    };
    std::vector<Seen> seen;
    tables.OnDataChanged = [&](TDataTables*, TDataTableChangeMode m, int count, TDataTable* table,
                               int index) {
        seen.push_back({m, count, table, index});
    };
    TDataTable* second = tables.Items(1);
    second->SetPreventEvent(true);
    bool tableEvent = false;
    second->OnDataChanged = [&](TDataTable*, TDataTableChangeMode, TRow*, TCell*, int, int) {
        tableEvent = true;
    };
    second->Props(0)->SetText("name");
    EXPECT_FALSE(tableEvent);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mode, cmPropChange);
    EXPECT_EQ(seen[0].count, 1);
    EXPECT_EQ(seen[0].table, second);
    EXPECT_EQ(seen[0].index, 1);

    // Inside the collection's own update nothing reaches it, the flag included.
    tables.SetDataChanged(false);
    seen.clear();
    tables.BeginUpdate();
    second->AddItem("row");
    EXPECT_FALSE(tables.DataChanged());
    tables.EndUpdate(cmNoTrigger);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(second->DataChanged());
}
