// The category tree and the notes list side by side with sample data. Rows
// dragged onto a category move into it; the output names every drop.
#include "controls/THyDataGrid.h"
#include "controls/THyLabel.h"
#include "controls/THySkinTreeView.h"
#include "controls/THySpeedButton.h"
#include "store/TableNotifier.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTextStream out(stdout);

    // One category per row. The second field is the parent id (-1 for top level), the third the
    // caption, and the seventh the expanded flag, as the tree tests read them.
    TDataTable types(QString(), ByteSet{2});
    types.AddItem(QStringLiteral("0,-1,Notes,0,0,0,-1,,,"));
    types.AddItem(QStringLiteral("1,-1,Drafts,2,0,0,0,,,"));
    types.AddItem(QStringLiteral("0,0,Work,0,0,0,-1,,,"));
    types.AddItem(QStringLiteral("1,0,Home,0,0,0,0,,,"));
    types.AddItem(QStringLiteral("0,2,Projects,0,0,0,0,,,"));
    types.AddItem(QStringLiteral("2,-1,Recycle bin,1,0,0,0,,,"));
    // notes[i] holds the note rows of category i, so a category id indexes it directly.
    CategoryTreeModel::TableArray notes(size_t(types.ItemCount()));
    for (auto& t : notes)
        t = std::make_unique<TDataTable>();
    // The first argument sets how many notes go into Notes, 60 by default; toInt gives 0 for text
    // that is not a number.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    for (int i = 0; i < rows; ++i)
        notes[0]->AddItem(QStringLiteral("Note number %1 with a caption long enough to be cut off,0").arg(i));

    QWidget window;
    window.setObjectName(QStringLiteral("demo"));
    auto* layout = new QVBoxLayout(&window);
    auto* top = new QHBoxLayout;
    layout->addLayout(top, 1);
    auto* tree = new THySkinTreeView;
    auto* grid = new THyDataGrid;
    top->addWidget(tree, 1);
    top->addWidget(grid, 3);
    auto* bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    auto* link = new THyLabel;
    link->setText(QStringLiteral("Help pages"));
    link->SetUrl(QStringLiteral("https://example.org/help"));
    link->SetUrlOpener([&out](const QUrl& url) {
        out << "open " << url.toString() << Qt::endl;
        return true;
    });
    auto* hover = new THySpeedButton;
    hover->setText(QStringLiteral("Hover me"));
    hover->SetTriggerCount(3);
    hover->OnTimerTrigger = [&out](THySpeedButton*) { out << "trigger" << Qt::endl; };
    bottom->addWidget(link);
    bottom->addWidget(hover);
    bottom->addStretch();

    // unique_ptr keeps each notifier at a fixed address while the vector grows, because the tree
    // and grid are given references to them.
    std::vector<std::unique_ptr<TableNotifier>> notifiers;
    notifiers.push_back(std::make_unique<TableNotifier>(types));
    tree->Follow(*notifiers.back());
    for (auto& t : notes) {
        notifiers.push_back(std::make_unique<TableNotifier>(*t));
        tree->Follow(*notifiers.back());
    }
    // Finds the notifier built for a table by comparing addresses, or returns null when none was
    // made.
    auto notifierOf = [&notifiers](TDataTable* t) -> TableNotifier* {
        for (auto& n : notifiers)
            if (&n->table() == t)
                return n.get();
        return nullptr;
    };

    tree->InitData(&types, &notes);
    tree->LoadData(-1, nullptr);
    // Refreshes every category's text before the first display so it reflects the note tables just
    // filled.
    for (int i = 0; i < types.ItemCount(); ++i)
        tree->RefreshNodeText(i);
    tree->RefreshDisplay(false);
    tree->Navigate(0);

    grid->SetDrawGridLine(true);
    grid->SetCreateItemFully(false);
    grid->SetSelColIndex(1);
    grid->SetRowHeight(29);
    grid->SetColumnCount(2);
    grid->SetColumnCaption(QStringLiteral("Caption.Size"));
    grid->SetColumnPercent(QStringLiteral("75.25"));
    grid->SetListMarginLeft(QStringLiteral("12,0"));
    grid->SetDisplayHeader(true);
    // The grid creates more cells than there are rows, so cells past the table's end are blanked.
    // For real rows, "-1" in column 1 marks the selection, which tints the row and shows a pointer
    // in column 0. The size column is made up from the row index: row 3 shows "111 B".
    grid->OnListBeforePaint = [grid](THyCell& c) {
        TDataTable* t = grid->DataTable();
        if (!t || c.RowIndex >= t->ItemCount()) {
            c.Text.clear();
            return;
        }
        TRow* row = t->Items(c.RowIndex);
        const bool selected = row->Items(1)->Text() == QLatin1String("-1");
        c.Text = c.ColIndex == 0 ? row->Items(0)->Text() : QStringLiteral("%1 B").arg(c.RowIndex * 37);
        c.Color = selected ? QColor(255, 236, 170) : QColor(Qt::white);
        c.DrawPointer = selected && c.ColIndex == 0;
    };
    grid->SetDataTable(notes[0].get(), notifierOf(notes[0].get()));
    tree->OnChange = [grid, tree, &notes, notifierOf](THySkinTreeView*, THyTreeNode* node) {
        // Skips changes raised while the tree reloads and changes with no node, so the grid is
        // rebound only to a settled category.
        if (tree->Pending() || !node)
            return;
        TDataTable* shown = notes[size_t(tree->Model().CategoryId(node))].get();
        grid->SetDataTable(shown, notifierOf(shown));
    };
    tree->OnDragDropFinished = [&](QObject* sender, THyTreeNode* src, THyTreeNode* des) {
        const int to = tree->Model().CategoryId(des);
        out << "drop from " << sender->objectName() << " onto " << des->Text() << (src ? " (node)" : "")
            << Qt::endl;
        // Only rows dragged from the grid move. Node drops, drops with no table, and drops onto
        // the category already shown are printed and nothing more.
        if (src || sender != grid || !grid->DataTable() || grid->DataTable() == notes[size_t(to)].get())
            return;
        TDataTable* from = grid->DataTable();
        // Walking backwards keeps each removal from shifting rows not yet visited. Inserting each
        // row at 0 keeps the selected rows in order: rows 2 and 5 go in as 5 then 2 and end up as
        // 2, 5.
        for (int i = from->ItemCount() - 1; i >= 0; --i) {
            if (from->Items(i)->Items(1)->Text() != QLatin1String("-1"))
                continue;
            // The row is unmarked before it moves, so it arrives unselected.
            from->Items(i)->Items(1)->SetText(QStringLiteral("0"));
            notes[size_t(to)]->InsertItem(0, from->Items(i), true);
            from->RemoveItemByIndex(i);
        }
    };
    grid->OnListSorted = [&out](THyDataGrid*) { out << "sorted" << Qt::endl; };

    window.resize(760, 520);
    window.show();
    return app.exec();
}
