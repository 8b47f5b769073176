/*
 * Tests the table collection: its text form (property cells in braces, then each table's text
 * joined by '&'), UTF-8 stream I/O, the notices it raises through OnDataChanged, refusing removals
 * through OnTableDeleting, and copying. TablesRecorder hooks a collection's callback and stores
 * each notice as a comparable struct, so a test can compare a whole sequence at once. take()
 * empties the store, so each check sees only the notices raised since the previous one. Tables are
 * built from text with tableOf and then handed to the collection.
 */
#include "store/TDataTables.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Holds the arguments of one OnDataChanged call, minus the sender; the defaulted == lets whole
// vectors of notices be compared with EXPECT_EQ.
struct TablesNotice {
    TDataTableChangeMode mode;
    int count;
    TDataTable* table;
    int index;
    bool operator==(const TablesNotice&) const = default;
};

// Lets gtest print mismatching notices field by field instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const TablesNotice& n) {
    return os << "{mode " << n.mode << ", count " << n.count << ", table " << n.table << ", index " << n.index
              << "}";
}

struct TablesRecorder {
    std::vector<TablesNotice> notices;
    // The callback captures this, so the recorder must outlive every change to the watched
    // collection and must stay where it was built, not copied or moved.
    explicit TablesRecorder(TDataTables& c) {
        c.OnDataChanged = [this](TDataTables*, TDataTableChangeMode m, int n, TDataTable* t, int i) {
            notices.push_back({m, n, t, i});
        };
    }
    // std::exchange hands back the recorded notices and leaves an empty vector behind.
    std::vector<TablesNotice> take() { return std::exchange(notices, {}); }
};

// Returns a heap-allocated table built from text; each caller passes it straight on to the
// collection.
TDataTable* tableOf(const QString& text) {
    auto* t = new TDataTable;
    t->Init(text);
    return t;
}

TEST(DataTablesTest, TextFormAndRoundTrip) {
    TDataTables c;
    // A fresh collection starts with ten empty property cells, which is why the expected text
    // opens with nine commas between braces.
    EXPECT_EQ(c.PropCount(), 10);
    c.AddItem(tableOf("#h#a,b"), false);
    c.AddItem(tableOf("x|y"), false);
    // The table built from "#h#a,b" writes back as given, while the one built from "x|y" gains ten
    // empty property cells between '#' signs.
    const QString text = "{,,,,,,,,,}#h#a,b&#,,,,,,,,,#x|y";
    EXPECT_EQ(c.ToString(), text);

    TDataTables back;
    back.Init(text);
    ASSERT_EQ(back.ItemCount(), 2);
    EXPECT_EQ(back.Items(0)->Name(), "h");
    EXPECT_EQ(back.Items(1)->ToString(true), "#,,,,,,,,,#x|y");
    EXPECT_EQ(back.Items(1)->IOMode(), 0);
    EXPECT_EQ(back.ToString(), text);

    // Text with only braces drops every table and resizes the property row to the two cells given.
    back.Init("{a,b}");
    EXPECT_EQ(back.ItemCount(), 0);
    EXPECT_EQ(back.PropCount(), 2);
    EXPECT_EQ(back.Props(1)->Text(), "b");
}

TEST(DataTablesTest, WritesUnescapedCellTexts) {
    TDataTables c;
    auto* t = new TDataTable(QString(), ByteSet{0});
    t->AddItem("")->Items(0)->SetText("p,q");
    c.AddItem(t, false);
    EXPECT_EQ(c.ToString(), "{,,,,,,,,,}#,,,,,,,,,#p,q");
}

TEST(DataTablesTest, StreamsCarryUtf8Text) {
    TDataTables c;
    c.Props(0)->SetText(QString::fromUtf8("Zürich"));
    c.AddItem(tableOf("1,2"), false);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(c.SaveToStream(buffer));
    // The stream carries the UTF-8 bytes of ToString(), with no byte order mark.
    EXPECT_EQ(buffer.data(), QString("{Zürich,,,,,,,,,}#,,,,,,,,,#1,2").toUtf8());

    TDataTables back;
    TablesRecorder rec(back);
    QBuffer withBreaks;
    // With line-break mode 1 each "\r\n" pair is removed before parsing, as the expected text
    // shows.
    withBreaks.setData("{p}#h#\r\n1\r\n|2&#g#x");
    withBreaks.open(QIODevice::ReadOnly);
    back.LoadFromStream(withBreaks, 1);
    EXPECT_EQ(back.ToString(), "{p}#h#1|2&#g#x");
    // A stream load reports one cmTableInit notice with count -1, no table and index -1.
    EXPECT_EQ(rec.take(), std::vector<TablesNotice>({{cmTableInit, -1, nullptr, -1}}));
}

TEST(DataTablesTest, CollectionNotices) {
    TDataTables c;
    TablesRecorder rec(c);
    TDataTable* first = c.AddItem(tableOf("a"), false);
    c.AddEmptyItem(3);
    TDataTable* inserted = c.InsertItem(1, tableOf("b"));
    // AddItem and InsertItem report one added table with its pointer and index; AddEmptyItem(3)
    // reports a count of 3 but no table and index -1.
    EXPECT_EQ(rec.take(),
              std::vector<TablesNotice>(
                  {{cmTableAdd, 1, first, 0}, {cmTableAdd, 3, nullptr, -1}, {cmTableAdd, 1, inserted, 1}}));
    // The collection now holds first, inserted and three empty tables, so index 4 is the last
    // slot.
    c.MoveItem(1, 4);
    EXPECT_EQ(c.Items(4), inserted);
    EXPECT_EQ(c.RemoveItem(inserted), 4);
    // A null table with no index removes nothing and raises no notice.
    EXPECT_EQ(c.RemoveItem(nullptr), -1);
    // Index 9 is past the four remaining tables: no notice and no exception.
    c.RemoveItemByIndex(9);
    c.RemoveItemByIndex(3);
    // Deletion notices carry neither the removed table nor its index.
    EXPECT_EQ(rec.take(), std::vector<TablesNotice>({{cmTableMove, 1, inserted, 4},
                                                     {cmTableDeleted, 1, nullptr, -1},
                                                     {cmTableDeleted, 1, nullptr, -1}}));
    c.Clear();
    // Clearing an already empty collection raises no second notice.
    c.Clear();
    EXPECT_EQ(rec.take(), std::vector<TablesNotice>({{cmTablesClear, -1, nullptr, -1}}));
}

TEST(DataTablesTest, MemberTablesReportAfterTheirOwnNotice) {
    TDataTables c;
    c.AddEmptyItem(2);
    TDataTable* t = c.Items(1);
    t->AddItem("a");
    // Clearing the collection's flag also clears the flags of its member tables.
    c.SetDataChanged(false);
    EXPECT_FALSE(t->DataChanged());

    std::vector<std::string> order;
    t->OnDataChanged = [&](TDataTable*, TDataTableChangeMode m, TRow*, TCell*, int, int) {
        order.push_back("table " + std::to_string(m));
    };
    c.OnDataChanged = [&](TDataTables*, TDataTableChangeMode m, int n, TDataTable* table, int index) {
        EXPECT_EQ(table, t);
        EXPECT_EQ(n, 1);
        order.push_back("collection " + std::to_string(m) + " at " + std::to_string(index));
    };
    // A cell edit makes the table report first (mode 6), then the collection forwards the same
    // mode with count 1, the table and its index 1.
    t->Items(0)->Items(0)->SetText("b");
    EXPECT_EQ(order, std::vector<std::string>({"table 6", "collection 6 at 1"}));
    EXPECT_TRUE(c.DataChanged());

    order.clear();
    t->SetPreventEvent(true);
    // Editing a property cell forwards mode 4 to the collection even though the table's own
    // callback stays quiet.
    t->Props(0)->SetText("p");
    EXPECT_EQ(order, std::vector<std::string>({"collection 4 at 1"}))
        << "PreventEvent silences the table only";

    c.PropertyRow()->Items(0)->SetText("own");
    EXPECT_EQ(order.size(), 1u) << "the collection's property row raises no notice";
    c.SetDataChanged(false);
    // Clearing the collection's flag reaches its property row as well.
    EXPECT_FALSE(c.PropertyRow()->DataChanged());
}

TEST(DataTablesTest, RemovalCanBeRefused) {
    TDataTables c;
    c.AddEmptyItem(2);
    std::vector<int> asked;
    c.OnTableDeleting = [&](bool& isDelete, TDataTables*, TDataTable*, int index) {
        asked.push_back(index);
        // Setting isDelete to false refuses the removal, so index 0 is kept.
        isDelete = index != 0;
    };
    // With a null table the index argument picks the table; a refused removal returns -1 and keeps
    // it.
    EXPECT_EQ(c.RemoveItem(nullptr, 0), -1);
    EXPECT_EQ(c.RemoveItem(c.Items(1)), 1);
    EXPECT_EQ(asked, std::vector<int>({0, 1}));
    EXPECT_EQ(c.ItemCount(), 1);
    EXPECT_THROW(c.RemoveItem(nullptr, 5), ListIndexError);
}

TEST(DataTablesTest, CopiesAndAssign) {
    TDataTables source;
    source.Init("{p,q}#h#1|2&#g#3&#f#4");
    source.SetTag(9);
    TDataTable* own = source.Items(0);

    TDataTables c;
    // Adding with true stores a copy, so the original keeps source as its parent; adding that same
    // table without copying then throws.
    c.AddItem(own, true);
    EXPECT_EQ(c.Items(0)->ToString(true), "#,,,,,,,,,#1|2") << "an added copy leaves the property cells";
    EXPECT_EQ(own->Parent(), &source);
    EXPECT_THROW(c.AddItem(own, false), std::logic_error);

    TablesRecorder rec(c);
    // CopyFrom with a count takes only the first two tables and leaves the collection's own
    // property cells empty; Assign also copies the properties and the tag, and each raises one
    // cmTablesInit notice.
    c.CopyFrom(&source, 2);
    EXPECT_EQ(c.ToString(), "{,,,,,,,,,}#h#1|2&#g#3");
    c.Assign(&source);
    EXPECT_EQ(c.ToString(), source.ToString());
    EXPECT_EQ(c.Tag(), 9);
    EXPECT_EQ(rec.take(),
              std::vector<TablesNotice>({{cmTablesInit, -1, nullptr, -1}, {cmTablesInit, -1, nullptr, -1}}));
    c.CopyFrom(&c);
    EXPECT_EQ(c.ToString(), source.ToString()) << "copying onto itself keeps the tables";
    // Copies are deep: editing the copy leaves the original cell at "1".
    c.Items(0)->Items(0)->Items(0)->SetText("changed");
    EXPECT_EQ(own->Items(0)->Items(0)->Text(), "1");
}

} // namespace
