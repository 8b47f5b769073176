// Shows a skin on a mock of the main window (the real control names, laid out by
// LayOutMainWindow), an open main menu and a settings-like dialog, so that a skin can
// be looked at without the program's data.
//
//   skin_preview [--skin NAME] [--docking] [--maximised] [--grab FILE.png]
//
// Without --grab the windows stay open (run it under Xvfb and take a screenshot); with
// it, the three are drawn side by side into FILE.png and the program ends.

#include "controls/WorkAreaFit.h"
#include "app/MainLayout.h"
#include "app/MenuRules.h"
#include "app/SkinTable.h"
#include "config/Config.h"
#include "store/TDataTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

namespace {

// The lookup is a fixed table keyed "group/number". A pair that is not in it gives an empty string
// because QHash::value returns a default value; for example, lang(0, 99) returns "".
QString lang(int group, int number) {
    // Being static, the table is built once, on the first call.
    static const QHash<QString, QString> texts = {
        {"0/14", "软件设置"}, {"0/15", "总在最前"}, {"0/16", "数据备份"},       {"0/17", "帮助"},
        {"0/20", "官方网站"}, {"0/22", "关于"},     {"0/23", "退出"},           {"0/30", "捐助"},
        {"0/36", "皮肤"},     {"0/37", "魅力淡蓝"}, {"0/38", "简明银灰"},       {"0/39", "曙光银白"},
        {"0/40", "凉爽浅青"}, {"0/8", "关闭"},      {"0/9", "最大化"},          {"0/10", "最小化"},
        {"0/11", "主菜单"},   {"0/12", "还原"},     {"0/13", "停靠到屏幕左边"}, {"12/38", "关闭"},
    };
    return texts.value(QStringLiteral("%1/%2").arg(group).arg(number));
}

// This adapter is passed as the text lookup to TitleButtonHints and MainMenuItems.
QString langById(TextId id) {
    return lang(id.group, id.number);
}

// The same pointer is returned so that a widget can be created and named in one expression;
// callers cast the result back to its concrete type.
QWidget* named(QWidget* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// The notes page as far as its look goes: category tree, search row, notes list.
QWidget* mockNotesPage(QWidget* parent) {
    // The object names set here match the names the skin style sheets select on, so their rules
    // apply to this mock.
    auto* page = new QWidget(parent);
    page->setObjectName("TfrmText");
    auto* split = new QSplitter(page);
    auto* tree = new QTreeWidget(split);
    tree->setObjectName("tvCategory");
    tree->setHeaderHidden(true);
    auto* all = new QTreeWidgetItem(tree, {"全部笔记 (38)"});
    new QTreeWidgetItem(all, {"工作 (12)"});
    new QTreeWidgetItem(all, {"生活 (9)"});
    auto* study = new QTreeWidgetItem(all, {"学习 (11)"});
    new QTreeWidgetItem(study, {"英语 (4)"});
    new QTreeWidgetItem(tree, {"草稿 (5)"});
    new QTreeWidgetItem(tree, {"回收站 (1)"});
    // The tree is expanded before a nested item is made current, so the selection shows on an
    // indented row.
    tree->expandAll();
    tree->setCurrentItem(study);

    auto* right = new QWidget(split);
    auto* v = new QVBoxLayout(right);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto* search = new QHBoxLayout;
    auto* combo = new QComboBox(right);
    combo->setObjectName("cbSearch");
    combo->setEditable(true);
    combo->lineEdit()->setPlaceholderText("搜索笔记");
    search->addWidget(combo, 1);
    search->addWidget(named(new QPushButton("搜索", right), "btnSearch"));
    v->addLayout(search);
    auto* checks = new QHBoxLayout;
    auto* c1 = new QCheckBox("标题", right);
    c1->setChecked(true);
    checks->addWidget(c1);
    checks->addWidget(new QCheckBox("内容", right));
    checks->addStretch();
    v->addLayout(checks);
    auto* list = new QTreeWidget(right);
    list->setObjectName("gridText");
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setHeaderLabels({"标题", "大小", "修改时间"});
    const char* rows[][3] = {
        {"会议纪要：第三季度计划", "2 KB", "2024-05-12 09:30"},
        {"读书笔记 — 三体", "6 KB", "2024-05-11 21:04"},
        {"购物清单", "1 KB", "2024-05-10 18:22"},
        {"English vocabulary, unit 7", "3 KB", "2024-05-09 08:15"},
        {"项目想法", "4 KB", "2024-05-08 14:47"},
        {"旅行计划：杭州", "5 KB", "2024-05-06 20:11"},
        {"代码片段：正则表达式", "2 KB", "2024-05-03 10:02"},
        {"周报", "3 KB", "2024-04-30 17:45"},
    };
    // 24 rows are made by cycling through the 8 samples with r % 8, so each sample appears three
    // times; for example, r = 10 uses rows[2].
    for (int r = 0; r < 24; ++r) {
        const auto& row = rows[r % 8];
        new QTreeWidgetItem(
            list, {QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), QString::fromUtf8(row[2])});
    }
    list->header()->resizeSection(0, 190);
    // The second row is made current so the list shows a selection highlight.
    list->setCurrentItem(list->topLevelItem(1));
    v->addWidget(list, 1);
    // These are the starting widths of the category tree and the right-hand side of the splitter.
    split->setSizes({110, 300});
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);
    return page;
}

// The mock main window is frameless, and none of its children are placed in the constructor:
// resizeEvent positions every one of them from the rectangles computed by LayOutMainWindow.
class MockMain : public QWidget {
public:
    // The metrics are copied from the skin and used at every resize. docking is kept for the
    // layout; maximised only affects which hints TitleButtonHints returns.
    MockMain(const SkinMetrics& metrics, bool docking, bool maximised)
        : FMetrics(metrics), FDocking(docking) {
        setObjectName("TfrmMain");
        // A plain QWidget paints a style-sheet background only when it has WA_StyledBackground
        // set.
        setAttribute(Qt::WA_StyledBackground);
        setWindowFlags(Qt::FramelessWindowHint);
        named(FTitle = new QWidget(this), "pnlTitle")->setAttribute(Qt::WA_StyledBackground);
        FCaption = static_cast<QLabel*>(named(new QLabel("Jotfolio", this), "lblTitle"));
        FIcon = static_cast<QLabel*>(named(new QLabel(this), "Image1"));
        FIcon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16, 16));
        // One tool button is made per hint, stored under its name. resizeEvent looks up six fixed
        // names, so the hints have to supply each of them.
        for (const ButtonHint& h : TitleButtonHints(docking, maximised, langById)) {
            auto* b = new QToolButton(this);
            b->setObjectName(h.name);
            b->setToolTip(h.hint);
            b->setProperty("skinItem", h.skinItem);
            b->setAutoRaise(true);
            FButtons[h.name] = b;
        }
        FContainer = static_cast<QFrame*>(named(new QFrame(this), "pnlContainer"));
        FPage = mockNotesPage(FContainer);
        FState = static_cast<QLabel*>(named(new QLabel("共 38 条笔记", this), "lblStateText"));
        FState2 = static_cast<QLabel*>(named(new QLabel("笔记内容已复制到剪贴板", this), "lblStateText2"));
        FMessage = static_cast<QLabel*>(
            named(new QLabel("欢迎使用 Jotfolio：按 Ctrl+1 一键收藏选中文字", this), "lblMessage"));
        // The message label is sized to its text now, because resizeEvent passes its size into the
        // layout input.
        FMessage->adjustSize();
        FCorner = static_cast<QLabel*>(named(new QLabel(this), "lblCorner"));
        FStrip = named(new QWidget(this), "DockShapeRight");
        FStrip->setAttribute(Qt::WA_StyledBackground);
        // The dock strip starts hidden, but resizeEvent still gives it a geometry.
        FStrip->hide();
        // The resize must come last: the resize event it causes, delivered now or when the window
        // is shown, reads every member pointer set above.
        resize(550, 630);
    }
    // A name that was never created gives nullptr, because QHash::value returns a default value.
    QToolButton* button(const QString& name) const { return FButtons.value(name); }

protected:
    // Every child is placed again on each resize. The inputs are only the window size, the docking
    // flag and the message label's size.
    void resizeEvent(QResizeEvent*) override {
        MainLayoutInput in;
        in.window = size();
        in.docking = FDocking;
        in.message = FMessage->size();
        const MainLayout l = LayOutMainWindow(in, FMetrics);
        FTitle->setGeometry(l.titleBar);
        FCaption->setGeometry(l.caption);
        FIcon->setGeometry(l.icon);
        const QList<std::pair<const char*, QRect>> buttons = {
            {"btnClose", l.close}, {"btnMaximize", l.maximize}, {"btnMinimize", l.minimize},
            {"btnMenu", l.menu},   {"btnDockLeft", l.dockLeft}, {"sbCloseMessage", l.closeMessage}};
        for (const auto& [name, rect] : buttons)
            FButtons[name]->setGeometry(rect);
        // The layout decides which title buttons are visible, as well as where they go.
        FButtons["btnMaximize"]->setVisible(l.maximizeVisible);
        FButtons["btnMinimize"]->setVisible(l.minimizeVisible);
        FButtons["btnDockLeft"]->setVisible(l.dockLeftVisible);
        FContainer->setGeometry(l.container);
        FPage->setGeometry(l.page);
        // The first status label is sized and placed before the second one. SecondStatusLeft
        // computes the second label's x from the first label's final geometry, so swapping these
        // steps would use a stale position.
        FState->adjustSize();
        FState->move(l.statusLeft, l.statusTop);
        FState2->adjustSize();
        FState2->move(SecondStatusLeft(FState->geometry()), l.statusTop);
        FMessage->setGeometry(l.message);
        FCorner->setGeometry(l.corner);
        FStrip->setGeometry(l.dockStrip);
    }

private:
    // These are the skin metrics copied at construction and reused by every layout pass.
    SkinMetrics FMetrics;
    bool FDocking;
    QWidget* FTitle;
    QLabel* FCaption;
    QLabel* FIcon;
    // Title buttons are keyed by object name, both for button() and for placement in resizeEvent.
    QHash<QString, QToolButton*> FButtons;
    QFrame* FContainer;
    QWidget* FPage;
    QLabel* FState;
    QLabel* FState2;
    QLabel* FMessage;
    QLabel* FCorner;
    QWidget* FStrip;
};

// The menu is built from the list returned by MainMenuItems. An item with a parent goes into the
// submenu already registered under that name, so a parent must come earlier in the list than its
// children. Only "muSkin" becomes a submenu.
QMenu* mockMenu(const std::array<bool, 4>& available, int skinRow, bool docking) {
    MenuState state;
    state.docking = docking;
    state.skinAvailable = available;
    state.currentSkinRow = skinRow;
    state.alwaysOnTop = true;
    auto* menu = new QMenu;
    menu->setObjectName("pmMenu");
    QHash<QString, QMenu*> subs;
    for (const MenuItemView& item : MainMenuItems(state, langById)) {
        // subs.value gives null for a parent that has not been registered yet; such an item is
        // skipped along with invisible ones.
        QMenu* owner = item.parent.isEmpty() ? menu : subs.value(item.parent);
        if (!owner || !item.visible)
            continue;
        if (item.separator) {
            owner->addSeparator();
        } else if (item.name == "muSkin") {
            // The submenu is registered under its own name so that later items naming it as their
            // parent land in it.
            subs[item.name] = owner->addMenu(item.caption);
            subs[item.name]->setObjectName(item.name);
        } else {
            QAction* a = owner->addAction(item.caption);
            a->setObjectName(item.name);
            a->setCheckable(item.checkable);
            a->setChecked(item.checked);
        }
    }
    return menu;
}

// The settings-like dialog uses fixed texts and no program data. One checkbox and the apply button
// are disabled so the disabled look of the skin can be seen beside the enabled controls.
QDialog* mockDialog() {
    auto* dlg = new QDialog;
    dlg->setObjectName("TfrmOption");
    dlg->setWindowTitle("软件设置");
    auto* v = new QVBoxLayout(dlg);
    auto* tabs = new QTabWidget(dlg);
    tabs->setObjectName("pgOption");
    auto* general = new QWidget;
    auto* g = new QVBoxLayout(general);
    auto* box = new QGroupBox("启动", general);
    auto* b = new QVBoxLayout(box);
    auto* c1 = new QCheckBox("开机时自动运行", box);
    c1->setChecked(true);
    b->addWidget(c1);
    b->addWidget(new QCheckBox("启动时最小化到托盘", box));
    auto* c3 = new QCheckBox("记住窗口位置和大小", box);
    c3->setEnabled(false);
    b->addWidget(c3);
    g->addWidget(box);
    auto* box2 = new QGroupBox("界面", general);
    auto* b2 = new QVBoxLayout(box2);
    auto* r1 = new QRadioButton("简体中文", box2);
    r1->setChecked(true);
    b2->addWidget(r1);
    b2->addWidget(new QRadioButton("English", box2));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("备份文件夹:", box2));
    auto* edit = new QLineEdit("/home/user/Documents/Jotfolio", box2);
    edit->setObjectName("editBackupFolder");
    row->addWidget(edit, 1);
    b2->addLayout(row);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel("提醒间隔:", box2));
    auto* combo = new QComboBox(box2);
    combo->addItems({"7 天", "14 天", "30 天"});
    row2->addWidget(combo);
    row2->addStretch();
    b2->addLayout(row2);
    g->addWidget(box2);
    g->addStretch();
    tabs->addTab(general, "常规");
    // These pages are left empty; they only add tabs to the tab bar.
    tabs->addTab(new QWidget, "热键");
    tabs->addTab(new QWidget, "密码");
    v->addWidget(tabs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("确 定", dlg);
    ok->setObjectName("btnOK");
    // The OK button is made the default so the skin's default-button look is shown.
    ok->setDefault(true);
    buttons->addWidget(ok);
    auto* cancel = new QPushButton("取 消", dlg);
    cancel->setObjectName("btnCancel");
    buttons->addWidget(cancel);
    auto* apply = new QPushButton("应 用", dlg);
    apply->setEnabled(false);
    buttons->addWidget(apply);
    v->addLayout(buttons);
    dlg->resize(380, 360);
    return dlg;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    WorkAreaFit::install(); // as the program does
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QString skinName = "Cool";
    QString grab;
    bool docking = false;
    bool maximised = false;
    const QStringList args = app.arguments();
    // Arguments are parsed as in the other preview programs, with two extra flags that need no
    // value.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--skin" && i + 1 < args.size())
            skinName = args[++i];
        else if (args[i] == "--grab" && i + 1 < args.size())
            grab = args[++i];
        else if (args[i] == "--docking")
            docking = true;
        else if (args[i] == "--maximised")
            maximised = true;
    }

    SkinTable skins(QStringLiteral(JOT_BIN_DIR "/"));
    QString error;
    if (!skins.load(&error))
        std::fprintf(stderr, "%s\n", qPrintable(error));
    TDataTable config;
    config.SetPropCount(ConfigPropCount);
    if (skins.apply(skinName, config, &error) != SkinTable::Applied::Yes)
        std::fprintf(stderr, "skin %s not applied %s; showing the fallback\n", qPrintable(skinName),
                     qPrintable(error));
    app.setStyleSheet(skins.current().styleSheet);

    // The metrics come from whichever skin is current after apply, which is the fallback skin when
    // apply failed.
    MockMain main(skins.current().metrics, docking, maximised);
    main.move(20, 20);
    main.show();
    // Which skins are available and which row is current decide the entries and check mark of the
    // skin submenu.
    QMenu* menu = mockMenu(skins.available(), skins.currentRow(), docking);
    QDialog* dialog = mockDialog();
    dialog->move(600, 40);
    dialog->show();
    // The menu pops up at the bottom-left corner of the menu button, mapped to screen coordinates.
    const QPoint menuAt = main.button("btnMenu")->mapToGlobal(QPoint(0, main.button("btnMenu")->height()));
    menu->popup(menuAt);
    // Shows the highlight of a selected item.
    if (QAction* option = menu->findChild<QAction*>("muOption"))
        menu->setActiveAction(option);
    // The skin submenu opens 4 px into the right edge of the main menu, level with the top of the
    // menu's sixth action.
    if (QMenu* sub = menu->findChild<QMenu*>("muSkin"))
        sub->popup(menuAt +
                   QPoint(menu->sizeHint().width() - 4, menu->actionGeometry(menu->actions()[5]).top()));

    if (grab.isEmpty())
        return app.exec();

    // Grabbing waits 300 ms in the event loop so the windows and both popups are shown and painted
    // before they are captured.
    QTimer::singleShot(300, [&] {
        const QPixmap m = main.grab();
        const QPixmap d = dialog->grab();
        const QPixmap p = menu->grab();
        QMenu* sub = menu->findChild<QMenu*>("muSkin");
        const QPixmap s = sub ? sub->grab() : QPixmap();
        // Width is main + dialog + 60 (20 px left, between and right). Height is the taller of the
        // main window and the dialog-over-menu stack plus its 20 px gap, with 40 px more for
        // margins; 550×630, 380×360 and a 200×300 menu give 990×740.
        QImage out(m.width() + d.width() + 60, qMax(m.height(), d.height() + p.height() + 40) + 40,
                   QImage::Format_RGB32);
        out.fill(QColor(90, 96, 104));
        QPainter painter(&out);
        painter.drawPixmap(20, 20, m);
        painter.drawPixmap(m.width() + 40, 20, d);
        painter.drawPixmap(m.width() + 40, d.height() + 40, p);
        // The submenu picture is drawn 4 px into the right edge of the menu picture, 8/13 of the
        // menu's height down; for a 260 px menu that is 160 px down.
        if (!s.isNull())
            painter.drawPixmap(m.width() + 40 + p.width() - 4, d.height() + 40 + 8 * p.height() / 13, s);
        painter.end();
        // A failed save is only printed; the program still quits through the event loop.
        if (!out.save(grab))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(grab));
        app.quit();
    });
    return app.exec();
}
