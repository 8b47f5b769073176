#include "config/Config.h"
#include "config/Configuration.h"
#include "config/Language.h"
#include "config/Texts.h"
#include "notes/NoteEditorRules.h"
#include "notes/ui/EditorHost.h"
#include "notes/ui/NoteTextView.h"
#include "notes/ui/TfrmTextEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

// The editor's controls, their texts and their wiring.

namespace {

template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QToolButton* toolButton(QWidget* parent, const char* name, bool checkable = false) {
    auto* button = named(new QToolButton(parent), name);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    return button;
}

// Entering the caption by Tab keeps the caret where it was: a typed key must
// not replace the whole caption.
class CaptionEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        deselect();
    }
};

} // namespace

void TfrmTextEdit::buildControls() {
    auto* top = named(new QWidget(this), "pnlTop");
    top->setFixedHeight(37);
    lblCaption = named(new QLabel(top), "lblCaption");
    editCaption = named(new CaptionEdit(top), "editCaption");
    editCaption->setMaxLength(100);
    editCaption->setMaximumWidth(565);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(6, 0, 6, 0);
    topRow->addWidget(lblCaption);
    topRow->addWidget(editCaption, 1);
    topRow->addStretch(0);

    auto* bar = named(new QWidget(this), "pnlToolbar");
    cbFontName = named(new QFontComboBox(bar), "cbFontName");
    cbFontSize = named(new QComboBox(bar), "cbFontSize");
    cbFontName->setMaximumWidth(140);
    cbFontSize->setEditable(true);
    cbFontSize->setMaximumWidth(56);
    sbCut = toolButton(bar, "sbCut");
    sbCopy = toolButton(bar, "sbCopy");
    sbPaste = toolButton(bar, "sbPaste");
    sbUndo = toolButton(bar, "sbUndo");
    sbFind = toolButton(bar, "sbFind", true);
    sbSave = toolButton(bar, "sbSave");
    lblUse = named(new QLabel(bar), "lblUse");
    cbEditor = named(new QComboBox(bar), "cbEditor");
    // As wide as its longest program name ("... (in a terminal)"): the caption gives way.
    cbEditor->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    btnEdit = named(new QPushButton(bar), "btnEdit");
    spSkinBevel4 = named(new QFrame(bar), "spSkinBevel4");
    spSkinBevel4->setFrameShape(QFrame::VLine);
    sbSync = toolButton(bar, "sbSync", true);
    sbMenu = toolButton(bar, "sbMenu");
    sbMenu->setText(QStringLiteral("\u25BE"));
    for (QToolButton* b : {sbCut, sbCopy, sbPaste, sbUndo, sbSave})
        b->setEnabled(false);
    spSkinBevel4->hide();
    sbSync->hide();
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 2, 4, 2);
    for (QWidget* w : std::initializer_list<QWidget*>{cbFontName, cbFontSize, sbCut, sbCopy, sbPaste, sbUndo,
                                                      sbFind, sbSave, spSkinBevel4, sbSync})
        barRow->addWidget(w);
    // The program choice sits beside the caption, so that both bars fit the
    // window's design width with words on the buttons.
    topRow->addWidget(lblUse);
    topRow->addWidget(cbEditor);
    topRow->addWidget(btnEdit);
    barRow->addStretch();
    barRow->addWidget(sbMenu);

    pnlFind = named(new QWidget(this), "pnlFind");
    chkCaseSensitive = named(new QCheckBox(pnlFind), "chkCaseSensitive");
    chkWholeWords = named(new QCheckBox(pnlFind), "chkWholeWords");
    lblFindText = named(new QLabel(pnlFind), "lblFindText");
    editSearch = named(new QLineEdit(pnlFind), "editSearch");
    editSearch->setMaxLength(70);
    btnSearch = named(new QPushButton(pnlFind), "btnSearch");
    lblReplaceText = named(new QLabel(pnlFind), "lblReplaceText");
    editReplace = named(new QLineEdit(pnlFind), "editReplace");
    editReplace->setMaxLength(70);
    btnReplace = named(new QPushButton(pnlFind), "btnReplace");
    btnReplaceAll = named(new QPushButton(pnlFind), "btnReplaceAll");
    // Two rows, so that the panel fits the window's design width.
    auto* findGrid = new QGridLayout(pnlFind);
    findGrid->setContentsMargins(4, 2, 4, 2);
    findGrid->setVerticalSpacing(2);
    findGrid->addWidget(lblFindText, 0, 0);
    findGrid->addWidget(editSearch, 0, 1);
    findGrid->addWidget(btnSearch, 0, 2);
    findGrid->addWidget(chkCaseSensitive, 0, 3);
    findGrid->addWidget(chkWholeWords, 0, 4);
    findGrid->addWidget(lblReplaceText, 1, 0);
    findGrid->addWidget(editReplace, 1, 1);
    findGrid->addWidget(btnReplace, 1, 2);
    findGrid->addWidget(btnReplaceAll, 1, 3, Qt::AlignLeft);
    lblFindCount = named(new QLabel(pnlFind), "lblFindCount");
    findGrid->addWidget(lblFindCount, 1, 4);
    findGrid->setColumnStretch(1, 1);
    pnlFind->hide();

    txtEditor = named(new NoteTextView(this), "txtEditor");
    txtEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtEditor->setTabChangesFocus(false);
    txtEditor->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* status = named(new QWidget(this), "pnlStatus");
    spCreateTime = named(new QLabel(status), "spCreateTime");
    spModifyTime = named(new QLabel(status), "spModifyTime");
    spSize = named(new QLabel(status), "spSize");
    spSource = named(new QLabel(status), "spSource");
    spSource->setMinimumWidth(0);
    spSource->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    spSource->hide();
    spCreateTime->setFixedWidth(200);
    spModifyTime->setFixedWidth(204);
    spSize->setMinimumWidth(196);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(4, 1, 4, 1);
    statusRow->addWidget(spCreateTime);
    statusRow->addWidget(spModifyTime);
    statusRow->addWidget(spSize);
    statusRow->addWidget(spSource, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addWidget(bar);
    column->addWidget(pnlFind);
    column->addWidget(txtEditor, 1);
    column->addWidget(status);

    pnlMsg = named(new QLabel(this), "pnlMsg");
    pnlMsg->setAlignment(Qt::AlignCenter);
    pnlMsg->setWordWrap(true);
    pnlMsg->setFrameShape(QFrame::Box);
    pnlMsg->setAutoFillBackground(true);
    pnlMsg->hide();

    pmEdit = named(new QMenu(this), "pmEdit");
    QAction* muCut = pmEdit->addAction(QString());
    muCut->setObjectName(QStringLiteral("muCut"));
    QAction* muCopy = pmEdit->addAction(QString());
    muCopy->setObjectName(QStringLiteral("muCopy"));
    QAction* muPaste = pmEdit->addAction(QString());
    muPaste->setObjectName(QStringLiteral("muPaste"));
    pmEdit->addSeparator();
    QAction* muSelectAll = pmEdit->addAction(QString());
    muSelectAll->setObjectName(QStringLiteral("muSelectAll"));
    QAction* muUndo = pmEdit->addAction(QString());
    muUndo->setObjectName(QStringLiteral("muUndo"));
    pmEdit->addSeparator();
    QAction* muOpenLink = pmEdit->addAction(QString());
    muOpenLink->setObjectName(QStringLiteral("muOpenLink"));
    pmMenu = named(new QMenu(this), "pmMenu");
    QAction* muSaveAs = pmMenu->addAction(QString());
    muSaveAs->setObjectName(QStringLiteral("muSaveAs"));

    auto cut = [this] {
        FHost.PrepareOwnCopy();
        txtEditor->cut();
    };
    auto copy = [this] {
        FHost.PrepareOwnCopy();
        txtEditor->copy();
    };
    connect(sbCut, &QToolButton::clicked, this, cut);
    connect(muCut, &QAction::triggered, this, cut);
    connect(sbCopy, &QToolButton::clicked, this, copy);
    connect(muCopy, &QAction::triggered, this, copy);
    connect(sbPaste, &QToolButton::clicked, txtEditor, &QPlainTextEdit::paste);
    connect(muPaste, &QAction::triggered, txtEditor, &QPlainTextEdit::paste);
    connect(sbUndo, &QToolButton::clicked, txtEditor, &QPlainTextEdit::undo);
    connect(muUndo, &QAction::triggered, txtEditor, &QPlainTextEdit::undo);
    connect(muSelectAll, &QAction::triggered, txtEditor, &QPlainTextEdit::selectAll);
    connect(muOpenLink, &QAction::triggered, this, &TfrmTextEdit::OpenLink);
    connect(muSaveAs, &QAction::triggered, this, &TfrmTextEdit::SaveAs);
    connect(sbSave, &QToolButton::clicked, this, &TfrmTextEdit::Save);
    connect(sbMenu, &QToolButton::clicked, this,
            [this] { pmMenu->popup(sbMenu->mapToGlobal(QPoint(-40, sbMenu->height()))); });
    connect(txtEditor, &QWidget::customContextMenuRequested, this, [=, this](const QPoint& at) {
        const bool selected = txtEditor->textCursor().hasSelection();
        muCut->setEnabled(selected);
        muCopy->setEnabled(selected);
        muPaste->setEnabled(txtEditor->canPaste());
        muUndo->setEnabled(txtEditor->document()->isUndoAvailable());
        muOpenLink->setEnabled(CanOpenLink(selectionText(txtEditor)));
        pmEdit->popup(txtEditor->viewport()->mapToGlobal(at));
    });

    connect(sbFind, &QToolButton::toggled, this, [this](bool on) {
        pnlFind->setVisible(on);
        if (!on)
            return;
        txtEditor->moveCursor(QTextCursor::Start);
        editSearch->setFocus();
    });
    connect(editSearch, &QLineEdit::textChanged, this, [this] {
        txtEditor->moveCursor(QTextCursor::Start);
        lblFindCount->clear();
        RefreshIdle();
    });
    // The keys editors share: Ctrl+S saves and Ctrl+F finds wherever the focus is in the
    // window (the find and replace fields too), F3 and Shift+F3 next and previous,
    // Escape closes.
    auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, [this] {
        sbFind->setChecked(true);
        editSearch->setFocus();
        editSearch->selectAll();
    });
    shortcut(QKeySequence::Save, [this] { Save(); });
    shortcut(QKeySequence(Qt::Key_F3), [this] { FindNext(); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { FindPrevious(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { escape(); });
    connect(editSearch, &QLineEdit::returnPressed, this, &TfrmTextEdit::FindNext);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmTextEdit::FindNext);
    connect(btnReplace, &QPushButton::clicked, this, &TfrmTextEdit::ReplaceOne);
    connect(btnReplaceAll, &QPushButton::clicked, this, &TfrmTextEdit::ReplaceAll);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmTextEdit::StartExternalEdit);
    connect(sbSync, &QToolButton::toggled, this, &TfrmTextEdit::syncToggled);
    connect(cbEditor, &QComboBox::activated, this, &TfrmTextEdit::editorChosen);

    connect(editCaption, &QLineEdit::textChanged, this, [this] {
        if (!FPending)
            FEditMode |= emCaption;
    });
    connect(txtEditor, &QPlainTextEdit::textChanged, this, &TfrmTextEdit::textEdited);

    connect(cbFontName, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        if (FPending)
            return;
        setModuleCell(tcEditorFont, font.family());
        applyFont();
    });
    connect(cbFontSize, &QComboBox::currentTextChanged, this, [this](const QString& size) {
        if (FPending || size.toInt() <= 0)
            return;
        setModuleCell(tcEditorFontSize, QString::number(size.toInt()));
        QFont font = txtEditor->font();
        font.setPointSize(size.toInt());
        txtEditor->setFont(font);
    });
}

void TfrmTextEdit::applyTexts() {
    setWindowTitle(lang(Texts::NoteEditor));
    lblCaption->setText(lang(Texts::Caption, true));
    const struct {
        QToolButton* button;
        TextId hint;
        const char* icon;
    } hints[] = {{sbCut, Texts::Cut, "edit-cut"},
                 {sbCopy, Texts::Copy, "edit-copy"},
                 {sbPaste, Texts::Paste, "edit-paste"},
                 {sbUndo, Texts::Undo, "edit-undo"},
                 {sbFind, Texts::FindAndReplace, "edit-find-replace"},
                 {sbSave, Texts::Save, "document-save"}};
    for (const auto& h : hints) {
        h.button->setToolTip(lang(h.hint));
        h.button->setText(lang(h.button == sbFind ? Texts::Find : h.hint));
        // The desktop's icons when it has them; the words otherwise.
        const QIcon icon = QIcon::fromTheme(QLatin1String(h.icon));
        h.button->setIcon(icon);
        h.button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    }
    const QIcon sync = QIcon::fromTheme(QStringLiteral("view-refresh"));
    sbSync->setIcon(sync);
    sbSync->setText(QStringLiteral("\u21C4"));
    sbSync->setToolButtonStyle(sync.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    lblUse->setText(lang(Texts::UseEditor));
    btnEdit->setText(lang(Texts::Edit));
    chkCaseSensitive->setText(lang(Texts::MatchCase));
    chkWholeWords->setText(lang(Texts::WholeWordsOnly));
    lblFindText->setText(lang(Texts::FindWhat, true));
    lblReplaceText->setText(lang(Texts::ReplaceWith, true));
    btnSearch->setText(lang(Texts::Find));
    btnReplace->setText(lang(Texts::Replace));
    btnReplaceAll->setText(lang(Texts::ReplaceAll));
    pnlMsg->setText(lang(Texts::BeingEditedElsewhere));
    // What a screen reader says for controls whose label is beside them, or a sign.
    const struct {
        QWidget* widget;
        TextId name;
    } names[] = {{editCaption, Texts::Caption},     {txtEditor, Texts::NoteTextName},
                 {editSearch, Texts::FindWhat},     {editReplace, Texts::ReplaceWith},
                 {cbEditor, Texts::UseEditor},      {cbFontName, Texts::FontName},
                 {cbFontSize, Texts::FontSizeName}, {sbSync, Texts::KeepInStepWithSource},
                 {sbMenu, Texts::MoreMenuName}};
    for (const auto& n : names)
        n.widget->setAccessibleName(lang(n.name));
    const struct {
        const char* name;
        TextId caption;
    } items[] = {{"muCut", Texts::Cut},      {"muCopy", Texts::Copy},
                 {"muPaste", Texts::Paste},  {"muSelectAll", Texts::SelectAll},
                 {"muUndo", Texts::Undo},    {"muOpenLink", Texts::OpenLink},
                 {"muSaveAs", Texts::SaveAs}};
    for (const auto& item : items)
        if (auto* action = findChild<QAction*>(QLatin1String(item.name)))
            action->setText(lang(item.caption));
}

void TfrmTextEdit::applyInterfaceFont() {
    if (FConfig.Language() != LangChinese)
        return;
    // "微软雅黑" where it is installed, else the CJK fonts a Linux desktop has.
    QFont font = this->font();
    font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("微软雅黑"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Droid Sans Fallback")});
    font.setPointSize(9);
    setFont(font);
    for (QMenu* menu : {pmEdit, pmMenu})
        if (menu)
            menu->setFont(font);
    font.setPointSize(10);
    editCaption->setFont(font);
}

void TfrmTextEdit::applyFont() {
    const QString family = FConfig.ModuleText(mnText, tcEditorFont);
    const int size = FConfig.ModuleValue(mnText, tcEditorFontSize, 11);
    QFont font = txtEditor->font();
    if (!family.isEmpty())
        font.setFamily(family);
    if (size > 0)
        font.setPointSize(size);
    txtEditor->setFont(font);

    const bool pending = FPending;
    FPending = true;
    cbFontName->setCurrentFont(font);
    QList<int> sizes = QFontDatabase::pointSizes(font.family());
    if (sizes.isEmpty())
        sizes = QFontDatabase::standardSizes();
    cbFontSize->clear();
    for (int s : sizes)
        cbFontSize->addItem(QString::number(s));
    cbFontSize->setCurrentText(QString::number(font.pointSize()));
    FPending = pending;
}
