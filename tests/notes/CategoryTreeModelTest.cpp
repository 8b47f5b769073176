/*
 * Exercises a tree model built over a seven-row category table. The fixture fills the table, sizes
 * a per-row array of file tables to the row count, hands both to the model, and loads the tree
 * from the top. Each test then checks the tree through node lookups by row index, and through the
 * order, parent and caption cells that the model writes back. Table and tree must agree after
 * every move, rename, creation or deletion. InitData must come before LoadData, and Clear must
 * come before any second LoadData.
 */
#include "notes/CategoryTreeModel.h"

#include "CategoryFixture.h"

#include <gtest/gtest.h>

namespace {

struct Categories : testing::Test {
    TDataTable t{QString(), ByteSet{2}};
    CategoryTreeModel::TableArray items;
    CategoryTreeModel m;
    void SetUp() override {
        FillCategories(t);
        // The array needs one slot per category row before InitData; CreateNode grows it along
        // with the table, which is why items.size() reaches 8 later.
        items.resize(size_t(t.ItemCount()));
        m.InitData(&t, &items);
        // -1 is the parent cell of the top-level rows, so loading from -1 with no parent node
        // builds the whole tree from its roots.
        m.LoadData(-1, nullptr);
    }
    // Looks a node up by its table row index; rows that are not in the tree, such as the deleted
    // Old and its child, give nullptr.
    THyTreeNode* node(int id) { return m.FindNodeByIndex(id); }
    QStringList texts(THyTreeNode* parent) {
        QStringList out;
        const int n = parent ? parent->Count() : m.TopCount();
        for (int i = 0; i < n; ++i)
            out << (parent ? parent->Item(i) : m.TopNode(i))->Text();
        return out;
    }
    QStringList orders(THyTreeNode* parent) {
        QStringList out;
        const int n = parent ? parent->Count() : m.TopCount();
        for (int i = 0; i < n; ++i)
            out << (parent ? parent->Item(i) : m.TopNode(i))->Data()->Items(0)->Text();
        return out;
    }
};

} // namespace

TEST_F(Categories, LoadsLiveCategoriesInOrderAndAddsCountsOnRefresh) {
    // Drafts comes first although it is row 1, because its order cell is 0 and that of Notes (row
    // 0) is 1.
    EXPECT_EQ(texts(nullptr), QStringList({"Drafts", "Notes", "Recycle"}));
    EXPECT_EQ(texts(node(0)), QStringList({"Work"}));
    EXPECT_EQ(texts(node(2)), QStringList({"Deep"}));
    // Old has -1 in its deleted cell and is skipped, and UnderOld is skipped with it even though
    // its own deleted cell is 0.
    EXPECT_EQ(node(3), nullptr);
    EXPECT_EQ(node(4), nullptr);
    EXPECT_EQ(node(0)->Data(), t.Items(0)); // the row itself, not a copy

    // Counts from cell 5 show only after RefreshCounts, and a zero count adds nothing: Drafts (0)
    // stays as it was and Notes (3) becomes "Notes(3)".
    m.RefreshCounts();
    EXPECT_EQ(texts(nullptr), QStringList({"Drafts", "Notes(3)", "Recycle"}));
    EXPECT_EQ(node(2)->Text(), "Work(12)");
    // The path joins the bare captions, without the count suffix, from the root down.
    EXPECT_EQ(m.GetNodePathString(node(6)), "Notes >> Work >> Deep");
    // Deep (row 6) sits under Work (row 2), which sits under Notes (row 0), so the root is 0;
    // Recycle is a root itself, so it gives 5.
    EXPECT_EQ(m.GetRootNodeIndex(node(6)), 0);
    EXPECT_EQ(m.GetRootNodeIndex(node(5)), 5);
    // Drafts has kind cell 2, which gives image 4 and selected image 5.
    EXPECT_EQ(m.data(m.IndexOf(node(1)), CategoryTreeModel::ImageIndexRole).toInt(), 4);
    EXPECT_EQ(m.data(m.IndexOf(node(1)), CategoryTreeModel::SelectedIndexRole).toInt(), 5);
}

TEST_F(Categories, DamagedCellsDoNotStopTheTree) {
    // The order cell is no longer a number and the deleted cell is no longer a flag; loading and
    // counting must still go on without throwing.
    t.Items(5)->Items(0)->SetText("first");
    t.Items(1)->Items(4)->SetText("maybe");
    m.Clear();
    EXPECT_NO_THROW(m.LoadData(-1, nullptr));
    EXPECT_NO_THROW(m.RefreshCounts());
    EXPECT_NE(node(0), nullptr);
}

TEST_F(Categories, RenameTakesOneToThirtyCharactersAndKeepsTheCount) {
    m.RefreshCounts();
    THyTreeNode* notes = node(0);
    // Both 31 characters and an empty name are refused, and neither the node text nor the caption
    // cell changes.
    EXPECT_FALSE(m.Rename(notes, QString(31, u'x')));
    EXPECT_FALSE(m.Rename(notes, QString()));
    EXPECT_EQ(notes->Text(), "Notes(3)");
    EXPECT_EQ(CellText(t, 0, 2), "Notes");
    // Thirty characters is the upper bound, and the "(3)" count suffix is put back after the new
    // caption.
    EXPECT_TRUE(m.Rename(notes, QString(30, u'y')));
    EXPECT_EQ(notes->Text(), QString(30, u'y') + "(3)");
    // setData stores the caption in cell 2 exactly as given, commas and bars included, and the
    // path reads it back unchanged.
    EXPECT_TRUE(m.setData(m.IndexOf(notes), QStringLiteral("a,b|c")));
    EXPECT_EQ(CellText(t, 0, 2), "a,b|c");
    EXPECT_EQ(m.GetNodePathString(notes), "a,b|c");
}

// DropModeAt(top, bottom, y) splits the row into thirds: over 0 to 18, y 0–5 gives 1 (before),
// 6–12 gives 3 (into) and 13–17 gives 2 (after), so 12 still counts as the middle.
TEST_F(Categories, DropModeFollowsThirdsOfTheRow) {
    struct Case {
        int y;
        int mode;
    };
    // A row from 0 to 18: thirds of 6 pixels.
    for (const Case& k : {Case{0, 1}, Case{5, 1}, Case{6, 3}, Case{12, 3}, Case{13, 2}, Case{17, 2}})
        EXPECT_EQ(CategoryTreeModel::DropModeAt(0, 18, k.y), k.mode) << k.y;
}

TEST_F(Categories, NodesNeverDropOntoThemselvesOrTheirDescendants) {
    // The first argument is the node being moved and the second is the target; a move onto itself,
    // its child Work or its grandchild Deep is refused.
    EXPECT_FALSE(CategoryTreeModel::CanDrop(node(0), node(0)));
    EXPECT_FALSE(CategoryTreeModel::CanDrop(node(0), node(2)));
    EXPECT_FALSE(CategoryTreeModel::CanDrop(node(0), node(6)));
    EXPECT_TRUE(CategoryTreeModel::CanDrop(node(6), node(0)));
    EXPECT_TRUE(CategoryTreeModel::CanDrop(node(1), node(5)));
    // MoveByDrop applies the same check and fails when Notes is dropped into its own grandchild.
    EXPECT_FALSE(m.MoveByDrop(node(0), node(6), 3));
    // Counts the levels below a node: Notes has Work and Deep under it (2), Work has Deep (1) and
    // Deep is a leaf (0).
    EXPECT_EQ(CategoryTreeModel::ChildLevelCount(node(0)), 2);
    EXPECT_EQ(CategoryTreeModel::ChildLevelCount(node(2)), 1);
    EXPECT_EQ(CategoryTreeModel::ChildLevelCount(node(6)), 0);
}

TEST_F(Categories, DropsMoveTheNodeAndRenumberItsNewSiblings) {
    // Into: the last child of the target, its parent cell the target's id.
    ASSERT_TRUE(m.MoveByDrop(node(1), node(0), 3));
    EXPECT_EQ(texts(node(0)), QStringList({"Work", "Drafts"}));
    EXPECT_EQ(CellText(t, 1, 1), "0");
    EXPECT_EQ(orders(node(0)), QStringList({"0", "1"}));

    // Before, within the same parent.
    ASSERT_TRUE(m.MoveByDrop(node(5), node(0), 1));
    EXPECT_EQ(texts(nullptr), QStringList({"Recycle", "Notes"}));
    EXPECT_EQ(orders(nullptr), QStringList({"0", "1"}));

    // After, up from a deeper level; the moved node keeps its children.
    ASSERT_TRUE(m.MoveByDrop(node(2), node(5), 2));
    EXPECT_EQ(texts(nullptr), QStringList({"Recycle", "Work", "Notes"}));
    EXPECT_EQ(CellText(t, 2, 1), "-1");
    EXPECT_EQ(orders(nullptr), QStringList({"0", "1", "2"}));
    EXPECT_EQ(texts(node(2)), QStringList({"Deep"}));

    // Down within the same parent, after its next sibling but one.
    ASSERT_TRUE(m.MoveByDrop(node(5), node(0), 2));
    EXPECT_EQ(texts(nullptr), QStringList({"Work", "Notes", "Recycle"}));

    // What the rows now say survives a reload.
    m.Clear();
    m.LoadData(-1, nullptr);
    EXPECT_EQ(texts(nullptr), QStringList({"Work", "Notes", "Recycle"}));
    EXPECT_EQ(texts(node(0)), QStringList({"Drafts"}));
}

TEST_F(Categories, CreateNodeAppendsARowAndNumbersTheSiblings) {
    // The top-level orders become Drafts 0, Notes 7 and Recycle 2; the later top-level creation
    // renumbers them to 0..3.
    t.Items(0)->Items(0)->SetText("7"); // a gap the new sibling closes
    // The new row is a child of Work, placed after Deep with order 1 and parent cell 2; the row
    // has ten cells, holding the caption comma and all.
    THyTreeNode* child = m.CreateNode(node(2), QStringLiteral("New, one"), true, 0, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(t.ItemCount(), 8);
    EXPECT_EQ(items.size(), 8u);
    TRow* row = t.Items(7);
    EXPECT_EQ(row->ItemCount(), 10);
    EXPECT_EQ(row->ToString(false), "1,2,New, one,0,0,,,,,");
    EXPECT_EQ(child->Parent(), node(2));

    // With false and the values 2 and 11, the checks below show a top-level row of 11 cells,
    // parent -1 and the text in cell 10 as well.
    THyTreeNode* sibling = m.CreateNode(node(5), QStringLiteral("Top"), false, 2, 11);
    TRow* top = sibling->Data();
    EXPECT_EQ(top->ItemCount(), 11);
    EXPECT_EQ(top->Items(1)->Text(), "-1");
    EXPECT_EQ(top->Items(10)->Text(), "Top");
    // Above the recycle bin, which stays the last.
    EXPECT_EQ(texts(nullptr), QStringList({"Drafts", "Notes", "Top", "Recycle"}));
    // The new node takes order 2 and pushes Recycle to 3, so Recycle stays last.
    EXPECT_EQ(top->Items(0)->Text(), "2");
    EXPECT_EQ(orders(nullptr), QStringList({"0", "1", "2", "3"}));
    EXPECT_EQ(t.Items(5)->Items(0)->Text(), "3");
}

// The category's files are the notes store's (NotesStoreOperations.DeleteCategory...).
TEST_F(Categories, DeleteNodeRemovesTheBranch) {
    // Gives Work (row 2) a file table with one entry, so that deletion has files to drop.
    items[2] = std::make_unique<TDataTable>();
    items[2]->AddItem(QStringLiteral("a.txt"));

    // Deleting Work frees its slot, sets its deleted cell and drops Work and Deep from the tree.
    // Deep's own row is left as it was, and it stays hidden only because its parent is deleted.
    m.DeleteNode(2);
    EXPECT_EQ(items[2], nullptr);
    EXPECT_TRUE(t.Items(2)->Items(4)->AsBool());
    EXPECT_EQ(node(2), nullptr);
    EXPECT_EQ(node(6), nullptr);
    EXPECT_EQ(t.Items(6)->ToString(false), "0,2,Deep,0,0,0,0,,,");
}
