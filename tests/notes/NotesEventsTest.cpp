/*
 * Tests that NotesStore emits a signal for each change to its category table and its notes tables,
 * whether a change comes through store methods or through direct edits to the TDataTables. Two
 * Recorders subscribe to the store's signals and log each as its name followed by its integer
 * arguments. heard() checks that both saw the same sequence, so each signal is shown to reach
 * every listener. The fixture creates three notes in category 3 and an empty table for category 9
 * before recording starts. It also covers per-table TableNotifier objects and the aboutToSave
 * hook.
 */
#include "NotesFixture.h"
#include "crypto/CrypUtils.h"
#include "notes/NotesStore.h"
#include "store/TableNotifier.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Every store signal as one line of text, in the order heard.
struct Recorder {
    // There is one entry per signal. For example, "noteMoved 3 0 2" means category 3, from row 0
    // to row 2.
    QStringList heard;

    explicit Recorder(NotesStore& store) {
        // on connects one signal. The generic lambda takes any number of arguments, so one helper
        // covers every signal whose arguments QString::number can format.
        auto on = [&](auto signal, const char* name) {
            // The fold appends each argument as a number, in order. name points at a string
            // literal, so capturing the pointer stays valid.
            QObject::connect(&store, signal, [this, name](auto... args) {
                QStringList parts{QString::fromLatin1(name)};
                (parts.append(QString::number(args)), ...);
                heard.append(parts.join(' '));
            });
        };
        on(&NotesStore::categoryAdded, "categoryAdded");
        on(&NotesStore::categoryRenamed, "categoryRenamed");
        on(&NotesStore::categoryMoved, "categoryMoved");
        on(&NotesStore::categoryDeleted, "categoryDeleted");
        on(&NotesStore::categoryChanged, "categoryChanged");
        on(&NotesStore::categoriesReset, "categoriesReset");
        on(&NotesStore::categoryCountChanged, "categoryCountChanged");
        on(&NotesStore::currentCategoryChanged, "currentCategoryChanged");
        on(&NotesStore::noteAdded, "noteAdded");
        on(&NotesStore::noteChanged, "noteChanged");
        on(&NotesStore::noteMoved, "noteMoved");
        on(&NotesStore::noteRemoved, "noteRemoved");
        on(&NotesStore::noteMovedBetween, "noteMovedBetween");
        on(&NotesStore::notesReset, "notesReset");
        // This signal is connected separately because its first argument is a table pointer, which
        // QString::number cannot format. Only the category index is logged.
        QObject::connect(&store, &NotesStore::notesTableCreated, [this](TDataTable*, int t) {
            heard.append(QStringLiteral("notesTableCreated %1").arg(t));
        });
    }
    // take returns the log and leaves it empty, so each check sees only what happened since the
    // previous one.
    QStringList take() { return std::exchange(heard, {}); }
};

class NotesEventsTest : public NotesFixture {
protected:
    void SetUp() override {
        NotesFixture::SetUp();
        store = open();
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(store->CreateText(QStringLiteral("note %1").arg(i), 3));
        // Category 9 gets an empty table, which later serves as the recycle bin.
        store->CreateFileDT(9);
        // The recorders are attached after setup, so the three CreateText calls are not logged.
        first = std::make_unique<Recorder>(*store);
        second = std::make_unique<Recorder>(*store);
    }

    // What both listeners heard since the last call; they must agree.
    QStringList heard() {
        const QStringList a = first->take();
        EXPECT_EQ(a, second->take());
        return a;
    }

    std::unique_ptr<NotesStore> store;
    std::unique_ptr<Recorder> first, second;
};

TEST_F(NotesEventsTest, StoreOperationsAnnounceTheirNotes) {
    // The fourth argument places the note at row 1, as "noteAdded 3 1" shows. The count change
    // follows the add.
    ASSERT_TRUE(store->CreateText("new", 3, QString(), 1));
    EXPECT_EQ(heard(), (QStringList{"noteAdded 3 1", "categoryCountChanged 3"}));
    ASSERT_TRUE(store->CreateText("first in its category", 4));
    // Category 4 had no table yet, so the table's creation is announced before the note it
    // receives.
    EXPECT_EQ(heard(), (QStringList{"notesTableCreated 4", "noteAdded 4 0", "categoryCountChanged 4"}));

    TDataTable& three = *store->DTArray()[3];
    // AppendText changes row 0 of category 3, and only that row is announced.
    ASSERT_EQ(store->AppendText("tail", 3), BodyStatus::Ok);
    EXPECT_EQ(heard(), QStringList{"noteChanged 3 0"});
    ASSERT_EQ(store->WriteTextBody(three.Items(2), "edited"), BodyStatus::Ok);
    EXPECT_EQ(heard(), QStringList{"noteChanged 3 2"});
    unlock.SetUnlockKey(EncryptTextRandom(HashToHex("pw", 2), QString()));
    // Locking needs the unlock key set just above. It announces a change of row 3 and no count
    // change.
    ASSERT_EQ(store->SetNoteLocked(three.Items(3), true), BodyStatus::Ok);
    EXPECT_EQ(heard(), QStringList{"noteChanged 3 3"});

    // Removing row 1 announces the removal and then the new count.
    store->RemoveText(three, 1, true);
    EXPECT_EQ(heard(), (QStringList{"noteRemoved 3 1", "categoryCountChanged 3"}));

    // A removal from the search results reaches the category it came from.
    TDataTable results(kKey, ByteSet{0, 6, 9, 16});
    results.AddItem(three.Items(1), true);
    results.Items(0)->Items(NotesStore::ncCategory)->SetText("3");
    store->RemoveText(results, 0, false);
    EXPECT_EQ(heard(), (QStringList{"noteRemoved 3 1", "categoryCountChanged 3"}));

    // A second call with the same index is not announced again.
    store->SetTypeIndex(3);
    store->SetTypeIndex(3);
    EXPECT_EQ(heard(), QStringList{"currentCategoryChanged 3"});
}

// The list and the tree edit the tables themselves; the store still tells.
TEST_F(NotesEventsTest, DirectNoteEditsAreAnnounced) {
    TDataTable& three = *store->DTArray()[3];
    TDataTable& bin = *store->DTArray()[9];
    // Each cell edit on a note row is announced as noteChanged for that row, in edit order. The
    // move then follows as noteMoved from row 0 to row 2.
    three.Items(2)->Items(NotesStore::ncHighlight)->SetText("123");
    three.Items(0)->Items(NotesStore::ncSelected)->SetAsBool(true);
    three.Items(1)->Items(NotesStore::ncSelected)->SetAsBool(true);
    three.MoveItem(0, 2);
    EXPECT_EQ(heard(),
              (QStringList{"noteChanged 3 2", "noteChanged 3 0", "noteChanged 3 1", "noteMoved 3 0 2"}));

    // Appending a copy of row 0 announces noteAdded at row 3. Removing it again announces the
    // removal, and each step is followed by its count.
    three.AddItem(three.Items(0), true);
    three.RemoveItemByIndex(3);
    EXPECT_EQ(heard(), (QStringList{"noteAdded 3 3", "categoryCountChanged 3", "noteRemoved 3 3",
                                    "categoryCountChanged 3"}));

    // To the recycle bin: copy then remove, as the page does...
    bin.AddItem(three.Items(0), true);
    // After both individual events, the store pairs the copy into 9 with the removal from 3 and
    // reports "noteMovedBetween 3 0 9 0".
    three.RemoveItemByIndex(0);
    EXPECT_EQ(heard(), (QStringList{"noteAdded 9 0", "categoryCountChanged 9", "noteRemoved 3 0",
                                    "categoryCountChanged 3", "noteMovedBetween 3 0 9 0"}));
    // ...and back: remove then insert, as a drop may.
    auto row = std::make_unique<TRow>(nullptr);
    // The reverse order, removal from the bin first and then insertion at row 1, still pairs into
    // one noteMovedBetween. release hands the row to the table.
    row->CopyFrom(bin.Items(0));
    bin.RemoveItemByIndex(0);
    three.InsertItem(1, row.release(), false);
    EXPECT_EQ(heard(), (QStringList{"noteRemoved 9 0", "categoryCountChanged 9", "noteAdded 3 1",
                                    "categoryCountChanged 3", "noteMovedBetween 9 0 3 1"}));

    // Clear is announced as one reset, not as one removal per row.
    three.Clear();
    EXPECT_EQ(heard(), (QStringList{"notesReset 3", "categoryCountChanged 3"}));
}

TEST_F(NotesEventsTest, DirectCategoryEditsAreAnnounced) {
    TDataTable& types = store->TypeDT();
    // A name edit announces a rename, and each parent or order edit announces a move. Setting the
    // deleted flag announces a deletion, clearing it announces a plain change, and the other
    // columns announce categoryChanged.
    types.Items(2)->Items(NotesStore::tcName)->SetText("Renamed");
    types.Items(3)->Items(NotesStore::tcParent)->SetText("2");
    types.Items(3)->Items(NotesStore::tcOrder)->SetText("0");
    types.Items(4)->Items(NotesStore::tcDeleted)->SetAsBool(true);
    types.Items(4)->Items(NotesStore::tcDeleted)->SetAsBool(false);
    types.Items(5)->Items(NotesStore::tcExpanded)->SetAsBool(true);
    types.Items(5)->Items(NotesStore::tcCount)->SetText("7");
    EXPECT_EQ(heard(),
              (QStringList{"categoryRenamed 2", "categoryMoved 3", "categoryMoved 3", "categoryDeleted 4",
                           "categoryChanged 4", "categoryChanged 5", "categoryChanged 5"}));

    // A category the tree appends gets its slot in the notes array.
    TRow* added = types.AddItem(QStringLiteral("9,-1,New,0,0,0,0,,,"));
    EXPECT_EQ(heard(), QStringList{"categoryAdded 10"});
    EXPECT_EQ(store->DTArray().size(), 11u);
    ASSERT_TRUE(store->CreateText("in the new one", 10));
    added->Items(NotesStore::tcName)->SetText("Named");
    // This discards the events from the note creation and the rename, so the next check starts
    // empty.
    heard();

    // Inserting or removing rows renumbers categories: the tree rebuilds.
    types.MoveItem(10, 9);
    EXPECT_EQ(heard(), QStringList{"categoriesReset"});
    // Property cells (counter, shown category) are no category change.
    types.Props(NotesStore::tpCounter)->SetText("99");
    EXPECT_EQ(heard(), QStringList{});
}

TEST_F(NotesEventsTest, TablesHaveNotifiersForTableLevelListeners) {
    TDataTable& three = *store->DTArray()[3];
    // notifier returns a TableNotifier for each table the store owns, its category table included,
    // and null for a table it does not own, such as other below.
    TableNotifier* notes = store->notifier(three);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(&notes->table(), &three);
    ASSERT_NE(store->notifier(store->TypeDT()), nullptr);
    TDataTable other;
    EXPECT_EQ(store->notifier(other), nullptr);

    std::vector<TDataTableChangeMode> modes;
    // A table-level listener gets the raw change mode, and a cell edit arrives as cmCellEdit.
    // Store listeners still hear noteChanged for the same edit.
    QObject::connect(
        notes, &TableNotifier::dataChanged,
        [&](TDataTable*, TDataTableChangeMode m, TRow*, TCell*, int, int) { modes.push_back(m); });
    three.Items(0)->Items(0)->SetText("caption");
    EXPECT_EQ(modes, std::vector<TDataTableChangeMode>{cmCellEdit});
    EXPECT_EQ(heard(), QStringList{"noteChanged 3 0"});

    // Tables outlive nothing that points into the store once it is gone.
    store.reset();
    first.reset();
    second.reset();
}

TEST_F(NotesEventsTest, SaveAsksForTheExpandedFlagsFirst) {
    int asked = 0;
    // aboutToSave hands over the category table before it is written, so a flag set here is saved.
    QObject::connect(store.get(), &NotesStore::aboutToSave, [&](TDataTable* types) {
        ++asked;
        types->Items(1)->Items(NotesStore::tcExpanded)->SetAsBool(true);
    });
    ASSERT_TRUE(store->Save());
    // Save emits the signal exactly once.
    EXPECT_EQ(asked, 1);
    auto reopened = open();
    // Reopening reads the saved file, where the flag set during the signal is stored as -1.
    EXPECT_EQ(cell(reopened->TypeDT().Items(1), NotesStore::tcExpanded), "-1");
}

} // namespace
