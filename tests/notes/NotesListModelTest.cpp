/*
 * Checks that NotesListModel, a Qt item model over a TDataTable of comma-joined note rows, sends
 * row signals matching each table change and turns cells into display text and custom roles. note
 * builds a row string with each column index taken from NotesStore. Log records every model signal
 * as text, with the row count the model reports at that moment. When a TableNotifier is passed to
 * SetNotes, table edits reach the model through it; with none, the model only catches up on Sync.
 * Signal consistency is enforced by QAbstractItemModelTester in fatal mode.
 */
#include "notes/NotesListModel.h"

#include "notes/NotesStore.h"
#include "store/TDataTable.h"
#include "store/TableNotifier.h"

#include <QAbstractItemModelTester>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A note row: caption, highlight (0x00BBGGRR), selected, locked, number, category.
QString note(const QString& caption, int highlight = 0, bool selected = false, bool locked = false,
             int number = 1, int category = -1) {
    // Starts with ncCells empty cells, so any column the caller does not set reads as empty.
    QStringList cells(NotesStore::ncCells, QString());
    cells[NotesStore::ncCaption] = caption;
    cells[NotesStore::ncModified] = QStringLiteral("2026-01-02 10:11:12");
    cells[NotesStore::ncHighlight] = QString::number(highlight);
    // Boolean cells are written as "-1" for true and "0" for false.
    cells[NotesStore::ncSelected] = selected ? QStringLiteral("-1") : QStringLiteral("0");
    cells[NotesStore::ncLocked] = locked ? QStringLiteral("-1") : QStringLiteral("0");
    cells[NotesStore::ncNumber] = QString::number(number);
    // A negative category means none, and is stored as an empty cell rather than a number.
    cells[NotesStore::ncCategory] = category < 0 ? QString() : QString::number(category);
    return cells.join(u',');
}

// Every signal the model sends, in words, with the row count a view sees after it.
struct Log {
    QStringList lines;
    explicit Log(NotesListModel& m) {
        // The count is read while the signal is being handled. Appending to five rows, for
        // example, logs "insert 5-5 /6".
        auto add = [this, &m](const QString& s) { lines << s + QStringLiteral(" /%1").arg(m.rowCount()); };
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, [add](const QModelIndex&, int a, int b) {
            add(QStringLiteral("insert %1-%2").arg(a).arg(b));
        });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [add](const QModelIndex&, int a, int b) {
            add(QStringLiteral("remove %1-%2").arg(a).arg(b));
        });
        QObject::connect(&m, &QAbstractItemModel::rowsMoved,
                         [add](const QModelIndex&, int a, int, const QModelIndex&, int to) {
                             add(QStringLiteral("move %1>%2").arg(a).arg(to));
                         });
        QObject::connect(&m, &QAbstractItemModel::modelReset, [add] { add(QStringLiteral("reset")); });
        QObject::connect(&m, &QAbstractItemModel::dataChanged,
                         [add](const QModelIndex& a, const QModelIndex& b) {
                             add(QStringLiteral("data %1-%2").arg(a.row()).arg(b.row()));
                         });
    }
    // Returns the signals logged since the last call, joined by "; ", and starts a fresh log.
    QString take() {
        const QString out = lines.join(QStringLiteral("; "));
        lines.clear();
        return out;
    }
};

// Concatenates the caption of every row, so five one-letter captions read as "abcde".
QString captions(const NotesListModel& m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out << m.index(i, NotesListModel::CaptionColumn).data().toString();
    return out.join(QString());
}

} // namespace

// One signal per table change, sent so that a view's count always agrees with
// it (the model tester aborts otherwise), and the rows read in the new order.
TEST(NotesListModel, RowSignalsFollowTheTable) {
    struct Case {
        const char* name;
        std::function<void(TDataTable&)> change;
        QString sent;
        QString after;
    } cases[] = {
        {"append", [](TDataTable& t) { t.AddItem(note("f")); }, "insert 5-5 /6", "abcdef"},
        {"insert at the top", [](TDataTable& t) { t.InsertItem(0, t.Items(3), true); }, "insert 0-0 /6",
         "dabcde"},
        {"delete", [](TDataTable& t) { t.RemoveItemByIndex(1); }, "remove 1-1 /4", "acde"},
        {"move down", [](TDataTable& t) { t.MoveItem(0, 3); }, "move 0>4 /5", "bcdae"},
        {"move up", [](TDataTable& t) { t.MoveItem(4, 1); }, "move 4>1 /5", "aebcd"},
        {"move to the end", [](TDataTable& t) { t.MoveItem(1, 4); }, "move 1>5 /5", "acdeb"},
        {"a changed cell", [](TDataTable& t) { t.Items(2)->Items(NotesStore::ncCaption)->SetText("C"); },
         "data 2-2 /5", "abCde"},
        {"sort",
         [](TDataTable& t) {
             // The comparator negates the compare result, so rows end in descending caption order.
             // A sort reorders the whole table and is announced as a single reset.
             t.Sort(smCustom,
                    [](TRow* a, TRow* b) { return -a->Items(0)->Text().compare(b->Items(0)->Text()); });
         },
         "reset /5", "edcba"},
        {"batch",
         [](TDataTable& t) {
             // Inside BeginUpdate/EndUpdate the add and the removal are not announced one by one:
             // EndUpdate sends one reset, and the rows read "bcdex".
             t.BeginUpdate();
             t.AddItem(note("x"));
             t.RemoveItemByIndex(0);
             t.EndUpdate(cmRowBatchAdd);
         },
         "reset /5", "bcdex"},
        {"clear", [](TDataTable& t) { t.Clear(); }, "reset /0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh five-row table, so earlier changes never shift the
        // expected rows.
        TDataTable table;
        for (const char* caption : {"a", "b", "c", "d", "e"})
            table.AddItem(note(caption));
        TableNotifier notifier(table);
        NotesListModel model;
        model.SetNotes(&table, &notifier);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The log is connected after SetNotes, so the reset from attaching the table is not part
        // of what each case expects.
        Log log(model);
        c.change(table);
        EXPECT_EQ(log.take(), c.sent);
        EXPECT_EQ(model.rowCount(), table.ItemCount());
        EXPECT_EQ(captions(model), c.after);
    }
}

// Clearing a long selection edits row after row; each edit is found where the
// last one was, and none goes unannounced.
TEST(NotesListModel, EditsAcrossTheTableEachAnnounceTheirRow) {
    TDataTable table;
    // Two thousand rows, all selected, so every edit below actually changes a cell.
    for (int i = 0; i < 2000; ++i)
        table.AddItem(note(QString::number(i), 0, true));
    TableNotifier notifier(table);
    NotesListModel model;
    model.SetNotes(&table, &notifier);
    std::vector<int> rows;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex&) { rows.push_back(a.row()); });
    // The edits jump from the last row to the start and back into the middle. The rows reported
    // must match this order exactly.
    for (int i : {1999, 5, 6, 7, 0, 1500})
        table.Items(i)->Items(NotesStore::ncSelected)->SetAsBool(false);
    EXPECT_EQ(rows, std::vector<int>({1999, 5, 6, 7, 0, 1500}));
    EXPECT_FALSE(model.index(6, 1).data(NotesListModel::SelectedRole).toBool());
    // Row 8 was never edited and keeps its selection.
    EXPECT_TRUE(model.index(8, 1).data(NotesListModel::SelectedRole).toBool());
}

TEST(NotesListModel, CellsGiveWhatTheListShows) {
    TDataTable table;
    table.AddItem(note("Plain"));
    // Highlight 0xA6FFFF is stored as 00BBGGRR, so blue is A6, green FF and red FF. The role turns
    // this into 0xFFFFA6.
    table.AddItem(note("Lit", 0xA6FFFF, true, true, 7));
    NotesListModel model;
    // No notifier is passed; the cells are read without any change following.
    model.SetNotes(&table, nullptr);
    auto at = [&](int row, int column, int role) { return model.index(row, column).data(role); };

    // The icon column has no text; it shows only through ImageRole.
    EXPECT_EQ(at(0, NotesListModel::IconColumn, Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(at(0, NotesListModel::CaptionColumn, Qt::DisplayRole).toString(), "Plain");
    EXPECT_EQ(at(0, NotesListModel::ModifiedColumn, Qt::DisplayRole).toString(), "2026-01-02 10:11:12");
    EXPECT_EQ(at(0, NotesListModel::IconColumn, NotesListModel::ImageRole).toInt(),
              NotesListModel::NoteImage);
    EXPECT_EQ(at(0, NotesListModel::CaptionColumn, NotesListModel::ImageRole).toInt(),
              NotesListModel::NoImage);
    // A zero highlight gives no value at all, not a zero colour.
    EXPECT_FALSE(at(0, 1, NotesListModel::HighlightRole).isValid());
    EXPECT_FALSE(at(0, 1, NotesListModel::SelectedRole).toBool());

    // The stored highlight is 0x00BBGGRR; the role gives 0xRRGGBB.
    EXPECT_EQ(at(1, 0, NotesListModel::HighlightRole).toUInt(), 0xFFFFA6u);
    EXPECT_TRUE(at(1, 1, NotesListModel::SelectedRole).toBool());
    EXPECT_TRUE(at(1, 1, NotesListModel::LockedRole).toBool());
    EXPECT_EQ(at(1, NotesListModel::CaptionColumn, NotesListModel::ImageRole).toInt(),
              NotesListModel::LockImage);
    EXPECT_EQ(at(1, 1, NotesListModel::NumberRole).toInt(), 7);

    // The callback replaces the stored modified time. Here it builds the text from cell 0, so the
    // row reads "Lit time".
    model.SetModifiedText([](const TRow* row) { return row->Items(0)->Text() + QStringLiteral(" time"); });
    EXPECT_EQ(at(1, NotesListModel::ModifiedColumn, Qt::DisplayRole).toString(), "Lit time");

    // Outside the table there is nothing.
    EXPECT_FALSE(model.index(2, 1).isValid());
    EXPECT_FALSE(model.index(0, 3).isValid());
}

// A damaged file holds anything: its cells read as empty or 0, never raise,
// and reading writes nothing back into the table.
TEST(NotesListModel, DamagedRowsReadAsEmptyAndStayAsTheyWere) {
    TDataTable table;
    // This row has a single cell, so every later column is missing.
    table.AddItem(QStringLiteral("Short"));
    // Every cell holds "x" except the selected flag, which is empty, so no number, flag or colour
    // parses.
    QStringList damaged(NotesStore::ncCells, QStringLiteral("x"));
    damaged[NotesStore::ncSelected] = QString();
    table.AddItem(damaged.join(u','));
    // A snapshot of the table, compared at the end to show that reading wrote nothing back.
    const QString before = table.ToString(true);
    NotesListModel model;
    model.SetNotes(&table, nullptr);
    // Every column is read under every role, only to show that none of them fails. The values are
    // not checked here.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            for (int role :
                 {int(Qt::DisplayRole), int(NotesListModel::ImageRole), int(NotesListModel::HighlightRole),
                  int(NotesListModel::LockedRole), int(NotesListModel::SelectedRole),
                  int(NotesListModel::NumberRole), int(NotesListModel::CategoryRole)})
                model.index(row, column).data(role);
    EXPECT_EQ(model.index(0, 1).data().toString(), "Short");
    EXPECT_FALSE(model.index(1, 1).data(NotesListModel::SelectedRole).toBool());
    EXPECT_FALSE(model.index(1, 1).data(NotesListModel::HighlightRole).isValid());
    // A number cell that does not parse reads as -1.
    EXPECT_EQ(model.index(1, 1).data(NotesListModel::NumberRole).toInt(), -1);
    EXPECT_EQ(table.ToString(true), before);
}

TEST(NotesListModel, SearchResultsNameTheirCategory) {
    TDataTable categories;
    // Builds a one-row category table, so only category 0 has a name.
    QStringList work(NotesStore::tcCells, QString());
    work[NotesStore::tcName] = QStringLiteral("Work");
    categories.AddItem(work.join(u','));
    TDataTable results;
    results.AddItem(note("Plan", 0, false, false, 1, 0));
    // Category 9 lies beyond the one-row category table, so its label below is empty brackets.
    results.AddItem(note("Lost", 0, false, false, 2, 9));
    TableNotifier notifier(results);
    NotesListModel model;
    model.SetSearchResults(&results, &notifier, &categories);
    EXPECT_TRUE(model.SearchMode());
    // In search mode each caption is prefixed with its category name in brackets, followed by two
    // spaces.
    EXPECT_EQ(model.index(0, 1).data().toString(), "[Work]  Plan");
    EXPECT_EQ(model.index(1, 1).data().toString(), "[]  Lost");
    EXPECT_EQ(model.index(1, 1).data(NotesListModel::CategoryRole).toInt(), 9);

    // Results arrive while the list shows them.
    Log log(model);
    // The results table grows while it is shown, and the notifier turns this into an ordinary
    // insert.
    results.AddItem(note("Late", 0, false, false, 3, 0));
    EXPECT_EQ(log.take(), "insert 2-2 /3");
    EXPECT_EQ(model.index(2, 1).data().toString(), "[Work]  Late");

    // Reattaching the same table as plain notes leaves search mode and drops the category prefix.
    model.SetNotes(&results, &notifier);
    EXPECT_FALSE(model.SearchMode());
    EXPECT_EQ(model.index(0, 1).data().toString(), "Plan");
}

// Without a notifier the owner says when the table changed; a notifier that
// goes first leaves a model that still reads its table.
TEST(NotesListModel, SyncAndAVanishedNotifier) {
    TDataTable table;
    table.AddItem(note("a"));
    NotesListModel model;
    // The log is connected before SetNotes, so the reset from attaching is recorded as "reset /1".
    Log log(model);
    model.SetNotes(&table, nullptr);
    table.AddItem(note("b"));
    // With no notifier the model does not see the append until Sync.
    EXPECT_EQ(model.rowCount(), 1);
    model.Sync();
    // The second Sync finds nothing new and sends no signal, which is why only two resets are
    // logged.
    model.Sync();
    EXPECT_EQ(log.take(), "reset /1; reset /2");

    {
        TableNotifier notifier(table);
        model.SetNotes(&table, &notifier);
    }
    table.AddItem(note("c"));
    // No notice of "c" reaches the model, so it still reports two rows until the following Sync.
    EXPECT_EQ(model.rowCount(), 2);
    model.Sync();
    EXPECT_EQ(captions(model), "abc");
}
