/*
 * Builds the list-colour dialog over the current row of the skin table: a caption edit and one
 * swatch button per colour cell, two label-and-button pairs to a grid row. Edits go straight into
 * that row's cells, and each colour change repaints its button and calls OnRefreshSkin. Showing
 * the dialog refills the caption and swatches from the row, so the constructor does not need the
 * row's values. Save writes the whole table to its file, and Show puts the row's text in an
 * information box; both report through the Prompter under the application title.
 */
#include "app/windows/TfrmCommon.h"
#include "app/windows/SkinColor.h"

#include "app/Prompter.h"
#include "app/SkinTable.h"
#include "store/TDataTable.h"

#include <QColorDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

// Both conditions must hold, and the file check is skipped while Shift is up. programFolder is
// joined with no separator added, so it must already end with one.
bool OpensListColours(bool shiftHeld, const QString& programFolder) {
    return shiftHeld && QFileInfo::exists(programFolder + QStringLiteral("Glossmith"));
}

namespace {
// One entry of the button table: the button's object name, the UTF-8 label shown beside it, and
// the skin cell index the button edits.
struct ColourButtonDef {
    const char* name;
    const char* label;
    int cell;
};
// Cell 13 is written by the dialog but never filled from the table.
const ColourButtonDef kButtons[] = {
    {"cbtnBG", "背景", scBackground},
    {"cbtnFG", "前景", scForeground},
    {"cbtnListBG", "列表背景", scListBackground},
    {"cbtnListFG", "列表前景", scListText},
    {"cbtnListCurBG", "列表活动背景", scListCurrentBackground},
    {"cbtnListCurFG", "列表活动前景", scListCurrentText},
    {"cbtnListLine", "列表线条", scListLine},
    {"cbtnListSortArrow", "列表箭头", scListSortArrow},
    {"cbtnSearchBG", "搜索框背景", scSearchBackground},
    {"cbtnMusicPlayingFG", "音乐播放前景", scMusicPlaying},
    {"cbtnThumbBoxColor", "缩略图选取框", scThumbBox},
};
} // namespace

TfrmCommon::TfrmCommon(SkinTable& skins, Prompter& prompter, QString applicationTitle, QWidget* parent)
    : QDialog(parent), FSkins(skins), FPrompter(prompter), FTitle(std::move(applicationTitle)) {
    setObjectName(QStringLiteral("frmCommon"));
    setWindowTitle(QStringLiteral("软件设置"));
    setModal(true);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("pgCommon"));
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabList"));
    tabs->addTab(tab, QStringLiteral("   列表   "));

    auto* group = new QGroupBox(tab);
    group->setObjectName(QStringLiteral("gbListColor"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("标题"), group), 0, 0);
    FCaption = new QLineEdit(group);
    FCaption->setObjectName(QStringLiteral("editSkinCaption"));
    grid->addWidget(FCaption, 0, 1, 1, 3);
    // textEdited fires only when the user types, not on setText. The caption cell is overwritten
    // only when the row already has it; it is never appended.
    connect(FCaption, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int row = FSkins.currentRow();
        if (row < 0 || row >= FSkins.table().ItemCount())
            return;
        TRow* skin = FSkins.table().Items(row);
        if (skin->ItemCount() > scCaption)
            skin->Items(scCaption)->SetText(text);
    });

    int index = 0;
    for (const ColourButtonDef& def : kButtons) {
        auto* button = new QPushButton(group);
        button->setObjectName(QString::fromLatin1(def.name));
        button->setProperty("cell", def.cell);
        button->setFixedSize(48, 22);
        const int line = 1 + index / 2;
        const int column = (index % 2) * 2;
        grid->addWidget(new QLabel(QString::fromUtf8(def.label), group), line, column);
        grid->addWidget(button, line, column + 1);
        const ColorButton entry{button, def.cell};
        FButtons.append(entry);
        // The entry is captured by value, so each handler keeps its own button and cell.
        connect(button, &QPushButton::clicked, this, [this, entry] { chooseColor(entry); });
        ++index;
    }
    auto* tabLayout = new QVBoxLayout(tab);
    tabLayout->addWidget(group);
    tabLayout->addStretch();

    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("btnSave"));
    connect(save, &QPushButton::clicked, this, [this] { saveTable(); });
    auto* show = new QPushButton(QStringLiteral("显示"), this);
    show->setObjectName(QStringLiteral("btnShow"));
    connect(show, &QPushButton::clicked, this, &TfrmCommon::showRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(show);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);

    // Without a current row there is nothing to edit, so the colour group stays disabled; Save and
    // Show still respond and check the row themselves.
    const bool editable = FSkins.currentRow() >= 0;
    group->setEnabled(editable);
}

QColor TfrmCommon::cellColor(int cell) const {
    return SkinColor(FSkins, cell);
}

// Fills a 32×12 pixmap with the cell's colour, or with transparent when the cell gives no valid
// colour. It outlines the pixmap in grey and sets it as the button's icon at that size.
void TfrmCommon::paintButton(const ColorButton& entry) {
    const QColor color = cellColor(entry.cell);
    QPixmap swatch(32, 12);
    swatch.fill(color.isValid() ? color : QColor(Qt::transparent));
    QPainter painter(&swatch);
    painter.setPen(QColor(Qt::gray));
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    entry.button->setIcon(QIcon(swatch));
    entry.button->setIconSize(swatch.size());
}

// Does nothing when there is no current row or it is out of range. The blocker silences the
// caption edit while it is refilled. Every button except the thumbnail-box one gets its swatch
// here.
void TfrmCommon::fill() {
    const int row = FSkins.currentRow();
    if (row < 0 || row >= FSkins.table().ItemCount())
        return;
    TRow* skin = FSkins.table().Items(row);
    const QSignalBlocker blocker(FCaption);
    FCaption->setText(skin->ItemCount() > scCaption ? skin->Items(scCaption)->Text() : QString());
    for (const ColorButton& entry : std::as_const(FButtons)) {
        if (entry.cell != scThumbBox)
            paintButton(entry);
    }
}

void TfrmCommon::showEvent(QShowEvent* event) {
    fill();
    QDialog::showEvent(event);
}

// When ChooseColor is set it replaces the modal colour dialog. An invalid result counts as a
// cancel and leaves both the cell and the swatch untouched.
void TfrmCommon::chooseColor(const ColorButton& entry) {
    const QColor current = cellColor(entry.cell);
    const QColor chosen = ChooseColor ? ChooseColor(current) : QColorDialog::getColor(current, this);
    if (!chosen.isValid())
        return;
    setColorCell(entry.cell, chosen);
    paintButton(entry);
}

// Short rows are padded with empty cells until the index exists. For example, a row of 10 cells
// written at cell 12 gets cells 10, 11 and 12 added before cell 12 takes the value. An invalid
// colour or a missing row changes nothing and skips the refresh.
void TfrmCommon::setColorCell(int cell, const QColor& color) {
    const int row = FSkins.currentRow();
    if (row < 0 || row >= FSkins.table().ItemCount() || !color.isValid())
        return;
    TRow* skin = FSkins.table().Items(row);
    while (skin->ItemCount() <= cell)
        skin->AddItem(QString());
    skin->Items(cell)->SetValue(TColorFromColor(color));
    if (OnRefreshSkin)
        OnRefreshSkin();
}

// Returns true only when the file was written; every outcome, success included, is shown to the
// user.
bool TfrmCommon::saveTable() {
    TDataTable& table = FSkins.table();
    // Without a current row the table was not read; saving would only empty the file.
    if (FSkins.currentRow() < 0 || table.FileName().isEmpty()) {
        FPrompter.information(FTitle,
                              QStringLiteral("The skin table was not read from a file and is not saved."));
        return false;
    }
    if (!table.Save()) {
        FPrompter.information(FTitle, table.SaveError());
        return false;
    }
    FPrompter.information(FTitle, QStringLiteral("ok"));
    return true;
}

// Shows nothing when there is no valid current row.
void TfrmCommon::showRow() {
    const int row = FSkins.currentRow();
    if (row < 0 || row >= FSkins.table().ItemCount())
        return;
    FPrompter.information(FTitle, FSkins.table().Items(row)->ToString(true));
}
