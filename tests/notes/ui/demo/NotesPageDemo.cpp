// The notes page over a sample store in a temporary folder, with a skin of the
// build applied: notes_page_demo [skin name]. For looking at the page on a real
// X server; prints what the page asks of its host and its hooks. With a second
// argument the search panel opens and searches for it.

#include "controls/WorkAreaFit.h"
#include "app/SkinTable.h"
#include "app/windows/SkinColor.h"
#include "config/Configuration.h"
#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "controls/THySpeedButton.h"
#include "notes/NotesEnvironment.h"
#include "notes/NotesStore.h"
#include "notes/ui/NotesPage.h"
#include "notes/ui/SearchPanel.h"
#include "store/TDataTable.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// This stream on stdout is shared by the demo classes. Each message ends with Qt::endl, which
// flushes, so lines appear while the window is still open.
QTextStream out(stdout);

// A host that shows the page's two status lines in labels under the page and echoes them to
// stdout. It answers messages and confirmations with modal boxes.
class DemoHost : public NotesPageHost {
public:
    // main must set both labels before the page reports any status, because DisplayStateInfo uses
    // them without a check.
    QLabel* line1 = nullptr;
    QLabel* line2 = nullptr;
    void DisplayStateInfo(const QString& text, int line) override {
        (line == 1 ? line1 : line2)->setText(text);
        out << "status " << line << ": " << text << Qt::endl;
    }
    void ShowMessage(const QString& text) override {
        QMessageBox::information(nullptr, QStringLiteral("Jotfolio"), text);
    }
    bool Confirm(const QString& text) override {
        // No is the default button, so pressing Enter declines.
        return QMessageBox::question(nullptr, QStringLiteral("Jotfolio"), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    }
    HotKey HotKeyOf(int row) const override {
        // The answers are fixed: row 0 gets one hot key and every other row gets another, so both
        // kinds appear on the page.
        return row == 0 ? HotKey{true, 2, Qt::Key_Q} : HotKey{false, 2, Qt::Key_W};
    }
};

// An editor launcher that only prints which category and row the page asked to open, and always
// reports success.
class DemoEditor : public NoteEditorLauncher {
public:
    bool OpenNote(int typeIndex, int row, const QRect&) override {
        out << "open note: category " << typeIndex << " row " << row << Qt::endl;
        return true;
    }
};

// Actions that print what the page asks for. Only ShowSearch has an effect: it forwards to the
// search panel once main has set one.
class DemoActions : public NotesPageActions {
public:
    void CopyNote(NotesPageRules::CopyMode mode, bool) override {
        out << "copy, mode " << int(mode) << Qt::endl;
    }
    void CreateNewNote() override { out << "create new note" << Qt::endl; }
    void CreateFromClipboard() override { out << "create from clipboard" << Qt::endl; }
    void ShowSearch(bool shown) override {
        out << "search " << shown << Qt::endl;
        if (search)
            search->ShowSearch(shown);
    }
    // main sets this after the page is built, because the panel needs the page. Until then it is
    // null and ShowSearch only prints.
    SearchPanel* search = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    WorkAreaFit::install(); // as the program does
    // The first argument names the skin; without one, "Charm" is used.
    const QString skinName = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Charm");

    QTemporaryDir dir;
    InterfaceTexts texts;
    texts.Load(LangEnglish);
    Configuration config;
    config.SetLanguage(LangEnglish);
    BasicNotesEnvironment env(QStringLiteral("Demo1234"), config.ProgramFormat(),
                              [&texts](int number) { return texts.GetLangText(7, number); });
    FixedUnlockKey unlock(QString(), QStringLiteral("demo"));
    NotesStore store(dir.path() + QStringLiteral("/Data/"), env, unlock);
    store.Open();
    const QStringList notes = {
        QStringLiteral("Shopping list\nmilk, bread, apples"),
        QStringLiteral("Meeting notes: quarterly planning and the new release train"),
        QStringLiteral("A highlighted idea worth keeping"),
        QStringLiteral("Passwords are not kept here"),
        QStringLiteral("Phone numbers of the neighbours"),
    };
    // The five sample notes go into category 1, the category selected at the end of the setup.
    for (const QString& note : notes)
        store.CreateText(note, 1, QString(), -1);
    store.CreateText(QStringLiteral("An old draft"), store.DraftsIndex());
    // Rows of category 1 are marked by index: row 2 highlighted, row 0 both highlighted and
    // selected, row 3 locked.
    TDataTable* first = store.CreateFileDT(1);
    first->Items(2)->Items(NotesStore::ncHighlight)->SetValue(0xA6FFFF);
    // Highlighted and selected: the highlight must still show.
    first->Items(0)->Items(NotesStore::ncHighlight)->SetValue(0xA6FFFF);
    first->Items(0)->Items(NotesStore::ncSelected)->SetAsBool(true);
    first->Items(3)->Items(NotesStore::ncLocked)->SetAsBool(true);
    store.SetTypeIndex(1);

    // Skins are looked up in the build's binary directory, JOT_BIN_DIR.
    SkinTable skins(QStringLiteral(JOT_BIN_DIR));
    QString error;
    // Failure is only printed. If load fails, apply is never tried, because || stops early. The
    // demo then goes on with whatever current() holds.
    if (!skins.load(&error) || skins.apply(skinName, config.Table(), &error) != SkinTable::Applied::Yes)
        out << "skin " << skinName << " not applied: " << error << Qt::endl;
    app.setStyleSheet(skins.current().styleSheet);

    QWidget window;
    // The object names are set so that style sheet rules selecting these names apply to these
    // widgets as well.
    window.setObjectName(QStringLiteral("TfrmMain"));
    auto* layout = new QVBoxLayout(&window);
    auto* container = new QWidget(&window);
    container->setObjectName(QStringLiteral("pnlContainer"));
    DemoHost host;
    host.line1 = new QLabel(&window);
    host.line1->setObjectName(QStringLiteral("lblStateText"));
    host.line2 = new QLabel(&window);
    host.line2->setObjectName(QStringLiteral("lblStateText2"));
    DemoEditor editor;
    DemoActions actions;
    auto* page =
        new NotesPage(NotesPageParts{store, config, texts, unlock, host, actions, editor}, container);
    // The search history table starts with 15 empty items. It must outlive the panel, which holds
    // it by reference.
    TDataTable history(QStringLiteral("Demo1234"), ByteSet());
    history.AddEmptyItem(15);
    // The panel can only be made after the page, since it is built from *page. It is then handed
    // to actions, so that ShowSearch reaches it.
    actions.search = new SearchPanel(SearchPanelParts{*page, store, history, texts, host, [] {}});
    auto* inner = new QVBoxLayout(container);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->addWidget(page);
    layout->addWidget(container, 1);
    layout->addWidget(host.line1);
    layout->addWidget(host.line2);
    // The page is coloured from the applied skin: list background, text, current-row background
    // and current-row text, then the line colour and the sort-arrow colour.
    page->RefreshSkin(NotesPageSkin{{SkinColor(skins, scListBackground), SkinColor(skins, scListText),
                                     SkinColor(skins, scListCurrentBackground), SkinColor(skins, scListCurrentText)},
                                    SkinColor(skins, scListLine),
                                    SkinColor(skins, scListSortArrow)});
    // The watching indicator in the header.
    page->SetAutoCapture(true);
    QTimer idle;
    // RefreshIdle runs every 500 ms for as long as the event loop runs.
    QObject::connect(&idle, &QTimer::timeout, page, &NotesPage::RefreshIdle);
    idle.start(500);

    window.setWindowTitle(QStringLiteral("Notes page - ") + skinName);
    window.resize(760, 480);
    window.show();
    if (argc > 2) {
        const QString what = QString::fromLocal8Bit(argv[2]);
        // The 300 ms delay puts this after the window is shown. The query button opens the search
        // panel, the second argument is typed into its cbDestString combo box, and the search
        // runs. actions is captured by reference, which holds because it lives in main until exec
        // returns.
        QTimer::singleShot(300, page, [page, &actions, what] {
            page->QueryButton().click();
            actions.search->findChild<QComboBox*>(QStringLiteral("cbDestString"))->setEditText(what);
            actions.search->Search();
        });
    }
    return app.exec();
}
