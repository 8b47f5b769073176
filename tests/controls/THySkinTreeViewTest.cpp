/*
 * Exercises THySkinTreeView against a category table filled by FillCategories. The Tree fixture
 * keeps the table, one item-table slot per category and a shown, fully expanded tree; SetUp calls
 * InitData, LoadData and RefreshDisplay before showing it. node() finds a category's tree node by
 * id, and at() turns that node into a viewport point a given fraction down its row, which the
 * drag, drop and context-menu tests aim at. The CellText reads use column 1 for the parent id, 2
 * for the caption and 6 for the expanded flag. Column 5 holds the number shown in brackets.
 */
#include "controls/THySkinTreeView.h"

#include "CategoryFixture.h"
#include "controls/DragMime.h"
#include "controls/THyDataGrid.h"
#include "store/TableNotifier.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Tree : testing::Test {
    TDataTable t{QString(), ByteSet{2}};
    CategoryTreeModel::TableArray items;
    THySkinTreeView tree;
    void SetUp() override {
        FillCategories(t);
        // One slot per category row, so items[id] holds the item table of category id; every slot
        // starts empty.
        items.resize(size_t(t.ItemCount()));
        tree.InitData(&t, &items);
        tree.LoadData(-1, nullptr);
        tree.RefreshDisplay(false);
        tree.resize(240, 300);
        tree.show();
        tree.expandAll();
        // Processing events lets expansion and layout settle before the tests take visualRect
        // positions.
        QCoreApplication::processEvents();
    }
    THyTreeNode* node(int id) { return tree.FindNodeByIndex(id); }
    // A point in the row of `id`, `fraction` of the way down.
    QPoint at(int id, double fraction) {
        const QRect r = tree.visualRect(tree.Model().IndexOf(node(id)));
        // Fractions 0.1, 0.5 and 0.9 pick the upper, middle and lower part of the row.
        return QPoint(r.center().x(), r.top() + int(r.height() * fraction));
    }
};

} // namespace

TEST_F(Tree, ReloadIsPendingWhileClearingAndExpandsTheFlaggedCategories) {
    std::vector<bool> pendingAtReset;
    // Records Pending() at the moment the model is reset; the test expects it to be true already
    // at that point.
    QObject::connect(&tree.Model(), &QAbstractItemModel::modelAboutToBeReset,
                     [&] { pendingAtReset.push_back(tree.Pending()); });
    tree.collapseAll();
    // Setting column 6 for Work and refreshing with true reloads the tree, which then expands
    // Notes and Work but not Drafts.
    t.Items(2)->Items(6)->SetAsBool(true); // Work
    tree.RefreshDisplay(true);
    EXPECT_EQ(pendingAtReset, std::vector<bool>({true}));
    EXPECT_FALSE(tree.Pending());
    EXPECT_TRUE(tree.IsExpanded(node(0)));
    EXPECT_TRUE(tree.IsExpanded(node(2)));
    EXPECT_FALSE(tree.IsExpanded(node(1)));
    EXPECT_EQ(node(0)->Text(), "Notes(3)");

    tree.SetExpanded(node(2), false);
    // SaveInfo writes each node's expanded state back into column 6 as "-1" or "0"; a row without
    // a node keeps its old value.
    tree.SaveInfo();
    EXPECT_EQ(CellText(t, 0, 6), "-1");
    EXPECT_EQ(CellText(t, 2, 6), "0");
    EXPECT_EQ(CellText(t, 3, 6), "-1"); // deleted, not in the tree: untouched
}

TEST_F(Tree, NavigateToTheSelectedCategoryChangesNothing) {
    int changes = 0;
    tree.OnChange = [&](THySkinTreeView*, THyTreeNode*) { ++changes; };
    EXPECT_TRUE(tree.Navigate(5));
    EXPECT_EQ(changes, 1);
    // Navigating to the category already selected returns false and raises no OnChange.
    EXPECT_FALSE(tree.Navigate(5));
    EXPECT_FALSE(tree.Navigate(3)); // deleted: no node
    EXPECT_FALSE(tree.ExpandByIndex(42));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tree.Selected(), node(5));
}

TEST_F(Tree, OwnNodesDropByThirdsAndNeverOntoTheirBranch) {
    CategoryNodeMime notes(&tree, node(0));
    // Notes may be dropped neither onto itself nor onto category 6; both calls return false and
    // leave no mark.
    EXPECT_FALSE(tree.DragOverAt(&notes, &tree, at(0, 0.5)));
    EXPECT_FALSE(tree.DragOverAt(&notes, &tree, at(6, 0.5)));
    EXPECT_TRUE(tree.DropMarkRect().isNull());

    CategoryNodeMime drafts(&tree, node(1));
    int childLevels = -1;
    tree.OnDragOverIsAccept = [&](THySkinTreeView*, THyTreeNode*, int lc, THyTreeNode*, int, bool&) {
        childLevels = lc;
    };
    struct Case {
        double fraction;
        int mode;
    };
    // Over category 5, the upper tenth gives mode 1, the middle mode 3 and the lower part mode 2,
    // and each leaves a mark.
    for (const Case& k : {Case{0.1, 1}, Case{0.5, 3}, Case{0.9, 2}}) {
        EXPECT_TRUE(tree.DragOverAt(&drafts, &tree, at(5, k.fraction))) << k.fraction;
        EXPECT_EQ(tree.DragOverMode(), k.mode) << k.fraction;
        EXPECT_FALSE(tree.DropMarkRect().isNull());
    }
    // The lc argument passed to OnDragOverIsAccept is 0 when Drafts is dragged and 2 when Notes
    // is.
    EXPECT_EQ(childLevels, 0);

    CategoryNodeMime notesAgain(&tree, node(0));
    EXPECT_TRUE(tree.DragOverAt(&notesAgain, &tree, at(5, 0.5)));
    EXPECT_EQ(childLevels, 2);

    // The callback can veto a drop: with accept set to false the drop is refused and the mark
    // cleared.
    tree.OnDragOverIsAccept = [](THySkinTreeView*, THyTreeNode*, int, THyTreeNode*, int, bool& accept) {
        accept = false;
    };
    EXPECT_FALSE(tree.DragOverAt(&drafts, &tree, at(5, 0.5)));
    EXPECT_TRUE(tree.DropMarkRect().isNull());
}

TEST_F(Tree, DropsAreReportedWithTheirSource) {
    struct Report {
        QObject* sender;
        THyTreeNode* src;
        THyTreeNode* des;
    };
    std::vector<Report> reports;
    tree.OnDragDropFinished = [&](QObject* s, THyTreeNode* src, THyTreeNode* des) {
        reports.push_back({s, src, des});
    };
    CategoryNodeMime drafts(&tree, node(1));
    tree.SetExpanded(node(2), false);
    // Dropping Drafts on the middle of Work makes Work its parent and writes 2 into Drafts' column
    // 1.
    ASSERT_TRUE(tree.DropAt(&drafts, &tree, at(2, 0.5)));
    EXPECT_EQ(node(1)->Parent(), node(2));
    EXPECT_EQ(CellText(t, 1, 1), "2");
    // The collapsed target opens and the moved category is the selected one.
    EXPECT_TRUE(tree.IsExpanded(node(2)));
    EXPECT_EQ(tree.Selected(), node(1));

    THyDataGrid grid;
    GridRowsMime rows(&grid);
    THyTreeNode* asked = nullptr;
    // Rows from a grid carry no tree node, so OnDragOverIsAccept2 decides; here it refuses
    // category 5.
    tree.OnDragOverIsAccept2 = [&](THySkinTreeView*, THyTreeNode* des, bool& accept) {
        asked = des;
        accept = des != node(5);
    };
    EXPECT_FALSE(tree.DropAt(&rows, nullptr, at(5, 0.5)));
    EXPECT_EQ(asked, node(5));
    ASSERT_TRUE(tree.DropAt(&rows, nullptr, at(0, 0.5)));

    // Each successful drop gives one report. A node move names the tree as sender and the moved
    // node as source; a grid drop names the grid and a null source.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].sender, &tree);
    EXPECT_EQ(reports[0].src, node(1));
    EXPECT_EQ(reports[0].des, node(2));
    EXPECT_EQ(reports[1].sender, &grid);
    EXPECT_EQ(reports[1].src, nullptr);
    EXPECT_EQ(reports[1].des, node(0));
}

TEST_F(Tree, RenameInPlaceRefusesOverlongNamesAndRestoresTheCount) {
    tree.SetSelected(node(0));
    struct Case {
        QString typed;
        QString shown;
        QString caption;
    };
    const Case cases[] = {
        {QString(31, u'x'), "Notes(3)", "Notes"},
        {QString(30, u'y'), QString(30, u'y') + "(3)", QString(30, u'y')},
    };
    for (const Case& k : cases) {
        // Each pass starts in-place editing of Notes; the editor shows only the caption, without
        // the count.
        tree.ModifyNodeName(false);
        EXPECT_FALSE(tree.ReadOnly());
        auto* editor = tree.findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->text().contains(u'(')); // the count is never edited
        // The editor's own length limit is raised so the 31-character name reaches the tree, which
        // must refuse it itself; 30 characters are accepted.
        editor->setMaxLength(100);
        editor->setText(k.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // Editing ends after the key event is handled, so the test waits up to two seconds for
        // ReadOnly to return.
        QTRY_VERIFY_WITH_TIMEOUT(tree.ReadOnly(), 2000);
        EXPECT_EQ(node(0)->Text(), k.shown);
        EXPECT_EQ(CellText(t, 0, 2), k.caption);
    }
}

TEST_F(Tree, CountsFollowTheItemTablesThroughTheirNotices) {
    // Work's item table is created after SetUp. Follow ties the tree to each notifier, so item
    // counts and edits to the type table change node text at once.
    items[2] = std::make_unique<TDataTable>();
    TableNotifier work(*items[2]);
    TableNotifier types(t);
    tree.Follow(work);
    tree.Follow(types);
    items[2]->AddItem(QStringLiteral("a"));
    EXPECT_EQ(node(2)->Text(), "Work(1)");
    items[2]->RemoveItemByIndex(0);
    // With no items left, both the count and its brackets disappear.
    EXPECT_EQ(node(2)->Text(), "Work");
    t.Items(1)->Items(5)->SetValue(4);
    EXPECT_EQ(node(1)->Text(), "Drafts(4)");
}

TEST_F(Tree, ContextMenuMarksTheNodeUnderTheMouse) {
    QMenu menu;
    menu.addAction(QStringLiteral("x"));
    tree.SetPopupMenu(&menu);
    // A context menu over category 5 records it as SelectNode, gives its index, and sets it as
    // DropTarget.
    QContextMenuEvent onNode(QContextMenuEvent::Mouse, at(5, 0.5), tree.viewport()->mapToGlobal(at(5, 0.5)));
    QCoreApplication::sendEvent(tree.viewport(), &onNode);
    EXPECT_EQ(tree.SelectNode(), node(5));
    EXPECT_EQ(tree.SelectNodeIndex(), 5);
    EXPECT_EQ(tree.DropTarget(), node(5));
    menu.hide();
    tree.SetDropTarget(nullptr);

    // At y 290, below all rows, no node is marked and the menu is not shown.
    QContextMenuEvent below(QContextMenuEvent::Mouse, QPoint(5, 290),
                            tree.viewport()->mapToGlobal(QPoint(5, 290)));
    QCoreApplication::sendEvent(tree.viewport(), &below);
    EXPECT_EQ(tree.SelectNode(), nullptr);
    EXPECT_FALSE(menu.isVisible());
}
